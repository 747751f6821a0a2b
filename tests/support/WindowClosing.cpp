/*
 * Performs one of three user gestures that close a tool window; closeButton is used only for
 * kCloseButton.
 */
#include "support/WindowClosing.h"

#include <QPushButton>
#include <QTest>

void closeWindow(QWidget* window, QPushButton* closeButton, CloseWay way)
{
    switch (way) {
    case CloseWay::kCloseButton:
        QTest::mouseClick(closeButton, Qt::LeftButton);
        break;
    case CloseWay::kEscape:
        QTest::keyClick(window, Qt::Key_Escape);
        break;
    case CloseWay::kCloseBox:
        // What the window manager's close command does.
        window->close();
        break;
    }
}
