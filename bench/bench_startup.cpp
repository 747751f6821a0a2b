// Start-up with a full day's archive: the real program's windows built over a working folder
// holding today's 8 x 100,000 archive rows, until the main window is on screen with its tables
// filled. Meant to be timed as a whole process against two baselines: the program started over
// an empty archive, and simply reading the same files whole. Numbers are read in the locale given
// (default ru_RU, the locale the archive was written in; C shows the cost of a PC whose decimal
// separator differs), whatever LANG says:
//   bench_startup prepare DIR              write today's archive into DIR
//   bench_startup start DIR [LOCALE]       start the program's windows in DIR, show them, exit
//   bench_startup empty [LOCALE]           the same over an empty working folder
//   bench_startup read DIR                 read today's files in DIR whole, exit
#include "BenchSupport.h"

#include "app/Maindebugmega.h"
#include "app/ProgramWindows.h"
#include "monitor/MeasurementMonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int kRowsPerChannel = 100000;

int prepare(const QString& folder)
{
    const MeasurementArchive archive(folder);
    writeArchiveDay(archive, QDate::currentDate(), kRowsPerChannel);
    std::printf("wrote %d x %d rows below %s\n", kChannelCount, kRowsPerChannel, qPrintable(folder));
    return 0;
}

int start(const QString& folder, QElapsedTimer& sinceMain, qint64 expectedRows)
{
    QDir::setCurrent(folder);
    // Settings of its own, with no port, so the user's settings stay untouched.
    Settings settings(folder + QStringLiteral("/bench-settings.conf"));
    settings.setMainTableClearTimeOut(QStringLiteral("60"));
    ProgramWindows windows(settings, folder);
    windows.main().show();
    QCoreApplication::processEvents();
    qint64 rows = 0;
    for (int k = 0; k < kChannelCount; ++k)
        rows += windows.main().monitor().channelTable(k).rowCount();
    std::printf("locale %s: main window shown with %lld rows after %.0f ms in main(), CPU %.0f ms; peak "
                "resident %.0f MiB\n",
                qPrintable(QLocale().name()), rows, sinceMain.nsecsElapsed() / 1e6, processCpuSeconds() * 1e3,
                peakResidentMiB());
    return rows == expectedRows ? 0 : 1;
}

// The floor: the same files read whole, their lines counted, nothing kept per field.
int read(const QString& folder, QElapsedTimer& sinceMain)
{
    const MeasurementArchive archive(folder);
    qint64 lines = 0;
    for (int k = 0; k < kChannelCount; ++k) {
        QFile file(archive.filePath(QDate::currentDate(), k));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        lines += file.readAll().count('\n');
    }
    std::printf("%lld lines read after %.0f ms in main(), CPU %.0f ms; peak resident %.0f MiB\n", lines,
                sinceMain.nsecsElapsed() / 1e6, processCpuSeconds() * 1e3, peakResidentMiB());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: bench_startup prepare DIR | start DIR [LOCALE] | empty [LOCALE] | read DIR\n");
        return 2;
    }
    const QString mode = args.at(1);
    const auto useLocale = [&](int at) {
        QLocale::setDefault(QLocale(args.value(at, QStringLiteral("ru_RU"))));
    };
    if (mode == QLatin1String("empty")) {
        useLocale(2);
        QTemporaryDir empty;
        return start(empty.path(), sinceMain, 0);
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "mode %s needs a folder\n", qPrintable(mode));
        return 2;
    }
    const QString folder = QDir(args.at(2)).absolutePath();
    if (mode == QLatin1String("prepare"))
        return prepare(folder);
    if (mode == QLatin1String("start")) {
        useLocale(3);
        return start(folder, sinceMain, qint64(kChannelCount) * kRowsPerChannel);
    }
    if (mode == QLatin1String("read"))
        return read(folder, sinceMain);
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
    return 2;
}
