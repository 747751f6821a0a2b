#pragma once

class QPushButton;
class QWidget;

// The ways a user closes a tool window: its own close button, the Escape key, or the title bar's
// close box.
enum class CloseWay
{
    kCloseButton,
    kEscape,
    kCloseBox,
};

void closeWindow(QWidget* window, QPushButton* closeButton, CloseWay way);
