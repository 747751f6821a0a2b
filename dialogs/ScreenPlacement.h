#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// The part of the screen under `point` that windows may take (the screen without its task bar);
// the primary screen's when no screen holds the point.
QRect availableAreaAt(const QPoint& point);

// Puts a top-level window wholly inside `area`, centred on `centre` as far as that allows. A
// window larger than the area is cut to it first: its scrolling views (tables, lists) give up the
// room and scroll instead.
void placeInsideArea(QWidget* window, const QPoint& centre, const QRect& area);
