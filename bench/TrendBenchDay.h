#pragma once

#include "BenchSupport.h"

#include "monitor/ChannelTableModel.h"
#include "monitor/MeasurementRecord.h"

#include <QRandomGenerator>
#include <QtMath>

#include <array>
#include <memory>

// A full day of a busy line in the eight channel tables, as the trend page finds it: a drying
// curve per channel with noise, a spike now and then, T2 marked invalid for a while and a few
// silent stretches that the plot must show as gaps.
constexpr int kBenchRowsPerChannel = 100000;

inline MeasurementRow benchDayRow(int channel, int n, int rowsPerChannel, QRandomGenerator& random)
{
    MeasurementRecord record;
    record.channelIndex = channel;
    record.sensorAddress = quint8(channel + 1);
    const double progress = double(n) / rowsPerChannel;
    double humidity = 12 + 10 * channel / 7.0 + 8 * std::exp(-3 * progress) + random.bounded(20) / 100.0;
    if (random.bounded(5000) == 0)
        humidity += 15; // a spike of one reading
    record.humidityTenths = quint16(qBound(0.0, humidity * 10, 1000.0));
    // Temperatures come in tenths of a degree, as the unit's sixteenths are truncated.
    record.t1 = (200 + random.bounded(50)) * 0.1;
    record.t2 = (400 + int(200 * progress) + random.bounded(10)) * 0.1;
    record.t2Valid = !(progress > 0.30 && progress < 0.32);
    record.period = quint16(random.bounded(5000));
    return measurementRow(record, QString(), kNoAlarmChannelText);
}

// Fills the tables with rowsPerChannel rows each, evenly over the day but for two silent
// stretches of ten minutes. Returns the seconds of the day after the last row.
inline int fillBenchDay(std::array<std::unique_ptr<ChannelTableModel>, kChannelCount>& tables,
                        int rowsPerChannel)
{
    QRandomGenerator random(12);
    constexpr int kSilentFrom[] = {6 * 3600, 15 * 3600};
    constexpr int kSilentSeconds = 600;
    constexpr int kBusySeconds = 86000 - 2 * kSilentSeconds;
    int seconds = 0;
    for (int n = 0; n < rowsPerChannel; ++n) {
        seconds = int(qint64(n) * kBusySeconds / rowsPerChannel);
        for (int from : kSilentFrom)
            seconds += seconds >= from ? kSilentSeconds : 0;
        for (int k = 0; k < kChannelCount; ++k) {
            MeasurementRow row = benchDayRow(k, n, rowsPerChannel, random);
            row.cells[kTimeColumn] = timeText(QTime(0, 0).addSecs(seconds));
            tables[size_t(k)]->appendRow(row.cells, row.alarmColour);
        }
    }
    return seconds + 1;
}
