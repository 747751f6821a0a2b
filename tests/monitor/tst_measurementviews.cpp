// Layout of the measurement pages (column shares, row heights, font fitting, panel spreading)
// and the widgets that show the monitor's state.
#include "dialogs/RefreshTick.h"
#include "link/LineLink.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementViews.h"
#include "monitor/MnemonicPanel.h"
#include "sensorconfig/SensorAddressTable.h"
#include "support/MonitorHarness.h"
#include "support/PaintCounter.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

using namespace MeasurementLayout;

namespace {
// Copies the listed widths into the leading columns and leaves every column that is not listed at
// zero, so the result compares directly with what the layout functions return.
ColumnWidths columns(std::initializer_list<int> values)
{
    ColumnWidths widths{};
    std::copy(values.begin(), values.end(), widths.begin());
    return widths;
}

// Reads back the width the view actually gives each column, so a live table can be compared with
// the `ColumnWidths` that the pure layout functions compute.
ColumnWidths viewColumns(const QTableView* view)
{
    ColumnWidths widths{};
    for (int c = 0; c < kMeasurementColumnCount; ++c)
        widths[size_t(c)] = view->columnWidth(c);
    return widths;
}

// Builds a zero-filled reading frame of `kRecordWithReadingsBytes` bytes with the sensor address,
// channel index, alarm bits and humidity in tenths. The humidity is stored high byte first at
// offsets 19 and 20, so 666 is shown as "66,6%".
ResponseFrame record(quint8 channel, quint8 address, quint16 humidityTenths, quint8 alarms)
{
    QByteArray d(kRecordWithReadingsBytes, '\0');
    d[0] = char(address);
    d[2] = char(channel);
    d[4] = char(alarms);
    d[19] = char(humidityTenths >> 8);
    d[20] = char(humidityTenths & 0xFF);
    d[29] = char(0x91);
    d[30] = 0x01;
    return ResponseFrame(1, 52, d);
}

// The clock set in `Window` returns noon of this day, so rows archived under it are loaded as the
// current day's file.
const QDate kToday(2010, 3, 5);

// Waits until the window has gone `quietMs` without a paint: on a busy machine the show's and a
// record's paints may come late. False when it keeps painting for `timeoutMs`.
bool paintsSettle(QWidget& window, int quietMs = 100, int timeoutMs = 5000)
{
    // Each round creates a fresh `PaintCounter`, so only paints made during that round's `quietMs`
    // wait are counted. `ofAllBut({})` excludes nothing and counts every widget in the window.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        const PaintCounter paints(window);
        QTest::qWait(quietMs);
        if (paints.ofAllBut({}) == 0)
            return true;
    }
    return false;
}

// Today's file of channel 1 with `rows` rows, one a second from 10:00:00.
void archiveRowsOfChannel1(const QString& workingFolder, int rows)
{
    // Channel index 0 is channel 1. Rows are tab-separated and use decimal commas to match the
    // Russian locale set in `initTestCase`. Row N is stamped N seconds after 10:00:00, so row 299
    // reads 10:04:59.
    const MeasurementArchive archive(workingFolder);
    for (int row = 0; row < rows; ++row) {
        const QByteArray time = QTime(10, 0).addSecs(row).toString(QStringLiteral("hh:mm:ss")).toLatin1();
        // `QVERIFY` in a void helper only returns from the helper, so a failed append still leaves
        // the calling test running with fewer rows.
        QVERIFY(archive.appendRow(kToday, 0, time + "\t66,6\t25\t-10\t1234\t0,7\t1\t-\t5"));
    }
}

// Members are built in declaration order, so `work`, `link` and `sensors` exist before `monitor`
// takes them, and `views` is built over a finished `monitor`.
struct Window
{
    explicit Window(int archivedRowsOfChannel1 = 0) : monitor(link, sensors, work.path()), views(monitor)
    {
        // The archive is written before `loadArchiveDay` and the clock is set before it, so the
        // load finds these rows as the current day's. Registering the handlers lets `dispatch` on
        // the link reach the monitor. The final `FormResize` gives the start layout that
        // `startLayout` checks.
        archiveRowsOfChannel1(work.path(), archivedRowsOfChannel1);
        monitor.setClock([] { return QDateTime(kToday, QTime(12, 0, 0)); });
        monitor.registerHandlers(link.dispatcher());
        monitor.loadArchiveDay();
        views.FormResize(kStartWindowSize);
    }
    QTemporaryDir work;
    LineLink link;
    SensorAddressTable sensors;
    MeasurementMonitor monitor;
    MeasurementViews views;

    // The views shown on the first channel's table, as a user opens it.
    QTableView* showFirstChannelTable()
    {
        // Page 1 holds the per-channel tables, and tab 0 is the first channel. Returns null if the
        // window is never exposed, and callers `QVERIFY` the result.
        views.pageControl()->setCurrentIndex(1);
        views.channelPageControl()->setCurrentIndex(0);
        views.show();
        return QTest::qWaitForWindowExposed(&views) ? views.channelTable(0) : nullptr;
    }
};
} // namespace

class MeasurementViewsTest : public QObject
{
    Q_OBJECT
private slots:
    // Sets the default locale so numbers are formatted with a decimal comma, as in "66,6%", and so
    // the texts compared below match.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void columnShares()
    {
        // Seven equal columns and two wider ones. At 829 the last column gets 128 where its share
        // alone gives 123, taking up what the rounded shares leave over.
        QCOMPARE(systemTableColumnWidths(829), columns({82, 82, 82, 82, 82, 82, 82, 123, 128}));
        // The channel table's shares at 826 add up to 800.
        QCOMPARE(channelTableColumnWidths(826), columns({80, 80, 80, 80, 80, 80, 80, 120, 120}));
        // A width whose shares add up exactly needs no correction.
        QCOMPARE(systemTableColumnWidths(203), columns({20, 20, 20, 20, 20, 20, 20, 30, 30}));
    }

    void rowShares()
    {
        // 544 high: nine rows of 60, the rest but one pixel to row 0.
        QCOMPARE(systemTableRowHeights(547), (RowHeights{63, 60, 60, 60, 60, 60, 60, 60, 60}));
    }

    void fontFitting()
    {
        TableTexts texts;
        texts[0][0] = QStringLiteral("wide"); // 4 characters
        texts[0][5] = QStringLiteral("wider text");
        // A cell needs point size x characters, and 5 pixels of margins.
        const CellWidth width = [](int pt, const QString& text) { return pt * int(text.size()) + 5; };
        ColumnWidths roomy{};
        roomy.fill(1000);
        // With 1000 pixels per column no text limits the size, so the fitting returns 15, its top
        // size.
        QCOMPARE(fitFontPointSize(texts, roomy, width), 15);

        ColumnWidths narrow = roomy;
        narrow[0] = 4 * 12 + 5; // fits at 12 point
        // At 9 point this text needs 9*10+5 = 95 pixels, one more than 94, while 8 point needs 85.
        // The narrowest fit over all cells decides, so 8 beats the 12 of column 0.
        narrow[5] = 10 * 9 + 4; // needs 8 point
        QCOMPARE(fitFontPointSize(texts, narrow, width), 8);

        narrow[5] = 10; // fits at no size: the fitting stops at the smallest
        // At 10 pixels even 1 point needs 1*10+5 = 15, so no size fits.
        QCOMPARE(fitFontPointSize(texts, narrow, width), kSystemTableSmallestFontPt);
    }

    // Width growth is shared in quarters across four panel columns, and height growth in halves
    // across two rows, with integer division. 80/4 = 20, 3/4 = 0, 41/2 = 20, and -5/4 and -3/2
    // both truncate to -1.
    void panelSteps_data()
    {
        QTest::addColumn<QSize>("growth");
        QTest::addColumn<int>("dW");
        QTest::addColumn<int>("dH");
        QTest::newRow("80 wider") << QSize(80, 0) << 20 << 0;
        QTest::newRow("3 wider") << QSize(3, 0) << 0 << 0;
        QTest::newRow("41 taller") << QSize(0, 41) << 0 << 20;
        QTest::newRow("5 narrower truncates towards zero") << QSize(-5, -3) << -1 << -1;
    }
    void panelSteps()
    {
        QFETCH(QSize, growth);
        QFETCH(int, dW);
        QFETCH(int, dH);
        const auto start = startPanelRects();
        const auto spread = panelRects(kStartWindowSize + growth);
        // Panel i stands in column i%4 and row i/4, so it moves right by one step for each column
        // before it and down by one step per row. Every panel grows by a single step.
        for (int i = 0; i < kPanelCount; ++i) {
            const QRect& before = start[size_t(i)];
            const QRect& after = spread[size_t(i)];
            QCOMPARE(after.size(), before.size() + QSize(dW, dH));
            QCOMPARE(after.x(), before.x() + (i % 4) * dW);
            QCOMPARE(after.y(), before.y() + (i / 4) * dH);
        }
    }

    void startLayout()
    {
        Window w;
        // The checks below are the layout `FormResize(kStartWindowSize)` produces in the `Window`
        // constructor. The view starts on page 2, the panels' page.
        QCOMPARE(w.views.size(), QSize(853, 594));
        QCOMPARE(w.views.pageControl()->currentIndex(), 2);
        QCOMPARE(w.views.pageControl()->tabText(2), QStringLiteral("Мнемонически"));
        // 829 by 547 are the sizes `columnShares` and `rowShares` split, and the table shows those
        // column widths and row heights.
        QCOMPARE(w.views.systemTable()->geometry(), QRect(7, 11, 829, 547));
        QCOMPARE(viewColumns(w.views.systemTable()), columns({82, 82, 82, 82, 82, 82, 82, 123, 128}));
        QCOMPARE(w.views.systemTable()->rowHeight(0), 63);
        QCOMPARE(w.views.systemTable()->rowHeight(8), 60);
        for (int k = 0; k < kPanelCount; ++k) {
            QTableView* table = w.views.channelTable(k);
            QCOMPARE(table->width(), 826);
            QCOMPARE(viewColumns(table), columns({80, 80, 80, 80, 80, 80, 80, 120, 120}));
            QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(table->horizontalHeader()->height(), 22);
            QCOMPARE(table->model()->headerData(8, Qt::Horizontal).toString(),
                     QStringLiteral("Адрес датчика"));
            QCOMPARE(w.views.channelPageControl()->tabText(k), QStringLiteral("Не определен"));
            QCOMPARE(w.views.panel(k)->geometry(), startPanelRects()[size_t(k)]);
            QCOMPARE(w.views.panel(k)->title(), QStringLiteral("Канал №%1").arg(k + 1));
        }
    }

    void resizeSpreadsPanels()
    {
        Window w;
        w.views.FormResize(kStartWindowSize + QSize(80, 41));
        // Growth of 80 by 41 gives steps of 20 and 20. Panel 1, in column 1, moves 20 right. Panel
        // 7, in column 3 and row 1, moves 60 right and 20 down. Both grow from 200x270 to 220x290.
        QCOMPARE(w.views.panel(1)->geometry(), QRect(218 + 20, 8, 220, 290));
        QCOMPARE(w.views.panel(7)->geometry(), QRect(638 + 60, 288 + 20, 220, 290));
        // The system table takes the whole growth, not a quarter or half step.
        QCOMPARE(w.views.systemTable()->size(), QSize(829 + 80, 547 + 41));
    }

    void slowDragOutAndBackKeepsPanelsInPlace()
    {
        // A window edge dragged 2 pixels at a time, out to 1400 and back, then maximised:
        // the panels stand where a single resize puts them, and always on their page.
        Window w;
        w.views.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.views));
        const auto panelsOnTheirPage = [&w] {
            for (int k = 0; k < kPanelCount; ++k) {
                const MnemonicPanel* panel = w.views.panel(k);
                if (!panel->parentWidget()->rect().contains(panel->geometry()))
                    return false;
            }
            return true;
        };
        // Each 2-pixel step alone would truncate to a zero quarter. The checks show placement is
        // computed from the total growth over the start size, not added up from step to step.
        constexpr int kDragStepPx = 2;
        constexpr int kFarWidth = 1400;
        const int height = kStartWindowSize.height();
        for (int width = kStartWindowSize.width(); width <= kFarWidth; width += kDragStepPx) {
            w.views.FormResize(QSize(width, height));
            QVERIFY2(panelsOnTheirPage(), qPrintable(QStringLiteral("out at %1").arg(width)));
            if (width == 1075) // 200 wider: a quarter is 50
                QCOMPARE(w.views.panel(1)->geometry(), QRect(218 + 50, 8, 250, 270));
        }
        for (int width = kFarWidth; width >= kStartWindowSize.width(); width -= kDragStepPx) {
            w.views.FormResize(QSize(width, height));
            QVERIFY2(panelsOnTheirPage(), qPrintable(QStringLiteral("back at %1").arg(width)));
        }
        // After returning to the start width, every panel is back on its start rectangle, with no
        // drift left over from the round trip.
        for (int k = 0; k < kPanelCount; ++k)
            QCOMPARE(w.views.panel(k)->geometry(), startPanelRects()[size_t(k)]);

        const QSize maximised(kFarWidth, 1000);
        w.views.FormResize(maximised);
        QVERIFY(panelsOnTheirPage());
        // A fresh window resized once to the same size is the reference the dragged window must
        // match.
        Window once;
        once.views.FormResize(maximised);
        for (int k = 0; k < kPanelCount; ++k)
            QCOMPARE(w.views.panel(k)->geometry(), once.views.panel(k)->geometry());
        // 525 wider and 316 taller: channel 4 moved by three quarters, channel 8 also by a half.
        QCOMPARE(w.views.panel(3)->geometry(), QRect(638 + 3 * 131, 8, 200 + 131, 270 + 158));
        QCOMPARE(w.views.panel(7)->geometry(), QRect(638 + 3 * 131, 288 + 158, 200 + 131, 270 + 158));
    }

    void systemFontFitsItsColumns_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("start size") << kStartWindowSize;
        QTest::newRow("909 wide") << QSize(909, 684);
        QTest::newRow("1400 x 1000") << QSize(1400, 1000);
    }
    void systemFontFitsItsColumns()
    {
        // Every text shows whole in its cell, by the view's own measure, and one point more would
        // not fit (or the largest size is reached).
        QFETCH(QSize, window);
        Window w;
        // These two records put long status texts in the table, so the fitting has wide cells to
        // satisfy.
        w.link.dispatcher().dispatch(record(3, 255, 1000, 0x04)); // "Авар. максимум"
        w.link.dispatcher().dispatch(noSignal(5, 255));           // "Нет сигнала (255)"
        QTableView* table = w.views.systemTable();
        const auto fitsAll = [table] {
            for (int c = 0; c < kMeasurementColumnCount; ++c) {
                // `sizeHintForColumn` is protected in `QTableView` but public in
                // `QAbstractItemView`, hence the cast to the base class.
                if (static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c) > table->columnWidth(c))
                    return false;
            }
            return true;
        };
        w.views.FormResize(window);
        const int fitted = w.views.systemTableFontPointSize();
        QVERIFY(fitsAll());
        // At the largest size there is no one-point-larger case to check, so that check is
        // skipped.
        if (fitted < kSystemTableLargestFontPt) {
            QFont larger = table->font();
            larger.setPointSize(fitted + 1);
            // Setting the font by hand bypasses the fitting. The resizes below must compute the
            // size again from the window, not from the current font.
            table->setFont(larger);
            QVERIFY(!fitsAll());
        }
        w.views.FormResize(QSize(3000, 1200));
        QCOMPARE(w.views.systemTableFontPointSize(), kSystemTableLargestFontPt);
        // Coming back from the largest size gives the same point size as before, so the result
        // depends only on the window size.
        w.views.FormResize(window);
        QCOMPARE(w.views.systemTableFontPointSize(), fitted);
    }

    void panelWidgetsShowTheState()
    {
        Window w;
        // Panel 2 shows channel index 2, the channel field that `record(2, ...)` sets.
        MnemonicPanel* panel = w.views.panel(2);
        QCOMPARE(panel->stateLabel()->text(), QStringLiteral("Не подключен"));
        QCOMPARE(panel->stateLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 6));
        QCOMPARE(panel->humidityLabel()->text(), QStringLiteral("0%"));

        // Alarm bits 0x02 and humidity 666 tenths. The level bar takes the whole-percent part, 66,
        // and the tab title now names address 31.
        w.link.dispatcher().dispatch(record(2, 31, 666, 0x02));
        QCOMPARE(panel->humidityLabel()->text(), QStringLiteral("66,6%"));
        QCOMPARE(panel->levelBar()->position(), 66);
        QCOMPARE(panel->temperatureLabel()->text(), QStringLiteral("25 град.С"));
        QCOMPARE(panel->stateLabel()->text(), QStringLiteral("Подключен (31)"));
        QCOMPARE(panel->stateLabel()->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        QCOMPARE(panel->alarmLabel()->text(), QStringLiteral("Максимум"));
        QCOMPARE(panel->alarmLabel()->palette().color(QPalette::WindowText), QColor(175, 62, 200));
        QCOMPARE(w.views.channelPageControl()->tabText(2), QStringLiteral("Адрес 31"));

        // The timer handlers are called directly instead of waiting for the timers. They return
        // the panel to its no-data look: red state, "---" alarm in the panel's own text colour,
        // and an empty bar.
        w.monitor.NoDataChannelTimerTimer(2);
        w.monitor.MainTableClearTimerTimer();
        QCOMPARE(panel->stateLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 6));
        QCOMPARE(panel->alarmLabel()->text(), QStringLiteral("---"));
        QCOMPARE(panel->alarmLabel()->palette().color(QPalette::WindowText),
                 panel->palette().color(QPalette::WindowText));
        QCOMPARE(panel->levelBar()->position(), 0);
    }

    // Records repaint what they changed, once per pass of the event loop however many came in
    // it: the panel's changed labels and its bar, never the panel behind them, the other panels
    // or the pages that are not shown.
    void recordsRepaintOnlyWhatTheyChanged()
    {
        Window w;
        w.views.show(); // on the panels' page, as the program starts
        QVERIFY(QTest::qWaitForWindowExposed(&w.views));
        w.link.dispatcher().dispatch(record(0, 31, 100, 0));
        QTRY_COMPARE(w.views.panel(0)->humidityLabel()->text(), QStringLiteral("10%"));
        // Lets the paints from showing the window and the first record finish before counting
        // starts.
        QVERIFY(paintsSettle(w.views));

        PaintCounter paints(w.views);
        constexpr int kPasses = 5;
        constexpr int kRecordsPerPass = 40;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (int i = 0; i < kRecordsPerPass; ++i)
                w.link.dispatcher().dispatch(record(0, 31, quint16(200 + pass * 100 + i), 0));
            QCoreApplication::processEvents();
        }
        MnemonicPanel* panel = w.views.panel(0);
        QTRY_COMPARE(panel->humidityLabel()->text(), QStringLiteral("63,9%"));
        QTRY_VERIFY(paints.of(panel->levelBar()) > 0);
        // One paint per pass of the event loop plus one that may land after the loop, however many
        // of the 40 records came in that pass.
        QVERIFY2(paints.of(panel->humidityLabel()) <= kPasses + 1,
                 qPrintable(QString::number(paints.of(panel->humidityLabel()))));
        QVERIFY(paints.of(panel->levelBar()) <= kPasses + 1);
        QCOMPARE(paints.of(panel), 0);
        for (const QLabel* unchanged : {panel->temperatureLabel(), panel->stateLabel(), panel->alarmLabel()})
            QCOMPARE(paints.of(unchanged), 0);
        QList<const QObject*> changed{panel->humidityLabel(), panel->levelBar()};
        QCOMPARE(paints.ofAllBut(changed), 0);
        // The first record plus 5*40 more each add a row, even though the panel repainted only
        // once per pass.
        QCOMPARE(w.monitor.channelTable(0).rowCount(), 1 + kPasses * kRecordsPerPass);
    }

    // A panel in view takes its record on the refresh tick, with the lights and whatever else
    // changed since; a panel out of view takes it at once, costing no paint.
    void panelsInViewChangeOnTheRefreshTick()
    {
        Window w;
        w.views.show(); // on the panels' page, as the program starts
        QVERIFY(QTest::qWaitForWindowExposed(&w.views));
        MnemonicPanel* panel = w.views.panel(1);
        QCOMPARE(panel->humidityLabel()->text(), QStringLiteral("0%"));
        w.link.dispatcher().dispatch(record(1, 31, 123, 0));
        // The panel is in view, so the record waits for the refresh tick and the text is unchanged
        // here.
        QCOMPARE(panel->humidityLabel()->text(), QStringLiteral("0%"));
        QVERIFY(RefreshTick::shared().isPending());
        // The tick's signal is emitted directly rather than waiting for its timer.
        emit RefreshTick::shared().ticked();
        QCOMPARE(panel->humidityLabel()->text(), QStringLiteral("12,3%"));
        QCOMPARE(panel->levelBar()->position(), 12);

        // Switching to page 0 hides the panels. The next record is applied at once: 456 tenths
        // becomes "45,6%".
        w.views.pageControl()->setCurrentIndex(0);
        QVERIFY(!panel->isVisible());
        w.link.dispatcher().dispatch(record(1, 31, 456, 0));
        QCOMPARE(panel->humidityLabel()->text(), QStringLiteral("45,6%"));
        // Shown again, it needs nothing more.
        w.views.pageControl()->setCurrentIndex(2);
        // A tick after the panel is shown again leaves the text as it was, since nothing is
        // pending for it.
        emit RefreshTick::shared().ticked();
        QCOMPARE(panel->humidityLabel()->text(), QStringLiteral("45,6%"));
    }

    void levelBarBands_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<int>>("limits"); // from, to of each band
        // Bands are filled up to the position in order: 0–15, 15–80 and 80–100. The band holding
        // the position is cut there, and a zero position fills none.
        QTest::newRow("empty") << 0 << QList<int>{};
        QTest::newRow("low band only") << 15 << QList<int>{0, 15};
        QTest::newRow("66") << 66 << QList<int>{0, 15, 15, 66};
        QTest::newRow("full") << 100 << QList<int>{0, 15, 15, 80, 80, 100};
    }
    void levelBarBands()
    {
        QFETCH(int, position);
        QFETCH(QList<int>, limits);
        QList<int> got;
        for (const LevelBar::Band& band : LevelBar::filledBands(position))
            got << band.fromPercent << band.toPercent;
        QCOMPARE(got, limits);
        if (position == 100)
            QCOMPARE(LevelBar::filledBands(position).back().first, QColor(255, 0, 0));
    }

    void flagIconStandsAtTheCellsBottomRight()
    {
        Window w;
        w.views.pageControl()->setCurrentIndex(0);
        w.views.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.views));
        // Channel index 4 is expected on row 5 of the system table. Rows 4 and 6 next to it carry
        // no flag.
        w.link.dispatcher().dispatch(record(4, 1, 100, 0));

        QTableView* table = w.views.systemTable();
        const QImage shot = table->viewport()->grab().toImage();
        const QImage flag = MeasurementViews::flagIcon().toImage();
        const auto flagAt = [&](int row) {
            const QRect cell = table->visualRect(table->model()->index(row, 0));
            // The point where the icon's bottom-right pixel meets the cell's bottom-right pixel.
            const QPoint corner = cell.bottomRight() - QPoint(flag.width() - 1, flag.height() - 1);
            for (int y = 0; y < flag.height(); ++y) {
                for (int x = 0; x < flag.width(); ++x) {
                    const QColor want = flag.pixelColor(x, y);
                    // Only fully opaque icon pixels are compared, because the others blend with
                    // whatever the cell paints beneath them.
                    if (want.alpha() == 255 && shot.pixelColor(corner + QPoint(x, y)) != want)
                        return false;
                }
            }
            return true;
        };
        QVERIFY(flagAt(5));
        QVERIFY(!flagAt(4));
        QVERIFY(!flagAt(6));
    }

    void channelTableFollowsOnlyAtTheBottom()
    {
        Window w;
        QTableView* table = w.showFirstChannelTable();
        QVERIFY(table);
        QScrollBar* bar = table->verticalScrollBar();
        // The view lays out new rows in the next pass of the event loop, and follows then.
        for (int i = 0; i < 60; ++i)
            w.link.dispatcher().dispatch(record(0, 1, 100, 0));
        // `QTRY` gives the view the event-loop pass it needs to lay out the 60 new rows.
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        // Scrolled away from the bottom, a new row raises the maximum but leaves the reader's
        // position alone.
        bar->setValue(3);
        int maximum = bar->maximum();
        w.link.dispatcher().dispatch(record(0, 1, 100, 0));
        QTRY_COMPARE(bar->maximum(), maximum + 1);
        QCOMPARE(bar->value(), 3);
        // Resizing does not pull a reader down either.
        table->resize(table->width(), table->height() - 40);
        QTRY_VERIFY(bar->maximum() > maximum + 1);
        QCOMPARE(bar->value(), 3);

        // Back at the bottom, the view follows the new row again.
        bar->setValue(bar->maximum());
        maximum = bar->maximum();
        w.link.dispatcher().dispatch(record(0, 1, 100, 0));
        QTRY_COMPARE(bar->maximum(), maximum + 1);
        QCOMPARE(bar->value(), bar->maximum());
        // 60 records plus the two dispatched singly.
        QCOMPARE(table->model()->rowCount(), 62);
    }

    void dayLoadedAtStartShowsItsLastRowsAndGrows()
    {
        // 300 archived rows, loaded by `loadArchiveDay` before the window is shown.
        Window w(300);
        QTableView* table = w.showFirstChannelTable();
        QVERIFY(table);
        QScrollBar* bar = table->verticalScrollBar();
        QCOMPARE(table->model()->rowCount(), 300);
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // The last row is 299 seconds after 10:00:00, so the table opens scrolled to the latest
        // archived row.
        QCOMPARE(table->model()->index(299, 0).data().toString(), QStringLiteral("10:04:59"));

        const int maximum = bar->maximum();
        w.link.dispatcher().dispatch(record(0, 1, 100, 0));
        QTRY_COMPARE(bar->maximum(), maximum + 1);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(table->model()->rowCount(), 301);
    }
};

// Creates the application object and runs each private slot as a test, the `_data` slots feeding
// their rows.
QTEST_MAIN(MeasurementViewsTest)
#include "tst_measurementviews.moc"
