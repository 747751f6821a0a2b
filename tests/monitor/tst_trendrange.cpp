// The page "Графики" over a range of days: the dates "с" … "по", curves from the archive with
// today's live rows, zoom without the files, the cursor label, the status-bar message and saving.
#include "monitor/ArchiveDateEdit.h"
#include "monitor/MeasurementViews.h"
#include "monitor/TrendExport.h"
#include "monitor/TrendPage.h"
#include "monitor/TrendPlot.h"
#include "monitor/TrendRangeBar.h"
#include "support/MonitorHarness.h"
#include "support/TestFiles.h"

#include <QComboBox>
#include <QImage>
#include <QLocale>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QDate kToday(2026, 12, 2);
constexpr double kDay = 86400;

// Builds one archive row: the time, the humidity, a fixed field, the t2 value and further fixed
// fields, joined by tabs. MeasurementArchive::rowLine then gives the row its final form.
QByteArray rowLine(const char* time, const char* humidity, const char* t2)
{
    return MeasurementArchive::rowLine(QByteArray(time) + '\t' + humidity + "\t20\t" + t2 +
                                       "\t1234\t0\t0\t-\t5");
}

struct Page
{
    // The harness gets the temporary folder before it is built, which works because work is
    // declared first. Its clock starts at noon of kToday, so every range in these tests is counted
    // from that day and not from the real date.
    Page() : harness(work.path(), QDateTime(kToday, QTime(12, 0))), views(harness.monitor)
    {
        const MeasurementArchive& archive = harness.monitor.archive();
        // 30.11: channel 1 in the evening; 01.12: channel 1 cut off by a power loss.
        writeFileBytes(archive.filePath({2026, 11, 30}, 0), MeasurementArchive::headerLine() +
                                                                rowLine("20:00:00", "40", "10") +
                                                                rowLine("20:00:05", "44,5", "---"));
        // The trailing "06:00:01\t5" is a row with only two fields. It makes 01.12 the damaged
        // day, which rangeShowsArchiveAndLiveRows expects to be reported once as "Не прочитан
        // архив: 01.12.2026 канал 1".
        writeFileBytes(archive.filePath({2026, 12, 1}, 0),
                       MeasurementArchive::headerLine() + rowLine("06:00:00", "50", "11") + "06:00:01\t5");
        // Both archive files are in place before the monitor is started.
        harness.startLikeTheMainWindow();
        views.FormResize(MeasurementLayout::kStartWindowSize);
        // The tests read the plot of the trend page, so that page is made current and the window
        // is shown. qWaitForWindowExposed waits until the window is really on screen.
        views.pageControl()->setCurrentWidget(views.trendPage());
        views.show();
        QVERIFY(QTest::qWaitForWindowExposed(&views));
    }
    TrendPage& page() { return *views.trendPage(); }
    TrendPlot& plot() { return *page().plot(); }
    TrendRangeBar& bar() { return *page().rangeBar(); }

    // Sets the harness clock to a time of today and feeds one record in which only the humidity is
    // filled in. The humidity is in tenths, so 600 is drawn as 60 and 655 as 65.5.
    void live(const QTime& at, quint16 humidityTenths)
    {
        harness.clock = QDateTime(kToday, at);
        RecordFields fields;
        fields.humidityTenths = humidityTenths;
        harness.receive(record(fields));
    }
    void chooseAndWait(const QDate& from, const QDate& to)
    {
        // The spy is made before chooseRange so that a signal emitted inside the call is caught.
        // Today alone emits at once; a longer range waits up to 10 s for the archive read.
        // processEvents then lets the plot take the new data.
        QSignalSpy changed(&bar(), &TrendRangeBar::rangeChanged);
        bar().chooseRange(from, to);
        // Today alone is there at once; a range once it has been read.
        if (changed.isEmpty())
            QVERIFY(changed.wait(10000));
        QCoreApplication::processEvents();
    }
    // The finite humidity values of channel 1 drawn between two times.
    QList<double> drawn(double from, double to)
    {
        // Gathers both humidity graphs of channel 1. The main graph keeps only finite values,
        // while loneHumidityGraph values are taken as they are. Sorting makes the comparison
        // independent of graph and order.
        QList<double> values;
        const QCPGraph* graph = plot().humidityGraph(0);
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
            if (it->key >= from && it->key <= to && std::isfinite(it->value))
                values.append(it->value);
        }
        for (auto it = plot().loneHumidityGraph(0)->data()->constBegin();
             it != plot().loneHumidityGraph(0)->data()->constEnd(); ++it) {
            if (it->key >= from && it->key <= to)
                values.append(it->value);
        }
        std::sort(values.begin(), values.end());
        return values;
    }

    // Declared first, so it is built before the harness that uses its path and removed after it.
    QTemporaryDir work;
    MonitorHarness harness;
    MeasurementViews views;
};
} // namespace

class TrendRangeTest : public QObject
{
    Q_OBJECT
private slots:
    // The Russian locale makes numbers and dates match the expected texts, such as "44,5" and
    // "30.11.2026".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void datesStayInOrderAndWithinAMonth_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("shownFrom");
        QTest::addColumn<QDate>("shownTo");
        // Each row gives the dates chosen and the dates expected. Reversed dates are swapped. A
        // 40-day range keeps "по" and moves "с" to 30 days before it. A "по" after today is held
        // at today.
        QTest::newRow("in order") << kToday.addDays(-3) << kToday.addDays(-1) << kToday.addDays(-3)
                                  << kToday.addDays(-1);
        QTest::newRow("reversed") << kToday.addDays(-1) << kToday.addDays(-3) << kToday.addDays(-3)
                                  << kToday.addDays(-1);
        QTest::newRow("too long") << kToday.addDays(-40) << kToday << kToday.addDays(-30) << kToday;
        QTest::newRow("after today") << kToday.addDays(-2) << kToday.addDays(5) << kToday.addDays(-2)
                                     << kToday;
    }

    void datesStayInOrderAndWithinAMonth()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, shownFrom);
        QFETCH(QDate, shownTo);
        Page p;
        p.chooseAndWait(from, to);
        QCOMPARE(p.bar().fromChoice()->date(), shownFrom);
        QCOMPARE(p.bar().toChoice()->date(), shownTo);
        QCOMPARE(p.bar().firstDay(), shownFrom);
        // Both ends are counted, so -3…-1 gives 3 days. The plot span is then 3 × 86400 = 259200
        // s.
        QCOMPARE(p.bar().dayCount(), int(shownFrom.daysTo(shownTo)) + 1);
        QCOMPARE(p.plot().spanSeconds(), p.bar().dayCount() * kDay);
    }

    // Editing one date moves the other where the range would turn round or grow too long.
    void editedDateMovesTheOther()
    {
        Page p;
        QSignalSpy changed(&p.bar(), &TrendRangeBar::rangeChanged);
        // Setting "с" to 60 days back pulls "по" to 30 days later, to -30. Then "по" at -70 falls
        // before "с", so "с" moves to -100, again 30 days before "по".
        p.bar().fromChoice()->setDate(kToday.addDays(-60));
        QVERIFY(changed.wait(10000));
        QCOMPARE(p.bar().toChoice()->date(), kToday.addDays(-30));
        p.bar().toChoice()->setDate(kToday.addDays(-70));
        QVERIFY(changed.wait(10000));
        QCOMPARE(p.bar().fromChoice()->date(), kToday.addDays(-100));
    }

    // Archive days, a damaged day and today's live rows on one time axis; the live rows keep
    // coming, and zooming needs no file.
    void rangeShowsArchiveAndLiveRows()
    {
        Page p;
        // A live row at 09:00 arrives before the range is chosen, so it must appear in today's
        // part of the range.
        p.live(QTime(9, 0, 0), 600);
        QSignalSpy notices(&p.page(), &TrendPage::archiveNotice);
        p.chooseAndWait(kToday.addDays(-2), kToday);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Не прочитан архив: 01.12.2026 канал 1"));
        // The x axis counts seconds from the first day shown, so each day fills one kDay slot. Day
        // 0 (30.11) holds 40 and 44.5, read from "44,5". Day 1 holds only its one good row, 50,
        // and day 2 holds the live 60.
        QCOMPARE(p.drawn(0, kDay), QList<double>({40, 44.5}));
        QCOMPARE(p.drawn(kDay, 2 * kDay), QList<double>({50}));
        QCOMPARE(p.drawn(2 * kDay, 3 * kDay), QList<double>({60}));

        p.live(QTime(9, 0, 1), 655);
        QTRY_COMPARE(p.drawn(2 * kDay, 3 * kDay), QList<double>({60, 65.5}));
        // The live table has kept both of today's rows.
        QCOMPARE(p.harness.monitor.channelTable(0).rowCount(), 2);

        // Nothing of the range is read again: with the files gone, the zoom still shows them.
        QVERIFY(QDir(p.harness.monitor.archive().archiveFolderPath() + "/2026").removeRecursively());
        // After the files are deleted, the plot is zoomed to 20:00 ± 60 s of the first day and the
        // channel choice is changed. The values stay and no second notice comes, so neither step
        // read the archive again.
        p.plot().xAxis->setRange(20 * 3600.0 - 60, 20 * 3600.0 + 60);
        QCoreApplication::processEvents();
        QCOMPARE(p.drawn(20 * 3600.0 - 60, 20 * 3600.0 + 60), QList<double>({40, 44.5}));
        p.page().channelChoice()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QCOMPARE(p.drawn(20 * 3600.0 - 60, 20 * 3600.0 + 60), QList<double>({40, 44.5}));
        QCOMPARE(notices.size(), 1);
    }

    void cursorNamesDayAndReadings()
    {
        Page p;
        p.chooseAndWait(kToday.addDays(-2), kToday.addDays(-1));
        p.page().channelChoice()->setCurrentIndex(0);
        p.plot().xAxis->setRange(20 * 3600.0 - 60, 20 * 3600.0 + 60);
        QCoreApplication::processEvents();
        // 20:00:02 falls between the rows at 20:00:00 and 20:00:05, so the humidity is given as
        // the span 40…44,5. T2 shows only 10, since the second row has "---" for it.
        QCOMPARE(p.page().cursorReadout(20 * 3600.0 + 2),
                 QStringLiteral("Время 30.11.2026 20:00:02    Влажность 40…44,5 %    Т2 10 °C"));
        QCOMPARE(p.page().cursorReadout(kDay + 6 * 3600.0),
                 QStringLiteral("Время 01.12.2026 06:00:00    Влажность 50 %    Т2 11 °C"));
        // 12:00 of 01.12 lies after the last good row of that day, which gives "нет данных".
        QCOMPARE(p.page().cursorReadout(kDay + 12 * 3600.0),
                 QStringLiteral("Время 01.12.2026 12:00:00    нет данных"));
    }

    void todayAloneIsTheLiveDayAgain()
    {
        Page p;
        p.chooseAndWait(kToday.addDays(-2), kToday.addDays(-1));
        QVERIFY(p.bar().showsRange());
        // Choosing today alone leaves range mode. The span shrinks to one kDay, and new live
        // records, here 333 tenths, are drawn again as 33.3.
        p.chooseAndWait(kToday, kToday);
        QVERIFY(!p.bar().showsRange());
        QCOMPARE(p.plot().spanSeconds(), kDay);
        p.live(QTime(13, 0), 333);
        QTRY_COMPARE(p.drawn(0, kDay), QList<double>({333 * 0.1}));
    }

    // The table holds the rows in view, with their days, read again from the files and the
    // live table; the picture's title names both ends.
    void savedFilesCoverTheRowsInView()
    {
        Page p;
        p.live(QTime(0, 0, 10), 100);
        p.chooseAndWait(kToday.addDays(-2), kToday);
        // The view starts at 20:00:01 of 30.11, so the 20:00:00 row falls out and the 20:00:05 row
        // stays. It ends at 2 × kDay + 3600, that is 02.12 01:00:00, which takes in the live row
        // at 00:00:10.
        p.plot().xAxis->setRange(20 * 3600.0 + 1, 2 * kDay + 3600);
        QCoreApplication::processEvents();
        const QString csv = p.work.filePath("range.csv");
        QVERIFY(p.page().saveVisibleCurve(csv));
        // The CSV is finished later; the test waits until csvSave() is false or null before
        // reading the file. The 20:00:05 row ends with an empty T2 field because its T2 was "---".
        QTRY_VERIFY(!p.page().csvSave());
        QCOMPARE(fileBytes(csv), trendCsvHeaderLine() + "1;30.11.2026 20:00:05;44,5;\r\n"
                                                        "1;01.12.2026 06:00:00;50;11\r\n"
                                                        "1;02.12.2026 00:00:10;10;25\r\n");
        const QString png = p.work.filePath("range.png");
        QVERIFY(p.page().saveVisibleCurve(png));
        // The title takes both ends from the x-axis range set above: 20 × 3600 + 1 and 2 × kDay +
        // 3600.
        QCOMPARE(QImage(png).text(QStringLiteral("Title")),
                 QStringLiteral("Все каналы, 30.11.2026 20:00:01 – 02.12.2026 01:00:00"));
    }
};

QTEST_MAIN(TrendRangeTest)
#include "tst_trendrange.moc"
