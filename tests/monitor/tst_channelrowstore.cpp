// The channel tables' compact rows: every row a record makes comes back with the very texts it
// was shown with, in the user's locale; archive rows written with the other decimal separator come
// back as written; texts that would not come back the same (archive lines edited by hand) are kept
// as they stand.
#include "monitor/ChannelRowStore.h"
#include "monitor/ChannelTableModel.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementRecord.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray cp1251(const QString& text)
{
    return toWindows1251(text);
}

QByteArray joined(const std::array<QString, kMeasurementColumnCount>& cells)
{
    QStringList list(cells.begin(), cells.end());
    return cp1251(list.join(QLatin1Char('\t')));
}

// Row i of a sweep that passes every value each column can take: all 65,536 words in the
// humidity, period and CS columns, every temperature the unit can send and more, every second of
// the day, every address and alarm.
MeasurementRecord sweepRecord(int i)
{
    MeasurementRecord record;
    record.humidityTenths = quint16(i);
    record.period = quint16(i * 7);
    record.cs1Tenths = quint16(i * 3);
    record.cs2Tenths = quint16(65535 - i);
    record.t1 = (i % 65536 - 32768) * 0.1;
    record.t2 = (i % 2560 - 1280) * 0.1;
    record.t1Valid = i % 11 != 0;
    record.t2Valid = i % 13 != 0;
    record.alarmBits = quint8(i % 8);
    record.sensorAddress = quint8(i);
    return record;
}

MeasurementRow sweepRow(int i)
{
    return measurementRow(sweepRecord(i), timeText(QTime::fromMSecsSinceStartOfDay(i % 86400 * 1000)),
                          kNoAlarmChannelText);
}

// A cell that often looks like a number, a time or an alarm text and often nearly does.
QByteArray nearlyACell(QRandomGenerator& random)
{
    static const QByteArray pieces[] = {
        "0",   "1", "5", "9", "00",   "12",      "65535",    "65536",    ",",  ".",  "-",  ":",
        "---", " ", "+", "E", "\xC0", "7:05:00", "23:59:59", "24:00:00", "-0", ",0", "256"};
    static const QByteArray alarms[] = {cp1251(kAlarmMinimumText), cp1251(kAlarmMaximumText),
                                        cp1251(kAlarmEmergencyText), cp1251(QStringLiteral("Авар."))};
    if (random.bounded(8) == 0)
        return alarms[random.bounded(4)];
    QByteArray cell;
    for (int n = random.bounded(4); n >= 0; --n)
        cell += pieces[random.bounded(int(std::size(pieces)))];
    return cell;
}

// Restores the locale the other tests expect, however a test ends.
struct LocaleScope
{
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
};
} // namespace

class ChannelRowStoreTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void recordRowsComeBackAsShown_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("keptAsValues");
        QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << true;
        QTest::newRow("C") << QLocale::c() << true;
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << true;
        // Digits Windows-1251 cannot hold: kept as the texts the table has always kept.
        QTest::newRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt) << false;
    }
    void recordRowsComeBackAsShown()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, keptAsValues);
        LocaleScope scope(locale);
        constexpr int kRows = 86400;
        // The same rows from their texts and from the record's values: a live row and a row read
        // back from its texts look alike.
        ChannelRowStore store;
        ChannelRowStore fromValues;
        for (int i = 0; i < kRows; ++i) {
            const MeasurementRow row = sweepRow(i);
            store.appendRow(joined(row.cells), row.alarmColour);
            fromValues.appendValues(channelRowValues(sweepRecord(i), i % 86400));
        }
        QCOMPARE(store.rowCount(), kRows);
        QCOMPARE(fromValues.rowCount(), kRows);
        for (int i = 0; i < kRows; ++i) {
            const MeasurementRow row = sweepRow(i);
            for (const ChannelRowStore* rows : {&store, &fromValues}) {
                QCOMPARE(rows->keptAsText(i), !keptAsValues);
                QCOMPARE(rows->rowBytes(i), joined(row.cells));
                QCOMPARE(rows->alarmColour(i), row.alarmColour);
                QCOMPARE(rows->sensorAddress(i), i % 256);
                if (i % 7 == 0) {
                    // What a table view shows: the text as the table has always kept it.
                    for (int c = 0; c < kMeasurementColumnCount; ++c) {
                        const QByteArray bytes = cp1251(row.cells[size_t(c)]);
                        QCOMPARE(rows->cellText(i, c), fromWindows1251(bytes.constData(), bytes.size()));
                    }
                }
            }
        }
    }

    // Whatever the texts, a row shows them as they were given: values are kept only for texts the
    // table would write itself.
    void anyTextsComeBackAsGiven()
    {
        // A record's row with one or two cells made up, so that every reader meets near misses
        // while the others accept.
        QRandomGenerator random(13);
        ChannelRowStore store;
        int madeUpKeptAsValues = 0;
        for (int i = 0; i < 200000; ++i) {
            std::array<QString, kMeasurementColumnCount> cells = sweepRow(random.bounded(86400)).cells;
            const int madeUp = 1 + random.bounded(2);
            for (int n = 0; n < madeUp; ++n) {
                const QByteArray cell = nearlyACell(random);
                cells[size_t(random.bounded(kMeasurementColumnCount))] =
                    fromWindows1251(cell.constData(), cell.size());
            }
            const QByteArray bytes = joined(cells);
            store.appendRow(bytes, AlarmColour::Normal);
            QCOMPARE(store.rowBytes(i), bytes);
            madeUpKeptAsValues += store.keptAsText(i) ? 0 : 1;
        }
        // Enough made-up cells must pass the readers, or the sweep proves little about them.
        QVERIFY2(madeUpKeptAsValues > 1000, qPrintable(QString::number(madeUpKeptAsValues)));
    }

    void archiveTextsKeptAsTheyStand_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("cell");
        QTest::newRow("point of another locale") << 1 << "66.6";
        QTest::newRow("shortened alarm of an old reload") << 7 << "Авар.";
        QTest::newRow("hour without its leading zero") << 0 << "7:05:00";
        QTest::newRow("no such hour") << 0 << "24:00:00";
        QTest::newRow("leading zero") << 1 << "066,6";
        QTest::newRow("trailing zero") << 5 << "1,50";
        QTest::newRow("whole number with a point") << 4 << "1234,0";
        QTest::newRow("period with tenths") << 4 << "12,5";
        QTest::newRow("negative zero") << 2 << "-0";
        QTest::newRow("plus sign") << 3 << "+5";
        QTest::newRow("negative humidity") << 1 << "-5";
        QTest::newRow("beyond a word") << 1 << "6553,6";
        QTest::newRow("address beyond a byte") << 8 << "256";
        QTest::newRow("empty") << 6 << "";
        QTest::newRow("system table's no alarm") << 7 << "---";
        QTest::newRow("space inside") << 8 << "1 7";
    }
    void archiveTextsKeptAsTheyStand()
    {
        QFETCH(int, column);
        QFETCH(QString, cell);
        std::array<QString, kMeasurementColumnCount> cells = {
            QStringLiteral("10:00:00"), QStringLiteral("66,6"), QStringLiteral("25"),
            QStringLiteral("-10"),      QStringLiteral("1234"), QStringLiteral("0,7"),
            QStringLiteral("1"),        QStringLiteral("-"),    QStringLiteral("17")};
        cells[size_t(column)] = cell;
        const QByteArray line = MeasurementArchive::rowLine(joined(cells));
        const ChannelRowStore rows =
            MeasurementArchive::parseContent(MeasurementArchive::headerLine() + line + line);
        QCOMPARE(rows.rowCount(), 2);
        QVERIFY(rows.keptAsText(0));
        QCOMPARE(rows.cellText(0, column), cell);
        QCOMPARE(rows.cellText(1, kTimeColumn), cells[kTimeColumn]);
        QCOMPARE(rows.rowBytes(1), joined(cells));
    }

    // Rows in one locale stay as they were shown when the locale changes under a running table,
    // and rows loaded in another locale keep their texts in this one.
    void localeChangeKeepsRowsAsShown()
    {
        ChannelRowValues values;
        values.secondsOfDay = 10 * 3600;
        values.humidityTenths = 666;
        values.t1Tenths = -4;
        values.t2Valid = false;
        values.period = 1234;
        values.cs1Tenths = 7;
        values.cs2Tenths = 10;
        values.alarm = AlarmColour::Maximum;
        values.sensorAddress = 17;
        ChannelTableModel table;
        table.appendRow(values);
        {
            LocaleScope scope(QLocale::c());
            table.appendRow(values);
            const std::array<QString, kMeasurementColumnCount> c = {
                QStringLiteral("10:00:00"), QStringLiteral("66.6"), QStringLiteral("-0.4"),
                QStringLiteral("---"),      QStringLiteral("1234"), QStringLiteral("0.7"),
                QStringLiteral("1"),        kAlarmMaximumText,      QStringLiteral("17")};
            ChannelRowStore loaded = MeasurementArchive::parseContent(MeasurementArchive::headerLine() +
                                                                      MeasurementArchive::rowLine(joined(c)));
            QVERIFY(!loaded.keptAsText(0));
            table.appendRows(std::move(loaded));
        }
        QCOMPARE(table.rowCount(), 3);
        QCOMPARE(table.cellText(0, 1), QStringLiteral("66,6"));
        QCOMPARE(table.cellText(0, 2), QStringLiteral("-0,4"));
        QCOMPARE(table.cellText(1, 1), QStringLiteral("66.6"));
        QCOMPARE(table.cellText(2, 2), QStringLiteral("-0.4"));
        QCOMPARE(table.cellText(2, kAlarmColumn), kAlarmMaximumText);
        QCOMPARE(table.rows().alarmColour(0), AlarmColour::Maximum);
        // Loaded rows show their alarm in the table's normal colour, as they always have.
        QCOMPARE(table.rows().alarmColour(2), AlarmColour::Normal);
        QCOMPARE(table.data(table.index(0, kAlarmColumn), Qt::ForegroundRole).value<QColor>(),
                 QColor(175, 62, 200));
        QVERIFY(!table.data(table.index(2, kAlarmColumn), Qt::ForegroundRole).isValid());
    }

    // A day's archive written on a PC set to the other decimal separator: read at start-up, its
    // rows are kept as compactly as the user's own and show exactly the texts of the file.
    void otherSeparatorArchiveStaysCompact_data()
    {
        QTest::addColumn<QLocale>("writtenIn");
        QTest::addColumn<QLocale>("readIn");
        QTest::newRow("commas read with points")
            << QLocale(QLocale::Russian, QLocale::Russia) << QLocale::c();
        QTest::newRow("points read with commas")
            << QLocale::c() << QLocale(QLocale::Russian, QLocale::Russia);
        QTest::newRow("points read in German") << QLocale::c() << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("commas read in US English")
            << QLocale(QLocale::German, QLocale::Germany) << QLocale(QLocale::English, QLocale::UnitedStates);
    }
    void otherSeparatorArchiveStaysCompact()
    {
        QFETCH(QLocale, writtenIn);
        QFETCH(QLocale, readIn);
        // With the edited row, four full blocks.
        constexpr int kRows = 4 * ChannelRowStore::kRowsPerBlock - 1;
        const ChannelRowFormat written(writtenIn);
        QTemporaryDir work;
        const MeasurementArchive archive(work.path());
        const QDate day(2010, 3, 5);
        QVERIFY(QDir().mkpath(archive.dayFolderPath(day)));
        std::vector<QByteArray> rows;
        QByteArray content = MeasurementArchive::headerLine();
        for (int i = 0; i < kRows; ++i) {
            rows.push_back(written.rowBytes(channelRowValues(sweepRecord(i), i % 86400)));
            content += MeasurementArchive::rowLine(rows.back());
        }
        // A last row edited by hand stays as it stands.
        const QByteArray edited = cp1251(QStringLiteral("7:05:00\t66,6\t25\t-1\t1234\t0\t1\t-\t17"));
        content += MeasurementArchive::rowLine(edited);
        QFile file(archive.filePath(day, 0));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        file.close();

        LocaleScope scope(readIn);
        const ChannelRowStore store = std::move(archive.loadDays(day)[0]);
        QCOMPARE(store.rowCount(), kRows + 1);
        for (int i = 0; i < kRows; ++i) {
            QVERIFY2(!store.keptAsText(i), rows[size_t(i)].constData());
            QCOMPARE(store.rowBytes(i), rows[size_t(i)]);
            QCOMPARE(store.sensorAddress(i), i % 256);
        }
        QVERIFY(store.keptAsText(kRows));
        QCOMPARE(store.rowBytes(kRows), edited);
        // Cells shown in a table are the file's texts too, the decimal separator included.
        const int sample = 666;
        QCOMPARE(store.cellText(sample, kHumidityColumn),
                 written.cellText(channelRowValues(sweepRecord(sample), sample), kHumidityColumn));
        QVERIFY(store.cellText(sample, kHumidityColumn).contains(writtenIn.decimalPoint()));
        // The rows cost what the user's own rows do: 16 bytes each and the block index.
        QVERIFY2(store.memoryBytes() < qsizetype(kRows) * 17,
                 qPrintable(QString::number(store.memoryBytes())));
    }

    // What the trend plots read: time, humidity and T2 with its validity, from values or from
    // texts read as leniently as a person would.
    void readingsWithoutTexts_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("humidity");
        QTest::addColumn<QString>("t2");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<double>("humidityValue");
        QTest::addColumn<bool>("t2Valid");
        QTest::addColumn<double>("t2Value");
        QTest::newRow("values") << "13:04:56"
                                << "66,6"
                                << "-0,4" << 47096 << 66.6 << true << -0.4;
        QTest::newRow("invalid T2") << "00:00:00"
                                    << "0"
                                    << "---" << 0 << 0.0 << false << 0.0;
        QTest::newRow("another locale's point") << "7:05:00"
                                                << "66.6"
                                                << "25.5" << 25500 << 66.6 << true << 25.5;
        QTest::newRow("unreadable time") << "7h05"
                                         << "1,5"
                                         << "x" << -1 << 1.5 << false << 0.0;
    }
    void readingsWithoutTexts()
    {
        QFETCH(QString, time);
        QFETCH(QString, humidity);
        QFETCH(QString, t2);
        QFETCH(int, seconds);
        QFETCH(double, humidityValue);
        QFETCH(bool, t2Valid);
        QFETCH(double, t2Value);
        ChannelRowStore store;
        store.appendRow(
            joined({time, humidity, QStringLiteral("25"), t2, QStringLiteral("1234"), QStringLiteral("0"),
                    QStringLiteral("0"), QStringLiteral("-"), QStringLiteral("5")}),
            AlarmColour::Normal);
        const RowReading reading = store.reading(0);
        QCOMPARE(reading.secondsOfDay, seconds);
        QVERIFY(reading.humidityValid);
        QCOMPARE(reading.humidity, humidityValue);
        QCOMPARE(reading.t2Valid, t2Valid);
        QCOMPARE(reading.t2, t2Value);
    }
};

QTEST_MAIN(ChannelRowStoreTest)
#include "tst_channelrowstore.moc"
