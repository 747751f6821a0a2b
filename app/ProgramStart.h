#pragma once

#include <QFont>
#include <QString>

// The program's name: the task bar shows it. Window captions stay exactly as each window sets
// them, so no display name is set (Qt would append it to every caption).
inline const QString kApplicationName = QStringLiteral("ВТ-2М Влагомеры");

// Names the application and makes the design's faces available; call once the application
// object exists and before the windows are created.
void prepareApplication();

// Loads the free, metric-compatible faces of "Tahoma" and "MS Sans Serif" that Debian's
// fonts-wine installs outside fontconfig's folders. Where those files do not exist (Windows,
// which has the faces itself) nothing is loaded.
void loadDesignFonts();

// The main window's font: "MS Sans Serif", 8 point.
QFont designFont();
