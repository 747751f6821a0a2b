// One unit with eight sensors, every block against the unit simulator through the window
// "Конфигурация БО"'s exchange: compared, written whole (every file differing), read into a
// folder. For each, the bytes on the line both ways and how long it would take on a real line at
// 9600 baud: 10 bits a byte, plus the unit's answer delays as measured here over a
// pseudo-terminal (which carries the bytes themselves in no time worth counting).
//   bench_unit_configuration [PATH-TO-vt2m-sim]
#include "link/FrameSink.h"
#include "link/LineLink.h"
#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorConstBlock.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/ConstantsTextFile.h"
#include "unitconfig/GridTextFile.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/UnitConfigurationSequence.h"
#include "unitconfig/UnitConstantsBlocks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// The line time of a count of bytes is bytes times kBitsPerByte over kBaud; kGoalSeconds is the
// limit each run must stay under.
constexpr double kBaud = 9600;
constexpr double kBitsPerByte = 10;
constexpr double kGoalSeconds = 10;

// Counts what goes out and passes it to the port.
class CountingSink : public FrameSink
{
public:
    // Frames pass through unchanged; m_bytes keeps growing until main resets it before each run.
    explicit CountingSink(SerialLink& port) : m_port(port) {}
    void sendFrame(const QByteArray& frame) override
    {
        m_bytes += frame.size();
        m_port.sendFrame(frame);
    }
    qint64 m_bytes = 0;

private:
    SerialLink& m_port;
};

// Creates the file's folders first, since a fresh temporary folder has none of the store's
// subfolders.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    replaceFileContent(path, content);
}

// A store with a sensor on every channel; `shifted` makes every block differ from the unit's.
void writeStore(const QString& folder, bool shifted)
{
    // A shifted store changes one value in each block except the connection table: the third unit
    // constant, the relay level of row 1, the third channel constant and the sensor file's second
    // line.
    const QString k = shifted ? QStringLiteral("1") : QStringLiteral("0");
    QStringList connection;
    // Channel c gets entry c, so the table reads 1 to 8.
    for (int c = 1; c <= 8; ++c)
        connection << QString::number(c);
    writeFile(constantsFilePath(folder, kUnitConstantsFolder, kConnectionTableFile),
              constantsFileContent(connectionTableBlock().fileLines(connection)));
    writeFile(constantsFilePath(folder, kUnitConstantsFolder, kUnitConstantsFile),
              constantsFileContent(
                  unitConstantsBlock().fileLines({"256", "5000", k, "0", "0", "45", "45", "45", "0", "0"})));
    GridTexts relays = relayGridDefaults();
    if (shifted)
        relays.setText(kRelayLevelColumn, 1, QStringLiteral("Лог 0"));
    writeFile(constantsFilePath(folder, kUnitConstantsFolder, kRelaySettingsFile), gridFileContent(relays));
    // Each of the eight sensors gets a channel-constants file and a sensor-constants file, both
    // named by its number.
    for (int sensor = 1; sensor <= 8; ++sensor) {
        writeFile(constantsFilePath(folder, kSensorConstantsFolder, channelConstFileName(sensor)),
                  constantsFileContent(channelConstBlock().fileLines({"5", "20", shifted ? "31" : "30"})));
        QStringList sensorLines = sensorConstBlock().defaultFileLines();
        if (shifted)
            sensorLines[1] = QStringLiteral("104.3;");
        writeFile(constantsFilePath(folder, kSensorConstantsFolder, sensorConstFileName(sensor)),
                  constantsFileContent(sensorLines));
    }
}

struct Run
{
    const char* name;
    UnitConfigurationSequence::Mode mode;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Without an argument, the simulator is looked for in a sim folder beside the bench's own
    // folder.
    const QString simBinary =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/vt2m-sim");
    QTemporaryDir work;
    const QString link = work.filePath(QStringLiteral("bo-unit"));
    QProcess sim;
    // Passive: no unasked records, so every byte counted belongs to the sequence.
    sim.start(simBinary, {QStringLiteral("--link"), link, QStringLiteral("--passive")});
    // Any output within 10 s is taken as the simulator being up; none means exit 1.
    if (!sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "vt2m-sim did not start (%s)\n", qPrintable(simBinary));
        return 1;
    }

    LineLink line;
    QString error;
    if (!line.port().open(link, &error)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(link), qPrintable(error));
        return 1;
    }
    // Everything the line sends goes through the counting sink before it reaches the port.
    CountingSink sent(line.port());
    line.setFrameSink(&sent);
    qint64 received = 0;
    // Received bytes are counted from the monitor signal, which needs monitoring switched on.
    line.setMonitorReceiving(true);
    QObject::connect(&line, &LineLink::monitoredBytes,
                     [&received](const QByteArray& bytes) { received += bytes.size(); });

    const Run runs[] = {
        {"compare (identity + 19 signatures)", UnitConfigurationSequence::Mode::Compare},
        {"write every differing block, check each", UnitConfigurationSequence::Mode::WriteDiffering},
        {"compare again, all matching", UnitConfigurationSequence::Mode::Compare},
        {"read 19 blocks into a folder", UnitConfigurationSequence::Mode::ReadToFolder}};
    UnitConfigurationSequence sequence(line);
    QTemporaryDir readFolder;
    sequence.setReadFolder(readFolder.path());
    // The store is written shifted, so the first compare finds differences, the write run has
    // blocks to write, and the second compare can then match.
    writeStore(work.path(), true);
    // Rows are set once for all four runs, so each run meets the unit as the run before left it;
    // reads go to a separate folder, so the store is never overwritten.
    sequence.setRows(UnitConfigurationPlan::build(work.path(), {225}));
    bool allWithinGoal = true;
    for (const Run& run : runs) {
        // Both counters start from zero, so each printed line covers its own run alone.
        sent.m_bytes = 0;
        received = 0;
        QElapsedTimer clock;
        clock.start();
        if (!sequence.start(run.mode)) {
            std::fprintf(stderr, "%s: nothing to do\n", run.name);
            return 1;
        }
        // WaitForMoreEvents sleeps until an event comes, so the wait does not spin.
        while (sequence.running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double wallSeconds = clock.nsecsElapsed() / 1e9;
        int unanswered = 0;
        for (const UnitConfigurationRow& row : sequence.rows())
            unanswered += row.state == BlockState::NoAnswer ? 1 : 0;
        // For example, 900 bytes out and 300 in make 1200 × 10 / 9600 = 1.25 s; with 0.4 s
        // measured, the total is 1.65 s against the 10 s goal.
        const double lineSeconds = (sent.m_bytes + received) * kBitsPerByte / kBaud;
        const double at9600 = lineSeconds + wallSeconds;
        // One run at or over the goal fails the whole bench.
        allWithinGoal = allWithinGoal && at9600 < kGoalSeconds;
        std::printf("%-44s %2d requests, %5lld bytes out, %5lld bytes in: %.2f s on the line at 9600 baud "
                    "+ %.3f s measured turnaround = %.2f s%s\n",
                    run.name, sequence.stepCount(), sent.m_bytes, received, lineSeconds, wallSeconds, at9600,
                    unanswered ? " (some unanswered!)" : "");
    }
    std::printf("goal: each under %.0f s at 9600 baud: %s\n", kGoalSeconds,
                allWithinGoal ? "met" : "NOT met");
    line.port().close();
    sim.terminate();
    sim.waitForFinished(3000);
    // Exit 0 when every run met the goal and 2 when one did not; setup failures returned 1
    // earlier.
    return allWithinGoal ? 0 : 2;
}
