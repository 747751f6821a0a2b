// What the plant link costs the record path: records through the whole path (receive, tables,
// archive) with the link off, publishing to a real mosquitto broker, and aimed at a server that
// takes the connection and then never answers. Paced as the 9600 baud line brings them, and at
// 1,000 records a second: the processor time of the GUI thread per second (what the windows and
// the line share), that of the whole process beside it (the MQTT client's thread included), and
// the longest time the event loop did not turn. The machine is shared and its load drifts, so
// the links take turns in several rounds (each round in another order): each figure is the middle
// one of its rounds, and the link's cost is the middle of the rounds' ratios against the link off
// in the same round, printed with the lowest and highest of them.
#include "BenchSupport.h"

#include "link/LineLink.h"
#include "monitor/MeasurementMonitor.h"
#include "plantlink/PlantLink.h"
#include "sensorconfig/SensorAddressTable.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {
// Long runs at line pace, where the GUI thread has little to do and a second's figure is noisy.
constexpr int kLinePaceSecondsPerRun = 20;
constexpr int kLinePaceRounds = 4;
constexpr int kFastSecondsPerRun = 10;
constexpr int kFastRounds = 3;
constexpr int kUnpacedRounds = 3;
constexpr int kFastRecordsPerSecond = 1000;
constexpr int kFastTickMs = 10;

enum class Link
{
    Off,
    Broker,
    Stalled
};

const char* linkName(Link link)
{
    switch (link) {
    case Link::Off:
        return "link off";
    case Link::Broker:
        return "link to mosquitto";
    case Link::Stalled:
        return "link to a stalled server";
    }
    return "";
}

// Mosquitto started by root drops to its own user unless told to stay.
QByteArray currentUserName()
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? QByteArray(entry->pw_name) : QByteArray("root");
}

// A broker on a free loopback port, or none where mosquitto is not installed.
class Broker
{
public:
    Broker()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        QString program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
        if (program.isEmpty())
            program =
                QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")});
        if (program.isEmpty())
            return;
        QFile config(m_folder.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("listener " + QByteArray::number(m_port) + " 127.0.0.1\nallow_anonymous true\n" +
                     "persistence false\nuser " + currentUserName() + "\n");
        config.close();
        m_process.start(program, {QStringLiteral("-c"), config.fileName()});
        for (int i = 0; i < 100 && !m_ready; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            m_ready = socket.waitForConnected(100);
            if (!m_ready)
                QThread::msleep(50);
        }
    }
    ~Broker()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    bool ready() const { return m_ready; }
    int port() const { return m_port; }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
    bool m_ready = false;
};

struct Figures
{
    double guiCpuMsPerSecond = 0;
    double processCpuMsPerSecond = 0;
    double longestStallMs = 0;
    int acknowledged = 0;
};

// The record path with the link as asked, fed by `feed`.
template <typename Feed> Figures run(Link kind, int brokerPort, int stalledPort, Feed feed)
{
    QTemporaryDir work;
    LineLink link;
    SensorAddressTable sensors;
    MeasurementMonitor monitor(link, sensors, work.path());
    monitor.registerHandlers(link.dispatcher());
    monitor.setNoDataTimeoutSeconds(60);
    PlantLink plant(work.path());
    plant.setUnitAddressSource([] { return QStringLiteral("225"); });
    QObject::connect(&monitor, &MeasurementMonitor::rowArchived, &plant, &PlantLink::rowArchived);
    QObject::connect(&monitor, &MeasurementMonitor::noSignalReceived, &plant, &PlantLink::noSignalReceived);
    QObject::connect(&monitor, &MeasurementMonitor::channelBlanked, &plant, &PlantLink::channelBlanked);
    if (kind != Link::Off) {
        PlantLinkSettings settings;
        settings.enabled = true;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = kind == Link::Broker ? brokerPort : stalledPort;
        plant.start(settings, {}, false);
        QElapsedTimer settle;
        settle.start();
        while ((kind == Link::Broker ? !plant.isConnected() : settle.elapsed() < 500) &&
               settle.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] { longest = std::max(longest, sinceTurn.restart()); });
    turns.start(5);
    sinceTurn.start();
    const PacedFigures figures = feed(link);
    // The archive starts empty, so the positions count the rows acknowledged.
    qint64 acknowledged = 0;
    for (int k = 0; k < kChannelCount; ++k)
        acknowledged += plant.acknowledged(k).rows;
    plant.stop();
    return {figures.threadCpuPerTrafficSecond() * 1e3, figures.cpuPerTrafficSecond() * 1e3, double(longest),
            int(acknowledged)};
}

// Records handed to the receive path as fast as it takes them, in bursts of 100 with the event
// loop turning between bursts (so acknowledgements are handled). Each record counts as a
// millisecond of traffic, so that milliseconds per second read as microseconds per record.
constexpr int kUnpacedRecords = 20000;
PacedFigures feedUnpaced(LineLink& link)
{
    constexpr int kBurst = 100;
    QList<QByteArray> frames;
    for (int n = 0; n < kUnpacedRecords; ++n)
        frames.append(benchRecordFrame(n));
    const double cpuBefore = processCpuSeconds();
    const double threadCpuBefore = threadCpuSeconds();
    for (int n = 0; n < kUnpacedRecords; n += kBurst) {
        for (int i = n; i < n + kBurst; ++i) {
            link.receive().appendReceived(frames[i]);
            link.receive().drain();
        }
        QCoreApplication::processEvents();
    }
    return {processCpuSeconds() - cpuBefore, kUnpacedRecords / 1e3, threadCpuSeconds() - threadCpuBefore};
}

PacedFigures feedAtLineRate(LineLink& link)
{
    QByteArray traffic;
    const int records = int(kLinePaceSecondsPerRun * 1e9 / kLinePieceIntervalNs * kLinePieceBytes /
                            benchRecordFrame(0).size());
    for (int n = 0; n < records; ++n)
        traffic += benchRecordFrame(n);
    return deliverPaced(traffic, [&](const QByteArray& piece) { emit link.port().bytesRead(piece); });
}

PacedFigures feedFast(LineLink& link)
{
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer wall;
    int sent = 0;
    const int total = kFastRecordsPerSecond * kFastSecondsPerRun;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        const int due = std::min(total, int(wall.elapsed() * kFastRecordsPerSecond / 1000));
        QByteArray bytes;
        for (; sent < due; ++sent)
            bytes += benchRecordFrame(sent);
        if (!bytes.isEmpty())
            emit link.port().bytesRead(bytes);
        if (sent >= total)
            loop.quit();
    });
    const double cpuBefore = processCpuSeconds();
    const double threadCpuBefore = threadCpuSeconds();
    wall.start();
    timer.start(kFastTickMs);
    loop.exec();
    return {processCpuSeconds() - cpuBefore, wall.nsecsElapsed() / 1e9, threadCpuSeconds() - threadCpuBefore};
}

// The rounds' GUI ratios against the link off, less 1.
struct Spread
{
    double lowest = 0;
    double middle = 0;
    double highest = 0;
};

struct Measured
{
    std::map<Link, Figures> middle; // the middle figures of the rounds
    std::map<Link, Spread> guiMoreThanOff;
};

Measured measure(PacedFigures (*feed)(LineLink&), int rounds, const QList<Link>& kinds, int brokerPort,
                 int stalledPort)
{
    std::map<Link, std::vector<Figures>> runs;
    std::map<Link, std::vector<double>> ratios;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with another link, so that none always runs first or last.
        for (int turn = 0; turn < kinds.size(); ++turn) {
            const Link kind = kinds[(round + turn) % kinds.size()];
            runs[kind].push_back(run(kind, brokerPort, stalledPort, feed));
        }
        const double off = runs[Link::Off].back().guiCpuMsPerSecond;
        for (const Link kind : kinds)
            if (off > 0)
                ratios[kind].push_back(runs[kind].back().guiCpuMsPerSecond / off - 1);
    }
    Measured measured;
    for (const auto& [kind, list] : runs) {
        const auto of = [&list](double Figures::*field) {
            std::vector<double> values;
            for (const Figures& figures : list)
                values.push_back(figures.*field);
            return median(values);
        };
        Figures& figures = measured.middle[kind];
        figures.guiCpuMsPerSecond = of(&Figures::guiCpuMsPerSecond);
        figures.processCpuMsPerSecond = of(&Figures::processCpuMsPerSecond);
        figures.longestStallMs = of(&Figures::longestStallMs);
        figures.acknowledged = list.back().acknowledged;
        const std::vector<double>& kindRatios = ratios[kind];
        if (!kindRatios.empty())
            measured.guiMoreThanOff[kind] = {*std::min_element(kindRatios.begin(), kindRatios.end()),
                                             median(kindRatios),
                                             *std::max_element(kindRatios.begin(), kindRatios.end())};
    }
    return measured;
}

// "+2.1 % (-3.0 … +6.2)": the middle ratio, and the lowest and highest of the rounds.
QByteArray percent(const Measured& measured, Link kind)
{
    const auto found = measured.guiMoreThanOff.find(kind);
    if (found == measured.guiMoreThanOff.end())
        return "n/a";
    const Spread& spread = found->second;
    return QString::asprintf("%+.1f %% (%+.1f .. %+.1f)", spread.middle * 100, spread.lowest * 100,
                             spread.highest * 100)
        .toUtf8();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it is measured
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Broker broker;
    if (!broker.ready())
        std::printf("no mosquitto broker could be started: the runs to it are skipped\n");
    QTcpServer stalled; // takes connections and never answers
    stalled.listen(QHostAddress::LocalHost, 0);
    QList<QTcpSocket*> held;
    QObject::connect(&stalled, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = stalled.nextPendingConnection())
            held << socket;
    });
    QList<Link> kinds{Link::Off, Link::Stalled};
    if (broker.ready())
        kinds.insert(1, Link::Broker);
    const int brokerPort = broker.port();
    const int stalledPort = stalled.serverPort();

    std::printf("each figure the middle of its rounds; GUI = the GUI thread, all = the whole process; the "
                "GUI thread's cost against the link off in the same round, the lowest and highest round in "
                "brackets\n");
    std::printf("as fast as they are handled, %d records in bursts of 100, %d rounds:\n", kUnpacedRecords,
                kUnpacedRounds);
    const Measured unpaced = measure(feedUnpaced, kUnpacedRounds, kinds, brokerPort, stalledPort);
    for (const auto& [kind, figures] : unpaced.middle)
        std::printf("  %-26s %6.1f us GUI (%s), %6.1f us all per record\n", linkName(kind),
                    figures.guiCpuMsPerSecond, percent(unpaced, kind).constData(),
                    figures.processCpuMsPerSecond);
    Measured byPace[2];
    for (const bool fast : {false, true}) {
        const int seconds = fast ? kFastSecondsPerRun : kLinePaceSecondsPerRun;
        const int rounds = fast ? kFastRounds : kLinePaceRounds;
        std::printf("%s, %d s per run, %d rounds:\n",
                    fast ? "1,000 records per second" : "paced as the 9600 baud line", seconds, rounds);
        byPace[fast] = measure(fast ? feedFast : feedAtLineRate, rounds, kinds, brokerPort, stalledPort);
        for (const auto& [kind, figures] : byPace[fast].middle)
            std::printf("  %-26s %6.1f ms GUI (%s), %6.1f ms all CPU per second, longest event-loop stall "
                        "%3.0f ms, %d acknowledged\n",
                        linkName(kind), figures.guiCpuMsPerSecond, percent(byPace[fast], kind).constData(),
                        figures.processCpuMsPerSecond, figures.longestStallMs, figures.acknowledged);
    }
    std::printf("GUI thread with the link to mosquitto vs off: %s at 1,000 records/s, %s at line pace; "
                "to a stalled server: %s and %s\n",
                percent(byPace[1], Link::Broker).constData(), percent(byPace[0], Link::Broker).constData(),
                percent(byPace[1], Link::Stalled).constData(), percent(byPace[0], Link::Stalled).constData());
    std::printf("peak resident memory: %.0f MiB\n", peakResidentMiB());
    return 0;
}
