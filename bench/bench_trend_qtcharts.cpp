/*
 * Puts Qt Charts behind the bench driver's candidate-plot interface with the same setup as the
 * QCustomPlot candidate: a 0 to 86400 by 0 to 40 plot area, one coloured line series per channel,
 * no legend and no antialiasing. setCurve replaces a channel's whole point list, and render paints
 * it synchronously.
 */
#include "TrendCandidateDriver.h"

#include <QtCharts>

namespace {
struct ChartsPlot : CandidatePlot
{
    QChart* chart = new QChart;
    QChartView* view = new QChartView(chart);
    QValueAxis* x = new QValueAxis;
    QValueAxis* y = new QValueAxis;
    std::vector<QLineSeries*> series;
    ChartsPlot()
    {
        view->setRenderHint(QPainter::Antialiasing, false);
        chart->legend()->hide();
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        x->setRange(0, 86400);
        y->setRange(0, 40);
        for (int k = 0; k < kChannelCount; ++k) {
            auto* s = new QLineSeries;
            s->setPen(QPen(QColor::fromHsv(k * 45, 255, 200)));
            chart->addSeries(s);
            // A series has to be in the chart before it can be attached to the chart's axes, so
            // addSeries comes first.
            s->attachAxis(x);
            s->attachAxis(y);
            series.push_back(s);
        }
    }
    QWidget* widget() override { return view; }
    int plotWidthPx() override { return int(chart->plotArea().width()); }
    void setCurve(int channel, const std::vector<TrendPoint>& points) override
    {
        QList<QPointF> data;
        data.reserve(qsizetype(points.size()));
        for (const TrendPoint& p : points)
            data.append(QPointF(p.seconds, p.value));
        series[size_t(channel)]->replace(data);
    }
    void render() override
    {
        // Pending events run before the synchronous repaint, so the paint follows whatever updates
        // the replaced series queued.
        QApplication::processEvents();
        view->viewport()->repaint();
    }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runCandidateBench("qtcharts", [] { return new ChartsPlot; });
}
