// What the plant link costs the record path: records through the whole path (receive, tables,
// archive) with the link off, publishing to a real mosquitto broker, and aimed at a server that
// takes the connection and then never answers. Paced as the 9600 baud line brings them, and at
// 1,000 records a second: the processor time of the whole process per second, and the longest
// time the event loop did not turn.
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

#include <cstdio>
#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace {
constexpr int kSecondsPerRun = 10;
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
    PacedFigures raw;
    double cpuPerSecondMs = 0;
    double longestStallMs = 0;
    int published = 0;
};

// The record path with the link as asked, fed by `feed` for kSecondsPerRun.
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
    int published = 0;
    QObject::connect(&plant.client(), &MqttClient::published, [&](int) { ++published; });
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
    plant.stop();
    return {figures, figures.cpuPerTrafficSecond() * 1e3, double(longest), published};
}

// Records handed to the receive path as fast as it takes them, in bursts of 100 with the event
// loop turning between bursts (so acknowledgements are read): the time the handling itself takes.
PacedFigures feedUnpaced(LineLink& link)
{
    constexpr int kRecords = 20000;
    constexpr int kBurst = 100;
    QList<QByteArray> frames;
    for (int n = 0; n < kRecords; ++n)
        frames.append(benchRecordFrame(n));
    qint64 handlingNs = 0;
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer clock;
    for (int n = 0; n < kRecords; n += kBurst) {
        clock.start();
        for (int i = n; i < n + kBurst; ++i) {
            link.receive().appendReceived(frames[i]);
            link.receive().drain();
        }
        handlingNs += clock.nsecsElapsed();
        QCoreApplication::processEvents();
    }
    // In microseconds per record: the handling, and the whole process's processor time.
    return {handlingNs / 1e3 / kRecords, (processCpuSeconds() - cpuBefore) * 1e6 / kRecords};
}

PacedFigures feedAtLineRate(LineLink& link)
{
    QByteArray traffic;
    const int records =
        int(kSecondsPerRun * 1e9 / kLinePieceIntervalNs * kLinePieceBytes / benchRecordFrame(0).size());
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
    const int total = kFastRecordsPerSecond * kSecondsPerRun;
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
    wall.start();
    timer.start(kFastTickMs);
    loop.exec();
    return {processCpuSeconds() - cpuBefore, wall.nsecsElapsed() / 1e9};
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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

    std::printf("as fast as they are handled, 20,000 records in bursts of 100:\n");
    for (const Link kind : {Link::Off, Link::Broker, Link::Stalled}) {
        if (kind == Link::Broker && !broker.ready())
            continue;
        const Figures figures = run(kind, broker.port(), stalled.serverPort(), feedUnpaced);
        std::printf("  %-26s %7.1f us handling per record, %7.1f us CPU per record in all\n", linkName(kind),
                    figures.raw.cpuSeconds, figures.raw.wallSeconds);
    }
    for (const bool fast : {false, true}) {
        std::printf("%s, %d s per run:\n", fast ? "1,000 records per second" : "paced as the 9600 baud line",
                    kSecondsPerRun);
        for (const Link kind : {Link::Off, Link::Broker, Link::Stalled}) {
            if (kind == Link::Broker && !broker.ready())
                continue;
            const Figures figures = fast ? run(kind, broker.port(), stalled.serverPort(), feedFast)
                                         : run(kind, broker.port(), stalled.serverPort(), feedAtLineRate);
            std::printf(
                "  %-26s %7.1f ms CPU per second, longest event-loop stall %4.0f ms, %d acknowledged\n",
                linkName(kind), figures.cpuPerSecondMs, figures.longestStallMs, figures.published);
        }
    }
    std::printf("peak resident memory: %.0f MiB\n", peakResidentMiB());
    return 0;
}
