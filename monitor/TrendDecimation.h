#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

// A point of a drawn curve, time in seconds of the day. A point whose value is NaN breaks the
// curve: nothing is drawn between its neighbours.
struct TrendPoint
{
    double seconds = 0;
    double value = 0;

    bool isBreak() const { return value != value; }
};

// A point with a break or an end of the curve on either side: a reading alone between two
// silences, which a line cannot show and a dot must.
bool isLonePoint(const std::vector<TrendPoint>& points, size_t index);

// The stretch of the day in view and the pixel columns it is drawn into.
struct TrendWindow
{
    static constexpr double kDaySeconds = 86400;

    double fromSeconds = 0;
    double toSeconds = kDaySeconds;
    int columns = 1;

    // The column a time falls in: -1 for any time before the window, `columns` for any after.
    int columnOf(double seconds) const;
    bool operator==(const TrendWindow& other) const;
    bool operator!=(const TrendWindow& other) const { return !(*this == other); }
};

// One curve thinned to the pixels it is drawn in. Per pixel column it keeps the lowest and the
// highest sample, in the order they came, so a single-sample spike still shows; a day of rows
// becomes at most a few points per column whatever the line rate.
//
// Samples are fed in the order of the rows. The curve breaks where the time between two
// samples exceeds the gap, and at a sample without a value (a sensor that marks its reading
// invalid). A break inside one pixel column is not drawn: the column is one stroke from its
// lowest to its highest sample anyway. A sample earlier than the one before it (the PC clock set
// back) is left out until the time passes the latest sample: a curve over time cannot go back.
//
// The last sample before the window and the first after it are kept as well, so the curve runs
// on to the edges of the plot when it is zoomed in.
class DecimatedCurve
{
public:
    // Forgets every sample.
    void reset(const TrendWindow& window, double gapSeconds);
    void add(double seconds, std::optional<double> value);

    // The curve to draw: time-ordered, breaks as NaN points. A point with breaks (or an end)
    // on both sides stands alone and is drawn as a dot.
    const std::vector<TrendPoint>& points() const { return m_points; }
    // Samples that cannot be drawn, given as an infinite value on their side: a break in the
    // curve, and a mark at the plot's edge, one per column and side.
    const std::vector<TrendPoint>& edgeMarks() const { return m_edgeMarks; }
    const TrendWindow& window() const { return m_window; }
    // Changes whenever the points do. Most live samples change no column's lowest or highest,
    // and then nothing needs drawing again.
    quint64 revision() const { return m_revision; }

private:
    void startColumn(int column, const TrendPoint& sample);
    void widenColumn(const TrendPoint& sample);
    void addEdgeMark(const TrendPoint& sample);

    TrendWindow m_window;
    double m_gapSeconds = 0;
    std::vector<TrendPoint> m_points;
    std::vector<TrendPoint> m_edgeMarks;
    quint64 m_revision = 0;

    static constexpr int kNoColumn = -2;
    int m_column = kNoColumn; // the column the last points belong to
    size_t m_columnStart = 0; // its first point in m_points
    TrendPoint m_lowest;
    TrendPoint m_highest;
    bool m_broken = false; // a break since the last sample drawn
    bool m_haveTime = false;
    double m_latestSeconds = 0;
};
