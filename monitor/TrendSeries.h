#pragma once

#include "monitor/ChannelRowStore.h"
#include "monitor/TrendDecimation.h"

#include <cmath>
#include <limits>

// Humidity and T2 of one channel over the day, as curves thinned to the plot's pixels. Read
// straight from the rows the channel table holds, so the day is kept in memory once; only the
// thinned points are kept here. Rows that come later are read on the next catchUp(), each once.
class ChannelTrend
{
public:
    // Time of day running back by more than this is the next day: the tables keep yesterday's
    // rows when the program runs past midnight, and the plot starts the new day afresh, as the
    // archive does.
    static constexpr int kNewDayJumpSeconds = 12 * 3600;

    // What a record's fields can hold: humidity in tenths of a 16-bit word, T2 under 128 degrees
    // either way. Only an archive line can carry a reading beyond, or one that is no number; it
    // cannot be drawn, and goes into its curve as an infinity on its side, which the plot marks
    // at its edge instead of scaling to it.
    static constexpr double kHumidityLowest = 0;
    static constexpr double kHumidityHighest = 6553.5;
    static constexpr double kT2Lowest = -128;
    static constexpr double kT2Highest = 128;
    static double drawableValue(double value, double lowest, double highest)
    {
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        if (std::isnan(value) || value > highest)
            return kInfinity;
        if (value < lowest)
            return -kInfinity;
        return value;
    }

    explicit ChannelTrend(const ChannelRowStore& rows) : m_rows(&rows) {}

    // Starts both curves again for another stretch of time or plot width and reads the day anew.
    void setWindow(const TrendWindow& window, double gapSeconds);
    // Reads the rows added since the last call. True when there were any.
    bool catchUp();

    // The row of the day read so far that lies nearest to a time, if one lies within
    // `withinSeconds` of it: what a cursor over the plot points at.
    std::optional<RowReading> readingNear(double seconds, double withinSeconds) const;

    const TrendWindow& window() const { return m_window; }
    double gapSeconds() const { return m_gapSeconds; }
    const DecimatedCurve& humidity() const { return m_humidity; }
    const DecimatedCurve& t2() const { return m_t2; }
    // The first row of the day shown: rows before it belong to an earlier day.
    int dayStartRow() const { return m_dayStartRow; }
    const ChannelRowStore& rows() const { return *m_rows; }

private:
    void restartDay(int row);

    const ChannelRowStore* m_rows;
    TrendWindow m_window;
    double m_gapSeconds = 0;
    DecimatedCurve m_humidity;
    DecimatedCurve m_t2;
    int m_dayStartRow = 0;
    int m_nextRow = 0;
    int m_lastSeconds = -1;
};
