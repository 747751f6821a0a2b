// A month of rows in memory: the channel tables of a plant PC that runs for weeks grow by every
// record at the line's full rate (9.3 records a second, about 24 million rows in 30 days) and are
// never trimmed. Fills the eight tables, views attached as in the main window, with a few million
// record rows through the same append a record makes, and prints the bytes a row costs in the
// tables and in the whole process, with the 30-day projection from them.
//   bench_month_rows [ROWS]     default 3,000,000
#include "BenchSupport.h"

#include "link/LineLink.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementViews.h"
#include "sensorconfig/SensorAddressTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr double kRecordsPerSecond = 9.3;
constexpr double kSecondsPerMonth = 30.0 * 24 * 3600;
constexpr double kMiB = 1024.0 * 1024.0;

// A plausible record of one of the eight sensors, the n-th of the day.
ChannelRowValues nthRow(int n, QRandomGenerator& random)
{
    MeasurementRecord record;
    record.channelIndex = n % kChannelCount;
    record.sensorAddress = quint8(record.channelIndex + 1);
    record.humidityTenths = quint16(random.bounded(1000));
    record.t1 = random.bounded(-300, 600) * 0.1;
    record.t2 = random.bounded(-300, 600) * 0.1;
    record.period = quint16(random.bounded(5000));
    record.cs1Tenths = quint16(random.bounded(1000));
    record.cs2Tenths = quint16(random.bounded(1000));
    record.alarmBits = random.bounded(20) == 0 ? quint8(random.bounded(8)) : 0;
    return channelRowValues(record, int(qint64(n) / 9 % 86400));
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 3000000;

    QTemporaryDir work;
    LineLink link;
    SensorAddressTable sensors;
    MeasurementMonitor monitor(link, sensors, work.path());
    MeasurementViews views(monitor);
    views.FormResize(MeasurementLayout::kStartWindowSize);
    views.resize(853, 594);
    views.pageControl()->setCurrentIndex(1);
    views.show();
    app.processEvents();

    const double rssBefore = currentResidentMiB();
    QRandomGenerator random(30);
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < rows; ++n) {
        monitor.channelTable(n % kChannelCount).appendRow(nthRow(n, random));
        if (n % 100000 == 0)
            app.processEvents();
    }
    app.processEvents();
    const double fillSeconds = clock.nsecsElapsed() / 1e9;
    const double rssAfter = currentResidentMiB();

    qint64 storeBytes = 0;
    qint64 textRows = 0;
    for (int k = 0; k < kChannelCount; ++k) {
        const ChannelRowStore& store = monitor.channelTable(k).rows();
        storeBytes += store.memoryBytes();
        for (int row = 0; row < store.rowCount(); ++row)
            textRows += store.keptAsText(row) ? 1 : 0;
    }
    const double storePerRow = double(storeBytes) / rows;
    const double processPerRow = (rssAfter - rssBefore) * kMiB / rows;
    const double monthRows = kRecordsPerSecond * kSecondsPerMonth;
    std::printf("filled %d rows (%lld kept as text) into 8 tables with views in %.1f s\n", rows, textRows,
                fillSeconds);
    std::printf("table storage: %.1f MiB, %.2f bytes per row\n", storeBytes / kMiB, storePerRow);
    std::printf("process resident: %.0f MiB before, %.0f MiB after: %.2f bytes per row with the views\n",
                rssBefore, rssAfter, processPerRow);
    std::printf("30 days at %.1f records/s = %.1f million rows: tables %.0f MiB; whole process %.0f MiB "
                "(%.0f MiB at start + %.2f bytes per row)\n",
                kRecordsPerSecond, monthRows / 1e6, monthRows * storePerRow / kMiB,
                rssBefore + monthRows * processPerRow / kMiB, rssBefore, processPerRow);
    return 0;
}
