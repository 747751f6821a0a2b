#pragma once

#include <QDialog>

// A tool window of the program: a top-level window that stays on top and centres itself on the
// main window each time it is shown, wholly inside the screen that window is on. It has no parent, because a
// child window would be disabled along with the main window whenever a message dialog holds it.
class ToolDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ToolDialog(QWidget* anchor, Qt::WindowFlags flags = Qt::Dialog);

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
