#pragma once

#include <QFont>
#include <QString>

// The program's name: the task bar shows it. Window captions stay exactly as each window sets
// them, so no display name is set (Qt would append it to every caption).
inline const QString kApplicationName = QStringLiteral("ВТ-2М Влагомеры");

// Names the application, makes the design's face the font of every window, menu and message
// box, and has Qt's own dialogs and menus speak Russian; call once the application object exists
// and before the windows are created.
void prepareApplication();

// Loads the free, metric-compatible faces of "Tahoma" and "MS Sans Serif" that Debian's
// fonts-wine installs outside fontconfig's folders. Where those files do not exist (Windows,
// which has the faces itself) nothing is loaded.
void loadDesignFonts();

// The font the windows were designed with: "MS Sans Serif", 8 point.
QFont designFont();

// Loads Qt's Russian texts for its own dialogs, standard buttons and context menus (Debian's
// qt6-translations-l10n; beside the program in a "translations" folder on Windows). False when
// they are not installed: Qt then speaks English.
bool installQtRussianTranslations();
