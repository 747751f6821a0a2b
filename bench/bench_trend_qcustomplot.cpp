/*
 * Puts QCustomPlot behind the bench driver's candidate-plot interface. The constructor sets a
 * day-long time axis (0 to 86400 s, labelled hours:minutes), a value range of 0 to 40, one
 * coloured graph per channel and no antialiasing. setCurve swaps a channel's whole data set, and
 * render replots at once.
 */
#include "TrendCandidateDriver.h"

#include <qcustomplot.h>

namespace {
struct QcpPlot : CandidatePlot
{
    QCustomPlot* plot = new QCustomPlot;
    QcpPlot()
    {
        plot->setNotAntialiasedElements(QCP::aeAll);
        QSharedPointer<QCPAxisTickerTime> ticker(new QCPAxisTickerTime);
        ticker->setTimeFormat("%h:%m");
        plot->xAxis->setTicker(ticker);
        plot->xAxis->setRange(0, 86400);
        plot->yAxis->setRange(0, 40);
        for (int k = 0; k < kChannelCount; ++k)
            plot->addGraph()->setPen(QPen(QColor::fromHsv(k * 45, 255, 200)));
    }
    QWidget* widget() override { return plot; }
    int plotWidthPx() override { return plot->axisRect()->width(); }
    void setCurve(int channel, const std::vector<TrendPoint>& points) override
    {
        QVector<QCPGraphData> data;
        data.reserve(int(points.size()));
        for (const TrendPoint& p : points)
            data.append(QCPGraphData(p.seconds, p.value));
        // The `true` tells QCustomPlot the keys already ascend, so it runs no sort; the points
        // must come in rising seconds.
        plot->graph(channel)->data()->set(data, true);
    }
    void render() override { plot->replot(QCustomPlot::rpImmediateRefresh); }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runCandidateBench("qcustomplot", [] { return new QcpPlot; });
}
