/*
 * Turns archive table rows and no-signal events into PlantRecord values, and writes records as
 * JSON by hand. plantRecordFromRow splits a row at tabs, requires a valid time, sensor address and
 * date, and reads each measurement through readNumber and readAlarm. recordPayload always emits
 * the same keys in the same order, with null for missing readings. timeWithOffset gives the
 * record's local time with its UTC offset.
 */
#include "plantlink/RecordPayload.h"

#include "link/Windows1251.h"
#include "monitor/MeasurementTexts.h"

#include <QList>
#include <QTimeZone>

namespace {
constexpr int kCellCount = kMeasurementColumnCount;

// A number cell as the table writes it, in any locale: general format, '.' or ',' for the
// decimal sign, no group separators. "---" and "-" are no reading.
std::optional<double> readNumber(QByteArrayView cell)
{
    // For example, "12,5" reads as 12.5, "---" as no reading, and "abc" as nothing.
    if (cell.isEmpty() || cell == "---" || cell == "-")
        return std::nullopt;
    QByteArray text = cell.toByteArray();
    text.replace(',', '.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

PlantRecord::Alarm readAlarm(QByteArrayView cell)
{
    // The cell holds Windows-1251 bytes, decoded before comparing with the alarm texts.
    const QString text = fromWindows1251(cell.data(), cell.size());
    // A row reloaded from the archive keeps only the first word of "Авар. максимум".
    if (text == kAlarmEmergencyText || text == QStringLiteral("Авар."))
        return PlantRecord::Alarm::Crit;
    if (text == kAlarmMaximumText)
        return PlantRecord::Alarm::Max;
    if (text == kAlarmMinimumText)
        return PlantRecord::Alarm::Min;
    return PlantRecord::Alarm::None;
}

void appendNumber(QByteArray& json, const char* name, const std::optional<double>& value)
{
    json += ",\"";
    json += name;
    json += "\":";
    // Fifteen digits, as the table shows them: 666 x 0.1 is 66.6, not 66.60000000000001.
    json += value ? QByteArray::number(*value == 0 ? 0.0 : *value, 'g', 15) : QByteArrayLiteral("null");
}

const char* alarmName(PlantRecord::Alarm alarm)
{
    switch (alarm) {
    case PlantRecord::Alarm::Min:
        return "min";
    case PlantRecord::Alarm::Max:
        return "max";
    case PlantRecord::Alarm::Crit:
        return "crit";
    case PlantRecord::Alarm::None:
        break;
    }
    return "none";
}
} // namespace

std::optional<PlantRecord> plantRecordFromRow(QByteArrayView cells, const QDate& date, int channel)
{
    const QList<QByteArrayView> fields = [&] {
        QList<QByteArrayView> list;
        qsizetype start = 0;
        // At most kCellCount fields are taken, so the last field keeps any further tabs; a row
        // with too few tabs yields fewer fields and no record.
        while (list.size() < kCellCount) {
            const qsizetype tab = cells.indexOf('\t', start);
            list.append(cells.sliced(start, (tab < 0 ? cells.size() : tab) - start));
            if (tab < 0)
                break;
            start = tab + 1;
        }
        return list;
    }();
    if (fields.size() < kCellCount)
        return std::nullopt;
    const QTime time =
        QTime::fromString(QString::fromLatin1(fields[kTimeColumn]), QStringLiteral("HH:mm:ss"));
    bool addressOk = false;
    // The sensor address must parse as an integer, or the row yields no record.
    const int sensor = fields[kAddressColumn].toByteArray().toInt(&addressOk);
    if (!time.isValid() || !addressOk || !date.isValid())
        return std::nullopt;

    PlantRecord record;
    record.time = QDateTime(date, time);
    record.channel = channel;
    record.sensor = sensor;
    record.humidity = readNumber(fields[kHumidityColumn]);
    record.t1 = readNumber(fields[kT1Column]);
    record.t2 = readNumber(fields[kT2Column]);
    record.period = readNumber(fields[kPeriodColumn]);
    record.cs1 = readNumber(fields[kCs1Column]);
    record.cs2 = readNumber(fields[kCs2Column]);
    record.alarm = readAlarm(fields[kAlarmColumn]);
    return record;
}

PlantRecord noSignalPlantRecord(const QDateTime& time, int channel, int sensor)
{
    PlantRecord record;
    // The row's time is shown to the second.
    record.time = time.addMSecs(-time.time().msec());
    record.channel = channel;
    record.sensor = sensor;
    record.noSignal = true;
    return record;
}

QByteArray timeWithOffset(const QDateTime& time)
{
    const int offsetSeconds = time.offsetFromUtc();
    // For example, an offset of 10800 s gives 180 minutes and "+03:00", while -19800 s gives 330
    // minutes and "-05:30".
    const int offsetMinutes = std::abs(offsetSeconds) / 60;
    QByteArray text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    text += offsetSeconds < 0 ? '-' : '+';
    text += QByteArray::number(offsetMinutes / 60).rightJustified(2, '0');
    text += ':';
    text += QByteArray::number(offsetMinutes % 60).rightJustified(2, '0');
    return text;
}

QByteArray recordPayload(const PlantRecord& record)
{
    QByteArray json;
    // Reserved ahead because a full record's JSON is about this size.
    json.reserve(200);
    json += "{\"time\":\"";
    json += timeWithOffset(record.time);
    json += "\",\"channel\":";
    json += QByteArray::number(record.channel);
    json += ",\"sensor\":";
    json += QByteArray::number(record.sensor);
    appendNumber(json, "humidity", record.humidity);
    appendNumber(json, "t1", record.t1);
    appendNumber(json, "t2", record.t2);
    appendNumber(json, "period", record.period);
    appendNumber(json, "cs1", record.cs1);
    appendNumber(json, "cs2", record.cs2);
    json += ",\"alarm\":\"";
    json += alarmName(record.alarm);
    json += "\",\"state\":\"";
    // "state" separates no-signal records from measured ones; notConnectedPayload gives the third
    // state.
    json += record.noSignal ? "no-signal" : "connected";
    json += "\"}";
    return json;
}

QByteArray notConnectedPayload(int channel)
{
    // For example, channel 2 gives {"channel":2,"state":"not-connected"}.
    return "{\"channel\":" + QByteArray::number(channel) + ",\"state\":\"not-connected\"}";
}
