#pragma once

#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementRecord.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTextCodec>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <time.h>
#endif

// The frame of measurement record n as a unit sends it: channels, humidity, alarm and CS1 vary
// with n, the temperatures and the period stay put.
inline QByteArray benchRecordFrame(int n)
{
    QByteArray d(kRecordWithReadingsBytes, '\0');
    d[0] = char(n % 8 + 1);
    d[2] = char(n % 8);
    d[4] = char(n % 5);
    d[19] = char((n % 1000) >> 8);
    d[20] = char(n % 1000);
    d[27] = char(0x91);
    d[28] = 0x01;
    d[29] = 0x5E;
    d[30] = char(0xFF);
    d[37] = 0x04;
    d[38] = char(0xD2);
    d[44] = char(n % 200);
    return encodeFrame(1, FunctionCode::kMeasurementRecord, d);
}

// Peak and current resident memory of this process in MiB, from /proc where there is one;
// -1 elsewhere.
inline double residentMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}
inline double peakResidentMiB()
{
    return residentMiB("VmHWM:");
}
inline double currentResidentMiB()
{
    return residentMiB("VmRSS:");
}

// Processor time (user + system) this process has used, in seconds; -1 where the platform
// offers no such figure here.
inline double processCpuSeconds()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#else
    return -1;
#endif
}

// Processor time the calling thread has used, in seconds; -1 where the platform offers no such
// figure here. Called on the GUI thread, it is what the windows and the line have to share.
inline double threadCpuSeconds()
{
#ifdef Q_OS_UNIX
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return -1;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
#else
    return -1;
#endif
}

// A 9600 baud UART's receive FIFO hands the bytes on 16 at a time, one piece every 16.7 ms.
constexpr int kLinePieceBytes = 16;
constexpr qint64 kLinePieceIntervalNs = 16'666'667;

struct PacedFigures
{
    double cpuSeconds = 0;       // the whole process
    double wallSeconds = 0;      // of line traffic
    double threadCpuSeconds = 0; // the thread that delivered the traffic
    double cpuPerTrafficSecond() const { return wallSeconds > 0 ? cpuSeconds / wallSeconds : 0; }
    double threadCpuPerTrafficSecond() const { return wallSeconds > 0 ? threadCpuSeconds / wallSeconds : 0; }
};

// Hands `bytes` to `deliver` as the line brings them: a piece every 16.7 ms, on a schedule
// kept against the clock, while the event loop runs as in the program (timers, painting).
inline PacedFigures deliverPaced(const QByteArray& bytes,
                                 const std::function<void(const QByteArray&)>& deliver)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer wall;
    qsizetype at = 0;
    qint64 piece = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        while (at < bytes.size() && wall.nsecsElapsed() >= piece * kLinePieceIntervalNs) {
            deliver(bytes.mid(at, kLinePieceBytes));
            at += kLinePieceBytes;
            ++piece;
        }
        if (at >= bytes.size())
            return loop.quit();
        const qint64 waitNs = piece * kLinePieceIntervalNs - wall.nsecsElapsed();
        timer.start(int(std::max<qint64>(0, (waitNs + 999'999) / 1'000'000)));
    });
    const double cpuBefore = processCpuSeconds();
    const double threadCpuBefore = threadCpuSeconds();
    wall.start();
    timer.start(0);
    loop.exec();
    return {processCpuSeconds() - cpuBefore, wall.nsecsElapsed() / 1e9, threadCpuSeconds() - threadCpuBefore};
}

// The middle of repeated figures: machines here are shared, so single runs are noisy.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A day of plausible rows in every channel file, as a busy line leaves it.
inline void writeArchiveDay(const MeasurementArchive& archive, const QDate& day, int rowsPerChannel)
{
    QTextCodec* codec = QTextCodec::codecForName("windows-1251");
    const QByteArray alarms[] = {"-", codec->fromUnicode(QStringLiteral("Минимум")),
                                 codec->fromUnicode(QStringLiteral("Максимум")),
                                 codec->fromUnicode(QStringLiteral("Авар. максимум"))};
    QRandomGenerator random(52);
    for (int k = 0; k < kChannelCount; ++k) {
        QDir().mkpath(archive.dayFolderPath(day));
        QFile file(archive.filePath(day, k));
        file.open(QIODevice::WriteOnly);
        QByteArray chunk = MeasurementArchive::headerLine();
        for (int row = 0; row < rowsPerChannel; ++row) {
            const int second = int(qint64(row) * 86400 / rowsPerChannel);
            QByteArray cells = QTime(0, 0).addSecs(second).toString("hh:mm:ss").toLatin1();
            // Numbers as the Russian locale writes them; the alarm text is left as it stands.
            cells += '\t' + QByteArray::number(random.bounded(1000) / 10.0) + '\t' +
                     QByteArray::number(random.bounded(-300, 600) / 10.0) + '\t' +
                     QByteArray::number(random.bounded(-300, 600) / 10.0) + '\t' +
                     QByteArray::number(random.bounded(5000)) + '\t' +
                     QByteArray::number(random.bounded(1000) / 10.0) + '\t' +
                     QByteArray::number(random.bounded(1000) / 10.0) + '\t';
            cells.replace('.', ',');
            cells += alarms[random.bounded(4)] + '\t' + QByteArray::number(k + 1);
            chunk += MeasurementArchive::rowLine(cells);
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
    }
}
