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
// Without branches: which of two buckets holds a curve's lowest or highest is anybody's guess, and
// a month's days merge millions of buckets.
Q_ALWAYS_INLINE void mergeCurve(SummaryBucket& into, const SummaryBucket& later, SummaryBucket::Curve curve)
{
    const size_t c = size_t(curve);
    // Ones and zeros, for the bitwise operators.
    const unsigned laterHasValue = later.has(curve, SummaryBucket::HasValue);
    const unsigned intoHasValue = into.has(curve, SummaryBucket::HasValue);
    const unsigned lowFromLater =
        laterHasValue & ((intoHasValue ^ 1U) | unsigned(later.low[c] < into.low[c]));
    const unsigned highFromLater =
        laterHasValue & ((intoHasValue ^ 1U) | unsigned(later.high[c] > into.high[c]));
    // The lowest came first if the later bucket brought both and its lowest came first there, or
    // brought only the highest; with neither, it stays as it was.
    const unsigned lowFirst =
        (highFromLater & ((lowFromLater ^ 1U) | unsigned(later.has(curve, SummaryBucket::LowFirst)))) |
        (((lowFromLater | highFromLater) ^ 1U) & unsigned(into.has(curve, SummaryBucket::LowFirst)));
    into.low[c] = lowFromLater ? later.low[c] : into.low[c];
    into.high[c] = highFromLater ? later.high[c] : into.high[c];
    const int shift = int(curve) * SummaryBucket::kFlagBitsPerCurve;
    const quint8 kept = quint8(into.flags & ~(SummaryBucket::LowFirst << shift));
    const quint8 fromLater =
        quint8(later.flags & ((SummaryBucket::HasValue | SummaryBucket::Invalid) << shift));
    into.flags = quint8(kept | fromLater | (lowFirst * SummaryBucket::LowFirst) << shift);
}

// Inline where a day's buckets are summed: the sum then stays in registers, where a call would
// store it and load it again for every bucket.
Q_ALWAYS_INLINE void mergeBucket(SummaryBucket& into, const SummaryBucket& later)
{
    if (later.isEmpty())
        return;
    into.firstSecond = into.isEmpty() ? later.firstSecond : std::min(into.firstSecond, later.firstSecond);
    into.lastSecond = into.isEmpty() ? later.lastSecond : std::max(into.lastSecond, later.lastSecond);
    into.flags |= SummaryBucket::kHasRows;
    mergeCurve(into, later, SummaryBucket::Humidity);
    mergeCurve(into, later, SummaryBucket::T2);
}
} // namespace

void SummaryBucket::merge(const SummaryBucket& later)
{
    mergeBucket(*this, later);
}

namespace {
#ifdef VT2M_SUMMARY_SSE
// The flag bits of both curves, a bit a curve: humidity's, then T2's.
Q_ALWAYS_INLINE unsigned curveBits(quint8 flags, SummaryBucket::Flag flag)
{
    const unsigned bits = flags / unsigned(flag);
    return (bits & 1U) | ((bits >> (SummaryBucket::kFlagBitsPerCurve - 1)) & 2U);
}

// The flag bits for a bit a curve.
Q_ALWAYS_INLINE unsigned flagBits(unsigned curves, SummaryBucket::Flag flag)
{
    return ((curves & 1U) | ((curves & 2U) << (SummaryBucket::kFlagBitsPerCurve - 1))) * unsigned(flag);
}

// Lanes of humidity's and T2's lowest, then highest: all ones for a curve with a value.
Q_ALWAYS_INLINE __m128 valueLanes(quint8 flags)
{
    alignas(16) static constexpr quint32 kLanes[4][4] = {
        {0, 0, 0, 0}, {~0U, 0, ~0U, 0}, {0, ~0U, 0, ~0U}, {~0U, ~0U, ~0U, ~0U}};
    return _mm_load_ps(reinterpret_cast<const float*>(kLanes[curveBits(flags, SummaryBucket::HasValue)]));
}

// The buckets summed as merge() sums them one after the other, both curves' lowest and highest
// in one vector that stays in a register: a day's coarser buckets are made of thousands.
SummaryBucket sumOfBuckets(const SummaryBucket* buckets, int count)
{
    static_assert(offsetof(SummaryBucket, high) == offsetof(SummaryBucket, low) + 2 * sizeof(float),
                  "the lowest and highest lie together");
    const __m128 lowLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
    const __m128 allLanes = _mm_castsi128_ps(_mm_set1_epi32(-1));
    __m128 values = _mm_setzero_ps();
    quint8 flags = 0;
    qint32 firstSecond = 0;
    qint32 lastSecond = 0;
    for (const SummaryBucket* later = buckets; later < buckets + count; ++later) {
        if (later->isEmpty())
            continue;
        const __m128 laterValues = _mm_loadu_ps(later->low.data());
        // Lowest from the later bucket where lower, highest where higher; every value where this
        // sum has none.
        const __m128 beyond = _mm_or_ps(_mm_and_ps(lowLanes, _mm_cmplt_ps(laterValues, values)),
                                        _mm_andnot_ps(lowLanes, _mm_cmpgt_ps(laterValues, values)));
        const __m128 fromLater =
            _mm_and_ps(valueLanes(later->flags), _mm_or_ps(beyond, _mm_xor_ps(valueLanes(flags), allLanes)));
        values = _mm_or_ps(_mm_and_ps(fromLater, laterValues), _mm_andnot_ps(fromLater, values));
        const unsigned taken = unsigned(_mm_movemask_ps(fromLater));
        const unsigned lowFromLater = taken & 3U;
        const unsigned highFromLater = taken >> 2;
        // As mergeCurve(), a bit a curve.
        const unsigned lowFirst =
            (highFromLater & (~lowFromLater | curveBits(later->flags, SummaryBucket::LowFirst))) |
            (~lowFromLater & ~highFromLater & curveBits(flags, SummaryBucket::LowFirst));
        const bool empty = !(flags & SummaryBucket::kHasRows);
        firstSecond = empty ? later->firstSecond : std::min(firstSecond, later->firstSecond);
        lastSecond = empty ? later->lastSecond : std::max(lastSecond, later->lastSecond);
        const unsigned kept = flags & ~flagBits(3U, SummaryBucket::LowFirst);
        const unsigned fromLaterFlags =
            later->flags & (flagBits(3U, SummaryBucket::HasValue) | flagBits(3U, SummaryBucket::Invalid));
        flags = quint8(kept | fromLaterFlags | SummaryBucket::kHasRows |
                       flagBits(lowFirst & 3U, SummaryBucket::LowFirst));
    }
    SummaryBucket sum;
    _mm_storeu_ps(sum.low.data(), values);
    sum.firstSecond = firstSecond;
    sum.lastSecond = lastSecond;
    sum.flags = flags;
    return sum;
}
#else
SummaryBucket sumOfBuckets(const SummaryBucket* buckets, int count)
{
    SummaryBucket sum;
    for (int b = 0; b < count; ++b)
        mergeBucket(sum, buckets[b]);
    return sum;
}
#endif
} // namespace

static_assert(std::is_trivially_copyable_v<SummaryBucket>, "buckets are copied and zeroed as bytes");

SummaryLevel::SummaryLevel(size_t size)
    : m_buckets(size ? static_cast<SummaryBucket*>(std::calloc(size, sizeof(SummaryBucket))) : nullptr),
      m_size(size)
{
    if (size && !m_buckets)
        throw std::bad_alloc();
}

SummaryLevel::SummaryLevel(const SummaryLevel& other) : SummaryLevel(other.m_size)
{
    if (m_size)
        std::memcpy(m_buckets, other.m_buckets, m_size * sizeof(SummaryBucket));
}

SummaryLevel& SummaryLevel::operator=(const SummaryLevel& other)
{
    if (this != &other)
        *this = SummaryLevel(other);
    return *this;
}

SummaryLevel::SummaryLevel(SummaryLevel&& other) noexcept
    : m_buckets(std::exchange(other.m_buckets, nullptr)), m_size(std::exchange(other.m_size, 0))
{}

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
    : m_firstDay(firstDay), m_dayCount(std::max(0, dayCount))
{
    for (auto& levels : m_levels) {
        for (int level = 0; level < kLevelCount; ++level)
            levels[size_t(level)] =
                SummaryLevel(size_t(m_dayCount) * size_t(kDaySeconds / kLevelSeconds[size_t(level)]));
    }
}

void ArchiveRangeSummary::finishDay(int channelIndex, int dayIndex)
{
    auto& levels = m_levels[size_t(channelIndex)];
    for (int level = 1; level < kLevelCount; ++level) {
        const int perDay = kDaySeconds / kLevelSeconds[size_t(level)];
        const int ratio = kLevelSeconds[size_t(level)] / kLevelSeconds[size_t(level - 1)];
        const SummaryLevel& finer = levels[size_t(level - 1)];
        SummaryLevel& coarser = levels[size_t(level)];
        for (int b = dayIndex * perDay; b < (dayIndex + 1) * perDay; ++b)
            coarser[size_t(b)] = sumOfBuckets(&finer[size_t(b * ratio)], ratio);
    }
}

SummaryBucket* ArchiveRangeSummary::finestBucketsOfDay(int channelIndex, int dayIndex)
{
    if (dayIndex < 0 || dayIndex >= m_dayCount)
        return nullptr;
    return &m_levels[size_t(channelIndex)][0][size_t(dayIndex) * size_t(kDaySeconds / kLevelSeconds[0])];
}

void ArchiveRangeSummary::addLiveRow(int channelIndex, int dayIndex, const RowReading& reading)
{
    if (reading.secondsOfDay < 0 || reading.secondsOfDay >= kDaySeconds || dayIndex < 0 ||
        dayIndex >= m_dayCount)
        return;
    const qint32 second = dayIndex * kDaySeconds + reading.secondsOfDay;
    auto& levels = m_levels[size_t(channelIndex)];
    for (int level = 0; level < kLevelCount; ++level)
        levels[size_t(level)][size_t(second / kLevelSeconds[size_t(level)])].addRow(second, reading);
}

int ArchiveRangeSummary::levelFor(double secondsPerColumn)
{
    int chosen = 0;
    for (int level = 1; level < kLevelCount; ++level) {
        if (kLevelSeconds[size_t(level)] <= secondsPerColumn)
            chosen = level;
    }
    return chosen;
}

void ArchiveRangeSummary::feedCurve(DecimatedCurve& curve, const SummaryBucket& bucket,
                                    SummaryBucket::Curve which)
{
    const size_t c = size_t(which);
    const bool invalid = bucket.has(which, SummaryBucket::Invalid);
    if (!bucket.has(which, SummaryBucket::HasValue)) {
        if (invalid)
            curve.add(bucket.firstSecond, std::nullopt);
        return;
    }
    const bool lowFirst = bucket.has(which, SummaryBucket::LowFirst);
    const double first = lowFirst ? bucket.low[c] : bucket.high[c];
    const double last = lowFirst ? bucket.high[c] : bucket.low[c];
    curve.add(bucket.firstSecond, first);
    if (invalid)
        curve.add((double(bucket.firstSecond) + bucket.lastSecond) / 2, std::nullopt);
    if (invalid || last != first || bucket.lastSecond != bucket.firstSecond)
        curve.add(bucket.lastSecond, last);
}

void ArchiveRangeSummary::thin(int channelIndex, const TrendWindow& window, double gapSeconds,
                               DecimatedCurve& humidity, DecimatedCurve& t2) const
{
    humidity.reset(window, gapSeconds);
    t2.reset(window, gapSeconds);
    if (m_dayCount == 0)
        return;
    const double secondsPerColumn = (window.toSeconds - window.fromSeconds) / std::max(window.columns, 1);
    const int level = levelFor(secondsPerColumn);
    const SummaryLevel& all = buckets(channelIndex, level);
    const double bucketSeconds = kLevelSeconds[size_t(level)];
    const int count = int(all.size());
    int first = std::clamp(int(std::floor(window.fromSeconds / bucketSeconds)), 0, count);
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
        const double distance = seconds < bucket.firstSecond  ? bucket.firstSecond - seconds
                                : seconds > bucket.lastSecond ? seconds - bucket.lastSecond
                                                              : 0;
        if (distance <= nearestDistance) {
            nearestDistance = distance;
            nearest = bucket;
        }
    }
    return nearest;
}

qsizetype ArchiveRangeSummary::memoryBytes() const
{
    qsizetype bytes = sizeof(*this);
    for (const auto& levels : m_levels) {
        for (const SummaryLevel& level : levels)
            bytes += qsizetype(level.size() * sizeof(SummaryBucket));
    }
    return bytes;
}
