/*
 * Measures a candidate plotting widget on the trend page's work. It fills eight channel tables
 * with a bench day and times eleven switches to the plot tab, each setting and drawing all eight
 * curves. It then times 400 live records, each appended, caught up and redrawn. It reports median
 * wall and CPU times, resident memory growth and a screenshot.
 */
#pragma once

#include "TrendBenchDay.h"

#include "monitor/TrendSeries.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTabWidget>

#include <cstdio>

// What a candidate plotting library must do for the trend page.
struct CandidatePlot
{
    virtual ~CandidatePlot() = default;
    virtual QWidget* widget() = 0;
    virtual int plotWidthPx() = 0;
    virtual void setCurve(int channel, const std::vector<TrendPoint>& points) = 0;
    virtual void render() = 0; // replot and paint now
};

inline int runCandidateBench(const char* name, const std::function<CandidatePlot*()>& make)
{
    std::array<std::unique_ptr<ChannelTableModel>, kChannelCount> tables;
    for (auto& t : tables)
        t = std::make_unique<ChannelTableModel>();
    // The second after the last filled row; live records continue from it.
    int seconds = fillBenchDay(tables, kBenchRowsPerChannel);
    int textRows = 0;
    // Counts rows kept as text in channel 1 only.
    for (int row = 0; row < tables[0]->rows().rowCount(); ++row)
        textRows += tables[0]->rows().keptAsText(row);
    std::printf("rows kept as text in channel 1: %d\n", textRows);
    const double rssBefore = currentResidentMiB();

    QTabWidget pages;
    pages.resize(853, 594);
    // Each round starts on this tab, so switching to the plot is part of what is timed.
    pages.addTab(new QWidget, "other");
    CandidatePlot* plot = make();
    pages.addTab(plot->widget(), "plot");
    pages.show();
    // Lets the first show finish before anything is measured.
    QApplication::processEvents();

    std::vector<std::unique_ptr<ChannelTrend>> trends;
    for (auto& t : tables)
        trends.push_back(std::make_unique<ChannelTrend>(t->rows()));
    const auto drawAll = [&] {
        pages.setCurrentIndex(1);
        QApplication::processEvents();
        // The window spans the whole day at the plot's current width in pixels.
        TrendWindow window{0, TrendWindow::kDaySeconds, plot->plotWidthPx()};
        for (int k = 0; k < kChannelCount; ++k) {
            trends[size_t(k)]->setWindow(window, 60);
            plot->setCurve(k, trends[size_t(k)]->humidity().points());
        }
        plot->render();
    };
    std::vector<double> wall, cpu;
    // The first round is printed on its own. The median takes all eleven.
    for (int i = 0; i < 11; ++i) {
        pages.setCurrentIndex(0);
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = processCpuSeconds();
        drawAll();
        cpu.push_back((processCpuSeconds() - cpu0) * 1e3);
        wall.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("%s: switch and draw 8 x %d rows: first %.1f ms, median %.1f ms wall, %.1f ms cpu\n", name,
                kBenchRowsPerChannel, wall[0], median(wall), median(cpu));

    QRandomGenerator random(3);
    std::vector<double> liveWall;
    const double liveCpu0 = processCpuSeconds();
    constexpr int kLiveRecords = 400;
    for (int r = 0; r < kLiveRecords; ++r) {
        const int k = r % kChannelCount;
        // n equal to the row count gives progress 1, the curves' end values.
        MeasurementRow row = benchDayRow(k, kBenchRowsPerChannel, kBenchRowsPerChannel, random);
        // Eight records share each second. With the bench day, seconds is 86000, so r = 399 gives
        // 86049; the cap keeps times within the day.
        row.cells[kTimeColumn] = timeText(QTime(0, 0).addSecs(std::min(seconds + r / 8, 86399)));
        tables[size_t(k)]->appendRow(row.cells, row.alarmColour);
        // Wall time excludes the append; the CPU figure includes it.
        QElapsedTimer clock;
        clock.start();
        trends[size_t(k)]->catchUp();
        plot->setCurve(k, trends[size_t(k)]->humidity().points());
        plot->render();
        liveWall.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double liveCpu = (processCpuSeconds() - liveCpu0) * 1e3 / kLiveRecords;
    std::printf("%s: live record + redraw: median %.2f ms wall, %.2f ms cpu per record (incl. append)\n",
                name, median(liveWall), liveCpu);
    // Measured against the figure taken before the page was built, so the growth covers the
    // widget, the trends and the 400 appended rows.
    const double rssAfter = currentResidentMiB();
    std::printf("%s: resident %.1f MiB before the page, %.1f after: +%.1f MiB\n", name, rssBefore, rssAfter,
                rssAfter - rssBefore);
    plot->widget()->grab().save(QStringLiteral("/tmp/i12cand/%1.png").arg(name));
    return 0;
}
