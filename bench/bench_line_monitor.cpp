// The line monitor through a long recording: the window "Данные на линии RS" shown and
// receiving, fed measurement records at the line's real pace (9.3 records, about 960 bytes, per
// second) through the program's receive path. Prints the processor time one second of line
// traffic costs once the lists hold a given amount, and the memory a listed line takes.
//   bench_line_monitor [MB listed ...]     default: 1 50
// The traffic is handed over in 16-byte pieces, as a serial port's FIFO delivers it. Paced, a
// piece comes every 16.7 ms as on the line, with the event loop running between them as in the
// program: the figure a user meets. Unpaced, one event-loop pass (lists, window painting) follows
// each piece at once: the cost of the work alone. The lists are first filled to the size asked
// for in large pieces.
#include "BenchSupport.h"

#include "dialogs/LineMonitorModel.h"
#include "dialogs/Rsmonitor.h"
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "link/LineLink.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {
// The line's full rate: 9.3 records of 103 bytes, about 960 bytes a second.
constexpr double kRecordsPerSecond = 9.3;
// Samples of this much line traffic each; their median is printed.
constexpr int kSamples = 5, kTrafficSecondsPerSample = 30;
// Line traffic delivered at the line's pace, per size listed.
constexpr int kPacedTrafficSeconds = 20;
// A serial port's FIFO hands the bytes on a few at a time, each piece in a pass of its own.
constexpr int kPieceBytes = 16;
// Filling the lists to a size goes in large pieces: only the cost after it is measured.
constexpr int kFillRecordsPerPiece = 200;

QByteArray recordFrame(int n)
{
    QByteArray data(kRecordWithReadingsBytes, '\x11');
    data[2] = char(n % kChannelCount);
    return encodeFrame(225, FunctionCode::kMeasurementRecord, data);
}

void deliver(LineLink& link, const QByteArray& bytes)
{
    // What the port hands on after reading: the same signal the serial reader emits.
    emit link.port().bytesRead(bytes);
}

// Feeds whole records fast, with a pass now and then, until the raw-byte list holds `bytes`.
void fillTo(LineLink& link, TDataRSForm& form, qint64 bytes)
{
    int n = 0;
    while (form.rawBytes().rowCount() < bytes) {
        QByteArray piece;
        for (int i = 0; i < kFillRecordsPerPiece; ++i)
            piece += recordFrame(n++);
        deliver(link, piece);
        QCoreApplication::processEvents();
        // The window lists its lines on its refresh tick; filling does not wait for it.
        form.rawBytes().showPendingRows();
    }
    // The last frames are assembled in one pass and listed at once.
    QCoreApplication::processEvents();
    form.rawBytes().showPendingRows();
    form.frames().showPendingRows();
}

QByteArray trafficOf(int seconds)
{
    QByteArray bytes;
    for (int n = 0; n < int(seconds * kRecordsPerSecond); ++n)
        bytes += recordFrame(n);
    return bytes;
}

// Processor seconds spent on `seconds` of line traffic.
double cpuForTraffic(LineLink& link, int seconds)
{
    const int records = int(seconds * kRecordsPerSecond);
    const double before = processCpuSeconds();
    for (int n = 0; n < records; ++n) {
        const QByteArray frame = recordFrame(n);
        for (qsizetype at = 0; at < frame.size(); at += kPieceBytes) {
            deliver(link, frame.mid(at, kPieceBytes));
            QCoreApplication::processEvents();
        }
    }
    return processCpuSeconds() - before;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<double> listedMB;
    for (int i = 1; i < argc; ++i)
        listedMB.push_back(QByteArray(argv[i]).toDouble());
    if (listedMB.empty())
        listedMB = {1, 50};
    if (processCpuSeconds() < 0) {
        std::fprintf(stderr, "no process CPU time on this platform\n");
        return 2;
    }

    LineLink link;
    TDataRSForm form(link);
    form.show();
    QCoreApplication::processEvents();
    form.RSDataRecivClick();
    std::printf("platform %s, window %dx%d, record frame %lld bytes, %.1f records/s = %.0f bytes/s\n",
                qPrintable(QGuiApplication::platformName()), form.width(), form.height(),
                qint64(recordFrame(0).size()), kRecordsPerSecond, kRecordsPerSecond * recordFrame(0).size());

    for (const double mb : listedMB) {
        QElapsedTimer fillClock;
        fillClock.start();
        const double rssBefore = currentResidentMiB();
        fillTo(link, form, qint64(mb * 1e6));
        std::printf("listed %.2f MB (%d byte lines, %d frame lines), filled in %.1f s, resident %.0f MiB "
                    "(+%.0f)\n",
                    form.rawBytes().rowCount() / 1e6, form.rawBytes().rowCount(), form.frames().rowCount(),
                    fillClock.nsecsElapsed() / 1e9, currentResidentMiB(), currentResidentMiB() - rssBefore);
        std::vector<double> perSecond;
        for (int sample = 0; sample < kSamples; ++sample)
            perSecond.push_back(cpuForTraffic(link, kTrafficSecondsPerSample) / kTrafficSecondsPerSample);
        const auto [least, most] = std::minmax_element(perSecond.begin(), perSecond.end());
        const PacedFigures paced = deliverPaced(trafficOf(kPacedTrafficSeconds),
                                                [&](const QByteArray& piece) { deliver(link, piece); });
        std::printf(
            "  CPU per second of line traffic, paced as the line (%.1f s): %.2f ms = %.2f %% of a core\n",
            paced.wallSeconds, paced.cpuPerTrafficSecond() * 1e3, paced.cpuPerTrafficSecond() * 100);
        std::printf("  unpaced, a pass after each piece: median %.2f ms (min %.2f, max %.2f)\n",
                    median(perSecond) * 1e3, *least * 1e3, *most * 1e3);
    }
    return 0;
}
