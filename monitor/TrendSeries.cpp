#include "monitor/TrendSeries.h"

#include <cmath>
#include <limits>

void ChannelTrend::setWindow(const TrendWindow& window, double gapSeconds)
{
    m_window = window;
    m_gapSeconds = gapSeconds;
    restartDay(m_dayStartRow);
    catchUp();
}

void ChannelTrend::restartDay(int row)
{
    m_dayStartRow = row;
    m_nextRow = row;
    m_lastSeconds = -1;
    m_humidity.reset(m_window, m_gapSeconds);
    m_t2.reset(m_window, m_gapSeconds);
}

bool ChannelTrend::catchUp()
{
    const int rowCount = m_rows->rowCount();
    if (m_nextRow >= rowCount)
        return false;
    for (int row = m_nextRow; row < rowCount; ++row) {
        const RowReading reading = m_rows->reading(row);
        // A row whose time cannot be read (an archive line edited by hand) has no place on the plot.
        if (reading.secondsOfDay < 0)
            continue;
        if (m_lastSeconds - reading.secondsOfDay > kNewDayJumpSeconds)
            restartDay(row);
        m_lastSeconds = reading.secondsOfDay;
        const double seconds = reading.secondsOfDay;
        m_humidity.add(seconds, reading.humidityValid
                                    ? std::optional<double>(
                                          drawableValue(reading.humidity, kHumidityLowest, kHumidityHighest))
                                    : std::nullopt);
        m_t2.add(seconds, reading.t2Valid
                              ? std::optional<double>(drawableValue(reading.t2, kT2Lowest, kT2Highest))
                              : std::nullopt);
    }
    m_nextRow = rowCount;
    return true;
}

std::optional<RowReading> ChannelTrend::readingNear(double seconds, double withinSeconds) const
{
    // Rows come in the order of their times, so the first row at or after the time is found by
    // halving; the nearest is it or the row before.
    int low = m_dayStartRow;
    int high = m_nextRow;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (m_rows->reading(middle).secondsOfDay < seconds)
            low = middle + 1;
        else
            high = middle;
    }
    std::optional<RowReading> nearest;
    for (int row : {low - 1, low}) {
        if (row < m_dayStartRow || row >= m_nextRow)
            continue;
        const RowReading reading = m_rows->reading(row);
        const double distance = std::abs(reading.secondsOfDay - seconds);
        if (reading.secondsOfDay >= 0 && distance <= withinSeconds &&
            (!nearest || distance < std::abs(nearest->secondsOfDay - seconds)))
            nearest = reading;
    }
    return nearest;
}
