/*
 * A stay-on-top dialog with no parent that centres itself over its anchor, or over the primary
 * screen's free area, each time the program shows it. It is kept inside the screen found at that
 * centre.
 */
#include "dialogs/ToolDialog.h"

#include "dialogs/ScreenPlacement.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

ToolDialog::ToolDialog(QWidget* anchor, Qt::WindowFlags flags)
    : QDialog(nullptr, flags | Qt::WindowStaysOnTopHint), m_anchor(anchor)
{}

void ToolDialog::showInFront()
{
    show();
    raise();
    activateWindow();
}

void ToolDialog::keepFromEnter(const QList<QPushButton*>& buttons)
{
    for (QPushButton* button : buttons)
        button->setAutoDefault(false);
}

void ToolDialog::placeOnScreen()
{
    const bool overAnchor = m_anchor && m_anchor->isVisible();
    const QScreen* primary = QGuiApplication::primaryScreen();
    // A hidden anchor gives no place to centre on, so the primary screen's available area is used
    // instead, or the origin when there is no screen at all.
    const QPoint centre = overAnchor ? m_anchor->frameGeometry().center()
                          : primary  ? primary->availableGeometry().center()
                                     : QPoint();
    placeInsideArea(this, centre, availableAreaAt(centre), m_tablesScrollToFit);
}

void ToolDialog::showEvent(QShowEvent* event)
{
    // A window restored from the task bar keeps its place.
    if (!event->spontaneous())
        placeOnScreen();
    QDialog::showEvent(event);
}
