#include "monitor/TrendSeries.h"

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
        m_humidity.add(seconds,
                       reading.humidityValid ? std::optional<double>(reading.humidity) : std::nullopt);
        m_t2.add(seconds, reading.t2Valid ? std::optional<double>(reading.t2) : std::nullopt);
    }
    m_nextRow = rowCount;
    return true;
}
