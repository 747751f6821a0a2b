// An earlier day in the channel tables: its rows as the files hold them, the way back to today,
// the calendar's marks, and records that keep arriving meanwhile.
#include "link/LineLink.h"
#include "monitor/ArchiveDateEdit.h"
#include "monitor/ChannelDayBar.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementViews.h"
#include "sensorconfig/SensorAddressTable.h"
#include "support/MonitorHarness.h"
#include "support/TestFiles.h"

#include <QCalendarWidget>
#include <QDirIterator>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCharFormat>
#include <QTextCodec>

namespace {
const QDate kToday(2010, 3, 5);
const QDate kPastDay(2010, 3, 4);

// Builds one tab-separated row of nine fields. Only time, humidity and alarm vary, and the fixed
// fields use a decimal comma to match the Russian locale set in initTestCase.
QByteArray cells(const QByteArray& time, const QByteArray& humidity, const QByteArray& alarm)
{
    return time + '\t' + humidity + "\t-10\t25\t1234\t0,7\t1\t" + alarm + "\t5";
}

// Members are constructed in declaration order, so the temporary folder exists before the harness
// takes its path, and the harness exists before the views take its monitor. Each test builds its
// own Window, so every test starts from an empty folder.
struct Window
{
    // The harness clock is set to noon on kToday, which makes kPastDay yesterday as far as the
    // monitor is concerned.
    Window() : harness(work.path(), QDateTime(kToday, QTime(12, 0))), views(harness.monitor)
    {
        harness.startLikeTheMainWindow();
        views.FormResize(MeasurementLayout::kStartWindowSize);
    }
    QTemporaryDir work;
    MonitorHarness harness;
    MeasurementViews views;

    ChannelDayBar& bar() { return *views.channelDayBar(); }
    const MeasurementArchive& archive() { return harness.monitor.archive(); }
};

// Records each entry's path, size and modification time, sorted. Two snapshots are equal only if
// nothing below the folder was created, resized or touched in between.
QStringList treeState(const QString& folder)
{
    QStringList state;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        state << info.filePath() + QString::number(info.size()) +
                     info.lastModified().toString(Qt::ISODateWithMs);
    }
    state.sort();
    return state;
}

// The lines of a file after its header, each as its first nine fields.
QList<QStringList> fileRows(const QString& path)
{
    QList<QStringList> rows;
    // Decodes the file as windows-1251, the same encoding the test uses to build its non-ASCII
    // alarm text.
    const QString text = QTextCodec::codecForName("windows-1251")->toUnicode(fileBytes(path));
    // Splits on CRLF and drops empty pieces, so a trailing line break adds no row. The loop then
    // starts at 1 to skip the header.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        rows.append(lines[i].split(QLatin1Char('\t')).mid(0, kMeasurementColumnCount));
    return rows;
}
} // namespace

class ChannelDayBarTest : public QObject
{
    Q_OBJECT
private slots:
    // The expected label date and the decimal commas in cells depend on this locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void pastDayShowsItsFilesAndTodayComesBack()
    {
        Window w;
        const QByteArray emergency =
            QTextCodec::codecForName("windows-1251")->fromUnicode(QStringLiteral("Авар. максимум"));
        // Puts two rows on channel 0 and one on channel 6 for the past day, plus one row for
        // today. The second row's alarm text is non-ASCII, so the comparison also checks decoding.
        QVERIFY(w.archive().appendRow(kPastDay, 0, cells("23:59:58", "66,6", "-")));
        QVERIFY(w.archive().appendRow(kPastDay, 0, cells("23:59:59", "12", emergency)));
        QVERIFY(w.archive().appendRow(kPastDay, 6, cells("00:00:01", "0,1", "-")));
        QVERIFY(w.archive().appendRow(kToday, 0, cells("08:00:00", "50", "-")));
        w.harness.monitor.loadArchiveDay();

        // Setting the date editor alone must switch the bar to that day.
        w.bar().dayChoice()->setDate(kPastDay);
        QVERIFY(!w.bar().showsToday());
        QCOMPARE(w.bar().dayLabel()->text(), QStringLiteral("Архив за 04.03.2010"));
        // Every channel's view must show a model separate from the live table. Each cell must
        // equal the matching field read back from that channel's file for the day.
        for (int k = 0; k < kChannelCount; ++k) {
            const QAbstractItemModel* model = w.views.channelTable(k)->model();
            QVERIFY(model != &w.harness.monitor.channelTable(k));
            const QList<QStringList> rows = fileRows(w.archive().filePath(kPastDay, k));
            QCOMPARE(model->rowCount(), rows.size());
            for (int r = 0; r < rows.size(); ++r) {
                for (int c = 0; c < kMeasurementColumnCount; ++c)
                    QCOMPARE(model->index(r, c).data().toString(), rows[r][c]);
            }
        }

        // The today button must restore the live models, empty the label and reset the editor to
        // kToday. Channel 0 then shows only today's single row.
        w.bar().todayButton()->click();
        QVERIFY(w.bar().showsToday());
        QVERIFY(w.bar().dayLabel()->text().isEmpty());
        QCOMPARE(w.bar().dayChoice()->date(), kToday);
        for (int k = 0; k < kChannelCount; ++k)
            QCOMPARE(w.views.channelTable(k)->model(), &w.harness.monitor.channelTable(k));
        QCOMPARE(w.views.channelTable(0)->model()->rowCount(), 1);
    }

    // Records go on reaching today's tables and files while an earlier day is shown, and never
    // that day's tables.
    void recordsArriveWhileBrowsing()
    {
        Window w;
        QVERIFY(w.archive().appendRow(kPastDay, 2, cells("10:00:00", "1", "-")));
        const QByteArray pastFile = fileBytes(w.archive().filePath(kPastDay, 2));
        // Calls showDay directly, without going through the date editor.
        w.bar().showDay(kPastDay);
        for (int i = 0; i < 5; ++i) {
            RecordFields fields;
            fields.channel = 2;
            // Humidity runs from 100 to 104 tenths, so after returning to today the fifth row
            // reads 10,4.
            fields.humidityTenths = quint16(100 + i);
            w.harness.receive(record(fields));
        }
        // The past-day view keeps its one row, while the live table and today's file both get all
        // five records. The past file stays byte-for-byte unchanged, and no message is raised.
        QCOMPARE(w.views.channelTable(2)->model()->rowCount(), 1);
        QCOMPARE(w.harness.monitor.channelTable(2).rowCount(), 5);
        QCOMPARE(fileRows(w.archive().filePath(kToday, 2)).size(), 5);
        QCOMPARE(fileBytes(w.archive().filePath(kPastDay, 2)), pastFile);
        QVERIFY(w.harness.messages.isEmpty());
        w.bar().showDay(kToday);
        QCOMPARE(w.views.channelTable(2)->model()->rowCount(), 5);
        QCOMPARE(w.views.channelTable(2)->model()->index(4, 1).data().toString(), QStringLiteral("10,4"));
    }

    void browsingWritesNothing()
    {
        Window w;
        QVERIFY(w.archive().appendRow(kPastDay, 0, cells("10:00:00", "1", "-")));
        const QStringList before = treeState(w.work.path());
        // Visits the past day, an earlier year, the previous month, today and the past day again,
        // turning the calendar page each time. The folder tree must stay identical, so neither
        // showing a day nor marking a page may create or touch files.
        for (const QDate& day : {kPastDay, QDate(2009, 1, 1), QDate(2010, 2, 28), kToday, kPastDay}) {
            w.bar().showDay(day);
            w.bar().dayChoice()->calendarWidget()->setCurrentPage(day.year(), day.month());
        }
        QCOMPARE(treeState(w.work.path()), before);
    }

    // The contents tried are a file with a cut-off last line, an empty file, a header followed by
    // a non-row line, and a well-formed file. Only the well-formed file expects no notice.
    void damagedDayIsToldOnce_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("told");
        const QByteArray row = MeasurementArchive::rowLine(cells("10:00:00", "1", "-"));
        const QString named = QStringLiteral("Не прочитан архив: 04.03.2010 канал 4");
        QTest::newRow("cut off") << MeasurementArchive::headerLine() + row + "10:00:01\t2" << named;
        QTest::newRow("empty") << QByteArray() << named;
        QTest::newRow("no rows") << MeasurementArchive::headerLine() + "garbage\r\n" << named;
        QTest::newRow("whole") << MeasurementArchive::headerLine() + row << QString();
    }

    // Shows the same damaged day twice but expects at most one notice, so repeating a day must not
    // report it again.
    void damagedDayIsToldOnce()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        Window w;
        writeFileBytes(w.archive().filePath(kPastDay, 3), content);
        QSignalSpy notices(&w.views, &MeasurementViews::archiveNotice);
        w.bar().showDay(kPastDay);
        w.bar().showDay(kPastDay);
        QCOMPARE(notices.size(), told.isEmpty() ? 0 : 1);
        if (!told.isEmpty())
            QCOMPARE(notices[0][0].toString(), told);
    }

    void calendarMarksDaysWithFiles()
    {
        Window w;
        // A day with a row is expected in bold. The next step gives a day a folder with no files,
        // and that day must stay unmarked.
        QVERIFY(w.archive().appendRow(QDate(2010, 2, 11), 7, cells("10:00:00", "1", "-")));
        QVERIFY(QDir().mkpath(w.archive().dayFolderPath(QDate(2010, 2, 12))));
        QCalendarWidget* calendar = w.bar().dayChoice()->calendarWidget();
        calendar->setCurrentPage(2010, 2);
        QCOMPARE(calendar->dateTextFormat(QDate(2010, 2, 11)).fontWeight(), int(QFont::Bold));
        QVERIFY(calendar->dateTextFormat(QDate(2010, 2, 12)).fontWeight() != int(QFont::Bold));
        // After moving to January, February's mark is expected to be gone from the calendar.
        calendar->setCurrentPage(2010, 1);
        QVERIFY(calendar->dateTextFormat(QDate(2010, 2, 11)).fontWeight() != int(QFont::Bold));
    }
};

// Runs each private slot in turn, and runs damagedDayIsToldOnce once for each row of its data
// table.
QTEST_MAIN(ChannelDayBarTest)
#include "tst_channeldaybar.moc"
