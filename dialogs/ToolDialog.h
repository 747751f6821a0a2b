#pragma once

#include <QDialog>
#include <QList>

class QPushButton;

// A tool window of the program: a top-level window that stays on top and centres itself on the
// main window each time it is shown, wholly inside the screen that window is on. It has no parent, because a
// child window would be disabled along with the main window whenever a message dialog holds it.
class ToolDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ToolDialog(QWidget* anchor, Qt::WindowFlags flags = Qt::Dialog);

    // Shows the window in front of the others, with the focus.
    void showInFront();
    // Enter confirms a cell or a field in a tool window: it never presses one of these buttons,
    // which could start an exchange with the unit by itself.
    static void keepFromEnter(const QList<QPushButton*>& buttons);

    // Centres the window again; for a window whose contents set its size after it was shown.
    void placeOnScreen();
    // A window whose tables may scroll: wider than the screen, it is cut to it.
    void setTablesScrollToFit(bool on) { m_tablesScrollToFit = on; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_anchor = nullptr;
    bool m_tablesScrollToFit = false;
};
