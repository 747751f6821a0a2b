#pragma once

#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementRecord.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTextCodec>
#include <QTime>

#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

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
