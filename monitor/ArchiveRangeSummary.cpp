/*
 * Keeps, for each channel and each resolution level, one array of buckets across the whole day
 * range, where a bucket holds humidity's and T2's lowest and highest values, its first and last
 * second and flag bits. A day is cleared, its finest buckets are filled row by row, and
 * finishDay() then builds each coarser level from the level just below it by merging runs of
 * buckets. addLiveRow() instead writes a row straight into every level. thin() picks a level from
 * the plot's seconds per column and turns its buckets into curve points, and bucketNear() searches
 * the finest level only.
 */
#include "monitor/ArchiveRangeSummary.h"

#include "monitor/TrendSeries.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VT2M_SUMMARY_SSE
#endif

namespace {
// Merges one curve of a bucket that lies later in time. LowFirst records whether the lowest value
// came before the highest. For example, into holds 10..20 with the low first and later holds
// 5..15: only the low comes from later, so the high of 20 now comes first and LowFirst is cleared.
void mergeCurve(SummaryBucket& into, const SummaryBucket& later, SummaryBucket::Curve curve)
{
    const size_t c = size_t(curve);
    // Invalid is sticky: once any merged part has it, the sum keeps it.
    if (later.has(curve, SummaryBucket::Invalid))
        into.set(curve, SummaryBucket::Invalid);
    if (!later.has(curve, SummaryBucket::HasValue))
        return;
    // The sum has no value for this curve yet, so it takes later's extremes and order whole.
    if (!into.has(curve, SummaryBucket::HasValue)) {
        into.low[c] = later.low[c];
        into.high[c] = later.high[c];
        into.set(curve, SummaryBucket::HasValue);
        into.clear(curve, SummaryBucket::LowFirst);
        if (later.has(curve, SummaryBucket::LowFirst))
            into.set(curve, SummaryBucket::LowFirst);
        return;
    }
    const bool lowFromLater = later.low[c] < into.low[c];
    const bool highFromLater = later.high[c] > into.high[c];
    bool lowFirst = into.has(curve, SummaryBucket::LowFirst);
    if (lowFromLater && highFromLater)
        lowFirst = later.has(curve, SummaryBucket::LowFirst);
    else if (lowFromLater)
        lowFirst = false;
    else if (highFromLater)
        lowFirst = true;
    into.low[c] = std::min(into.low[c], later.low[c]);
    into.high[c] = std::max(into.high[c], later.high[c]);
    into.clear(curve, SummaryBucket::LowFirst);
    if (lowFirst)
        into.set(curve, SummaryBucket::LowFirst);
}
} // namespace

// An empty later bucket changes nothing; otherwise the time span widens and the bucket counts as
// having rows.
void SummaryBucket::merge(const SummaryBucket& later)
{
    if (later.isEmpty())
        return;
    firstSecond = isEmpty() ? later.firstSecond : std::min(firstSecond, later.firstSecond);
    lastSecond = isEmpty() ? later.lastSecond : std::max(lastSecond, later.lastSecond);
    flags |= kHasRows;
    mergeCurve(*this, later, Humidity);
    mergeCurve(*this, later, T2);
}

namespace {
#ifdef VT2M_SUMMARY_SSE
// Lanes of humidity's and T2's lowest, then highest: all ones for a curve with a value.
Q_ALWAYS_INLINE __m128 valueLanes(quint8 flags)
{
    // Indexed by the two-bit mask of curves with a value (bit 0 humidity, bit 1 T2). For example,
    // index 1 sets lanes 0 and 2, which are humidity's low and high.
    alignas(16) static constexpr quint32 kLanes[4][4] = {
        {0, 0, 0, 0}, {~0U, 0, ~0U, 0}, {0, ~0U, 0, ~0U}, {~0U, ~0U, ~0U, ~0U}};
    return _mm_load_ps(
        reinterpret_cast<const float*>(kLanes[SummaryBucket::curvesWith(flags, SummaryBucket::HasValue)]));
}

// Buckets summed as merge() sums them one after the other, both curves' lowest and highest in
// one vector that stays in a register: a day's coarser buckets are made of thousands.
class BucketSum
{
public:
    // Same result as merge(), but done with masks instead of branches. A lane takes later's value
    // where later has one and it is beyond the sum's value, or where the sum has no value there
    // yet.
    Q_ALWAYS_INLINE void add(const SummaryBucket& later)
    {
        static_assert(offsetof(SummaryBucket, high) == offsetof(SummaryBucket, low) + 2 * sizeof(float),
                      "the lowest and highest lie together");
        if (later.isEmpty())
            return;
        const __m128 lowLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
        const __m128 allLanes = _mm_castsi128_ps(_mm_set1_epi32(-1));
        const __m128 laterValues = _mm_loadu_ps(later.low.data());
        // Lowest from the later bucket where lower, highest where higher; every value where this
        // sum has none.
        const __m128 beyond = _mm_or_ps(_mm_and_ps(lowLanes, _mm_cmplt_ps(laterValues, m_values)),
                                        _mm_andnot_ps(lowLanes, _mm_cmpgt_ps(laterValues, m_values)));
        // Where the sum lacks a curve, its zeroed lanes would compare wrongly, so the XOR with all
        // ones forces those lanes to come from later.
        const __m128 fromLater =
            _mm_and_ps(valueLanes(later.flags), _mm_or_ps(beyond, _mm_xor_ps(valueLanes(m_flags), allLanes)));
        m_values = _mm_or_ps(_mm_and_ps(fromLater, laterValues), _mm_andnot_ps(fromLater, m_values));
        // Bits 0 and 1 are the lows taken for humidity and T2, and bits 2 and 3 are the highs.
        const unsigned taken = unsigned(_mm_movemask_ps(fromLater));
        const unsigned lowFromLater = taken & 3U;
        const unsigned highFromLater = taken >> 2;
        // As merge(), a bit a curve.
        const unsigned lowFirst =
            (highFromLater &
             (~lowFromLater | SummaryBucket::curvesWith(later.flags, SummaryBucket::LowFirst))) |
            (~lowFromLater & ~highFromLater & SummaryBucket::curvesWith(m_flags, SummaryBucket::LowFirst));
        const bool empty = !(m_flags & SummaryBucket::kHasRows);
        m_firstSecond = empty ? later.firstSecond : std::min(m_firstSecond, later.firstSecond);
        m_lastSecond = empty ? later.lastSecond : std::max(m_lastSecond, later.lastSecond);
        // LowFirst is rebuilt from the per-curve bits, while HasValue and Invalid only accumulate
        // by OR, as in mergeCurve().
        const unsigned kept = m_flags & ~SummaryBucket::flagOfCurves(3U, SummaryBucket::LowFirst);
        const unsigned fromLaterFlags =
            later.flags & (SummaryBucket::flagOfCurves(3U, SummaryBucket::HasValue) |
                           SummaryBucket::flagOfCurves(3U, SummaryBucket::Invalid));
        m_flags = quint8(kept | fromLaterFlags | SummaryBucket::kHasRows |
                         SummaryBucket::flagOfCurves(lowFirst & 3U, SummaryBucket::LowFirst));
    }

    SummaryBucket bucket() const
    {
        SummaryBucket sum;
        _mm_storeu_ps(sum.low.data(), m_values);
        sum.firstSecond = m_firstSecond;
        sum.lastSecond = m_lastSecond;
        sum.flags = m_flags;
        return sum;
    }

private:
    // Lanes of a curve without HasValue hold leftovers; the flags alone say which lanes mean
    // anything.
    __m128 m_values = _mm_setzero_ps();
    quint8 m_flags = 0;
    qint32 m_firstSecond = 0;
    qint32 m_lastSecond = 0;
};
#else
// Without SSE2, buckets are merged one by one through merge().
class BucketSum
{
public:
    void add(const SummaryBucket& later) { m_sum.merge(later); }
    SummaryBucket bucket() const { return m_sum; }

private:
    SummaryBucket m_sum;
};
#endif
} // namespace

// calloc, memset and memcpy below depend on an all-zero bucket being an empty one and on byte
// copies being valid.
static_assert(std::is_trivially_copyable_v<SummaryBucket>, "buckets are copied and zeroed as bytes");

// Start::Empty zeroes the array, so every bucket is empty. Start::Unwritten leaves it undefined,
// so each day must be cleared before it is read. A size of 0 allocates nothing and does not throw.
SummaryLevel::SummaryLevel(size_t size, Start start)
    : m_buckets(!size ? nullptr
                : start == Start::Empty
                    ? static_cast<SummaryBucket*>(std::calloc(size, sizeof(SummaryBucket)))
                    : static_cast<SummaryBucket*>(std::malloc(size * sizeof(SummaryBucket)))),
      m_size(size)
{
    if (size && !m_buckets)
        throw std::bad_alloc();
}

SummaryLevel::SummaryLevel(const SummaryLevel& other) : SummaryLevel(other.m_size, Start::Unwritten)
{
    if (m_size)
        std::memcpy(m_buckets, other.m_buckets, m_size * sizeof(SummaryBucket));
}

// Copies into a temporary and then swaps with it through the move assignment; the temporary frees
// the old array when it goes.
SummaryLevel& SummaryLevel::operator=(const SummaryLevel& other)
{
    if (this != &other)
        *this = SummaryLevel(other);
    return *this;
}

SummaryLevel::SummaryLevel(SummaryLevel&& other) noexcept
    : m_buckets(std::exchange(other.m_buckets, nullptr)), m_size(std::exchange(other.m_size, 0))
{}

// The swap hands this object's old array to `other`, whose destructor frees it.
SummaryLevel& SummaryLevel::operator=(SummaryLevel&& other) noexcept
{
    std::swap(m_buckets, other.m_buckets);
    std::swap(m_size, other.m_size);
    return *this;
}

SummaryLevel::~SummaryLevel()
{
    std::free(m_buckets);
}

ArchiveRangeSummary::ArchiveRangeSummary(const QDate& firstDay, int dayCount)
    : ArchiveRangeSummary(firstDay, dayCount, SummaryLevel::Start::Empty)
{}

// A negative day count becomes 0, which leaves every level with no buckets.
ArchiveRangeSummary::ArchiveRangeSummary(const QDate& firstDay, int dayCount, SummaryLevel::Start start)
    : m_firstDay(firstDay), m_dayCount(std::max(0, dayCount))
{
    for (auto& levels : m_levels) {
        for (int level = 0; level < kLevelCount; ++level)
            levels[size_t(level)] = SummaryLevel(size_t(m_dayCount) * bucketsPerDay(level), start);
    }
}

// Skips the zeroing for callers that clear every day themselves before reading it.
ArchiveRangeSummary ArchiveRangeSummary::unwritten(const QDate& firstDay, int dayCount)
{
    return ArchiveRangeSummary(firstDay, dayCount, SummaryLevel::Start::Unwritten);
}

// A day outside the range is ignored.
void ArchiveRangeSummary::clearDay(int channelIndex, int dayIndex)
{
    if (dayIndex < 0 || dayIndex >= m_dayCount)
        return;
    for (int level = 0; level < kLevelCount; ++level)
        std::memset(static_cast<void*>(bucketsOfDay(channelIndex, dayIndex, level)), 0,
                    bucketsPerDay(level) * sizeof(SummaryBucket));
}

// Levels must be built in ascending order, since each coarser level reads the level just finished.
// Coarser bucket b is made from finer buckets b*ratio up to b*ratio+ratio-1.
void ArchiveRangeSummary::finishDay(int channelIndex, int dayIndex)
{
    for (int level = 1; level < kLevelCount; ++level) {
        const size_t ratio = size_t(kLevelSeconds[size_t(level)] / kLevelSeconds[size_t(level - 1)]);
        const SummaryBucket* finer = bucketsOfDay(channelIndex, dayIndex, level - 1);
        SummaryBucket* const coarser = bucketsOfDay(channelIndex, dayIndex, level);
        // Two sums side by side: each bucket taken in waits for the one before, and the two
        // chains then overlap. A day has an even number of buckets at every resolution.
        static_assert(bucketsPerDay(kLevelCount - 1) % 2 == 0, "buckets come in pairs");
        for (size_t b = 0; b < bucketsPerDay(level); b += 2, finer += 2 * ratio) {
            BucketSum firstSum, secondSum;
            for (size_t i = 0; i < ratio; ++i) {
                firstSum.add(finer[i]);
                secondSum.add(finer[ratio + i]);
            }
            coarser[b] = firstSum.bucket();
            coarser[b + 1] = secondSum.bucket();
        }
    }
}

SummaryBucket* ArchiveRangeSummary::finestBucketsOfDay(int channelIndex, int dayIndex)
{
    if (dayIndex < 0 || dayIndex >= m_dayCount)
        return nullptr;
    return bucketsOfDay(channelIndex, dayIndex, 0);
}

SummaryBucket* ArchiveRangeSummary::bucketsOfDay(int channelIndex, int dayIndex, int level)
{
    return &m_levels[size_t(channelIndex)][size_t(level)][size_t(dayIndex) * bucketsPerDay(level)];
}

void ArchiveRangeSummary::addLiveRow(int channelIndex, int dayIndex, const RowReading& reading)
{
    // Rows outside the day or days outside the range are dropped.
    if (reading.secondsOfDay < 0 || reading.secondsOfDay >= kDaySeconds || dayIndex < 0 ||
        dayIndex >= m_dayCount)
        return;
    // The time counts from the start of the range; for example, day 2 at 3600 s gives 2 *
    // kDaySeconds + 3600. Each level's bucket index is that second divided by the level's bucket
    // width.
    const qint32 second = dayIndex * kDaySeconds + reading.secondsOfDay;
    auto& levels = m_levels[size_t(channelIndex)];
    for (int level = 0; level < kLevelCount; ++level)
        levels[size_t(level)][size_t(second / kLevelSeconds[size_t(level)])].addRow(second, reading);
}

// Returns the last level whose bucket width fits within one column. If no level above 0 fits,
// level 0 is used even when its buckets are wider than a column.
int ArchiveRangeSummary::levelFor(double secondsPerColumn)
{
    int chosen = 0;
    for (int level = 1; level < kLevelCount; ++level) {
        if (kLevelSeconds[size_t(level)] <= secondsPerColumn)
            chosen = level;
    }
    return chosen;
}

// Adds a bucket's extremes in the time order that LowFirst gives, so the curve passes through
// both.
void ArchiveRangeSummary::feedCurve(DecimatedCurve& curve, const SummaryBucket& bucket,
                                    SummaryBucket::Curve which)
{
    const size_t c = size_t(which);
    const bool invalid = bucket.has(which, SummaryBucket::Invalid);
    if (!bucket.has(which, SummaryBucket::HasValue)) {
        // An invalid curve with no value still breaks the curve at the bucket's start.
        if (invalid)
            curve.add(bucket.firstSecond, std::nullopt);
        return;
    }
    const bool lowFirst = bucket.has(which, SummaryBucket::LowFirst);
    const double first = lowFirst ? bucket.low[c] : bucket.high[c];
    const double last = lowFirst ? bucket.high[c] : bucket.low[c];
    curve.add(bucket.firstSecond, first);
    // An invalid row puts a break at the bucket's middle, between its two points.
    if (invalid)
        curve.add((double(bucket.firstSecond) + bucket.lastSecond) / 2, std::nullopt);
    // A single row with one value yields one point; after a break, the last point is always added
    // again.
    if (invalid || last != first || bucket.lastSecond != bucket.firstSecond)
        curve.add(bucket.lastSecond, last);
}

void ArchiveRangeSummary::thin(int channelIndex, const TrendWindow& window, double gapSeconds,
                               DecimatedCurve& humidity, DecimatedCurve& t2) const
{
    // For example, a day's window of 86400 s over 1000 columns gives 86.4 s per column. The max()
    // keeps zero columns from dividing by zero.
    const double secondsPerColumn = (window.toSeconds - window.fromSeconds) / std::max(window.columns, 1);
    const int level = levelFor(secondsPerColumn);
    const double bucketSeconds = kLevelSeconds[size_t(level)];
    // A bucket's first and last rows come up to a bucket apart, with no word of what lies between:
    // a shorter gap is no gap at this resolution, where it would break the curve at every bucket.
    humidity.reset(window, std::max(gapSeconds, bucketSeconds));
    t2.reset(window, std::max(gapSeconds, bucketSeconds));
    if (m_dayCount == 0)
        return;
    const SummaryLevel& all = buckets(channelIndex, level);
    const int count = int(all.size());
    int first = std::clamp(int(std::floor(window.fromSeconds / bucketSeconds)), 0, count);
    // The +1 takes in the bucket that holds toSeconds when the division lands inside it. The clamp
    // keeps end between first and count.
    int end = std::clamp(int(std::ceil(window.toSeconds / bucketSeconds)) + 1, first, count);
    // The buckets with rows next to the window, so the curve runs on to the plot's edges.
    for (int b = first - 1; b >= 0; --b) {
        if (!all[size_t(b)].isEmpty()) {
            first = b;
            break;
        }
    }
    for (int b = end; b < count; ++b) {
        if (!all[size_t(b)].isEmpty()) {
            end = b + 1;
            break;
        }
    }
    for (int b = first; b < end; ++b) {
        const SummaryBucket& bucket = all[size_t(b)];
        if (bucket.isEmpty())
            continue;
        feedCurve(humidity, bucket, SummaryBucket::Humidity);
        feedCurve(t2, bucket, SummaryBucket::T2);
    }
}

// A bucket's rows may lie anywhere within its width, so the search reaches one bucket beyond
// withinSeconds on each side.
std::optional<SummaryBucket> ArchiveRangeSummary::bucketNear(int channelIndex, double seconds,
                                                             double withinSeconds) const
{
    const SummaryLevel& all = buckets(channelIndex, 0);
    const int count = int(all.size());
    const int centre = int(std::floor(seconds / kLevelSeconds[0]));
    const int reach = int(std::ceil(withinSeconds / kLevelSeconds[0])) + 1;
    std::optional<SummaryBucket> nearest;
    double nearestDistance = withinSeconds;
    for (int b = std::max(0, centre - reach); b <= std::min(count - 1, centre + reach); ++b) {
        const SummaryBucket& bucket = all[size_t(b)];
        if (bucket.isEmpty())
            continue;
        // The distance is 0 inside the bucket's span, otherwise it is measured to the nearer end.
        // For example, seconds 100 against a first second of 130 gives 30.
        const double distance = seconds < bucket.firstSecond  ? bucket.firstSecond - seconds
                                : seconds > bucket.lastSecond ? seconds - bucket.lastSecond
                                                              : 0;
        // Using <= means a later bucket wins a tie. With no bucket within withinSeconds, the
        // result is empty.
        if (distance <= nearestDistance) {
            nearestDistance = distance;
            nearest = bucket;
        }
    }
    return nearest;
}

// Counts this object plus every bucket array, but not the allocator's own overhead.
qsizetype ArchiveRangeSummary::memoryBytes() const
{
    qsizetype bytes = sizeof(*this);
    for (const auto& levels : m_levels) {
        for (const SummaryLevel& level : levels)
            bytes += qsizetype(level.size() * sizeof(SummaryBucket));
    }
    return bytes;
}
