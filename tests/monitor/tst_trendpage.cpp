// The page "Графики" in the running program: where it stands, the curves of today's rows growing
// with records from the unit, the set-points, zooming and panning, the cursor readout and saving.
#include "app/Maindebugmega.h"
#include "link/FunctionCodes.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementViews.h"
#include "monitor/TrendPage.h"
#include "monitor/TrendPlot.h"
#include "monitor/TrendSeries.h"
#include "support/ApplicationRun.h"
#include "support/MonitorHarness.h"
#include "support/ProgramFixture.h"
#include "unitconfig/ConstantsStore.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {
// The fourth tab, matching the position of "Графики" in the caption list checked below.
constexpr int kTrendPageIndex = 3;
// Noon in seconds of the day: 43200.
constexpr double kNoon = 12 * 3600;

// The running program with its clock held by the test, shown on the page "Графики".
struct Program
{
    // Starts the program on a pseudo-terminal and hands its monitor a clock that returns a fixed
    // date with the member `time`. Records therefore take whatever time the test set last. The
    // clock is replaced before the window is shown and the page chosen, so the first drawing
    // already uses it.
    Program()
    {
        fixture.startOnPty();
        main().monitor().setClock([this] { return QDateTime(QDate(2024, 5, 14), time); });
        main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&main()));
        main().views().pageControl()->setCurrentIndex(kTrendPageIndex);
        // Shown, the page has thinned the day to the plot's width and drawn it.
        QTRY_VERIFY(page().trend(0).window() == plot().window());
        QCoreApplication::processEvents();
    }
    TMainForm& main() { return fixture.mainForm(); }
    TrendPage& page() { return *main().views().trendPage(); }
    TrendPlot& plot() { return *page().plot(); }

    // A record as the unit sends it, received at `at` of the program's clock.
    void receive(const QTime& at, const RecordFields& fields)
    {
        // The time is set before sending, since the record takes its time from the clock when it
        // arrives.
        time = at;
        const int rowsBefore = main().monitor().channelTable(fields.channel).rowCount();
        // The bytes go through the whole link as the unit's would, so arrival is awaited by
        // watching the channel table gain a row.
        fixture.sendFromUnit(225, FunctionCode::kMeasurementRecord, recordData(fields));
        QTRY_COMPARE(main().monitor().channelTable(fields.channel).rowCount(), rowsBefore + 1);
    }
    // Straight into the dispatcher: for setting the scene, many at once.
    void dispatch(const QTime& at, const RecordFields& fields)
    {
        time = at;
        // No waiting here: many records can be handed over within one pass of the event loop.
        main().link().dispatcher().dispatch(record(fields));
    }

    ProgramFixture fixture;
    // Noon unless a helper sets another time.
    QTime time{12, 0, 0};
};

struct Point
{
    double key;
    double value;
};

// Copies the (key, value) pairs of a QCustomPlot graph in the graph's own order.
QList<Point> graphPoints(const QCPGraph* graph)
{
    QList<Point> points;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        points.append({it->key, it->value});
    return points;
}

// What the plot draws of a curve: its lines and the dots of lone readings.
QList<Point> humidityDrawn(const TrendPlot& plot, int curve)
{
    // The lines come first and the lone dots after, so the list is not sorted by time. hasPoint
    // searches all of it.
    return graphPoints(plot.humidityGraph(curve)) + graphPoints(plot.loneHumidityGraph(curve));
}
QList<Point> temperatureDrawn(const TrendPlot& plot)
{
    return graphPoints(plot.temperatureGraph()) + graphPoints(plot.loneTemperatureGraph());
}

// Keys must match exactly. Values get 1e-9 of slack since readings are tenths scaled to doubles.
bool hasPoint(const QList<Point>& points, double key, double value)
{
    return std::any_of(points.begin(), points.end(),
                       [&](const Point& p) { return p.key == key && std::abs(p.value - value) < 1e-9; });
}

QPoint pixelOf(TrendPlot& plot, double seconds, double humidity)
{
    // Pixel positions are truncated to whole pixels, so a point found back from them can be off by
    // a fraction of a pixel's worth of time.
    return QPoint(int(plot.xAxis->coordToPixel(seconds)), int(plot.yAxis->coordToPixel(humidity)));
}

// The mouse over the plot with no button down.
void hover(QWidget& widget, const QPoint& at)
{
    // A plain move event with no button held, sent directly so the plot sees it without a press
    // first.
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

void writeSetPoints(const QString& folder, int sensorAddress, const QByteArray& content)
{
    // The path is put together by hand from the store root and the sensor constants folder under
    // the working folder.
    const QString dir = QDir(folder).filePath(kStoreRootFolder + QLatin1Char('/') + kSensorConstantsFolder);
    QDir().mkpath(dir);
    QFile file(QDir(dir).filePath(QStringLiteral("ChannelConst_%1.txt").arg(sensorAddress)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

class TrendPageTest : public QObject
{
    Q_OBJECT
private slots:
    // The Russian locale gives the decimal commas, as in "66,6", that the expected texts use.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void standsFourthAfterTheMeasurementPages()
    {
        // A bare fixture rather than Program, so the current page stays where the program starts
        // it.
        ProgramFixture program;
        program.startOnPty();
        QTabWidget* pages = program.mainForm().views().pageControl();
        // Three measurement pages and the trend page.
        QCOMPARE(pages->count(), 4);
        const QStringList captions = {QStringLiteral("Измерения по системе"),
                                      QStringLiteral("Измерения по каналам"), QStringLiteral("Мнемонически"),
                                      QStringLiteral("Графики")};
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(pages->tabText(i), captions[i]);
        QCOMPARE(pages->currentIndex(), 2);
        // As sky blue as the other pages.
        QCOMPARE(pages->widget(3)->palette().color(QPalette::Window), QColor(166, 202, 240));
        QCOMPARE(pages->widget(3)->autoFillBackground(), true);

        QComboBox* choice = program.mainForm().views().trendPage()->channelChoice();
        // Eight channels, then the choice of all of them.
        QCOMPARE(choice->count(), 9);
        QCOMPARE(choice->itemText(0), QStringLiteral("Канал №1"));
        QCOMPARE(choice->itemText(7), QStringLiteral("Канал №8"));
        QCOMPARE(choice->itemText(8), QStringLiteral("Все каналы"));
    }

    void liveRecordsExtendTheCurve()
    {
        Program program;
        RecordFields fields;
        fields.channel = 2;
        // A record with default fields reads 66.6 humidity, as the check below relies on.
        program.receive(QTime(12, 0, 0), fields);
        TrendPlot& plot = program.plot();
        QTRY_VERIFY(hasPoint(humidityDrawn(plot, 2), kNoon, 66.6));

        // Tenths: 700 is read as 70.0.
        fields.humidityTenths = 700;
        program.receive(QTime(12, 0, 30), fields);
        QTRY_VERIFY(hasPoint(humidityDrawn(plot, 2), kNoon + 30, 70));
        // The noon reading stays on the line graph, so the two readings 30 s apart are drawn
        // joined.
        QVERIFY(hasPoint(graphPoints(plot.humidityGraph(2)), kNoon, 66.6));

        // Silent for longer than the no-data time-out (60 s): the curve breaks there, and the
        // reading after the silence stands alone as a dot.
        fields.humidityTenths = 720;
        // 12:05:00 is 270 s after 12:00:30, more than the 60 s allowed.
        program.receive(QTime(12, 5, 0), fields);
        QTRY_VERIFY(hasPoint(graphPoints(plot.loneHumidityGraph(2)), kNoon + 300, 72));
        // The break is stored as a NaN point at the end of the line graph.
        QVERIFY(std::isnan(graphPoints(plot.humidityGraph(2)).last().value));
    }

    void aBurstOfRecordsIsDrawnOnce()
    {
        Program program;
        program.dispatch(QTime(11, 0, 0), RecordFields{});
        // The first record costs exactly one redraw of the live curve.
        QTRY_COMPARE(program.page().liveRedrawCount(), 1);
        // Ten records within one pass of the event loop, each changing the curve.
        for (int i = 1; i <= 10; ++i) {
            RecordFields fields;
            // Humidity for record i is 60 + i, so the tenth is 70.0.
            fields.humidityTenths = quint16(600 + 10 * i);
            program.dispatch(QTime(11, 0, 0).addSecs(600 * i), fields);
        }
        // Ten changes within one pass of the event loop add only one more redraw.
        QTRY_COMPARE(program.page().liveRedrawCount(), 2);
        // Three redraw intervals give any late redraw time to show up.
        QTest::qWait(3 * TrendPage::kRedrawIntervalMs);
        QCOMPARE(program.page().liveRedrawCount(), 2);
        // The last record, i = 10, is at 11:00 plus 6000 s with humidity 70. Its 600 s spacing may
        // leave it a lone dot, which humidityDrawn also covers.
        QVERIFY(hasPoint(humidityDrawn(program.plot(), 0), 11 * 3600 + 6000, 70));
    }

    void singleChannelWithTemperatureAndSetPoints()
    {
        Program program;
        // Nine lines. Only the first three values, 7, 25 and 35, are expected as set-point lines.
        writeSetPoints(program.fixture.workingFolder(), 5,
                       "7;\r\n25;\r\n35;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n");
        RecordFields fields; // sensor address 5, T2 25
        program.receive(QTime(12, 0, 0), fields);
        // Choice 0 shows channel 1 alone, whose curve index is 0.
        program.page().channelChoice()->setCurrentIndex(0);

        TrendPlot& plot = program.plot();
        QVERIFY(!plot.showsAllChannels());
        // Only the single-channel view has the right axis, for T2.
        QVERIFY(plot.yAxis2->visible());
        QTRY_VERIFY(hasPoint(temperatureDrawn(plot), kNoon, 25));
        QVERIFY(hasPoint(humidityDrawn(plot, 0), kNoon, 66.6));
        const double expected[] = {7, 25, 35};
        const QColor colours[] = {QColor(0, 128, 0), QColor(175, 62, 200), QColor(255, 0, 6)};
        for (int line = 0; line < 3; ++line) {
            QCPGraph* setPoint = plot.setPointGraph(line);
            QVERIFY(setPoint->visible());
            QCOMPARE(setPoint->pen().color(), colours[line]);
            // Each set-point line runs level across the whole day, from 0 to 86400.
            QVERIFY(hasPoint(graphPoints(setPoint), 0, expected[line]));
            QVERIFY(hasPoint(graphPoints(setPoint), 86400, expected[line]));
        }

        // A record from another sensor on the channel: its set-points, here none.
        fields.address = 6;
        program.receive(QTime(12, 0, 10), fields);
        // Sensor 6 has no set-point file, so the lines are hidden after its record.
        QTRY_VERIFY(!plot.setPointGraph(0)->visible());

        program.page().channelChoice()->setCurrentIndex(TrendPage::kAllChannelsChoice);
        // Showing all channels hides the right axis and the temperature curve.
        QVERIFY(!plot.yAxis2->visible());
        QVERIFY(!plot.temperatureGraph()->visible());
    }

    // A reading no record could carry, read back from an archive line, must not hide the others:
    // the axes fit what can be drawn, and the absurd reading is a mark at the edge.
    void readingsThatCannotBeDrawnAreMarkedAtTheEdge_data()
    {
        QTest::addColumn<QString>("humidity");
        QTest::addColumn<QString>("t2");
        // Each absurd reading is set between two ordinary rows.
        QTest::addColumn<int>("humiditySide"); // +1 top edge, -1 bottom, 0 no mark
        QTest::addColumn<int>("t2Side");
        QTest::newRow("humidity 1e308") << "1E+308"
                                        << "25" << 1 << 0;
        QTest::newRow("humidity -1e308") << "-1E+308"
                                         << "25" << -1 << 0;
        QTest::newRow("humidity beyond its word") << "7000"
                                                  << "25" << 1 << 0;
        QTest::newRow("humidity below zero") << "-3"
                                             << "25" << -1 << 0;
        QTest::newRow("humidity no number") << "nan"
                                            << "25" << 1 << 0;
        QTest::newRow("humidity infinite") << "inf"
                                           << "25" << 1 << 0;
        QTest::newRow("T2 1e300") << "55"
                                  << "1E+300" << 0 << 1;
        QTest::newRow("T2 -500") << "55"
                                 << "-500" << 0 << -1;
    }

    void readingsThatCannotBeDrawnAreMarkedAtTheEdge()
    {
        QFETCH(QString, humidity);
        QFETCH(QString, t2);
        QFETCH(int, humiditySide);
        QFETCH(int, t2Side);
        ChannelRowStore rows;
        appendChannelRow(rows, "10:00:00", "50", "20");
        // The middle row, at 36010 s, carries the reading under test.
        appendChannelRow(rows, "10:00:10", humidity, t2);
        appendChannelRow(rows, "10:00:20", "60", "30");
        // A bare plot without the running program; its size fixes the pixel columns the window
        // thins to.
        TrendPlot plot;
        plot.resize(800, 400);
        plot.showSingleChannel();
        ChannelTrend trend(rows);
        // The window is taken from the plot, with 60 s as the longest silence allowed.
        trend.setWindow(plot.window(), 60);
        plot.setHumidity(0, trend.humidity().points(), trend.humidity().edgeMarks());
        plot.setTemperature(trend.t2().points(), trend.t2().edgeMarks());
        plot.redrawAll();

        // Checks that the axis covers both neighbours' readings and stays under 100 units wide, so
        // one absurd value cannot stretch it. Then checks that there is either no mark, or exactly
        // one at 36010 placed on the top or bottom edge.
        const auto check = [](QCPAxis* axis, QCPGraph* marks, double low, double high, int side) {
            const QCPRange range = axis->range();
            QVERIFY2(range.contains(low) && range.contains(high), qPrintable(axis->label()));
            QVERIFY2(range.size() < 100, qPrintable(axis->label()));
            const QList<Point> placed = graphPoints(marks);
            if (side == 0) {
                QVERIFY(placed.isEmpty());
                return;
            }
            QCOMPARE(placed.size(), 1);
            QCOMPARE(placed[0].key, 10 * 3600 + 10.0);
            QCOMPARE(placed[0].value, side > 0 ? range.upper : range.lower);
        };
        check(plot.yAxis, plot.humidityEdgeMarks(0), 50, 60, humiditySide);
        check(plot.yAxis2, plot.temperatureEdgeMarks(), 20, 30, t2Side);
        // No drawn humidity lies outside 0 to 100. NaN points are breaks and pass.
        for (const Point& p : graphPoints(plot.humidityGraph(0)))
            QVERIFY(std::isnan(p.value) || (p.value >= 0 && p.value <= 100));

        // The marks follow the edges when the values are zoomed.
        if (humiditySide != 0) {
            plot.yAxis->setRange(40, 70);
            // After the values are zoomed to 40 to 70, the mark sits on the new edge: 70 for top,
            // 40 for bottom.
            QCOMPARE(graphPoints(plot.humidityEdgeMarks(0)).value(0).value, humiditySide > 0 ? 70.0 : 40.0);
        }
    }

    void zoomPanAndTheWholeDay()
    {
        Program program;
        // Two hours of records, one a minute, from 10:00.
        for (int minute = 0; minute < 120; ++minute)
            program.dispatch(QTime(10, 0, 0).addSecs(60 * minute), RecordFields{});
        TrendPlot& plot = program.plot();
        QTRY_VERIFY(!humidityDrawn(plot, 0).isEmpty());
        QWidget* surface = &plot;
        const QPoint middle = pixelOf(plot, 11 * 3600, 66.6);

        // The wheel zooms the time axis about the cursor.
        QWheelEvent wheel(middle, surface->mapToGlobal(middle), QPoint(), QPoint(0, 120 * 5), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &wheel);
        const QCPRange zoomed = plot.xAxis->range();
        QVERIFY(zoomed.size() < 86400 / 2);
        QVERIFY(zoomed.contains(11 * 3600));

        // A drag pans it by the distance dragged.
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mouseMove(surface, middle + QPoint(100, 0));
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, middle + QPoint(100, 0));
        const QCPRange panned = plot.xAxis->range();
        QVERIFY(std::abs(panned.size() - zoomed.size()) < 1e-6);
        QVERIFY(panned.lower < zoomed.lower);

        // A rubber band drawn with the right button zooms to it.
        const QRect area = plot.axisRect()->rect();
        // The band runs from a quarter to half of the panned width, inside the axis rectangle. It
        // should leave a quarter of the width, within a tolerance of 1/50.
        const QPoint from(int(plot.xAxis->coordToPixel(panned.lower + panned.size() * 0.25)),
                          area.top() + 10);
        const QPoint to(int(plot.xAxis->coordToPixel(panned.lower + panned.size() * 0.5)),
                        area.bottom() - 10);
        QTest::mousePress(surface, Qt::RightButton, Qt::NoModifier, from);
        QTest::mouseMove(surface, to);
        QTest::mouseRelease(surface, Qt::RightButton, Qt::NoModifier, to);
        QVERIFY(std::abs(plot.xAxis->range().size() - panned.size() / 4) < panned.size() / 50);
        // After a rubber band the value axis no longer follows the curves.
        QVERIFY(!plot.valuesFollowCurves());
        // The curves follow: thinned to the new stretch.
        QTRY_COMPARE(program.page().trend(0).window().fromSeconds, plot.xAxis->range().lower);

        QTest::mouseClick(program.page().wholeDayButton(), Qt::LeftButton);
        QCOMPARE(plot.xAxis->range(), QCPRange(0, 86400));
        QVERIFY(plot.valuesFollowCurves());
        QCOMPARE(program.page().trend(0).window().toSeconds, 86400.0);

        // The time axis stays within the day, and shows a minute at the least.
        plot.xAxis->setRange(-500, -100);
        QCOMPARE(plot.xAxis->range(), QCPRange(0, 400));
        // A 10 s range is widened to the 60 s minimum about its middle, 1005: 975 to 1035.
        plot.xAxis->setRange(1000, 1010);
        QCOMPARE(plot.xAxis->range(), QCPRange(975, 1035));
    }

    void cursorReadout()
    {
        Program program;
        RecordFields fields;
        // Channel 1's noon record has an invalid T2.
        fields.validity = 0x02; // T2 invalid
        program.dispatch(QTime(12, 0, 0), fields);
        fields.channel = 3;
        fields.humidityTenths = 125;
        // Channel 4 at noon with 12.5. Channel 2 gets no rows and should read "---".
        program.dispatch(QTime(12, 0, 0), fields);
        TrendPlot& plot = program.plot();
        QTRY_VERIFY(!humidityDrawn(plot, 3).isEmpty());
        plot.xAxis->setRange(kNoon - 60, kNoon + 60);
        QCoreApplication::processEvents();

        hover(plot, pixelOf(plot, kNoon, 66.6));
        const QString all = program.page().cursorLabel()->text();
        // Only the prefix is checked, since the pixel of the hover can land a second or so off
        // noon.
        QVERIFY2(all.startsWith(QStringLiteral("Время 12:00:0")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("№1 66,6")) && all.contains(QStringLiteral("№4 12,5")) &&
                     all.contains(QStringLiteral("№2 ---")),
                 qPrintable(all));

        // Past a channel's last row there is nothing to read, however near it lies.
        QVERIFY2(program.page().cursorReadout(kNoon + 5).contains(QStringLiteral("№1 ---")),
                 qPrintable(program.page().cursorReadout(kNoon + 5)));

        program.page().channelChoice()->setCurrentIndex(0);
        fields.channel = 0;
        fields.humidityTenths = 700;
        // A second row for channel 1, at 12:00:20, reading 70.
        program.dispatch(QTime(12, 0, 20), fields);
        // Between the two rows the earlier row is read: 66,6, with T2 shown as "---" because it
        // was invalid.
        QCOMPARE(program.page().cursorReadout(kNoon + 10),
                 QStringLiteral("Время 12:00:10    Влажность 66,6 %    Т2 --- °C"));
        // 12:00:30 is past the last row, at 12:00:20, so there is nothing to read there.
        QCOMPARE(program.page().cursorReadout(kNoon + 30), QStringLiteral("Время 12:00:30    нет данных"));
        // Before the first row there is nothing either.
        QCOMPARE(program.page().cursorReadout(kNoon - 10), QStringLiteral("Время 11:59:50    нет данных"));
        QCOMPARE(program.page().cursorReadout(kNoon + 3600), QStringLiteral("Время 13:00:00    нет данных"));
    }

    void widestReadoutShowsWhole()
    {
        // Every channel at its widest reading, at the window's start size.
        Program program;
        // The check is made at the window's start size, the narrowest the readout must fit.
        QCOMPARE(program.main().size(), QSize(TMainForm::kStartWidth, TMainForm::kStartHeight));
        for (quint8 k = 0; k < kChannelCount; ++k) {
            RecordFields fields;
            fields.channel = k;
            fields.humidityTenths = 999;
            fields.t2Low = 0x90; // -54.9
            fields.t2High = 0xFC;
            // The two T2 bytes of the record, which the next line reads as -54.9.
            program.dispatch(QTime(12, 0, 0), fields);
        }
        QLabel* label = program.page().cursorLabel();
        // Both the all-channels view and channel 1 alone must fit the readout.
        for (int choice : {TrendPage::kAllChannelsChoice, 0}) {
            program.page().channelChoice()->setCurrentIndex(choice);
            QTRY_VERIFY(!humidityDrawn(program.plot(), 0).isEmpty());
            program.plot().xAxis->setRange(kNoon - 60, kNoon + 60);
            QCoreApplication::processEvents();
            hover(program.plot(), pixelOf(program.plot(), kNoon, 99.9));
            QVERIFY(label->text().contains(QStringLiteral("99,9")));
            // The text's width in the label's font must fit the label's contents.
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(label->text()));
        }
        QVERIFY(label->text().contains(QStringLiteral("-54,9")));
        // How to zoom and pan is written under the plot.
        QLabel* hint = program.page().hintLabel();
        QVERIFY(hint->isVisible());
        QVERIFY(hint->text().contains(QStringLiteral("колесо мыши")));
        // The hint must fit as well, at the same window size.
        QVERIFY2(hint->fontMetrics().horizontalAdvance(hint->text()) <= hint->contentsRect().width(),
                 qPrintable(hint->text()));
    }

    void saveAsPictureAndTable()
    {
        Program program;
        // Three rows for channel 1, at 12:00:00, 12:00:01 and 12:00:02.
        for (int s = 0; s < 3; ++s)
            program.dispatch(QTime(12, 0, s), RecordFields{});
        program.page().channelChoice()->setCurrentIndex(0);
        const QDir folder(program.fixture.workingFolder());
        const auto saveThroughTheDialog = [&](const QString& name) {
            QTest::mouseClick(program.page().saveAsButton(), Qt::LeftButton);
            QFileDialog* dialog = program.page().saveDialog();
            // The dialog is open and the main window stays enabled, so the dialog cannot be
            // running a loop of its own.
            QVERIFY(dialog && dialog->isVisible());
            // The dialog waits without a loop of its own and disables nothing.
            QVERIFY(program.main().isEnabled());
            dialog->selectFile(folder.filePath(name));
            // Accepting with the file selected stands for the user pressing "Save".
            static_cast<QDialog*>(dialog)->accept(); // as the dialog's "Save" button does
        };
        saveThroughTheDialog(QStringLiteral("день.csv"));
        QTRY_VERIFY(QFile::exists(folder.filePath(QStringLiteral("день.csv"))));
        QFile csv(folder.filePath(QStringLiteral("день.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // Splitting on LF leaves an empty last piece after the final CR LF, so five pieces.
        QCOMPARE(lines.size(), 5); // header, three rows, nothing after the last CR LF
        // Splitting keeps the CR at each line's end.
        QCOMPARE(lines[1], QByteArray("1;12:00:00;66,6;25\r"));

        program.plot().xAxis->setRange(kNoon - 60, kNoon + 60);
        // A name without a suffix is saved as a picture, and ".png" is added.
        saveThroughTheDialog(QStringLiteral("день")); // the picture, its suffix added
        QTRY_VERIFY(QFile::exists(folder.filePath(QStringLiteral("день.png"))));
        // The plot under its title: the channel, the day and the stretch in view.
        QImage picture(folder.filePath(QStringLiteral("день.png")));
        QCOMPARE(picture.width(), program.plot().width());
        // The picture is taller than the plot by the height of the title band above it.
        const int titleHeight = picture.height() - program.plot().height();
        QVERIFY(titleHeight > 0);
        // The date in the title is today's, from QDate::currentDate, not the date of the held
        // clock.
        QCOMPARE(picture.text(QStringLiteral("Title")),
                 QStringLiteral("Канал №1, %1, 11:59:00 – 12:01:00")
                     .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
        int inked = 0;
        // Counting dark pixels (grey below 128) in the title band shows the title was drawn, not
        // just given room.
        for (int y = 0; y < titleHeight; ++y) {
            for (int x = 0; x < picture.width(); ++x)
                inked += qGray(picture.pixel(x, y)) < 128;
        }
        QVERIFY(inked > 0);
        // The dialog is gone once the save has gone through.
        QTRY_VERIFY(!program.page().saveDialog());

        // A file that cannot be written is reported; nothing is left behind.
        const QString nowhere = folder.filePath(QStringLiteral("нет такой папки/день.csv"));
        // saveVisibleCurve returns false when the folder does not exist. The message names the
        // file with the platform's separators.
        QVERIFY(!program.page().saveVisibleCurve(nowhere));
        QVERIFY(program.fixture.answers().wasShown(QStringLiteral("Невозможно записать файл ") +
                                                   QDir::toNativeSeparators(nowhere)));
        QVERIFY(program.main().isEnabled());
    }

    void closingWhileTheSaveDialogIsOpen()
    {
        Program program;
        TMainForm& main = program.main();
        // The event loop runs until the application ends: the click opens the dialog, and the
        // close command is sent once the dialog exists.
        QVERIFY(runApplicationUntilItEnds([&] {
            QTest::mouseClick(program.page().saveAsButton(), Qt::LeftButton);
            whenReady(
                &main, [&] { return program.page().saveDialog() != nullptr; },
                [&main] { sendCloseCommand(main); });
        }));
        QVERIFY(!main.isVisible());
        // Closing the main window leaves the dialog either gone or hidden.
        QVERIFY(!program.page().saveDialog() || !program.page().saveDialog()->isVisible());
    }
};

QTEST_MAIN(TrendPageTest)
#include "tst_trendpage.moc"
