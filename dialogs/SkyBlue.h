#pragma once

#include <QColor>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

// The background of every window of the program.
inline const QColor kSkyBlue(166, 202, 240);

inline void paintSkyBlue(QWidget* window)
{
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, kSkyBlue);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

// The tabs of every page control: lime, the chosen one in the windows' sky blue.
inline void styleTabs(QTabWidget* tabs)
{
    tabs->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { background: lime; border: 1px solid gray; padding: 2px 8px; }"
                       "QTabBar::tab:selected { background: rgb(166, 202, 240); }"));
}
