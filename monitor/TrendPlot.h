#pragma once

#include "monitor/MeasurementRecord.h"
#include "monitor/TrendDecimation.h"
#include "monitor/TrendSetPoints.h"

#include <QDate>

#include <qcustomplot.h>

#include <array>

// The plot of the trend page: humidity over the time of day, T2 on a second axis for a single
// channel, the channel's alarm set-points as horizontal lines. The wheel zooms the time axis, a
// drag pans it, a drag with the right button (or with Ctrl) draws a rubber band that zooms both.
// The time axis never leaves the day, or the span of days it is given. The curves come thinned to this plot's
// pixel columns: window() says which stretch and how many columns.
class TrendPlot : public QCustomPlot
{
    Q_OBJECT
public:
    // Below a minute the rows (one a second at most per channel) would be single dots.
    static constexpr double kShortestSpanSeconds = 60;

    explicit TrendPlot(QWidget* parent = nullptr);

    // One channel: its humidity, its T2 and its set-points. Or all eight humidities, each in a
    // colour of its own. Clears the curves.
    void showSingleChannel() { showChannels(false); }
    void showAllChannels() { showChannels(true); }
    bool showsAllChannels() const { return m_allChannels; }

    // Curve k is channel k's humidity with all channels shown, else the one channel's.
    // Edge marks are readings that cannot be drawn, as an infinite value on their side.
    void setHumidity(int curve, const std::vector<TrendPoint>& points,
                     const std::vector<TrendPoint>& edgeMarks = {});
    void setTemperature(const std::vector<TrendPoint>& points, const std::vector<TrendPoint>& edgeMarks = {});
    void setSetPoints(const AlarmSetPoints& setPoints);

    // The time axis runs over `dayCount` days from `firstDay`: times are seconds from its start,
    // and the labels name the day once there is more than one. One day (today) by default.
    void setSpan(const QDate& firstDay, int dayCount);
    double spanSeconds() const { return m_spanSeconds; }
    const QDate& firstDay() const { return m_firstDay; }

    // The stretch of the span in view and the pixel columns of the plot area.
    TrendWindow window();
    void showWholeDay();
    // Draws the curves after their points changed. Only the curves' layer is drawn again unless
    // a value axis has to widen to show a new reading.
    void redrawCurves();
    void redrawAll();

    // Whether the value axes follow the curves; a rubber band fixes them until "Весь день".
    bool valuesFollowCurves() const { return m_valuesFollowCurves; }

    QCPGraph* humidityGraph(int curve) const { return m_humidity[size_t(curve)].line; }
    QCPGraph* temperatureGraph() const { return m_temperature.line; }
    // The dots of readings alone between two silences.
    QCPGraph* loneHumidityGraph(int curve) const { return m_humidity[size_t(curve)].dots; }
    QCPGraph* loneTemperatureGraph() const { return m_temperature.dots; }
    QCPGraph* setPointGraph(int line) const { return m_setPoints[size_t(line)]; }
    // Marks at the top or bottom edge for readings beyond what can be drawn.
    QCPGraph* humidityEdgeMarks(int curve) const { return m_humidity[size_t(curve)].edgeMarks; }
    QCPGraph* temperatureEdgeMarks() const { return m_temperature.edgeMarks; }

signals:
    // The time range or the plot's width changed: the curves must be thinned anew.
    void windowChanged();
    void cursorMoved(double seconds);
    void cursorLeft();

protected:
    void leaveEvent(QEvent* event) override;

private:
    // A curve as the plot draws it: a line, and dots for readings alone between two silences,
    // which a line cannot show.
    // Readings that cannot be drawn (infinite on their side) are marks at the edge of the plot.
    struct CurveGraphs
    {
        QCPGraph* line = nullptr;
        QCPGraph* dots = nullptr;
        QCPGraph* edgeMarks = nullptr;
    };
    CurveGraphs addCurve(QCPAxis* valueAxis);
    static void styleCurve(const CurveGraphs& curve, const QString& name, const QColor& colour);
    void showCurve(const CurveGraphs& curve, bool shown);
    void setCurvePoints(const CurveGraphs& curve, const std::vector<TrendPoint>& points,
                        const std::vector<TrendPoint>& edgeMarks);

    void buildAxes();
    void buildCurves();
    void buildLegend();
    void bindMouse();
    void showChannels(bool all);
    void keepTimeWithinDay(const QCPRange& range);
    void chooseDragOrRubberBand(QMouseEvent* event);
    void followCursor(QMouseEvent* event);
    // Fits the value axes to the curves in view; true when an axis changed. `widenOnly` keeps
    // them from shrinking, so live readings do not make the plot jump.
    bool fitValueAxes(bool widenOnly);
    static void showInLegend(QCPGraph* graph, bool shown);
    // Puts the edge marks on the edges of their axes as they now stand.
    void placeEdgeMarks();
    bool isEdgeMarks(const QCPGraph* graph) const;

    std::array<CurveGraphs, kChannelCount> m_humidity{};
    CurveGraphs m_temperature;
    std::array<QCPGraph*, 3> m_setPoints{};
    QCPLayer* m_curveLayer = nullptr;
    QSharedPointer<QCPAxisTickerTime> m_timeTicker;
    QDate m_firstDay;
    double m_spanSeconds = TrendWindow::kDaySeconds;
    bool m_allChannels = false;
    bool m_valuesFollowCurves = true;
    int m_plotWidthPx = 0;
    int m_sideMarginPx = 0;
    // The readings each edge-mark graph stands for, with their side.
    QHash<QCPGraph*, QVector<QCPGraphData>> m_edgeValues;
};
