#include "app/ProgramStart.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>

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
}

void loadDesignFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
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
