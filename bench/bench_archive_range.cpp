// A month of the archive on the page "Графики": makes 31 days at the line's rate (9.3 records a
// second over eight channels, about 25 million rows), then times the first draw of the range
// against the floor of reading the same files and counting their row separators (the same piece
// size, the same threads), the zoom, pan and channel changes that follow, and the summary's size.
// Both are timed with the files read from the disk and from the page cache; the last line, the
// figure, is from the page cache, where the reading is cheapest against the parsing:
//   range 31 days: first draw X ms, floor Y ms, ratio R, zoom Z ms, summary M MiB
//   bench_archive_range [ROWS_PER_CHANNEL_AND_DAY]     default 100,440
#include "BenchSupport.h"

#include "link/LineLink.h"
#include "monitor/ArchiveOwnRows.h"
#include "monitor/ArchiveRangeReader.h"
#include "monitor/ArchiveRowLines.h"
#include "monitor/ArchiveThreads.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementViews.h"
#include "monitor/TrendPage.h"
#include "monitor/TrendPlot.h"
#include "monitor/TrendRangeBar.h"
#include "sensorconfig/SensorAddressTable.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kDays = 31;
const QDate kFirstDay(2026, 11, 1);
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kRounds = 3;

// One day written row by row, the others copies of its files: the reading costs the same.
qint64 makeMonth(const MeasurementArchive& archive, int rowsPerChannel)
{
    writeArchiveDay(archive, kFirstDay, rowsPerChannel);
    qint64 bytes = 0;
    for (int d = 0; d < kDays; ++d) {
        const QDate day = kFirstDay.addDays(d);
        QDir().mkpath(archive.dayFolderPath(day));
        for (int k = 0; k < kChannelCount; ++k) {
            if (d > 0)
                QFile::copy(archive.filePath(kFirstDay, k), archive.filePath(day, k));
            bytes += QFileInfo(archive.filePath(day, k)).size();
        }
    }
    return bytes;
}

// Every file of the range read once, its row separators counted: what no reader can beat.
double floorMs(const MeasurementArchive& archive, qint64& separators)
{
    QElapsedTimer clock;
    clock.start();
    std::atomic<int> next{0};
    std::atomic<qint64> counted{0};
    const auto work = [&] {
        for (int job = next++; job < kDays * kChannelCount; job = next++) {
            QFile file(archive.filePath(kFirstDay.addDays(job / kChannelCount), job % kChannelCount));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            qint64 lines = 0;
            ArchiveRowLineReader reader(file);
            while (reader.readPiece([&](QByteArrayView) { ++lines; })) {
            }
            counted += lines;
        }
    };
    runOnThreads(archiveReadThreads(), work);
    separators = counted;
    return clock.nsecsElapsed() / 1e6;
}

// Puts the month's files out of the page cache, as a month-old archive is on a PC that has done
// other work since: the next read comes from the disk. False where the system keeps them.
bool evictMonth(const MeasurementArchive& archive)
{
    bool evicted = true;
    for (int job = 0; job < kDays * kChannelCount; ++job) {
        const QByteArray path =
            QFile::encodeName(archive.filePath(kFirstDay.addDays(job / kChannelCount), job % kChannelCount));
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            return false;
        evicted = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && evicted;
        ::close(fd);
    }
    return evicted;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const int rowsPerChannel = argc > 1 ? QByteArray(argv[1]).toInt() : 100440;

    QTemporaryDir work;
    LineLink link;
    SensorAddressTable sensors;
    MeasurementMonitor monitor(link, sensors, work.path());
    // The range lies before today, as a service engineer looks back.
    monitor.setClock([] { return QDateTime(kFirstDay.addDays(kDays + 3), QTime(12, 0)); });
    QElapsedTimer making;
    making.start();
    const qint64 bytes = makeMonth(monitor.archive(), rowsPerChannel);
    std::printf("archive: %d days x 8 channels x %d rows = %.1f million rows, %.0f MiB, made in %.1f s\n",
                kDays, rowsPerChannel, double(kDays) * kChannelCount * rowsPerChannel / 1e6, bytes / kMiB,
                making.nsecsElapsed() / 1e9);
    std::printf("threads: %d, piece %lld KiB, quick rows read %s\n", archiveReadThreads(),
                qlonglong(kArchivePieceBytes / 1024),
                quickestOwnRowsReader() == OwnRowsReader::Wide ? "with AVX2" : "plainly");

    MeasurementViews views(monitor);
    views.FormResize(MeasurementLayout::kStartWindowSize);
    views.resize(853, 594);
    views.pageControl()->setCurrentWidget(views.trendPage());
    views.show();
    app.processEvents();
    TrendPage& page = *views.trendPage();
    TrendRangeBar& bar = *page.rangeBar();

    // Back to today, then the month: the whole month is read again each time.
    const auto firstDrawMs = [&] {
        bar.chooseRange(monitor.today(), monitor.today());
        app.processEvents();
        bool changed = false;
        const QMetaObject::Connection watch =
            QObject::connect(&bar, &TrendRangeBar::rangeChanged, [&changed] { changed = true; });
        QElapsedTimer clock;
        clock.start();
        bar.chooseRange(kFirstDay, kFirstDay.addDays(kDays - 1));
        while (!changed)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(watch);
        app.processEvents(); // the queued replot
        return clock.nsecsElapsed() / 1e6;
    };
    qint64 separators = 0;

    // From the disk first, as a user meets a month that is no longer in memory.
    std::vector<double> coldDraws, coldFloors;
    for (int round = 0; round < kRounds && evictMonth(monitor.archive()); ++round) {
        coldFloors.push_back(floorMs(monitor.archive(), separators));
        if (!evictMonth(monitor.archive()))
            break;
        coldDraws.push_back(firstDrawMs());
        std::printf("from the disk, round %d: floor %.0f ms, first draw %.0f ms\n", round + 1,
                    coldFloors.back(), coldDraws.back());
    }

    // Then from the page cache, where reading costs least and the parsing shows most.
    // Processor time too: on a machine shared with other work the clock alone is noisy.
    std::vector<double> draws, floors, drawCpu, floorCpu;
    for (int round = 0; round < kRounds; ++round) {
        const double cpuBeforeFloor = processCpuSeconds();
        floors.push_back(floorMs(monitor.archive(), separators));
        floorCpu.push_back(processCpuSeconds() - cpuBeforeFloor);
        const double cpuBeforeDraw = processCpuSeconds();
        draws.push_back(firstDrawMs());
        drawCpu.push_back(processCpuSeconds() - cpuBeforeDraw);
        std::printf("in memory, round %d: floor %.0f ms (%lld separators), first draw %.0f ms\n", round + 1,
                    floors.back(), qlonglong(separators), draws.back());
    }

    // Zoom, pan and channel changes over the range, each until drawn; the slowest counts.
    TrendPlot& plot = *page.plot();
    double slowest = 0;
    const double span = plot.spanSeconds();
    const auto timed = [&](const char* what, const std::function<void()>& change) {
        QElapsedTimer clock;
        clock.start();
        change();
        app.processEvents();
        const double ms = clock.nsecsElapsed() / 1e6;
        slowest = std::max(slowest, ms);
        std::printf("  %-34s %.1f ms\n", what, ms);
    };
    timed("zoom to a week", [&] { plot.xAxis->setRange(span / 2, span / 2 + 7 * 86400.0); });
    timed("zoom to a day", [&] { plot.xAxis->setRange(span / 2, span / 2 + 86400.0); });
    timed("zoom to an hour", [&] { plot.xAxis->setRange(span / 2, span / 2 + 3600.0); });
    timed("pan by half an hour", [&] { plot.xAxis->moveRange(1800); });
    timed("channel 3 alone", [&] { page.channelChoice()->setCurrentIndex(2); });
    timed("pan by a day", [&] { plot.xAxis->moveRange(-86400); });
    timed("all channels", [&] { page.channelChoice()->setCurrentIndex(TrendPage::kAllChannelsChoice); });
    timed("whole range", [&] { plot.showWholeDay(); });

    if (!coldDraws.empty())
        std::printf("from the disk: first draw %.0f ms, floor %.0f ms, ratio %.2f\n", median(coldDraws),
                    median(coldFloors), median(coldDraws) / median(coldFloors));
    else
        std::printf("from the disk: not measured, the files could not be put out of the page cache\n");
    std::printf("in memory, processor time: first draw %.2f s, floor %.2f s, ratio %.2f\n", median(drawCpu),
                median(floorCpu), median(drawCpu) / median(floorCpu));
    const double draw = median(draws);
    const double floor = median(floors);
    std::printf(
        "range %d days: first draw %.0f ms, floor %.0f ms, ratio %.2f, zoom %.0f ms, summary %.0f MiB\n",
        kDays, draw, floor, draw / floor, slowest, bar.summary().memoryBytes() / kMiB);
    return 0;
}
