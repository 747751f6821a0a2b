// Browsing the archive over a range of days: which days have files, the reading of row lines, the
// summary against a straight read of the same rows, damaged and missing days, and a read that a
// newer one replaces.
#include "monitor/ArchiveDays.h"
#include "monitor/ArchiveOwnRows.h"
#include "monitor/ArchiveRangeReader.h"
#include "monitor/ArchiveRangeSummary.h"
#include "monitor/ArchiveRowLines.h"
#include "monitor/MeasurementArchive.h"
#include "support/TestFiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace {
const QDate kFirstDay(2026, 11, 29);
constexpr int kDays = 5;
const QDate kDayWithoutFiles(2026, 12, 1);
const QDate kDamagedDay(2026, 12, 2);
constexpr int kDamagedChannel = 1;
const std::array<int, 3> kChannels{0, 1, 7};
constexpr int kRowsPerFile = 1500;
constexpr int kRowsPerLongFile = 6000;

QByteArray tenths(int value)
{
    QByteArray text = QByteArray::number(std::abs(value) / 10);
    if (value % 10 != 0)
        text += ',' + QByteArray::number(std::abs(value) % 10);
    return (value < 0 ? "-" : "") + text;
}

QByteArray rowLine(int second, const QByteArray& humidity, const QByteArray& t2)
{
    const QByteArray time = QTime::fromMSecsSinceStartOfDay(second * 1000).toString("hh:mm:ss").toLatin1();
    return MeasurementArchive::rowLine(time + '\t' + humidity + "\t20\t" + t2 + "\t1234\t0\t0\t-\t5");
}

// A day of rows at random times, some with T2 marked invalid, a few with a humidity that is no
// number and a few with a CR inside a field.
QByteArray dayContent(QRandomGenerator& random, int rows)
{
    std::vector<int> seconds(size_t(rows), 0);
    for (int& second : seconds)
        second = int(random.bounded(ArchiveRangeSummary::kDaySeconds));
    std::sort(seconds.begin(), seconds.end());
    QByteArray content = MeasurementArchive::headerLine();
    for (int second : seconds) {
        const QByteArray humidity = random.bounded(200) == 0 ? "?" : tenths(int(random.bounded(1000)));
        const QByteArray t2 = random.bounded(10) == 0 ? "---" : tenths(int(random.bounded(800)) - 400);
        QByteArray line = rowLine(second, humidity, t2);
        if (random.bounded(100) == 0)
            line.insert(line.indexOf("\t-\t") + 2, '\r');
        content += line;
    }
    return content;
}

// Five days across the month's end: one without files, one with a damaged file of channel 2.
void makeArchive(const MeasurementArchive& archive)
{
    QRandomGenerator random(23);
    for (int d = 0; d < kDays; ++d) {
        const QDate day = kFirstDay.addDays(d);
        if (day == kDayWithoutFiles)
            continue;
        for (int k : kChannels) {
            // The last channel's files are read in more than one piece.
            QByteArray content = dayContent(random, k == 7 ? kRowsPerLongFile : kRowsPerFile);
            if (day == kDamagedDay && k == kDamagedChannel) {
                // Rows, then bytes that are no row, then a line cut off by a power loss.
                content.insert(content.size() / 2, QByteArray("\x01\x02garbage\r\n12:00\t1\r\n", 22));
                content += "23:59:59\t55,5\t20";
            }
            writeFileBytes(archive.filePath(day, k), content);
        }
    }
}

struct Expected
{
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    bool hasValue = false;
    bool invalid = false;
    bool lowFirst = false; // the highest came from the same row as the lowest, or a later one
};

struct ExpectedBucket
{
    int first = -1;
    int last = -1;
    std::array<Expected, 2> curves;
};

void take(Expected& curve, bool valid, double value)
{
    if (!valid) {
        curve.invalid = true;
        return;
    }
    const bool lower = !curve.hasValue || float(value) < curve.low;
    const bool higher = !curve.hasValue || float(value) > curve.high;
    curve.lowFirst = higher || (curve.lowFirst && !lower);
    curve.hasValue = true;
    curve.low = std::min(curve.low, float(value));
    curve.high = std::max(curve.high, float(value));
}

// The rows of the range as the channel tables load them, one after the other.
template <typename Visit> void forEachStraightRow(const MeasurementArchive& archive, int channel, Visit visit)
{
    for (int d = 0; d < kDays; ++d) {
        const ChannelRowStore rows = std::move(archive.readDays(kFirstDay.addDays(d))[size_t(channel)]);
        for (int row = 0; row < rows.rowCount(); ++row) {
            const RowReading reading = rows.reading(row);
            if (reading.secondsOfDay >= 0)
                visit(d * ArchiveRangeSummary::kDaySeconds + reading.secondsOfDay, reading);
        }
    }
}

std::map<int, ExpectedBucket> straightBuckets(const MeasurementArchive& archive, int channel,
                                              int bucketSeconds)
{
    std::map<int, ExpectedBucket> buckets;
    forEachStraightRow(archive, channel, [&](int second, const RowReading& reading) {
        ExpectedBucket& bucket = buckets[second / bucketSeconds];
        if (bucket.first < 0)
            bucket.first = second;
        bucket.last = second;
        take(bucket.curves[0], reading.humidityValid, reading.humidity);
        take(bucket.curves[1], reading.t2Valid, reading.t2);
    });
    return buckets;
}

QStringList treeState(const QString& folder)
{
    QStringList state;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        state << info.filePath() + QString::number(info.size()) +
                     info.lastModified().toString(Qt::ISODateWithMs);
    }
    state.sort();
    return state;
}
} // namespace

namespace {
// The builds of the quick row reader this processor runs.
std::vector<OwnRowsReader> runnableOwnRowsReaders()
{
    std::vector<OwnRowsReader> readers{OwnRowsReader::Plain};
    if (quickestOwnRowsReader() != OwnRowsReader::Plain)
        readers.push_back(quickestOwnRowsReader());
    return readers;
}

// Which builds of the quick reader take a line the quick way.
enum class QuickBy
{
    None,
    Every,
    PlainOnly
};
} // namespace

class ArchiveRangeTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY(m_work.isValid());
        makeArchive(m_archive);
        m_result = readArchiveRange(m_archive, {kFirstDay, kDays, {}});
    }

    void daysWithFilesAreFound()
    {
        QCOMPARE(ArchiveDays::daysWithFiles(m_archive, 2026, 11),
                 QList<QDate>({{2026, 11, 29}, {2026, 11, 30}}));
        QCOMPARE(ArchiveDays::daysWithFiles(m_archive, 2026, 12),
                 QList<QDate>({{2026, 12, 2}, {2026, 12, 3}}));
        QVERIFY(ArchiveDays::daysWithFiles(m_archive, 2026, 10).isEmpty());
        // A day folder holding no channel's file is no day of the archive.
        QTemporaryDir other;
        const MeasurementArchive empty(other.path());
        QVERIFY(QDir().mkpath(empty.dayFolderPath({2026, 12, 5})));
        QVERIFY(QDir().mkpath(empty.filePath({2026, 12, 6}, 0))); // a folder in a file's place
        QVERIFY(ArchiveDays::daysWithFiles(empty, 2026, 12).isEmpty());
    }

    void rowLinesReadAsTheTablesReadThem_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Which builds of the quick reader take the line (QuickBy): lines of the program's own
        // shape are read the quick way.
        QTest::addColumn<int>("quickBy");
        constexpr int quick = int(QuickBy::Every);
        constexpr int general = int(QuickBy::None);
        const auto row = [](const char* cells) { return MeasurementArchive::rowLine(cells); };
        QTest::newRow("written by the program")
            << row("10:00:00\t66,6\t-10\t25\t1234\t0,7\t1\t-\t5") << quick;
        QTest::newRow("whole numbers") << row("23:59:59\t25\t0\t-0,4\t1\t0\t0\t-\t5") << quick;
        QTest::newRow("invalid T2") << row("00:00:00\t0\t---\t---\t1\t0\t0\t-\t5") << quick;
        QTest::newRow("no humidity") << row("00:00:01\t---\t1\t-1\t1\t0\t0\t-\t5") << quick;
        QTest::newRow("decimal point") << row("12:30:00\t66.6\t1\t-54.9\t1\t0\t0\t-\t5") << quick;
        QTest::newRow("hour of one digit") << row("9:05:01\t1,5\t1\t2\t1\t0\t0\t-\t5") << general;
        QTest::newRow("humidity no number") << row("10:00:00\tabc\t1\t2\t1\t0\t0\t-\t5") << general;
        QTest::newRow("exponent") << row("10:00:00\t1E-05\t1\t2\t1\t0\t0\t-\t5") << general;
        QTest::newRow("time no time") << row("25:00:00\t1\t1\t2\t1\t0\t0\t-\t5") << general;
        QTest::newRow("sixty seconds") << row("10:00:60\t1\t1\t2\t1\t0\t0\t-\t5") << general;
        QTest::newRow("time with a space") << row("10:0 :00\t1\t1\t2\t1\t0\t0\t-\t5") << general;
        // The program's numbers are read a word at a time; every other shape the general way.
        QTest::newRow("seven characters") << row("10:00:00\t99999,9\t1\t-9999,9\t1\t0\t0\t-\t5") << quick;
        QTest::newRow("eight characters") << row("10:00:00\t999999,9\t1\t-99999,9\t1\t0\t0\t-\t5") << general;
        QTest::newRow("seven digits") << row("10:00:00\t1234567\t1\t-0\t1\t0\t0\t-\t5") << quick;
        QTest::newRow("two decimals") << row("10:00:00\t12,34\t1\t-1,05\t1\t0\t0\t-\t5") << general;
        QTest::newRow("separator first or last") << row("10:00:00\t,5\t1\t5,\t1\t0\t0\t-\t5") << general;
        QTest::newRow("minus alone, plus sign") << row("10:00:00\t-\t1\t+5\t1\t0\t0\t-\t5") << general;
        QTest::newRow("two separators") << row("10:00:00\t1,2,3\t1\t1.2,3\t1\t0\t0\t-\t5") << general;
        QTest::newRow("letter among digits") << row("10:00:00\t1a,5\t1\t-2:5\t1\t0\t0\t-\t5") << general;
        QTest::newRow("empty numbers") << row("10:00:00\t\t1\t\t1\t0\t0\t-\t5") << general;
        QTest::newRow("T1 of eight characters") << row("10:00:00\t1\t-10000,5\t2\t1\t0\t0\t-\t5") << quick;
        // T1 so long that T2's TAB lies beyond the bytes marked at once.
        QTest::newRow("T1 of sixty characters")
            << row(QByteArray("10:00:00\t1\t" + QByteArray(60, '1') + "\t2\t1\t0\t0\t-\t5").constData())
            << general;
        // The longest row the AVX2 build reads at a glance ends in its 97th byte; the plain build
        // looks further.
        const auto rowEndingAt = [&](int crAt) {
            QByteArray alarm;
            QByteArray line;
            do {
                line = row(QByteArray("10:00:00\t1\t1\t2\t1\t0\t0\t" + alarm + "\t5").constData());
                alarm += 'x';
            } while (line.indexOf('\r') < crAt);
            return line;
        };
        QTest::newRow("CR in the 97th byte") << rowEndingAt(96) << quick;
        QTest::newRow("CR in the 98th byte") << rowEndingAt(97) << int(QuickBy::PlainOnly);
        QTest::newRow("eight fields") << QByteArray("10:00:00\t1\t1\t2\t1\t0\t0\t-\t\r\n") << general;
        // Four fields, then the TABs of the rest: fourteen make a row, fifteen its quick shape.
        const QByteArray fourFields = "10:00:00\t1\t-10000,5\t2";
        QTest::newRow("fourteen TABs after T2") << fourFields + QByteArray(15, '\t') + "\r\n" << general;
        QTest::newRow("fifteen TABs after T2") << fourFields + QByteArray(16, '\t') + "\r\n" << quick;
        // Shorter than any row the program writes: its CR lies in its first 32 bytes, which the
        // AVX2 build leaves to the general way.
        QTest::newRow("row of 30 bytes") << QByteArray("10:00:00\t1\t1\t2") + QByteArray(16, '\t') + "\r\n"
                                         << int(QuickBy::PlainOnly);
        // A CR that no LF follows is part of its field.
        QTest::newRow("CR in T1") << row("10:00:00\t1\t1\r\t2\t1\t0\t0\t-\t5") << general;
        QTest::newRow("CR in a later field") << row("10:00:00\t1\t1\t2\t1\t0\t0\t-\r\t5") << general;
        QTest::newRow("CR before the line end")
            << QByteArray("10:00:00\t1\t1\t2\t1\t0\t0\t-\t5") + QByteArray(15, '\t') + "\r\r\n"
            << general;
    }

    // The general way against the tables, and the quick way, where it takes a line, against both.
    void rowLinesReadAsTheTablesReadThem()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, quickBy);
        const ChannelRowStore store = MeasurementArchive::parseContent(line);
        RowReading read;
        const bool isRow = readArchiveRowLine(QByteArrayView(line).chopped(2), read);
        const bool tableHasTime = store.rowCount() == 1 && store.reading(0).secondsOfDay >= 0;
        QCOMPARE(isRow, tableHasTime);
        // More lines behind it, as in a file. One on its own at the end of what was read may be
        // left to the general way, but is never taken wrongly. Each build of the quick reader that
        // this processor runs.
        const QByteArray lines = line.repeated(8);
        std::vector<RowReading> quickReadings;
        for (const OwnRowsReader reader : runnableOwnRowsReaders()) {
            const bool quick = QuickBy(quickBy) == QuickBy::Every ||
                               (QuickBy(quickBy) == QuickBy::PlainOnly && reader == OwnRowsReader::Plain);
            OwnRow row;
            QCOMPARE(readFirstOwnRow(reader, lines.constData(), 0, lines.size(), row),
                     quick ? line.size() - 2 : -1);
            OwnRow alone;
            const qsizetype aloneEnd = readFirstOwnRow(reader, line.constData(), 0, line.size(), alone);
            QVERIFY(aloneEnd == -1 || (quick && aloneEnd == line.size() - 2));
            if (quick)
                quickReadings.push_back({row.secondsOfDay, row.humidityValid, row.humidityTenths * 0.1,
                                         row.t2Valid, row.t2Tenths * 0.1});
        }
        QVERIFY(QuickBy(quickBy) == QuickBy::None || isRow);
        if (!isRow)
            return;
        const RowReading expected = store.reading(0);
        quickReadings.push_back(read);
        for (const RowReading& got : quickReadings) {
            QCOMPARE(got.secondsOfDay, expected.secondsOfDay);
            QCOMPARE(got.humidityValid, expected.humidityValid);
            QCOMPARE(got.t2Valid, expected.t2Valid);
            if (got.humidityValid)
                QCOMPARE(got.humidity, expected.humidity);
            if (got.t2Valid)
                QCOMPARE(got.t2, expected.t2);
        }
    }

    // Rows close together, so that a bucket gathers many in a run, with lines for the general way
    // among them: each build of the quick reader fills the buckets exactly as the general way
    // alone does, the order of the lowest and highest reading included.
    void quickReadersFillBucketsAsTheGeneralWay()
    {
        QRandomGenerator random(7);
        QByteArray content = MeasurementArchive::headerLine();
        for (int row = 0; row < 20000; ++row) {
            const int second = 3600 + row / 3;
            // Readings beyond what a plot draws too: it draws them at infinity.
            const QByteArray humidity =
                random.bounded(50) == 0 ? "---" : tenths(int(random.bounded(-20, 65600)));
            const QByteArray t2 = random.bounded(40) == 0 ? "-7" : tenths(int(random.bounded(-1300, 1300)));
            QByteArray line = rowLine(second, humidity, t2);
            if (random.bounded(300) == 0)
                line.replace(",", "."); // the other separator
            if (random.bounded(500) == 0)
                line.replace("\t1234\t", "\t1,25\t"); // still the quick shape
            if (random.bounded(700) == 0)
                line.insert(9, '+'); // the general way: a plus sign
            content += line;
        }
        const auto summaryOf = [&](std::optional<OwnRowsReader> quick) {
            ArchiveRangeSummary summary(kFirstDay, 1);
            ArchiveRowLineSplitter splitter;
            qint64 rows = 0;
            const auto general = [&](QByteArrayView line) {
                RowReading reading;
                if (readArchiveRowLine(line, reading)) {
                    summary.addRow(0, 0, reading);
                    ++rows;
                }
            };
            const auto readRows = [&](const char* data, qsizetype from, qsizetype size) {
                return quick ? readOwnRowsInto(*quick, data, from, size, summary, 0, 0, rows) : from;
            };
            // In pieces, as a file is read.
            constexpr qsizetype kPiece = 64 * 1024;
            qsizetype kept = 0;
            for (qsizetype at = 0; at < content.size(); at += kPiece) {
                const QByteArray bytes = content.mid(at - kept, kPiece + kept);
                kept = bytes.size() - splitter.feed(bytes, readRows, general);
            }
            return std::make_pair(std::move(summary), rows);
        };
        const auto [expected, expectedRows] = summaryOf(std::nullopt);
        QCOMPARE(expectedRows, 20000);
        for (const OwnRowsReader reader : runnableOwnRowsReaders()) {
            const auto [got, rows] = summaryOf(reader);
            QCOMPARE(rows, expectedRows);
            const SummaryLevel& want = expected.buckets(0, 0);
            const SummaryLevel& have = got.buckets(0, 0);
            for (size_t b = 0; b < want.size(); ++b) {
                const auto at = qPrintable(QString("bucket %1, reader %2").arg(b).arg(int(reader)));
                QVERIFY2(have[b].flags == want[b].flags, at);
                QVERIFY2(have[b].firstSecond == want[b].firstSecond &&
                             have[b].lastSecond == want[b].lastSecond,
                         at);
                QVERIFY2(have[b].low == want[b].low && have[b].high == want[b].high, at);
            }
        }
    }

    // Every reading a quick row can hold, from "-999999" to "9999999": its whole tenths draw
    // at the very float that the number as written does, read as the general way reads it.
    void tenthsDrawAsTheWrittenNumbers()
    {
        constexpr qint32 kMostTenths = 100'000'000;
        for (const auto curve : {SummaryBucket::Humidity, SummaryBucket::T2}) {
            const double lowest =
                curve == SummaryBucket::Humidity ? ChannelTrend::kHumidityLowest : ChannelTrend::kT2Lowest;
            const double highest =
                curve == SummaryBucket::Humidity ? ChannelTrend::kHumidityHighest : ChannelTrend::kT2Highest;
            const auto drawnAsWritten = [&](double written) {
                return float(ChannelTrend::drawableValue(written, lowest, highest));
            };
            qint64 mismatches = 0;
            for (qint32 t = -kMostTenths; t <= kMostTenths; ++t) {
                const double sign = t < 0 ? -1 : 1;
                const qint32 magnitude = std::abs(t);
                const float drawn = TenthsRun::drawn(curve, t);
                // "4,5" and "45,0" as digits times a tenth; "45" as digits times one.
                mismatches += drawn != drawnAsWritten(double(magnitude) * 0.1 * sign);
                if (t % 10 == 0)
                    mismatches += drawn != drawnAsWritten(double(magnitude / 10) * 1 * sign);
            }
            QCOMPARE(mismatches, 0);
        }
    }

    void summaryMatchesStraightRead_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("level");
        for (int k : {0, kDamagedChannel, 7}) {
            for (int level = 0; level < ArchiveRangeSummary::kLevelCount; ++level) {
                QTest::addRow("channel %d, %d s", k + 1, ArchiveRangeSummary::kLevelSeconds[size_t(level)])
                    << k << level;
            }
        }
    }

    // Every bucket at every resolution holds the lowest and highest readings, which of them came
    // first, and the first and last times of exactly the rows the tables would load for its stretch.
    void summaryMatchesStraightRead()
    {
        QFETCH(int, channel);
        QFETCH(int, level);
        const int bucketSeconds = ArchiveRangeSummary::kLevelSeconds[size_t(level)];
        const std::map<int, ExpectedBucket> expected = straightBuckets(m_archive, channel, bucketSeconds);
        const SummaryLevel& buckets = m_result.summary.buckets(channel, level);
        QCOMPARE(buckets.size(), size_t(kDays * ArchiveRangeSummary::kDaySeconds / bucketSeconds));
        QVERIFY(expected.size() > 10);
        for (size_t b = 0; b < buckets.size(); ++b) {
            const SummaryBucket& bucket = buckets[b];
            const auto found = expected.find(int(b));
            if (found == expected.end()) {
                QVERIFY2(bucket.isEmpty(), qPrintable(QString::number(b)));
                continue;
            }
            const ExpectedBucket& want = found->second;
            QCOMPARE(bucket.firstSecond, want.first);
            QCOMPARE(bucket.lastSecond, want.last);
            for (auto curve : {SummaryBucket::Humidity, SummaryBucket::T2}) {
                const Expected& w = want.curves[size_t(curve)];
                QCOMPARE(bucket.has(curve, SummaryBucket::HasValue), w.hasValue);
                QCOMPARE(bucket.has(curve, SummaryBucket::Invalid), w.invalid);
                if (w.hasValue) {
                    QCOMPARE(bucket.low[size_t(curve)], w.low);
                    QCOMPARE(bucket.high[size_t(curve)], w.high);
                    QCOMPARE(bucket.has(curve, SummaryBucket::LowFirst), w.lowFirst);
                }
            }
        }
    }

    void thinnedCurvesKeepLowestAndHighest_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("columns");
        constexpr double day = ArchiveRangeSummary::kDaySeconds;
        QTest::newRow("whole range") << 0.0 << kDays * day << 800;
        QTest::newRow("across the month's end") << 1.5 * day << 2.5 * day << 600;
        QTest::newRow("damaged day") << 3 * day << 4 * day << 800;
        QTest::newRow("one hour") << day + 6 * 3600.0 << day + 7 * 3600.0 << 800;
        QTest::newRow("ten minutes, few columns") << 4 * day + 600.0 << 4 * day + 1200.0 << 7;
    }

    void thinnedCurvesKeepLowestAndHighest()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, columns);
        for (int k : kChannels) {
            double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
            forEachStraightRow(m_archive, k, [&](int second, const RowReading& reading) {
                if (second >= from && second < to && reading.humidityValid) {
                    low = std::min(low, double(float(reading.humidity)));
                    high = std::max(high, double(float(reading.humidity)));
                }
            });
            DecimatedCurve humidity, t2;
            m_result.summary.thin(k, {from, to, columns}, 60, humidity, t2);
            double drawnLow = std::numeric_limits<double>::max(),
                   drawnHigh = std::numeric_limits<double>::lowest();
            for (const TrendPoint& point : humidity.points()) {
                if (!point.isBreak() && point.seconds >= from && point.seconds < to) {
                    drawnLow = std::min(drawnLow, point.value);
                    drawnHigh = std::max(drawnHigh, point.value);
                }
            }
            QCOMPARE(drawnLow, low);
            QCOMPARE(drawnHigh, high);
            QVERIFY(humidity.points().size() <= size_t(columns) * 8 + 16);
        }
    }

    void dayWithoutFilesIsAGap()
    {
        DecimatedCurve humidity, t2;
        m_result.summary.thin(0, {0, kDays * 86400.0, 800}, 60, humidity, t2);
        const double gapFrom = 2 * 86400.0, gapTo = 3 * 86400.0;
        const std::vector<TrendPoint>& points = humidity.points();
        size_t lastBefore = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            QVERIFY(points[i].isBreak() || points[i].seconds < gapFrom || points[i].seconds >= gapTo);
            if (!points[i].isBreak() && points[i].seconds < gapFrom)
                lastBefore = i;
        }
        QVERIFY(lastBefore + 1 < points.size());
        QVERIFY(points[lastBefore + 1].isBreak());
    }

    void rowsWithoutGapsDrawWithoutBreaks_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("columns");
        constexpr double day = ArchiveRangeSummary::kDaySeconds;
        // From the finest buckets to the coarsest, each window across the gap.
        QTest::newRow("an hour") << 1.5 * day - 1800 << 1.5 * day + 1800 << 700;
        QTest::newRow("a day") << day << 2 * day << 700;
        QTest::newRow("the three days") << 0.0 << 3 * day << 700;
        QTest::newRow("the three days, few columns") << 0.0 << 3 * day << 9;
    }

    // A row every few seconds over three days, but for a silence of twenty minutes: at every
    // resolution the curve breaks at the silence alone, where it is wider than a bucket, and
    // nowhere else.
    void rowsWithoutGapsDrawWithoutBreaks()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, columns);
        constexpr double kGapSeconds = 30;
        constexpr int kSilenceFrom = int(1.5 * ArchiveRangeSummary::kDaySeconds) - 600;
        constexpr int kSilenceTo = kSilenceFrom + 1200;
        ArchiveRangeSummary summary(kFirstDay, 3);
        QRandomGenerator random(11);
        for (int second = 0; second < 3 * ArchiveRangeSummary::kDaySeconds;
             second += 1 + int(random.bounded(9))) {
            if (second >= kSilenceFrom && second < kSilenceTo)
                continue;
            const RowReading reading{second % ArchiveRangeSummary::kDaySeconds, true,
                                     double(random.bounded(1000)) / 10, true, 20};
            summary.addRow(0, second / ArchiveRangeSummary::kDaySeconds, reading);
        }
        for (int d = 0; d < 3; ++d)
            summary.finishDay(0, d);

        const TrendWindow window{from, to, columns};
        DecimatedCurve humidity, t2;
        summary.thin(0, window, kGapSeconds, humidity, t2);
        const double bucketSeconds =
            ArchiveRangeSummary::kLevelSeconds[size_t(ArchiveRangeSummary::levelFor((to - from) / columns))];
        const bool silenceBreaks = kSilenceTo - kSilenceFrom > bucketSeconds;
        const std::vector<TrendPoint>& points = humidity.points();
        int breaks = 0;
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            if (!points[i].isBreak())
                continue;
            ++breaks;
            QVERIFY2(points[i - 1].seconds < kSilenceFrom && points[i + 1].seconds >= kSilenceTo,
                     qPrintable(QString::number(points[i].seconds)));
        }
        QCOMPARE(breaks, silenceBreaks ? 1 : 0);
        QVERIFY(std::none_of(points.begin(), points.end(), [&](const TrendPoint& point) {
            return isLonePoint(points, &point - points.data());
        }));
    }

    // Only the damaged file is named: a missing one belongs to a channel without a sensor.
    void damagedFileIsNamedOnce()
    {
        QCOMPARE(m_result.problems.size(), 1);
        QCOMPARE(m_result.problems[0].day, kDamagedDay);
        QCOMPARE(m_result.problems[0].channelIndex, kDamagedChannel);
        QCOMPARE(ArchiveDays::problemsText(m_result.problems),
                 QStringLiteral("Не прочитан архив: 02.12.2026 канал 2"));
        QVERIFY(!m_result.cancelled);
        QVERIFY(m_result.rowsRead >= (kDays - 1) * int(kChannels.size()) * kRowsPerFile);
    }

    void problemsTextNamesAFewDays()
    {
        QList<ArchiveDays::FileProblem> problems;
        for (int d = 4; d >= 0; --d)
            problems.append({kFirstDay.addDays(d), d == 1 ? 0 : 2});
        problems.append({kFirstDay.addDays(1), 7});
        QCOMPARE(ArchiveDays::problemsText(problems),
                 QStringLiteral("Не прочитан архив: 29.11.2026 канал 3; 30.11.2026 каналы 1, 8; "
                                "01.12.2026 канал 3 и ещё дней: 2"));
        QVERIFY(ArchiveDays::problemsText({}).isEmpty());
    }

    void emptyAndCutFilesAreNamed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("named");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("header only") << MeasurementArchive::headerLine() << false;
        QTest::newRow("cut in the header") << MeasurementArchive::headerLine().left(10) << true;
        QTest::newRow("rows") << MeasurementArchive::headerLine() + rowLine(60, "1", "2") << false;
    }

    void emptyAndCutFilesAreNamed()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, named);
        QTemporaryDir work;
        const MeasurementArchive archive(work.path());
        const QDate day(2026, 12, 8);
        writeFileBytes(archive.filePath(day, 4), content);
        const ArchiveRangeResult result = readArchiveRange(archive, {day, 1, {}});
        QCOMPARE(result.problems.size(), named ? 1 : 0);
        const int rows = MeasurementArchive::parseContent(content).rowCount();
        QCOMPARE(ArchiveDays::fileLooksDamaged(archive, day, 4, rows), named);
    }

    void liveDayIsLeftToTheTables()
    {
        // After a read of the same range, whose memory the next may be given again.
        readArchiveRange(m_archive, {kFirstDay, kDays, {}});
        const ArchiveRangeResult result =
            readArchiveRange(m_archive, {kFirstDay, kDays, kFirstDay.addDays(4)});
        const SummaryLevel& buckets = result.summary.buckets(0, ArchiveRangeSummary::kLevelCount - 1);
        QVERIFY(std::all_of(buckets.end() - 4, buckets.end(),
                            [](const SummaryBucket& b) { return b.isEmpty(); }));
        QVERIFY(!buckets[0].isEmpty());
        // A live row goes into every resolution at once.
        ArchiveRangeSummary summary = std::move(result.summary);
        summary.addLiveRow(0, 4, {3600, true, 42.5, false, 0});
        for (int level = 0; level < ArchiveRangeSummary::kLevelCount; ++level) {
            const int bucket = (4 * 86400 + 3600) / ArchiveRangeSummary::kLevelSeconds[size_t(level)];
            QCOMPARE(summary.buckets(0, level)[size_t(bucket)].high[0], 42.5f);
        }
    }

    // A read cancelled before it starts reads no file and leaves every bucket empty, also after
    // reads whose memory it may be given again.
    void cancelledReadLeavesEveryBucketEmpty()
    {
        for (int round = 0; round < 3; ++round) {
            QVERIFY(readArchiveRange(m_archive, {kFirstDay, kDays, {}}).rowsRead > 0);
            const std::atomic<bool> cancel{true};
            const ArchiveRangeResult result = readArchiveRange(m_archive, {kFirstDay, kDays, {}}, 0, &cancel);
            QVERIFY(result.cancelled);
            QCOMPARE(result.rowsRead, 0);
            for (int k = 0; k < kChannelCount; ++k) {
                for (int level = 0; level < ArchiveRangeSummary::kLevelCount; ++level) {
                    const SummaryLevel& buckets = result.summary.buckets(k, level);
                    QVERIFY(std::all_of(buckets.begin(), buckets.end(),
                                        [](const SummaryBucket& b) { return b.isEmpty(); }));
                }
            }
        }
    }

    void summaryStaysSmallForAMonth()
    {
        const ArchiveRangeSummary month(QDate(2026, 12, 1), 31);
        QVERIFY2(month.memoryBytes() < 100LL * 1024 * 1024, qPrintable(QString::number(month.memoryBytes())));
    }

    void readingLeavesTheArchiveAsItWas()
    {
        const QStringList before = treeState(m_work.path());
        readArchiveRange(m_archive, {kFirstDay.addDays(-40), 31, {}});
        readArchiveRange(m_archive, {kFirstDay, kDays, {}});
        ArchiveDays::daysWithFiles(m_archive, 2026, 12);
        QCOMPARE(treeState(m_work.path()), before);
        // Nor is the archive's folder made where there is none.
        QTemporaryDir bare;
        const MeasurementArchive none(bare.path());
        readArchiveRange(none, {kFirstDay, 2, {}});
        ArchiveDays::daysWithFiles(none, 2026, 11);
        QVERIFY(treeState(bare.path()).isEmpty());
    }

    // A new choice cancels the read under way: only the newest result is given.
    void newerReadReplacesTheOlder()
    {
        ArchiveRangeLoad load(m_archive);
        QSignalSpy finished(&load, &ArchiveRangeLoad::finished);
        QSignalSpy progressed(&load, &ArchiveRangeLoad::progressed);
        load.start({kFirstDay, kDays, {}});
        load.start({kFirstDay.addDays(3), 2, {}});
        QVERIFY(finished.wait(10000));
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        const auto result = finished[0][0].value<std::shared_ptr<ArchiveRangeResult>>();
        QCOMPARE(result->summary.firstDay(), kFirstDay.addDays(3));
        QCOMPARE(result->summary.dayCount(), 2);
        QVERIFY(!progressed.isEmpty());
        QCOMPARE(progressed.last()[0].toInt(), 2 * kChannelCount);
        QVERIFY(!load.isRunning());
    }

private:
    QTemporaryDir m_work;
    MeasurementArchive m_archive{m_work.path()};
    ArchiveRangeResult m_result;
};

QTEST_MAIN(ArchiveRangeTest)
#include "tst_archiverange.moc"
