#pragma once

#include <QString>

class BlockGrid;
class QWidget;

// A grid cell as the user works it: a click on a value cell opens its editor.
QWidget* clickCell(BlockGrid* grid, int row, int column);
// Clicks a value cell and types over its text, leaving the edit open.
void typeIntoCell(BlockGrid* grid, int row, int column, const QString& text);
