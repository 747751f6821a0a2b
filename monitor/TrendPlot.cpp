#include "monitor/TrendPlot.h"

#include "dialogs/SkyBlue.h"
#include "sensorconfig/ChannelConstBlock.h"

#include <algorithm>
#include <cmath>

namespace {
// One colour per channel with all channels shown, told apart at a glance on white.
const std::array<QColor, kChannelCount> kChannelColours = {
    QColor(31, 119, 180),  QColor(255, 127, 14), QColor(44, 160, 44),   QColor(214, 39, 40),
    QColor(148, 103, 189), QColor(140, 86, 75),  QColor(227, 119, 194), QColor(23, 190, 207)};
const QColor kHumidityColour(31, 119, 180);
const QColor kTemperatureColour(255, 127, 14);
// The set-points in the colours the tables and panels give the alarms they raise.
const std::array<AlarmColour, 3> kSetPointColours = {AlarmColour::Minimum, AlarmColour::Maximum,
                                                     AlarmColour::Emergency};

const QString kCurveLayer = QStringLiteral("curves");
const QString kHumidityAxisLabel = QStringLiteral("Влажность, %");
const QString kTemperatureAxisLabel = QStringLiteral("Т2, °C");
const QString kHoursMinutes = QStringLiteral("%h:%m");
const QString kHoursMinutesSeconds = QStringLiteral("%h:%m:%s");
// Shorter stretches are labelled to the second: their ticks lie less than a few minutes apart.
constexpr double kSecondsLabelledBelowSeconds = 15 * 60;
// The widest value label the axes are given room for, and the room around it.
const QString kWidestValueLabel = QStringLiteral("-888,88");
constexpr int kValueAxisPaddingPx = 20;
// Without a temperature axis the right edge needs only room for the last time label's half.
constexpr int kRightMarginAllChannelsPx = 30;
constexpr int kAxisRectTopMarginPx = 8;
constexpr int kLegendColumnsAllChannels = 4;
constexpr int kLegendColumnsSingleChannel = 5;
constexpr double kLoneDotSizePx = 4;
constexpr double kEdgeMarkSizePx = 7;
// Room above and below the curves, as a share of what they span, and at least this much.
constexpr double kValueMarginShare = 0.05;
constexpr double kSmallestValueMargin = 0.5;

// A reading that cannot be drawn is a gap in its line and no lone dot.
QVector<QCPGraphData> graphData(const std::vector<TrendPoint>& points, bool lone)
{
    QVector<QCPGraphData> data;
    data.reserve(lone ? 0 : int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        const bool drawable = std::isfinite(points[i].value);
        if (isLonePoint(points, i) != lone || (lone && !drawable))
            continue;
        data.append(QCPGraphData(points[i].seconds, drawable ? points[i].value : qQNaN()));
    }
    return data;
}

QVector<QCPGraphData> edgeData(const std::vector<TrendPoint>& marks)
{
    QVector<QCPGraphData> data;
    data.reserve(int(marks.size()));
    for (const TrendPoint& mark : marks)
        data.append(QCPGraphData(mark.seconds, mark.value));
    return data;
}

// Times of a span of days: the day's date under the time of day once the span has several days.
class SpanTimeTicker : public QCPAxisTickerTime
{
public:
    void setFirstDay(const QDate& firstDay, bool named)
    {
        m_firstDay = firstDay;
        m_named = named;
    }

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override
    {
        constexpr double kDay = TrendWindow::kDaySeconds;
        const double day = std::floor(tick / kDay + 1e-9);
        const QString time =
            QCPAxisTickerTime::getTickLabel(tick - day * kDay, locale, formatChar, precision);
        if (!m_named || !m_firstDay.isValid())
            return time;
        return m_firstDay.addDays(qint64(day)).toString(QStringLiteral("dd.MM")) + QLatin1Char('\n') + time;
    }

private:
    QDate m_firstDay;
    bool m_named = false;
};

QCPRange withMargin(const QCPRange& range)
{
    const double margin = std::max(range.size() * kValueMarginShare, kSmallestValueMargin);
    return QCPRange(range.lower - margin, range.upper + margin);
}
} // namespace

TrendPlot::TrendPlot(QWidget* parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("TrendPlot"));
    setBackground(kSkyBlue);
    axisRect()->setBackground(Qt::white);
    // Lines a pixel wide, drawn without smoothing: several times quicker, and as sharp.
    setNotAntialiasedElements(QCP::aeAll);
    buildAxes();
    buildCurves();
    buildLegend();
    bindMouse();
    connect(this, &QCustomPlot::afterLayout, this, [this] {
        // A new width needs other columns; thinning draws, so it waits until this pass is done.
        if (axisRect()->width() != m_plotWidthPx) {
            m_plotWidthPx = axisRect()->width();
            QMetaObject::invokeMethod(this, &TrendPlot::windowChanged, Qt::QueuedConnection);
        }
    });
    showAllChannels();
}

void TrendPlot::buildAxes()
{
    m_timeTicker.reset(new SpanTimeTicker);
    m_timeTicker->setTimeFormat(kHoursMinutes);
    xAxis->setTicker(m_timeTicker);
    xAxis->setRange(0, TrendWindow::kDaySeconds);
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &TrendPlot::keepTimeWithinDay);
    // The marks of readings that cannot be drawn stay on the edges, wherever the values go.
    for (QCPAxis* valueAxis : {yAxis, yAxis2})
        connect(valueAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                &TrendPlot::placeEdgeMarks);
    yAxis->setLabel(kHumidityAxisLabel);
    yAxis2->setLabel(kTemperatureAxisLabel);
    // Fixed room for the value axes: with room that followed the labels, a new reading that
    // changed them would change the plot's width and every curve would be thinned anew.
    m_sideMarginPx = QFontMetrics(yAxis->tickLabelFont()).horizontalAdvance(kWidestValueLabel) +
                     QFontMetrics(yAxis->labelFont()).height() + kValueAxisPaddingPx;
    axisRect()->setAutoMargins(QCP::msTop | QCP::msBottom);
    axisRect()->setMinimumMargins(QMargins(0, kAxisRectTopMarginPx, 0, 0));
}

void TrendPlot::buildCurves()
{
    // The curves get a layer of their own, so a live reading redraws them and not the axes.
    addLayer(kCurveLayer, layer(QStringLiteral("main")), limAbove);
    m_curveLayer = layer(kCurveLayer);
    m_curveLayer->setMode(QCPLayer::lmBuffered);
    setCurrentLayer(m_curveLayer);

    const QStringList setPointNames = channelConstRowNames();
    for (size_t line = 0; line < m_setPoints.size(); ++line) {
        QCPGraph* graph = addGraph(xAxis, yAxis);
        graph->setName(setPointNames.value(int(line)));
        graph->setPen(QPen(alarmQColor(kSetPointColours[line]), 1, Qt::DashLine));
        m_setPoints[line] = graph;
    }
    for (CurveGraphs& curve : m_humidity)
        curve = addCurve(yAxis);
    m_temperature = addCurve(yAxis2);
    styleCurve(m_temperature, kTemperatureAxisLabel, kTemperatureColour);
}

void TrendPlot::buildLegend()
{
    // In a row of its own above the plot, where it hides no curve.
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, legend);
    plotLayout()->setRowStretchFactor(0, 0.001);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setBorderPen(Qt::NoPen);
    legend->setMargins(QMargins(7, 2, 7, 2));
    legend->setBrush(Qt::NoBrush);
    legend->setVisible(true);
}

void TrendPlot::bindMouse()
{
    // The cursor readout follows the mouse with no button down too.
    setMouseTracking(true);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    axisRect()->setRangeDragAxes({xAxis}, {});
    // The wheel zooms time only; a rubber band zooms every axis it names.
    axisRect()->setRangeZoomAxes({xAxis}, {yAxis, yAxis2});
    connect(this, &QCustomPlot::mousePress, this, &TrendPlot::chooseDragOrRubberBand);
    connect(this, &QCustomPlot::mouseMove, this, &TrendPlot::followCursor);
    connect(selectionRect(), &QCPSelectionRect::accepted, this, [this] { m_valuesFollowCurves = false; });
}

void TrendPlot::showInLegend(QCPGraph* graph, bool shown)
{
    graph->setVisible(shown);
    if (shown)
        graph->addToLegend();
    else
        graph->removeFromLegend();
}

TrendPlot::CurveGraphs TrendPlot::addCurve(QCPAxis* valueAxis)
{
    CurveGraphs curve{addGraph(xAxis, valueAxis), addGraph(xAxis, valueAxis), addGraph(xAxis, valueAxis)};
    curve.dots->setLineStyle(QCPGraph::lsNone);
    curve.dots->removeFromLegend();
    curve.edgeMarks->setLineStyle(QCPGraph::lsNone);
    curve.edgeMarks->removeFromLegend();
    return curve;
}

void TrendPlot::styleCurve(const CurveGraphs& curve, const QString& name, const QColor& colour)
{
    curve.line->setName(name);
    curve.line->setPen(QPen(colour));
    curve.dots->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, kLoneDotSizePx));
    curve.edgeMarks->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangle, colour, kEdgeMarkSizePx));
}

void TrendPlot::showCurve(const CurveGraphs& curve, bool shown)
{
    curve.line->data()->clear();
    curve.dots->data()->clear();
    curve.edgeMarks->data()->clear();
    m_edgeValues.remove(curve.edgeMarks);
    showInLegend(curve.line, shown);
    curve.dots->setVisible(shown);
    curve.edgeMarks->setVisible(shown);
}

void TrendPlot::setCurvePoints(const CurveGraphs& curve, const std::vector<TrendPoint>& points,
                               const std::vector<TrendPoint>& edgeMarks)
{
    curve.line->data()->set(graphData(points, false), true);
    curve.dots->data()->set(graphData(points, true), true);
    m_edgeValues[curve.edgeMarks] = edgeData(edgeMarks);
    placeEdgeMarks();
}

bool TrendPlot::isEdgeMarks(const QCPGraph* graph) const
{
    if (graph == m_temperature.edgeMarks)
        return true;
    return std::any_of(m_humidity.begin(), m_humidity.end(),
                       [graph](const CurveGraphs& curve) { return curve.edgeMarks == graph; });
}

void TrendPlot::placeEdgeMarks()
{
    for (auto it = m_edgeValues.cbegin(); it != m_edgeValues.cend(); ++it) {
        QCPGraph* graph = it.key();
        const QCPRange edges = graph->valueAxis()->range();
        QVector<QCPGraphData> placed = it.value();
        for (QCPGraphData& mark : placed)
            mark.value = mark.value > 0 ? edges.upper : edges.lower;
        graph->data()->set(placed, true);
    }
}

void TrendPlot::showChannels(bool all)
{
    m_allChannels = all;
    for (size_t k = 0; k < m_humidity.size(); ++k) {
        showCurve(m_humidity[k], all || k == 0);
        if (all)
            styleCurve(m_humidity[k], QStringLiteral("Канал №%1").arg(k + 1), kChannelColours[k]);
    }
    if (!all)
        styleCurve(m_humidity[0], kHumidityAxisLabel, kHumidityColour);
    showCurve(m_temperature, !all);
    yAxis2->setVisible(!all);
    axisRect()->setMargins(QMargins(m_sideMarginPx, 0, all ? kRightMarginAllChannelsPx : m_sideMarginPx, 0));
    legend->setWrap(all ? kLegendColumnsAllChannels : kLegendColumnsSingleChannel);
    setSetPoints({});
}

void TrendPlot::setHumidity(int curve, const std::vector<TrendPoint>& points,
                            const std::vector<TrendPoint>& edgeMarks)
{
    if (curve >= 0 && curve < int(m_humidity.size()))
        setCurvePoints(m_humidity[size_t(curve)], points, edgeMarks);
}

void TrendPlot::setTemperature(const std::vector<TrendPoint>& points,
                               const std::vector<TrendPoint>& edgeMarks)
{
    setCurvePoints(m_temperature, points, edgeMarks);
}

void TrendPlot::setSetPoints(const AlarmSetPoints& setPoints)
{
    const std::array<std::optional<int>, 3> values = {setPoints.minimum, setPoints.maximum,
                                                      setPoints.emergencyMaximum};
    for (size_t line = 0; line < m_setPoints.size(); ++line) {
        QCPGraph* graph = m_setPoints[line];
        const bool shown = !m_allChannels && values[line].has_value();
        graph->data()->clear();
        if (shown)
            graph->setData({0, m_spanSeconds}, {double(*values[line]), double(*values[line])}, true);
        showInLegend(graph, shown);
    }
}

TrendWindow TrendPlot::window()
{
    // The plot area's width is known after a layout pass; one that has not been drawn yet has
    // had none.
    updateLayout();
    const QCPRange range = xAxis->range();
    return {range.lower, range.upper, std::max(1, axisRect()->width())};
}

void TrendPlot::setSpan(const QDate& firstDay, int dayCount)
{
    m_firstDay = firstDay;
    m_spanSeconds = std::max(dayCount, 1) * TrendWindow::kDaySeconds;
    static_cast<SpanTimeTicker*>(m_timeTicker.data())->setFirstDay(firstDay, dayCount > 1);
    for (QCPGraph* graph : m_setPoints) {
        if (!graph->data()->isEmpty()) {
            const double value = graph->data()->begin()->value;
            graph->setData({0, m_spanSeconds}, {value, value}, true);
        }
    }
}

void TrendPlot::showWholeDay()
{
    m_valuesFollowCurves = true;
    xAxis->setRange(0, m_spanSeconds);
}

void TrendPlot::keepTimeWithinDay(const QCPRange& range)
{
    const double span = std::clamp(range.size(), kShortestSpanSeconds, m_spanSeconds);
    const double lower = std::clamp(range.center() - span / 2, 0.0, m_spanSeconds - span);
    constexpr double kToleranceSeconds = 1e-6;
    if (std::abs(lower - range.lower) > kToleranceSeconds ||
        std::abs(lower + span - range.upper) > kToleranceSeconds) {
        xAxis->setRange(lower, lower + span); // comes back here within the day
        return;
    }
    m_timeTicker->setTimeFormat(span < kSecondsLabelledBelowSeconds ? kHoursMinutesSeconds : kHoursMinutes);
    emit windowChanged();
}

void TrendPlot::chooseDragOrRubberBand(QMouseEvent* event)
{
    const bool rubberBand =
        event->button() == Qt::RightButton || event->modifiers().testFlag(Qt::ControlModifier);
    setSelectionRectMode(rubberBand ? QCP::srmZoom : QCP::srmNone);
}

void TrendPlot::followCursor(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (axisRect()->rect().contains(at))
        emit cursorMoved(xAxis->pixelToCoord(at.x()));
    else
        emit cursorLeft();
}

void TrendPlot::leaveEvent(QEvent* event)
{
    QCustomPlot::leaveEvent(event);
    emit cursorLeft();
}

bool TrendPlot::fitValueAxes(bool widenOnly)
{
    if (!m_valuesFollowCurves)
        return false;
    const QCPRange time = xAxis->range();
    const auto fit = [&](QCPAxis* axis) {
        QCPRange span;
        bool found = false;
        for (int i = 0; i < graphCount(); ++i) {
            QCPGraph* g = graph(i);
            if (!g->visible() || g->valueAxis() != axis || isEdgeMarks(g))
                continue;
            bool foundHere = false;
            const QCPRange here = g->getValueRange(foundHere, QCP::sdBoth, time);
            if (!foundHere)
                continue;
            span =
                found ? QCPRange(std::min(span.lower, here.lower), std::max(span.upper, here.upper)) : here;
            found = true;
        }
        if (!found)
            return false;
        const QCPRange current = axis->range();
        if (widenOnly && current.contains(span.lower) && current.contains(span.upper))
            return false;
        const QCPRange wanted = withMargin(span);
        if (wanted == current)
            return false;
        axis->setRange(
            widenOnly ? QCPRange(std::min(current.lower, wanted.lower), std::max(current.upper, wanted.upper))
                      : wanted);
        return true;
    };
    const bool humidityChanged = fit(yAxis);
    const bool temperatureChanged = yAxis2->visible() && fit(yAxis2);
    placeEdgeMarks();
    return humidityChanged || temperatureChanged;
}

void TrendPlot::redrawCurves()
{
    if (fitValueAxes(true))
        replot();
    else
        m_curveLayer->replot();
}

void TrendPlot::redrawAll()
{
    fitValueAxes(false);
    // Once, in the next pass of the event loop: a drag moves the time axis several times a pass.
    replot(rpQueuedReplot);
}
