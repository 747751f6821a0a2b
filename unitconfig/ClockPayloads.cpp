/*
 * Converts between a PC moment and the unit's six clock bytes: clockWriteData packs a moment for
 * the write request, and unitClockText turns a read answer back into the label text. Both use
 * kYearBase to shift the year.
 */
#include "unitconfig/ClockPayloads.h"

namespace {
constexpr int kClockFieldCount = 6;
constexpr int kClockWritePaddingBytes = 2;
constexpr int kYearBase = 2000;

// The order matches the bytes clockWriteData appends, so each enumerator is also the data index
// unitClockText reads that field from.
enum ClockField
{
    kSeconds = 0,
    kMinutes,
    kHours,
    kDay,
    kMonth,
    kYear,
};

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

PcClock systemClock()
{
    return &QDateTime::currentDateTime;
}

QByteArray clockWriteData(const QDateTime& moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    QByteArray data;
    for (int field :
         {time.second(), time.minute(), time.hour(), date.day(), date.month(), date.year() - kYearBase})
        data.append(char(field & 0xFF));
    data.append(QByteArray(kClockWritePaddingBytes, '\0'));
    return data;
}

QString genitiveMonthName(int month)
{
    static const QStringList names{"Января", "Февраля", "Марта",    "Апреля",  "Мая",    "Июня",
                                   "Июля",   "Августа", "Сентября", "Октября", "Ноября", "Декабря"};
    // A month byte of 0 or 13 gives an empty name, so a bad answer shows a gap in the label
    // instead of failing.
    return month >= 1 && month <= int(names.size()) ? names.at(month - 1) : QString();
}

std::optional<QString> unitClockText(const ResponseFrame& answer)
{
    if (!answer.hasData(kClockFieldCount))
        return std::nullopt;
    return QStringLiteral("%1 %2 %3  %4:%5:%6")
        .arg(answer.data(kDay))
        .arg(genitiveMonthName(answer.data(kMonth)))
        .arg(answer.data(kYear) + kYearBase)
        .arg(twoDigits(answer.data(kHours)), twoDigits(answer.data(kMinutes)),
             twoDigits(answer.data(kSeconds)));
}
