// The page "Графики" on a full day of a busy line: 8 channels x 100,000 rows in the channel
// tables. Prints what switching to the page and drawing all eight channels costs; what a live
// record costs the page when every record is drawn at once (the page itself coalesces them to at
// most ten redraws a second, so this is the most it can cost), against the same records with the
// page hidden; and the memory the page adds to the tables.
//   bench_trend_page [ROWS_PER_CHANNEL]     default 100,000
#include "BenchSupport.h"

#include "link/LineLink.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementViews.h"
#include "monitor/TrendPage.h"
#include "monitor/TrendPlot.h"
#include "sensorconfig/SensorAddressTable.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {
enum PageIndex : int
{
    kMnemonicPageIndex = 2,
    kTrendPageIndex = 3,
};
constexpr int kSwitchRuns = 7;
constexpr int kLiveRecords = 800;
constexpr double kLiveRecordsPerSecond = 8;
constexpr double kMiB = 1024.0 * 1024.0;

// A record of a drying process: humidity falling from about 20 % plus noise, now and then a spike
// of one reading, T2 rising and marked invalid for a while.
ChannelRowValues dayRow(int channel, int n, int rowsPerChannel, int secondsOfDay, QRandomGenerator& random)
{
    MeasurementRecord record;
    record.channelIndex = channel;
    record.sensorAddress = quint8(channel + 1);
    const double progress = double(n) / rowsPerChannel;
    double humidity = 12 + 10 * channel / 7.0 + 8 * std::exp(-3 * progress) + random.bounded(20) / 100.0;
    if (random.bounded(5000) == 0)
        humidity += 15;
    record.humidityTenths = quint16(qBound(0.0, humidity * 10, 1000.0));
    // Temperatures come in tenths of a degree, as the unit's sixteenths are truncated.
    record.t1 = (200 + random.bounded(50)) * 0.1;
    record.t2 = (400 + int(200 * progress) + random.bounded(10)) * 0.1;
    record.t2Valid = !(progress > 0.30 && progress < 0.32);
    record.period = quint16(random.bounded(5000));
    return channelRowValues(record, secondsOfDay);
}

// The tables filled evenly over the day but for two silent ten minutes. Returns the second after
// the last row.
int fillDay(MeasurementMonitor& monitor, int rowsPerChannel)
{
    QRandomGenerator random(12);
    constexpr int kSilentFrom[] = {6 * 3600, 15 * 3600};
    constexpr int kSilentSeconds = 600;
    constexpr int kBusySeconds = 86000 - 2 * kSilentSeconds;
    int seconds = 0;
    for (int n = 0; n < rowsPerChannel; ++n) {
        seconds = int(qint64(n) * kBusySeconds / rowsPerChannel);
        for (int from : kSilentFrom)
            seconds += seconds >= from ? kSilentSeconds : 0;
        for (int k = 0; k < kChannelCount; ++k) {
            monitor.channelTable(k).appendRow(dayRow(k, n, rowsPerChannel, seconds, random));
        }
    }
    return seconds + 1;
}

void drainEvents()
{
    // The page thins and queues its replot; the replot asks for a paint; the paint is flushed.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;
};

Cost measure(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = processCpuSeconds();
    work();
    return {clock.nsecsElapsed() / 1e6, (processCpuSeconds() - cpu) * 1e3};
}

std::unique_ptr<MeasurementViews> showViews(MeasurementMonitor& monitor)
{
    auto views = std::make_unique<MeasurementViews>(monitor);
    views->FormResize(MeasurementLayout::kStartWindowSize);
    views->pageControl()->setCurrentIndex(kMnemonicPageIndex);
    views->show();
    drainEvents();
    return views;
}

struct LiveFigures
{
    Cost perRecord;
    int redraws = 0;
};

// Records as they come from the line, round the channels, each drawn before the next comes.
LiveFigures liveRecords(MeasurementMonitor& monitor, TrendPage& page, int& seconds, QRandomGenerator& random)
{
    const int redrawsBefore = page.liveRedrawCount();
    const Cost total = measure([&] {
        for (int r = 0; r < kLiveRecords; ++r) {
            const int k = r % kChannelCount;
            const int secondsOfDay = std::min(seconds + int(r / kLiveRecordsPerSecond), 86399);
            monitor.channelTable(k).appendRow(dayRow(k, 100000, 100000, secondsOfDay, random));
            drainEvents();
        }
    });
    seconds += int(kLiveRecords / kLiveRecordsPerSecond);
    return {{total.wallMs / kLiveRecords, total.cpuMs / kLiveRecords},
            page.liveRedrawCount() - redrawsBefore};
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const int rowsPerChannel = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;

    QTemporaryDir work;
    LineLink link;
    SensorAddressTable sensors;
    MeasurementMonitor monitor(link, sensors, work.path());
    monitor.setNoDataTimeoutSeconds(60);
    int seconds = fillDay(monitor, rowsPerChannel);
    qint64 tableBytes = 0;
    for (int k = 0; k < kChannelCount; ++k)
        tableBytes += monitor.channelTable(k).rows().memoryBytes();
    std::printf("%d channels x %d rows, tables hold %.1f MiB\n", kChannelCount, rowsPerChannel,
                tableBytes / kMiB);

    // The first switch, as at the program's start; what the page holds is measured from here.
    std::unique_ptr<MeasurementViews> views = showViews(monitor);
    const double rssBeforeSwitch = currentResidentMiB();
    const Cost first = measure([&] {
        views->pageControl()->setCurrentIndex(kTrendPageIndex);
        drainEvents();
    });
    const double rssAfterSwitch = currentResidentMiB();
    TrendPage& page = *views->trendPage();
    TrendPlot& plot = *page.plot();

    // Thinning the whole day anew, as a zoom or a pan does it.
    std::vector<double> thinWall;
    for (int run = 0; run < kSwitchRuns; ++run) {
        const double span = run % 2 ? TrendWindow::kDaySeconds : TrendWindow::kDaySeconds - 60;
        thinWall.push_back(measure([&] {
                               plot.xAxis->setRange(0, span);
                               drainEvents();
                           }).wallMs);
    }

    // Live records, every one drawn at once; the same records with the page hidden as the baseline.
    if (QTimer* redraw = page.findChild<QTimer*>(QStringLiteral("RedrawTimer")))
        redraw->setInterval(0);
    QRandomGenerator random(5);
    views->pageControl()->setCurrentIndex(kMnemonicPageIndex);
    drainEvents();
    const LiveFigures hidden = liveRecords(monitor, page, seconds, random);
    views->pageControl()->setCurrentIndex(kTrendPageIndex);
    drainEvents();
    std::vector<QByteArray> liveLines;
    const auto live = [&](const char* what) {
        const LiveFigures shown = liveRecords(monitor, page, seconds, random);
        liveLines.push_back(
            QString::asprintf(
                "live record, %s: %.3f ms CPU a record with the page shown, %.3f ms hidden: the page costs "
                "%.3f ms a record (target < 1 ms); %d of %d records redrew",
                what, shown.perRecord.cpuMs, hidden.perRecord.cpuMs,
                shown.perRecord.cpuMs - hidden.perRecord.cpuMs, shown.redraws, kLiveRecords)
                .toUtf8());
    };
    live("all channels, whole day");
    plot.xAxis->setRange(seconds - 500, seconds + 200);
    drainEvents();
    live("all channels, last minutes (each record a column of its own)");
    page.channelChoice()->setCurrentIndex(0);
    plot.xAxis->setRange(0, TrendWindow::kDaySeconds);
    drainEvents();
    live("channel 1 with T2, whole day");
    page.channelChoice()->setCurrentIndex(TrendPage::kAllChannelsChoice);
    drainEvents();
    const double rssAfterLive = currentResidentMiB();

    // The whole day saved as CSV, the window's event loop watched by a timer meanwhile: the
    // longest stretch between two of its ticks is the longest the window stood still.
    plot.xAxis->setRange(0, TrendWindow::kDaySeconds);
    drainEvents();
    const QString csvPath = work.filePath(QStringLiteral("day.csv"));
    QElapsedTimer csvClock;
    qint64 lastTickNs = 0, longestPauseNs = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestPauseNs = std::max(longestPauseNs, csvClock.nsecsElapsed() - lastTickNs);
        lastTickNs = csvClock.nsecsElapsed();
    });
    const double rssBeforeCsv = currentResidentMiB();
    double peakDuringCsv = rssBeforeCsv;
    heartbeat.start(1);
    csvClock.start();
    page.saveVisibleCurve(csvPath);
    while (page.csvSave()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        peakDuringCsv = std::max(peakDuringCsv, currentResidentMiB());
    }
    const double csvSeconds = csvClock.nsecsElapsed() / 1e9;
    longestPauseNs = std::max(longestPauseNs, csvClock.nsecsElapsed() - lastTickNs);
    heartbeat.stop();

    // More first switches, each with page and plot new, for a steadier figure.
    std::vector<double> wall{first.wallMs}, cpu{first.cpuMs};
    for (int run = 1; run < kSwitchRuns; ++run) {
        views = showViews(monitor);
        const Cost cost = measure([&] {
            views->pageControl()->setCurrentIndex(kTrendPageIndex);
            drainEvents();
        });
        wall.push_back(cost.wallMs);
        cpu.push_back(cost.cpuMs);
    }

    std::printf(
        "switch to \"Графики\" and draw all eight channels: first %.1f ms, median of %d %.1f ms wall, "
        "%.1f ms CPU (target < 100 ms)\n",
        first.wallMs, kSwitchRuns, median(wall), median(cpu));
    std::printf("a new stretch of time, all eight channels thinned and drawn: median %.1f ms wall\n",
                median(thinWall));
    for (const QByteArray& line : liveLines)
        std::printf("%s\n", line.constData());
    std::printf(
        "memory: resident %.1f MiB with the page not yet shown, %.1f MiB after the first switch, %.1f "
        "MiB after zooms and live records: the page adds %.1f MiB (target < 20 MiB), %.2f x what the "
        "tables hold\n",
        rssBeforeSwitch, rssAfterSwitch, rssAfterLive, rssAfterLive - rssBeforeSwitch,
        (rssAfterLive - rssBeforeSwitch) * kMiB / double(tableBytes));
    std::printf("CSV of the whole day, all channels: %.1f MB in %.2f s; the window's longest pause %.1f ms; "
                "resident memory up by %.1f MiB at most\n",
                QFileInfo(csvPath).size() / 1e6, csvSeconds, longestPauseNs / 1e6,
                peakDuringCsv - rssBeforeCsv);
    return 0;
}
