// Thinning a curve to its pixel columns, checked against a brute-force reference on hand-made
// series; and the channel's rows read into curves, live rows and a new day included.
#include "monitor/ChannelRowStore.h"
#include "monitor/TrendDecimation.h"
#include "monitor/TrendSeries.h"
#include "support/MonitorHarness.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {
struct Sample
{
    double seconds;
    std::optional<double> value;
};
using Series = std::vector<Sample>;

constexpr double kGapSeconds = 60;

DecimatedCurve decimate(const Series& series, const TrendWindow& window)
{
    DecimatedCurve curve;
    curve.reset(window, kGapSeconds);
    for (const Sample& s : series)
        curve.add(s.seconds, s.value);
    return curve;
}

// The definition, column by column over the whole series: which samples count, then per column
// the first lowest and first highest sample, the last one before the window, the first one after
// it, and a break between two columns wherever one lies between their samples.
std::vector<TrendPoint> reference(const Series& series, const TrendWindow& window)
{
    struct Kept
    {
        TrendPoint point;
        bool brokenBefore;
        int column;
    };
    std::vector<Kept> kept;
    bool broken = false;
    std::optional<double> latest;
    for (const Sample& s : series) {
        if (latest && s.seconds < *latest) {
            broken = true;
            continue;
        }
        if (latest && s.seconds - *latest > kGapSeconds)
            broken = true;
        latest = s.seconds;
        if (!s.value) {
            broken = true;
            continue;
        }
        kept.push_back({{s.seconds, *s.value}, broken, window.columnOf(s.seconds)});
        broken = false;
    }

    std::vector<TrendPoint> points;
    const auto addColumn = [&](std::vector<size_t> members, int column) {
        if (members.empty())
            return;
        if (column == -1)
            members = {members.back()};
        if (column == window.columns)
            members = {members.front()};
        size_t lowest = members.front();
        size_t highest = members.front();
        for (size_t i : members) {
            if (kept[i].point.value < kept[lowest].point.value)
                lowest = i;
            if (kept[i].point.value > kept[highest].point.value)
                highest = i;
        }
        if (!points.empty() && kept[members.front()].brokenBefore)
            points.push_back({points.back().seconds, std::nan("")});
        points.push_back(kept[std::min(lowest, highest)].point);
        if (lowest != highest)
            points.push_back(kept[std::max(lowest, highest)].point);
    };
    for (int column = -1; column <= window.columns; ++column) {
        std::vector<size_t> members;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (kept[i].column == column)
                members.push_back(i);
        }
        addColumn(members, column);
    }
    return points;
}

QString describe(const std::vector<TrendPoint>& points)
{
    constexpr size_t kShownPoints = 40;
    QStringList parts;
    for (size_t i = 0; i < points.size() && i < kShownPoints; ++i) {
        const TrendPoint& p = points[i];
        parts << (p.isBreak() ? QStringLiteral("|") : QStringLiteral("%1:%2").arg(p.seconds).arg(p.value));
    }
    if (points.size() > kShownPoints)
        parts << QStringLiteral("... (%1 points)").arg(points.size());
    return parts.join(QLatin1Char(' '));
}

bool samePoints(const std::vector<TrendPoint>& a, const std::vector<TrendPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].isBreak() != b[i].isBreak())
            return false;
        // Readings are tenths times 0.1, which need not be the literal's double to the last bit.
        if (!a[i].isBreak() &&
            (std::abs(a[i].seconds - b[i].seconds) > 1e-9 || std::abs(a[i].value - b[i].value) > 1e-9))
            return false;
    }
    return true;
}

int breakCount(const std::vector<TrendPoint>& points)
{
    return int(std::count_if(points.begin(), points.end(), [](const TrendPoint& p) { return p.isBreak(); }));
}

// One sample a second from `from`, value `base` with a step of `step` per sample.
Series steady(double from, int count, double base, double step = 0)
{
    Series s;
    for (int i = 0; i < count; ++i)
        s.push_back({from + i, base + step * i});
    return s;
}

Series joined(std::initializer_list<Series> parts)
{
    Series all;
    for (const Series& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Series randomSeries(int count)
{
    QRandomGenerator random(7);
    Series s;
    double t = 0;
    for (int i = 0; i < count; ++i) {
        const int roll = int(random.bounded(1000));
        t += roll < 5 ? 200 : (roll < 10 ? -30 : random.bounded(3.0));
        s.push_back(
            {t, roll >= 10 && roll < 40 ? std::nullopt : std::optional<double>(random.bounded(100.0))});
    }
    return s;
}

} // namespace

Q_DECLARE_METATYPE(Series)

class TrendDecimationTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void matchesTheReference_data()
    {
        QTest::addColumn<Series>("series");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("breaks");

        // 1000 samples into 10 columns: 100 a column.
        QTest::newRow("flat") << steady(0, 1000, 50) << 0.0 << 1000.0 << 10 << 0;
        Series spike = steady(0, 1000, 50);
        spike[437].value = 95; // one reading in the fifth column
        spike[612].value = 3;  // and a dip in the seventh
        QTest::newRow("spike and dip") << spike << 0.0 << 1000.0 << 10 << 0;
        QTest::newRow("rising") << steady(0, 1000, 10, 0.01) << 0.0 << 1000.0 << 7 << 0;
        QTest::newRow("gap of two minutes")
            << joined({steady(0, 300, 40), steady(420, 300, 45)}) << 0.0 << 720.0 << 24 << 1;
        QTest::newRow("pause within the gap allowance")
            << joined({steady(0, 300, 40), steady(359, 300, 45)}) << 0.0 << 720.0 << 24 << 0;
        Series invalid = steady(0, 600, 30, 0.1);
        invalid[250].value = std::nullopt;
        invalid[251].value = std::nullopt;
        QTest::newRow("readings marked invalid") << invalid << 0.0 << 600.0 << 12 << 1;
        // The samples from 150.5 to 198.5 repeat a stretch already drawn; 199.5 goes on after a break.
        QTest::newRow("clock set back")
            << joined({steady(0, 200, 20), steady(150.5, 200, 25)}) << 0.0 << 400.0 << 800 << 1;
        QTest::newRow("zoomed in, edges") << steady(0, 1000, 10, 0.05) << 400.0 << 420.0 << 40 << 0;
        QTest::newRow("gap before the window")
            << joined({steady(0, 100, 40), steady(300, 100, 45)}) << 320.0 << 380.0 << 6 << 0;
        QTest::newRow("fewer samples than columns") << steady(100, 5, 12, 1) << 0.0 << 1000.0 << 800 << 0;
        QTest::newRow("random") << randomSeries(20000) << 5000.0 << 15000.0 << 333 << -1;
    }
    void matchesTheReference()
    {
        QFETCH(Series, series);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, columns);
        QFETCH(int, breaks);
        const TrendWindow window{from, to, columns};
        const std::vector<TrendPoint> got = decimate(series, window).points();
        const std::vector<TrendPoint> want = reference(series, window);
        QVERIFY2(samePoints(got, want),
                 qPrintable(describe(got) + QStringLiteral("\nwant ") + describe(want)));
        if (breaks >= 0)
            QCOMPARE(breakCount(got), breaks);
        QVERIFY(std::is_sorted(got.begin(), got.end(), [](const TrendPoint& a, const TrendPoint& b) {
            return a.seconds < b.seconds;
        }));
        // At most the lowest and the highest per column and a break before each, one point each side.
        QVERIFY(got.size() <= size_t(3 * columns + 3));
    }

    void spikesAndGapsShow()
    {
        // What the reference would also get wrong, said plainly.
        Series series = joined({steady(0, 500, 50), steady(700, 300, 60)});
        series[123].value = 99;
        const std::vector<TrendPoint> points = decimate(series, {0, 1000, 5}).points();
        QVERIFY(std::any_of(points.begin(), points.end(),
                            [](const TrendPoint& p) { return p.seconds == 123 && p.value == 99; }));
        const auto gap =
            std::find_if(points.begin(), points.end(), [](const TrendPoint& p) { return p.isBreak(); });
        QVERIFY(gap != points.end());
        QCOMPARE((gap - 1)->seconds, 400.0); // the first sample of the column before the silence
        QCOMPARE((gap + 1)->seconds, 700.0);
    }

    void rowsBecomeCurves()
    {
        ChannelRowStore rows;
        appendChannelRow(rows, "10:00:00", "12,5", "40");
        appendChannelRow(rows, "10:00:01", "12,7", "---");
        appendChannelRow(rows, "10:00:02", "12,6", "41,5");
        ChannelTrend trend(rows);
        trend.setWindow({0, TrendWindow::kDaySeconds, 1000}, kGapSeconds);
        const double t = 10 * 3600;
        // Humidity and T2 fall into one column; T2 is missing in the middle row.
        QVERIFY(samePoints(trend.humidity().points(), {{t, 12.5}, {t + 1, 12.7}}));
        QCOMPARE(trend.t2().points().size(), size_t(2));
        QCOMPARE(trend.t2().points().back().value, 41.5);

        // A live row extends both curves, read once.
        appendChannelRow(rows, "10:05:00", "13", "42");
        QVERIFY(trend.catchUp());
        QVERIFY(!trend.catchUp());
        QCOMPARE(trend.humidity().points().back().seconds, t + 300);
        QVERIFY(trend.humidity().points()[trend.humidity().points().size() - 2].isBreak());
        ChannelTrend fresh(rows);
        fresh.setWindow({0, TrendWindow::kDaySeconds, 1000}, kGapSeconds);
        QVERIFY(samePoints(trend.humidity().points(), fresh.humidity().points()));
    }

    void midnightStartsANewDay()
    {
        ChannelRowStore rows;
        appendChannelRow(rows, "23:59:58", "20", "40");
        appendChannelRow(rows, "23:59:59", "21", "40");
        ChannelTrend trend(rows);
        trend.setWindow({0, TrendWindow::kDaySeconds, 100}, kGapSeconds);
        appendChannelRow(rows, "00:00:00", "22", "40");
        appendChannelRow(rows, "not a time", "23", "40"); // kept as text, has no place
        trend.catchUp();
        QCOMPARE(trend.dayStartRow(), 2);
        QVERIFY(samePoints(trend.humidity().points(), {{0, 22}}));
        // Another stretch of the same day keeps to the new day.
        trend.setWindow({0, 3600, 100}, kGapSeconds);
        QVERIFY(samePoints(trend.humidity().points(), {{0, 22}}));
    }
};

QTEST_MAIN(TrendDecimationTest)
#include "tst_trenddecimation.moc"
