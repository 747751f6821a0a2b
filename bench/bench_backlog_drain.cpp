// A backlog of measurement records handled at once, as after a question left open for hours:
// how long the drain takes, and how long the event loop waits at most meanwhile (what a user
// pressing a key or scrolling would feel).
#include "BenchSupport.h"

#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "link/LineLink.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementViews.h"
#include "sensorconfig/SensorAddressTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int kRecords = 100000;
// One record every 125 ms, as a unit in active mode sends them: about three and a half hours.
constexpr qint64 kRecordSpacingMs = 125;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir work;
    LineLink link;
    SensorAddressTable sensors;
    MeasurementMonitor monitor(link, sensors, work.path());
    monitor.registerHandlers(link.dispatcher());
    monitor.setNoDataTimeoutSeconds(60);
    MeasurementViews views(monitor);
    views.FormResize(MeasurementLayout::kStartWindowSize);

    // The records queue while the line is held, each arriving at its own time.
    QDateTime clock(QDate::currentDate(), QTime(6, 0));
    monitor.setClock([&clock] { return clock; });
    link.receive().setAssemblerRunning(false);
    for (int n = 0; n < kRecords; ++n) {
        link.receive().appendReceived(benchRecordFrame(n));
        clock = clock.addMSecs(kRecordSpacingMs);
    }
    const qsizetype queued = link.receive().queuedBytes();

    // A timer that would fire every millisecond shows how long input would wait.
    QElapsedTimer sinceTick;
    qint64 longestWaitNs = 0;
    QTimer input;
    input.setInterval(1);
    QObject::connect(&input, &QTimer::timeout, [&] {
        longestWaitNs = std::max(longestWaitNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });

    QElapsedTimer drain;
    drain.start();
    sinceTick.start();
    input.start();
    link.receive().setAssemblerRunning(true);
    int rows = 0;
    while (rows < kRecords) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        rows = 0;
        for (int k = 0; k < kChannelCount; ++k)
            rows += monitor.channelTable(k).rowCount();
    }
    const double seconds = drain.nsecsElapsed() / 1e9;
    input.stop();

    QSet<QString> channelOneTimes;
    const ChannelTableModel& channelOne = monitor.channelTable(0);
    for (int row = 0; row < channelOne.rowCount(); ++row)
        channelOneTimes.insert(channelOne.cellText(row, 0));

    std::printf("%d records queued (%.1f MB), drained in %.2f s: %.0f records per second\n", kRecords,
                queued / 1e6, seconds, kRecords / seconds);
    std::printf("longest wait of the event loop during the drain: %.1f ms\n", longestWaitNs / 1e6);
    std::printf("channel 1: %d rows with %d distinct times\n", channelOne.rowCount(),
                int(channelOneTimes.size()));
    return 0;
}
