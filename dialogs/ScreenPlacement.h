#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// The part of the screen under `point` that windows may take (the screen without its task bar);
// the primary screen's when no screen holds the point.
QRect availableAreaAt(const QPoint& point);

// Puts a top-level window inside `area`, centred on `centre` as far as that allows. A window
// wider than the area is cut to it first as far as its layout lets it shrink; with
// `viewsGiveWay`, its fixed-size scrolling views (tables) give up the width and scroll instead.
void placeInsideArea(QWidget* window, const QPoint& centre, const QRect& area, bool viewsGiveWay = false);
