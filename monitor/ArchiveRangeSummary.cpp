#include "monitor/ArchiveRangeSummary.h"

#include "monitor/TrendSeries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {
void mergeCurve(SummaryBucket& into, const SummaryBucket& later, SummaryBucket::Curve curve)
{
    const size_t c = size_t(curve);
    if (later.has(curve, SummaryBucket::Invalid))
        into.set(curve, SummaryBucket::Invalid);
    if (!later.has(curve, SummaryBucket::HasValue))
        return;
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
        for (int b = dayIndex * perDay; b < (dayIndex + 1) * perDay; ++b) {
            SummaryBucket sum;
            for (int f = b * ratio; f < (b + 1) * ratio; ++f)
                sum.merge(finer[size_t(f)]);
            coarser[size_t(b)] = sum;
        }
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
