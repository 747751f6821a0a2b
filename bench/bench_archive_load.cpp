// Loading a full day's archive at start: 100,000 rows in each of the eight channel files, read
// into the channel tables with their views attached, against the floor of reading the same files
// and counting their separators the same way (piece size, threads). Wall and CPU time are both
// given. Both are repeated in turn in one run, and the ratio is taken pair by pair. Also the memory a table
// row takes and the cost of scrolling a loaded table.
#include "BenchSupport.h"

#include "link/LineLink.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementViews.h"
#include "sensorconfig/SensorAddressTable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace {
constexpr int kRowsPerChannel = 100000;
constexpr int kRepeats = 7;
constexpr int kScrollSteps = 200;
const QDateTime kDay(QDate(2010, 3, 5), QTime(23, 59, 0));

// The floor: the same files read the same way as the load reads them (in 256 KiB pieces into one
// buffer used again, the files shared out over as many threads as the machine has cores, each
// file on one), counting line and field separators and allocating nothing per field.
qint64 readAndCountSeparators(const MeasurementArchive& archive)
{
    constexpr qsizetype kPieceBytes = 256 * 1024;
    std::atomic<qint64> separators{0};
    std::atomic<int> nextChannel{0};
    const auto readFiles = [&] {
        QByteArray buffer(kPieceBytes, Qt::Uninitialized);
        for (int k = nextChannel++; k < kChannelCount; k = nextChannel++) {
            QFile file(archive.filePath(kDay.date(), k));
            file.open(QIODevice::ReadOnly);
            qint64 counted = 0;
            for (qint64 got; (got = file.read(buffer.data(), kPieceBytes)) > 0;) {
                for (const char *at = buffer.constData(), *end = at + got; at < end; ++at)
                    counted += (*at == '\t') + (*at == '\n');
            }
            separators += counted;
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < std::min(int(std::thread::hardware_concurrency()), kChannelCount); ++i)
        helpers.emplace_back(readFiles);
    readFiles();
    for (std::thread& helper : helpers)
        helper.join();
    return separators;
}

// The measurement side of the main window with its views, as the program builds it.
struct Program
{
    explicit Program(const QString& folder) : monitor(link, sensors, folder), views(monitor)
    {
        monitor.setClock([] { return kDay; });
        views.FormResize(MeasurementLayout::kStartWindowSize);
    }
    LineLink link;
    SensorAddressTable sensors;
    MeasurementMonitor monitor;
    MeasurementViews views;
};

double elapsedMs(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir work;
    const MeasurementArchive archive(work.path());
    writeArchiveDay(archive, kDay.date(), kRowsPerChannel);
    qint64 fileBytes = 0;
    for (int k = 0; k < kChannelCount; ++k)
        fileBytes += QFileInfo(archive.filePath(kDay.date(), k)).size();
    std::printf("archive: %d files x %d rows, %.1f MiB\n", kChannelCount, kRowsPerChannel,
                fileBytes / 1048576.0);

    // The first load also maps the files into the page cache, as the floor's first read does;
    // the pairs after it compare the work itself.
    std::vector<double> loads, floors, ratios, loadCpus, floorCpus;
    std::unique_ptr<Program> program;
    QElapsedTimer clock;
    for (int repeat = 0; repeat <= kRepeats; ++repeat) {
        program.reset();
        program = std::make_unique<Program>(work.path());
        // CPU of the whole process: the helper threads' work counts.
        double cpuBefore = processCpuSeconds();
        clock.start();
        program->monitor.loadArchiveDay();
        const double loadMs = elapsedMs(clock);
        const double loadCpuMs = (processCpuSeconds() - cpuBefore) * 1e3;
        cpuBefore = processCpuSeconds();
        clock.start();
        const qint64 separators = readAndCountSeparators(archive);
        const double floorMs = elapsedMs(clock);
        const double floorCpuMs = (processCpuSeconds() - cpuBefore) * 1e3;
        if (repeat == 0) {
            std::printf("%lld separators\n", separators);
            continue;
        }
        loads.push_back(loadMs);
        floors.push_back(floorMs);
        loadCpus.push_back(loadCpuMs);
        floorCpus.push_back(floorCpuMs);
        ratios.push_back(loadMs / floorMs);
    }
    std::printf("loadArchiveDay into the channel tables (views attached): median %.1f ms (%.1f .. %.1f)\n",
                median(loads), *std::min_element(loads.begin(), loads.end()),
                *std::max_element(loads.begin(), loads.end()));
    std::printf("floor, read + count separators: median %.1f ms (%.1f .. %.1f)\n", median(floors),
                *std::min_element(floors.begin(), floors.end()),
                *std::max_element(floors.begin(), floors.end()));
    std::printf("load / floor, pair by pair over %d pairs: median %.2f x (%.2f .. %.2f)\n", kRepeats,
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("CPU time of the whole process: load median %.1f ms, floor median %.1f ms\n",
                median(loadCpus), median(floorCpus));

    qint64 rows = 0;
    qint64 storeBytes = 0;
    qint64 textRows = 0;
    for (int k = 0; k < kChannelCount; ++k) {
        const ChannelRowStore& store = program->monitor.channelTable(k).rows();
        rows += store.rowCount();
        storeBytes += store.memoryBytes();
        for (int row = 0; row < store.rowCount(); ++row)
            textRows += store.keptAsText(row) ? 1 : 0;
    }
    std::printf("rows loaded: %lld (%lld kept as text); table storage %.1f MiB, %.1f bytes per row\n", rows,
                textRows, storeBytes / 1048576.0, double(storeBytes) / double(rows));

    // Scrolling a loaded table: jump to random places and paint the viewport each time.
    MeasurementViews& views = program->views;
    views.resize(853, 594);
    views.pageControl()->setCurrentIndex(1);
    views.show();
    app.processEvents();
    QTableView* table = views.channelTable(0);
    QScrollBar* bar = table->verticalScrollBar();
    QRandomGenerator random(7);
    clock.start();
    for (int step = 0; step < kScrollSteps; ++step) {
        bar->setValue(random.bounded(bar->maximum() + 1));
        table->viewport()->repaint();
    }
    std::printf("scrolling %d rows: %.2f ms per jump and repaint\n", table->model()->rowCount(),
                elapsedMs(clock) / kScrollSteps);
    return 0;
}
