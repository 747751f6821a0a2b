#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>

#include <optional>

// What the plant link publishes of one measurement: the values of its channel-table row as the
// table shows them (a reading the table shows as "---" or "-" has none), its time with the PC's
// UTC offset, the highest alarm it flags.
struct PlantRecord
{
    enum class Alarm
    {
        None,
        Min,
        Max,
        Crit
    };

    QDateTime time;
    int channel = 1; // 1 .. 8
    int sensor = 0;
    std::optional<double> humidity;
    std::optional<double> t1;
    std::optional<double> t2;
    std::optional<double> period;
    std::optional<double> cs1;
    std::optional<double> cs2;
    Alarm alarm = Alarm::None;
    bool noSignal = false;
};

// The record of a channel-table row: its nine cells in Windows-1251 joined by TAB, as the archive
// keeps them (anything after a ninth TAB is ignored), received on `date`. Numbers are read with
// either decimal sign, so rows written in another locale read too. Nothing when the row's time
// or sensor address cannot be read.
std::optional<PlantRecord> plantRecordFromRow(QByteArrayView cells, const QDate& date, int channel);

// A record whose sensor gives no signal: the table shows no reading of it.
PlantRecord noSignalPlantRecord(const QDateTime& time, int channel, int sensor);

// One JSON object per record:
//   {"time":"2026-12-13T05:10:42+03:00","channel":1,"sensor":5,"humidity":12.5,"t1":21.3,
//    "t2":null,"period":3701,"cs1":1.5,"cs2":0,"alarm":"none","state":"connected"}
QByteArray recordPayload(const PlantRecord& record);
// What a channel's retained topic holds once its no-data time-out blanks it.
QByteArray notConnectedPayload(int channel);

// "2026-12-13T05:10:42+03:00": the time with its offset from UTC, "+00:00" for UTC itself.
QByteArray timeWithOffset(const QDateTime& time);
