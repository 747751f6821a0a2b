#include "dialogs/ScreenPlacement.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

namespace {
// The window's frame around its client area; none is known before it is first shown.
QMargins frameMargins(const QWidget* window)
{
    if (const QWindow* handle = window->windowHandle())
        return handle->frameMargins();
    return {};
}

// Takes up to `excess` pixels of width (or height) from the window's fixed-size scrolling views,
// the largest first, so that the window can be made that much smaller.
void yieldRoom(QWidget* window, int excess, Qt::Orientation orientation)
{
    const auto views = window->findChildren<QAbstractScrollArea*>();
    for (QAbstractScrollArea* view : views) {
        if (excess <= 0)
            return;
        if (!view->isVisibleTo(window))
            continue;
        const bool horizontal = orientation == Qt::Horizontal;
        const int size = horizontal ? view->width() : view->height();
        const int fixed = horizontal ? view->minimumWidth() : view->minimumHeight();
        const int least = horizontal ? view->minimumSizeHint().width() : view->minimumSizeHint().height();
        if (fixed < size || size <= least)
            continue; // it shrinks with the window already, or cannot
        const int taken = std::min(excess, size - least);
        if (horizontal) {
            view->setFixedWidth(size - taken);
            // The scroll bar that now shows takes its height from the view, not from its rows.
            if (view->minimumHeight() == view->maximumHeight())
                view->setFixedHeight(view->height() + view->horizontalScrollBar()->sizeHint().height());
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        } else {
            view->setFixedHeight(size - taken);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
        excess -= taken;
    }
}
} // namespace

QRect availableAreaAt(const QPoint& point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void placeInsideArea(QWidget* window, const QPoint& centre, const QRect& area, bool viewsGiveWay)
{
    if (!window || !area.isValid())
        return;
    if (QLayout* layout = window->layout())
        layout->activate();
    const QMargins frame = frameMargins(window);
    const QSize room = area.size().shrunkBy(frame);

    QSize size = window->size();
    if (size.width() > room.width() || size.height() > room.height()) {
        // Only the width is given up: a window taller than the screen keeps its title bar and
        // top on it, and the rest below.
        if (viewsGiveWay)
            yieldRoom(window, size.width() - room.width(), Qt::Horizontal);
        if (QLayout* layout = window->layout())
            layout->activate();
        window->resize(std::min(window->width(), room.width()), window->height());
        size = window->size();
    }

    const QSize outer = size.grownBy(frame);
    QPoint topLeft = centre - QPoint(outer.width() / 2, outer.height() / 2);
    topLeft.setX(
        std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    topLeft.setY(
        std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    // move() places the frame's corner of a top-level window.
    window->move(topLeft);
}
