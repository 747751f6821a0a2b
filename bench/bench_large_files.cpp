// Start-up and window opening over configuration files grown huge: a 50 MB ConnectionTable.txt
// and ConstBO.txt, a 52 MB settings file and a RelaySettings.tbl with a 3 MB cell, each valid
// in its first lines and followed by a long tail. Prints how long each step took and the peak
// resident memory after it; the program needs only the first lines of each.
//   bench_large_files DIR     write the files into DIR and time the program over them
#include "BenchSupport.h"

#include "app/Maindebugmega.h"
#include "app/ProgramWindows.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/Constbo.h"
#include "unitconfig/GridTextFile.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/Relaysettings.h"
#include "unitconfig/UnitConstantsBlocks.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {
constexpr qint64 kTailBytes = 50 * 1024 * 1024;

// `head`, then comment lines up to about `tailBytes` more.
bool writeWithTail(const QString& path, const QByteArray& head, qint64 tailBytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    const QByteArray line = QByteArray(98, '#') + "\r\n";
    QByteArray chunk;
    while (chunk.size() < (1 << 20))
        chunk += line;
    for (qint64 written = 0; written < tailBytes; written += chunk.size()) {
        if (file.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

bool prepare(const QString& folder)
{
    const auto store = [&folder](const QString& file) {
        return constantsFilePath(folder, kUnitConstantsFolder, file);
    };
    QByteArray relay = gridFileContent(relayGridDefaults());
    relay += "1,2," + QByteArray(3 * 1024 * 1024, 'x') + "\r\n";
    return writeWithTail(store(kConnectionTableFile),
                         "1; 1;\r\n2; 2;\r\n3; 3;\r\n4; 4;\r\n5; 5;\r\n6; 6;\r\n7; 7;\r\n8; 8;\r\n",
                         kTailBytes) &&
           writeWithTail(store(kUnitConstantsFile),
                         "256;\r\n5000;\r\n0;\r\n0;\r\n0;\r\n45;\r\n45;\r\n45;\r\n0;\r\n0;\r\n",
                         kTailBytes) &&
           writeWithTail(store(kRelaySettingsFile), relay, 0) &&
           writeWithTail(folder + QStringLiteral("/bench-settings.conf"),
                         "[General]\nMainTableClearTimeOut=60\nCurrCOMM=n/a\nAdrBO=225\n",
                         kTailBytes + 2 * 1024 * 1024);
}

void report(const char* step, QElapsedTimer& timer)
{
    std::printf("%8.1f ms   peak resident %4.0f MiB   %s\n", timer.nsecsElapsed() / 1e6, peakResidentMiB(),
                step);
    timer.restart();
}
} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer timer;
    timer.start();
    QApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: bench_large_files DIR\n");
        return 2;
    }
    const QString folder = QDir(app.arguments().at(1)).absolutePath();
    if (!prepare(folder)) {
        std::fprintf(stderr, "cannot write the files into %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("files written into %s\n", qPrintable(folder));
    QDir::setCurrent(folder);
    timer.restart();

    Settings settings(folder + QStringLiteral("/bench-settings.conf"));
    ProgramWindows windows(settings, folder);
    windows.main().show();
    QCoreApplication::processEvents();
    report("main window shown", timer);

    windows.m_constBO->PrepareAndShow();
    QCoreApplication::processEvents();
    report("\"Константы блока обработки\" open", timer);

    windows.m_relaySettings->PrepareAndShow();
    QCoreApplication::processEvents();
    report("\"Настройка РЕЛЕ\" open", timer);

    const bool shown = windows.m_constBO->isVisible() && windows.m_relaySettings->isVisible() &&
                       windows.main().sensorAddresses().entry(7) == 8;
    std::printf("%s\n", shown ? "every window shows the files' values" : "a window is missing its values");
    return shown ? 0 : 1;
}
