#include "monitor/TrendExport.h"

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {
const QString kHeaderLine = QStringLiteral("Канал;Время;Влажность, %;Т2,град С");
constexpr char kSeparator = ';';
constexpr char kLineEnd[] = "\r\n";

QString clockText(double seconds)
{
    const int whole = std::clamp(int(std::lround(seconds)), 0, 24 * 3600);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

QString trendTitle(const QString& what, const QDate& day, double fromSeconds, double toSeconds)
{
    return QStringLiteral("%1, %2, %3 – %4")
        .arg(what, day.toString(QStringLiteral("dd.MM.yyyy")), clockText(fromSeconds), clockText(toSeconds));
}

QByteArray trendCsv(const std::vector<TrendExportChannel>& channels, double fromSeconds, double toSeconds)
{
    // Russian whatever the user's locale: the file is meant for a spreadsheet set up in Russian.
    QLocale russian(QLocale::Russian, QLocale::Russia);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    QByteArray csv = toWindows1251(kHeaderLine) + kLineEnd;
    for (const TrendExportChannel& channel : channels) {
        if (!channel.rows)
            continue;
        const QByteArray number = QByteArray::number(channel.channelIndex + 1);
        for (int row = std::max(channel.firstRow, 0); row < channel.rows->rowCount(); ++row) {
            const RowReading reading = channel.rows->reading(row);
            if (reading.secondsOfDay < 0 || reading.secondsOfDay < fromSeconds ||
                reading.secondsOfDay > toSeconds)
                continue;
            csv += number;
            csv += kSeparator;
            csv += timeText(QTime::fromMSecsSinceStartOfDay(reading.secondsOfDay * 1000)).toLatin1();
            csv += kSeparator;
            if (reading.humidityValid)
                csv += formatTableNumber(reading.humidity, russian).toLatin1();
            csv += kSeparator;
            if (reading.t2Valid)
                csv += formatTableNumber(reading.t2, russian).toLatin1();
            csv += kLineEnd;
        }
    }
    return csv;
}
