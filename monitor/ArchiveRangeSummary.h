#pragma once

#include "link/ChannelCount.h"
#include "monitor/ChannelRowStore.h"
#include "monitor/TrendDecimation.h"

#include <QDate>

#include <array>
#include <optional>
#include <vector>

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

    std::array<float, 2> low{};
    std::array<float, 2> high{};
    qint32 firstSecond = -1; // of the range; -1 while the bucket has no row
    qint32 lastSecond = -1;
    quint8 flags = 0;

    bool isEmpty() const { return firstSecond < 0; }
    bool has(Curve curve, Flag flag) const { return flags & (flag << (curve * kFlagBitsPerCurve)); }
    void set(Curve curve, Flag flag) { flags |= quint8(flag << (curve * kFlagBitsPerCurve)); }
    void clear(Curve curve, Flag flag) { flags &= quint8(~(flag << (curve * kFlagBitsPerCurve))); }

    void addRow(qint32 second, const RowReading& reading);
    // Takes in a bucket of rows that came after this one's.
    void merge(const SummaryBucket& later);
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

    const QDate& firstDay() const { return m_firstDay; }
    int dayCount() const { return m_dayCount; }
    double spanSeconds() const { return double(m_dayCount) * kDaySeconds; }

    // A row of day `dayIndex`, into the finest buckets only; finishDay() then sums that day up
    // at the coarser resolutions. Rows of different days or channels may be added on different
    // threads at once.
    void addRow(int channelIndex, int dayIndex, const RowReading& reading);
    void finishDay(int channelIndex, int dayIndex);
    // A row that arrives after the day was finished: into every resolution at once.
    void addLiveRow(int channelIndex, int dayIndex, const RowReading& reading);

    const std::vector<SummaryBucket>& buckets(int channelIndex, int level) const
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
    static void feedCurve(DecimatedCurve& curve, const SummaryBucket& bucket, SummaryBucket::Curve which);

    QDate m_firstDay;
    int m_dayCount = 0;
    std::array<std::array<std::vector<SummaryBucket>, kLevelCount>, kChannelCount> m_levels;
};
