/*
 * Thins a day of samples into a few points per pixel column. TrendWindow maps a time to a column.
 * DecimatedCurve::add sorts each sample into out of order, gap, missing, infinite or finite, and
 * then starts a new column with startColumn or widens the current one with widenColumn. When the
 * curve broke since the last drawn sample, it adds a NaN point between columns. reset clears every
 * field for a new window, and m_revision rises on each change to points or edge marks.
 */
#include "monitor/TrendDecimation.h"

#include <cmath>
#include <limits>

bool isLonePoint(const std::vector<TrendPoint>& points, size_t index)
{
    if (index >= points.size() || points[index].isBreak())
        return false;
    // In {A, NaN, B, NaN}, A counts as alone because nothing comes before it, and B counts as
    // alone because NaN points sit on both of its sides.
    const bool breakBefore = index == 0 || points[index - 1].isBreak();
    const bool breakAfter = index + 1 == points.size() || points[index + 1].isBreak();
    return breakBefore && breakAfter;
}

int TrendWindow::columnOf(double seconds) const
{
    if (seconds < fromSeconds)
        return -1;
    // In an empty or inverted window, every time not before the start counts as past the end.
    if (seconds >= toSeconds || toSeconds <= fromSeconds)
        return columns;
    // For 0 .. 86400 over 864 columns, 3600 s gives floor(3600 * 864 / 86400) = 36; the next line
    // catches rounding that would reach `columns`.
    const double column = std::floor((seconds - fromSeconds) * columns / (toSeconds - fromSeconds));
    return column < columns ? int(column) : columns;
}

bool TrendWindow::operator==(const TrendWindow& other) const
{
    return fromSeconds == other.fromSeconds && toSeconds == other.toSeconds && columns == other.columns;
}

void DecimatedCurve::reset(const TrendWindow& window, double gapSeconds)
{
    m_window = window;
    // Keeps at least one column inside the window, so samples in range still get drawn.
    if (m_window.columns < 1)
        m_window.columns = 1;
    m_gapSeconds = gapSeconds;
    m_points.clear();
    m_edgeMarks.clear();
    ++m_revision;
    m_column = kNoColumn;
    m_columnStart = 0;
    m_broken = false;
    m_haveTime = false;
    m_latestSeconds = 0;
}

void DecimatedCurve::addEdgeMark(const TrendPoint& sample)
{
    const int column = m_window.columnOf(sample.seconds);
    if (column < 0 || column >= m_window.columns)
        return;
    // Only marks in the same column are searched, newest first. An equal infinite value there is a
    // repeat, so a column keeps at most one +inf mark and one -inf mark.
    for (auto it = m_edgeMarks.rbegin(); it != m_edgeMarks.rend() && m_window.columnOf(it->seconds) == column;
         ++it) {
        if (it->value == sample.value)
            return;
    }
    m_edgeMarks.push_back(sample);
    ++m_revision;
}

void DecimatedCurve::add(double seconds, std::optional<double> value)
{
    if (m_haveTime && seconds < m_latestSeconds) {
        m_broken = true;
        return;
    }
    // With a gap of 10 s, samples at 100 and 115 break the curve, but the sample at 115 is still
    // drawn.
    if (m_haveTime && seconds - m_latestSeconds > m_gapSeconds)
        m_broken = true;
    m_haveTime = true;
    m_latestSeconds = seconds;
    // The time was recorded first, so the gap to the next sample is measured from this missing
    // one.
    if (!value || std::isnan(*value)) {
        m_broken = true;
        return;
    }
    if (std::isinf(*value)) {
        m_broken = true;
        addEdgeMark(TrendPoint{seconds, *value});
        return;
    }

    const TrendPoint sample{seconds, *value};
    const int column = m_window.columnOf(seconds);
    if (column == m_column) {
        // Past the window only the first sample matters: it carries the curve to the edge.
        if (column == m_window.columns)
            return;
        if (column == -1) {
            // Before the window only the latest sample matters, whatever came before it.
            m_points.clear();
            startColumn(column, sample);
            ++m_revision;
        } else {
            widenColumn(sample);
        }
        m_broken = false;
        return;
    }
    if (m_broken && !m_points.empty())
        m_points.push_back({m_points.back().seconds, std::numeric_limits<double>::quiet_NaN()});
    startColumn(column, sample);
    ++m_revision;
    m_broken = false;
}

void DecimatedCurve::startColumn(int column, const TrendPoint& sample)
{
    m_column = column;
    m_columnStart = m_points.size();
    m_lowest = sample;
    m_highest = sample;
    m_points.push_back(sample);
}

void DecimatedCurve::widenColumn(const TrendPoint& sample)
{
    // Ties keep the earlier sample, so equal readings add no points.
    bool changed = false;
    if (sample.value < m_lowest.value) {
        m_lowest = sample;
        changed = true;
    } else if (sample.value > m_highest.value) {
        m_highest = sample;
        changed = true;
    }
    if (!changed)
        return;
    ++m_revision;
    // The column's points are rebuilt as lowest and highest in time order. Starting at (100, 5),
    // sample (101, 3) gives (100, 5), (101, 3); then (102, 7) gives (101, 3), (102, 7), dropping
    // the first sample.
    m_points.resize(m_columnStart);
    const bool lowestFirst = m_lowest.seconds <= m_highest.seconds;
    m_points.push_back(lowestFirst ? m_lowest : m_highest);
    m_points.push_back(lowestFirst ? m_highest : m_lowest);
}
