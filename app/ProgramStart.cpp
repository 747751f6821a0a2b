/*
 * Prepares the application before any window exists: its name, the design's font faces and font,
 * and Qt's Russian texts. prepareApplication loads the faces before it sets the application font,
 * so the face is registered by the time the font is set. Both loaders keep a function-local
 * static, so later calls do not repeat their work.
 */
#include "app/ProgramStart.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {
constexpr int kDesignFontPt = 8;
const QString kDesignFontFamily = QStringLiteral("MS Sans Serif");

constexpr const char* kDesignFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
};
} // namespace

void prepareApplication()
{
    QApplication::setApplicationName(kApplicationName);
    loadDesignFonts();
    // The fixed-size buttons and fields of every window are made for this face.
    QApplication::setFont(designFont());
    installQtRussianTranslations();
}

void loadDesignFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    // Set before the loop, so a later call does not look again even when no file was found.
    loaded = true;
    for (const char* path : kDesignFontFiles) {
        const QString file = QString::fromLatin1(path);
        if (QFile::exists(file))
            QFontDatabase::addApplicationFont(file);
    }
}

QFont designFont()
{
    return QFont(kDesignFontFamily, kDesignFontPt);
}

bool installQtRussianTranslations()
{
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    const QStringList folders{
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    // Parented to the application object; on success it is released to that parent, and on failure
    // the unique_ptr deletes it.
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    for (const QString& folder : folders) {
        if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                             QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            installed = translator.release();
            return true;
        }
    }
    // installed stays null, so a later call searches again.
    return false;
}
