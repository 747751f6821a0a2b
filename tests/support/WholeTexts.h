#pragma once

#include <QStringList>

class QWidget;

// Texts of the visible widgets below `root` that do not show whole, each with what it needs:
// labels, buttons, drop-down lists, group titles, tabs, table headers and cells.
QStringList clippedTexts(QWidget* root);
