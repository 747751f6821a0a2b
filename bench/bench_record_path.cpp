// Cost of one measurement record through the whole path: frame text into the receive path,
// assembly, LRC, dispatch, decoding, system table, channel table, panel state, archive append.
// Unpaced, records are fed as fast as they go: the cost of the work alone. Paced, the bytes come
// as a 9600 baud line brings them (16 bytes every 16.7 ms) to the program's port signal, with the
// views shown and the event loop running as in the program: the processor time of the whole
// process per second of line traffic, the figure a user meets.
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
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {
constexpr int kRecords = 20000;
constexpr int kPacedTrafficSeconds = 30;

double run(bool withViews)
{
    QTemporaryDir work;
    LineLink link;
    SensorAddressTable sensors;
    MeasurementMonitor monitor(link, sensors, work.path());
    monitor.registerHandlers(link.dispatcher());
    monitor.setNoDataTimeoutSeconds(60);
    std::unique_ptr<MeasurementViews> views;
    if (withViews) {
        views = std::make_unique<MeasurementViews>(monitor);
        views->FormResize(MeasurementLayout::kStartWindowSize);
    }
    QList<QByteArray> frames;
    for (int n = 0; n < kRecords; ++n)
        frames.append(benchRecordFrame(n));

    QElapsedTimer clock;
    clock.start();
    for (const QByteArray& frame : frames) {
        link.receive().appendReceived(frame);
        link.receive().drain();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    int rows = 0;
    for (int k = 0; k < kChannelCount; ++k)
        rows += monitor.channelTable(k).rowCount();
    if (rows != kRecords)
        std::printf("unexpected: %d rows for %d records\n", rows, kRecords);
    return kRecords / seconds;
}
// Whole-process CPU per second of paced line traffic, with the views shown or not.
PacedFigures runPaced(bool withViews, int* recordsDelivered)
{
    QTemporaryDir work;
    LineLink link;
    SensorAddressTable sensors;
    MeasurementMonitor monitor(link, sensors, work.path());
    monitor.registerHandlers(link.dispatcher());
    monitor.setNoDataTimeoutSeconds(60);
    std::unique_ptr<MeasurementViews> views;
    if (withViews) {
        views = std::make_unique<MeasurementViews>(monitor);
        views->resize(MeasurementLayout::kStartWindowSize);
        views->show();
    }
    // Settle: the first showing and layout are not line traffic.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QByteArray traffic;
    const int records =
        int(kPacedTrafficSeconds * 1e9 / kLinePieceIntervalNs * kLinePieceBytes / benchRecordFrame(0).size());
    for (int n = 0; n < records; ++n)
        traffic += benchRecordFrame(n);
    *recordsDelivered = records;
    return deliverPaced(traffic, [&](const QByteArray& piece) { emit link.port().bytesRead(piece); });
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::printf("%d records, each appended to its day's archive file\n", kRecords);
    std::printf("monitor only: %.0f records per second\n", run(false));
    std::printf("with the measurement views attached (hidden): %.0f records per second\n", run(true));
    for (const bool withViews : {false, true}) {
        int records = 0;
        const PacedFigures paced = runPaced(withViews, &records);
        std::printf("paced as the line, %s: %d records in %.1f s, %.2f ms CPU per second of traffic, "
                    "%.2f ms per record\n",
                    withViews ? "views shown" : "monitor only", records, paced.wallSeconds,
                    paced.cpuPerTrafficSecond() * 1e3, paced.cpuSeconds * 1e3 / std::max(records, 1));
    }
    std::printf("peak resident memory: %.0f MiB\n", peakResidentMiB());
    return 0;
}
