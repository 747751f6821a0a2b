#pragma once

#include "link/ChannelCount.h"
#include "monitor/ChannelRowStore.h"
#include "monitor/TrendDecimation.h"
#include "monitor/TrendSeries.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <type_traits>

// What a stretch of time holds of one channel's readings: the lowest and highest humidity and T2
// of its rows, the times of its first and last row, and whether a reading was marked invalid.
struct SummaryBucket
{
    enum Curve
    {
        Humidity = 0,
        T2 = 1
    };
    // Per curve: a value was seen; the lowest came before the highest; an invalid reading was
    // seen.
    enum Flag : quint8
    {
        HasValue = 1,
        LowFirst = 2,
        Invalid = 4
    };
    static constexpr int kFlagBitsPerCurve = 3;

    // Whether the bucket has rows at all, beside the curves' flags.
    static constexpr quint8 kHasRows = 0x80;

    // A bucket without rows is all zero bytes: a day's buckets are emptied by zeroing its memory,
    // without writing each.
    std::array<float, 2> low{};
    std::array<float, 2> high{};
    qint32 firstSecond = 0; // of the range, of the bucket's first and last row
    qint32 lastSecond = 0;
    quint8 flags = 0;

    // A flag of both curves as a bit a curve (humidity's, then T2's), and back.
    static constexpr unsigned curvesWith(quint8 flags, Flag flag)
    {
        const unsigned bits = flags / unsigned(flag);
        return (bits & 1U) | ((bits >> (kFlagBitsPerCurve - 1)) & 2U);
    }
    static constexpr unsigned flagOfCurves(unsigned curves, Flag flag)
    {
        return ((curves & 1U) | ((curves & 2U) << (kFlagBitsPerCurve - 1))) * unsigned(flag);
    }

    bool isEmpty() const { return !(flags & kHasRows); }
    bool has(Curve curve, Flag flag) const { return flags & (flag << (curve * kFlagBitsPerCurve)); }
    void set(Curve curve, Flag flag) { flags |= quint8(flag << (curve * kFlagBitsPerCurve)); }
    void clear(Curve curve, Flag flag) { flags &= quint8(~(flag << (curve * kFlagBitsPerCurve))); }

    // Inline: tens of millions of rows come through here when a month is read.
    Q_ALWAYS_INLINE void addRow(qint32 second, const RowReading& reading)
    {
        const bool empty = isEmpty();
        firstSecond = empty || second < firstSecond ? second : firstSecond;
        lastSecond = empty || second > lastSecond ? second : lastSecond;
        flags |= kHasRows;
        addValue(Humidity, reading.humidityValid,
                 ChannelTrend::drawableValue(reading.humidity, ChannelTrend::kHumidityLowest,
                                             ChannelTrend::kHumidityHighest));
        addValue(T2, reading.t2Valid,
                 ChannelTrend::drawableValue(reading.t2, ChannelTrend::kT2Lowest, ChannelTrend::kT2Highest));
    }
    // Takes in a bucket of rows that came after this one's.
    void merge(const SummaryBucket& later);

private:
    Q_ALWAYS_INLINE void addValue(Curve curve, bool valid, double drawable)
    {
        if (!valid) {
            set(curve, Invalid);
            return;
        }
        // The first value is both lowest and highest. Chosen without branches: which way a
        // reading goes is anybody's guess, and a guess missed costs more than both ways.
        const float value = float(drawable);
        const size_t c = size_t(curve);
        const bool first = !has(curve, HasValue);
        const bool lower = first | (value < low[c]);
        const bool higher = first | (value > high[c]);
        low[c] = lower ? value : low[c];
        high[c] = higher ? value : high[c];
        // Which of the two came last decides the order they are drawn in.
        const quint8 lowFirst = quint8(LowFirst << (curve * kFlagBitsPerCurve));
        const quint8 hasValue = quint8(HasValue << (curve * kFlagBitsPerCurve));
        flags = quint8((flags & ~(lower ? lowFirst : 0)) | (higher ? lowFirst : 0) | hasValue);
    }
};

// The whole tenths of a curve that a plot draws at their value. All tenths beyond either end draw
// at infinity, and are kept as one just beyond it: their ties then decide which of the lowest and
// highest came last, as the floats' ties do.
struct DrawnTenths
{
    qint32 lowest = 0;
    qint32 highest = 0;

    static constexpr DrawnTenths of(double lowest, double highest)
    {
        DrawnTenths drawn{qint32(lowest * 10) - 2, qint32(highest * 10) + 2};
        while (double(drawn.lowest) * 0.1 < lowest)
            ++drawn.lowest;
        while (double(drawn.highest) * 0.1 > highest)
            --drawn.highest;
        return drawn;
    }
    Q_ALWAYS_INLINE qint32 kept(qint32 tenths) const { return std::clamp(tenths, lowest - 1, highest + 1); }
};
inline constexpr DrawnTenths kDrawnHumidity =
    DrawnTenths::of(ChannelTrend::kHumidityLowest, ChannelTrend::kHumidityHighest);
inline constexpr DrawnTenths kDrawnT2 = DrawnTenths::of(ChannelTrend::kT2Lowest, ChannelTrend::kT2Highest);

// The rows of one finest bucket as the program writes their readings, in whole tenths: compared
// as integers row by row, and made the bucket's floats once for them all. A reading's tenths give
// the very float its double does: t * 0.1 and the written number ("45", "45,0" or "4,5") round
// to the same float for every tenths that a number of seven characters holds (a test goes through
// them all). The bucket is then the one SummaryBucket::addRow() would make of the same rows.
struct TenthsRun
{
    struct Curve
    {
        qint32 low = std::numeric_limits<qint32>::max();
        qint32 high = std::numeric_limits<qint32>::min();
        bool lowFirst = false;
        bool invalid = false;

        bool hasValue() const { return high >= low; }
        // Without branches, as SummaryBucket::addValue() and for the same reason.
        Q_ALWAYS_INLINE void add(bool valid, qint32 tenths)
        {
            const bool lower = valid & (tenths < low);
            const bool higher = valid & (tenths > high);
            low = lower ? tenths : low;
            high = higher ? tenths : high;
            lowFirst = higher | (lowFirst & !lower);
            invalid |= !valid;
        }
    };

    qint32 firstSecond = std::numeric_limits<qint32>::max(); // of the day
    qint32 lastSecond = std::numeric_limits<qint32>::min();
    std::array<Curve, 2> curves;

    bool isEmpty() const { return lastSecond < firstSecond; }
    Q_ALWAYS_INLINE void addRow(qint32 secondOfDay, bool humidityValid, qint32 humidityTenths, bool t2Valid,
                                qint32 t2Tenths)
    {
        firstSecond = std::min(firstSecond, secondOfDay);
        lastSecond = std::max(lastSecond, secondOfDay);
        curves[SummaryBucket::Humidity].add(humidityValid, kDrawnHumidity.kept(humidityTenths));
        curves[SummaryBucket::T2].add(t2Valid, kDrawnT2.kept(t2Tenths));
    }
    // The float a plot draws for a reading of `tenths`, scaled as a written number's tenths are
    // (times 0.1): see above.
    static float drawn(SummaryBucket::Curve curve, qint32 tenths)
    {
        static constexpr double kLowest[] = {ChannelTrend::kHumidityLowest, ChannelTrend::kT2Lowest};
        static constexpr double kHighest[] = {ChannelTrend::kHumidityHighest, ChannelTrend::kT2Highest};
        const size_t c = size_t(curve);
        return float(ChannelTrend::drawableValue(double(tenths) * 0.1, kLowest[c], kHighest[c]));
    }
    // The bucket of these rows, on the range's time line from the day's start. Inline: a month
    // of the finest buckets comes through here.
    Q_ALWAYS_INLINE SummaryBucket toBucket(qint32 dayStartSecond) const
    {
        SummaryBucket bucket;
        if (isEmpty())
            return bucket;
        bucket.firstSecond = dayStartSecond + firstSecond;
        bucket.lastSecond = dayStartSecond + lastSecond;
        bucket.flags = SummaryBucket::kHasRows;
        for (const auto which : {SummaryBucket::Humidity, SummaryBucket::T2}) {
            const Curve& curve = curves[size_t(which)];
            const size_t c = size_t(which);
            if (curve.invalid)
                bucket.set(which, SummaryBucket::Invalid);
            if (!curve.hasValue())
                continue;
            bucket.low[c] = drawn(which, curve.low);
            bucket.high[c] = drawn(which, curve.high);
            bucket.set(which, SummaryBucket::HasValue);
            if (curve.lowFirst)
                bucket.set(which, SummaryBucket::LowFirst);
        }
        return bucket;
    }
    // These rows into `bucket`, after the rows it has.
    Q_ALWAYS_INLINE void addTo(SummaryBucket& bucket, qint32 dayStartSecond) const
    {
        // Mostly the bucket's only run: then it is the bucket.
        if (bucket.isEmpty())
            bucket = toBucket(dayStartSecond);
        else
            bucket.merge(toBucket(dayStartSecond));
    }
};

// The buckets of one resolution of one channel. A bucket without rows is all zero bytes.
class SummaryLevel
{
public:
    // Empty: every bucket zeroed. Unwritten: as the allocator hands the memory out, for an owner
    // that clears each part before it is used.
    enum class Start
    {
        Empty,
        Unwritten
    };

    SummaryLevel() = default;
    explicit SummaryLevel(size_t size, Start start = Start::Empty);
    SummaryLevel(const SummaryLevel& other);
    SummaryLevel& operator=(const SummaryLevel& other);
    SummaryLevel(SummaryLevel&& other) noexcept;
    SummaryLevel& operator=(SummaryLevel&& other) noexcept;
    ~SummaryLevel();

    size_t size() const { return m_size; }
    SummaryBucket& operator[](size_t index) { return m_buckets[index]; }
    const SummaryBucket& operator[](size_t index) const { return m_buckets[index]; }
    const SummaryBucket* begin() const { return m_buckets; }
    const SummaryBucket* end() const { return m_buckets + m_size; }

private:
    SummaryBucket* m_buckets = nullptr;
    size_t m_size = 0;
};

// The readings of a range of days of the archive, per channel, kept as buckets of time at a few
// resolutions instead of rows: a month at the line's rate is tens of millions of rows, and its
// summary is a fixed size whatever their number. A plot draws from the coarsest resolution that
// still gives every pixel column at least one bucket, so zooming and panning never read rows.
// Times are seconds from the start of the first day.
class ArchiveRangeSummary
{
public:
    static constexpr int kDaySeconds = 86400;
    // Each divides the day, so the buckets of one day never hold rows of another.
    static constexpr std::array<int, 5> kLevelSeconds{10, 60, 600, 3600, 21600};
    static constexpr int kLevelCount = int(kLevelSeconds.size());

    ArchiveRangeSummary() = default;
    ArchiveRangeSummary(const QDate& firstDay, int dayCount);
    // As the constructor, with every bucket unwritten: each day of each channel is then emptied
    // with clearDay() before anything else touches it. For the range reader, which clears a day
    // on the thread that reads it. Zeroing a month first, on one thread, holds up every read by
    // milliseconds; and memory fresh from the system that is read before it is written is had
    // twice over, which costs a month's first read tens of milliseconds more.
    static ArchiveRangeSummary unwritten(const QDate& firstDay, int dayCount);

    const QDate& firstDay() const { return m_firstDay; }
    int dayCount() const { return m_dayCount; }
    double spanSeconds() const { return double(m_dayCount) * kDaySeconds; }

    // A row of day `dayIndex`, into the finest buckets only; finishDay() then sums that day up
    // at the coarser resolutions. Rows of different days or channels may be added on different
    // threads at once.
    Q_ALWAYS_INLINE void addRow(int channelIndex, int dayIndex, const RowReading& reading)
    {
        if (reading.secondsOfDay < 0 || reading.secondsOfDay >= kDaySeconds || dayIndex < 0 ||
            dayIndex >= m_dayCount)
            return;
        const qint32 second = dayIndex * kDaySeconds + reading.secondsOfDay;
        m_levels[size_t(channelIndex)][0][size_t(second / kLevelSeconds[0])].addRow(second, reading);
    }
    // The finest buckets of day `dayIndex`, from its start, for a reader that fills them itself
    // (see TenthsRun); nullptr for a day outside the range.
    SummaryBucket* finestBucketsOfDay(int channelIndex, int dayIndex);
    // Every resolution's buckets of a day emptied.
    void clearDay(int channelIndex, int dayIndex);
    void finishDay(int channelIndex, int dayIndex);
    // A row that arrives after the day was finished: into every resolution at once.
    void addLiveRow(int channelIndex, int dayIndex, const RowReading& reading);

    const SummaryLevel& buckets(int channelIndex, int level) const
    {
        return m_levels[size_t(channelIndex)][size_t(level)];
    }
    // The coarsest resolution with buckets no longer than `secondsPerColumn`.
    static int levelFor(double secondsPerColumn);

    // The curves of a channel in a window, thinned to its columns as DecimatedCurve does with
    // rows: the lowest and highest of each bucket at the times of its first and last row.
    void thin(int channelIndex, const TrendWindow& window, double gapSeconds, DecimatedCurve& humidity,
              DecimatedCurve& t2) const;
    // The finest bucket nearest a time, if one with rows lies within `withinSeconds`.
    std::optional<SummaryBucket> bucketNear(int channelIndex, double seconds, double withinSeconds) const;

    qsizetype memoryBytes() const;

private:
    ArchiveRangeSummary(const QDate& firstDay, int dayCount, SummaryLevel::Start start);

    static constexpr size_t bucketsPerDay(int level)
    {
        return size_t(kDaySeconds / kLevelSeconds[size_t(level)]);
    }
    // The first bucket of a day at a resolution; the day's are bucketsPerDay() from it.
    SummaryBucket* bucketsOfDay(int channelIndex, int dayIndex, int level);

    static void feedCurve(DecimatedCurve& curve, const SummaryBucket& bucket, SummaryBucket::Curve which);

    QDate m_firstDay;
    int m_dayCount = 0;
    std::array<std::array<SummaryLevel, kLevelCount>, kChannelCount> m_levels;
};
