#pragma once

// The quick reading of rows of the program's own shape, shared by the readers built for a plain
// processor and for one with wider vectors: the times, the batched reading of rows by the marks
// of their bytes, and the gathering of rows into buckets. Internal: each file that includes it
// gets its own copies, compiled for the processor that file is built for, and gives them its way
// of reading rows (or of marking bytes and reading numbers) and of gathering a bucket.

#include "monitor/ArchiveOwnRows.h"
#include "monitor/ArchiveRangeSummary.h"
#include "monitor/ArchiveRowWords.h"

namespace {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// The seconds of times written hh:mm:ss, for rows that come in order: a row whose time shares
// its hours, minutes and tens of seconds with the row before needs only its last digit read.
class ClockWords
{
public:
    Q_ALWAYS_INLINE int secondsOf(quint64 word)
    {
        bool sameTens = false;
        return secondsOf(word, sameTens);
    }
    // As above; `sameTens` tells that the time shares its tens of seconds with the row before,
    // and so its finest bucket too.
    Q_ALWAYS_INLINE int secondsOf(quint64 word, bool& sameTens)
    {
        constexpr quint64 kAllButLastDigit = 0x00FFFFFFFFFFFFFFULL;
        const quint64 lastDigit = (word >> 56) - '0';
        sameTens = (word & kAllButLastDigit) == m_tensWord && lastDigit < 10;
        if (sameTens)
            return m_tensSeconds + int(lastDigit);
        const int seconds = secondsOfClockWord(word);
        if (seconds >= 0) {
            m_tensWord = word & kAllButLastDigit;
            m_tensSeconds = seconds - int(lastDigit);
        }
        return seconds;
    }

private:
    quint64 m_tensWord = ~0ULL; // no time's
    int m_tensSeconds = 0;
};

// What the program writes where a sensor gave no reading: no number, as the tables read it.
constexpr quint32 kNoReadingField = 0x092D2D2DU; // "---" and its TAB

// Whether the `length` bytes at the bottom of `word` are the program's "no reading".
Q_ALWAYS_INLINE bool isNoReading(quint64 word, int length)
{
    return length == 3 && quint32(word & 0xFFFFFF) == (kNoReadingField & 0xFFFFFF);
}

// Humidity or T2 as the program writes it, from the `length` bytes (1 to 7) at the bottom of
// `word`: whole tenths, or no reading. False for a field of any other shape.
Q_ALWAYS_INLINE bool ownTenthsOfWord(quint64 word, int length, bool& valid, qint32& tenths)
{
    WordNumber number;
    if (numberOfWord(word, length, number)) {
        // Whole numbers are made tenths too; the sign is taken without a branch.
        const qint32 magnitude = qint32(number.digits) * (10 - 9 * qint32(number.tenths));
        const qint32 negative = -qint32(number.negative);
        tenths = (magnitude ^ negative) - negative;
        valid = true;
        return true;
    }
    valid = false;
    tenths = 0;
    return isNoReading(word, length);
}

// Humidity and T2 read a word each, into an OwnRow.
struct WordNumbers
{
    using Row = OwnRow;
    static const OwnRow& ownRow(const OwnRow& row) { return row; }

    Q_ALWAYS_INLINE static bool read(quint64 humidityWord, int humidityLength, quint64 t2Word, int t2Length,
                                     OwnRow& row)
    {
        return ownTenthsOfWord(humidityWord, humidityLength, row.humidityValid, row.humidityTenths) &&
               ownTenthsOfWord(t2Word, t2Length, row.t2Valid, row.t2Tenths);
    }
};
#endif

// The longest humidity or T2 read a word at a time.
constexpr int kLongestNumber = 7;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN && defined(VT2M_SSE2)
// The 64 marks from bit `offset` (0 to 63) of `low` on, `high` holding the marks that follow.
Q_ALWAYS_INLINE quint64 marksFrom(quint64 low, quint64 high, unsigned offset)
{
    return (low >> offset) | ((high << 1) << (63 - offset));
}

// Whether the sixteen bytes that end at the CR `cr` are the row end's TABs and that CR.
Q_ALWAYS_INLINE bool trailingTabsBefore(const char* cr)
{
    static_assert(kTrailingTabs == 15, "the TABs and their CR fill sixteen bytes");
    const __m128i expected = _mm_setr_epi8('\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                           '\t', '\t', '\t', '\t', '\r');
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr - kTrailingTabs));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, expected)) == 0xFFFF;
}

// The row at `begin`, read from the marks of its bytes: its TABs among the first 64, its CRs
// among the first 128 in two words. Returns the offset of its CR, or -1 for a line of any other
// shape.
template <typename Numbers>
Q_ALWAYS_INLINE qsizetype readOwnRowOfMarks(const char* begin, quint64 tabs, quint64 crsLow, quint64 crsHigh,
                                            ClockWords& clock, typename Numbers::Row& row)
{
    // Not `crsLow ? …`: rows end on either side of the 64th byte, a guess missed half the time.
    // 128 when neither word has a CR.
    const quint64 lowZeros = qCountTrailingZeroBits(crsLow);
    const qsizetype crAt = qsizetype(lowZeros + (qCountTrailingZeroBits(crsHigh) & (0 - (lowZeros >> 6))));
    // The first four TABs: after the time, humidity, T1 and T2.
    const int timeTab = int(qCountTrailingZeroBits(tabs));
    tabs &= tabs - 1;
    const int humidityTab = int(qCountTrailingZeroBits(tabs));
    tabs &= tabs - 1;
    const int t1Tab = int(qCountTrailingZeroBits(tabs));
    tabs &= tabs - 1;
    const int t2Tab = int(qCountTrailingZeroBits(tabs));
    // T2's TAB beyond the marked bytes (a long T1): the general way, as no field length is known.
    // Numbers of 1 to 7 bytes.
    if (crAt >= 128 || t2Tab >= 64 || timeTab != 8 || unsigned(humidityTab - 10) >= kLongestNumber ||
        unsigned(t2Tab - t1Tab - 2) >= kLongestNumber || crAt - t2Tab <= kTrailingTabs ||
        !trailingTabsBefore(begin + crAt) || begin[crAt + 1] != '\n')
        return -1;
    row.secondsOfDay = clock.secondsOf(wordAt(begin));
    if (row.secondsOfDay < 0 ||
        !Numbers::read(wordAt(begin + 9), humidityTab - 9, wordAt(begin + t1Tab + 1), t2Tab - t1Tab - 1, row))
        return -1;
    return crAt;
}

// Reads the rows of the program's own shape from `from` on, for as long as they follow one
// another, giving each to `take(row, crAt)`; returns where the first line it leaves starts. The
// marks of the bytes are made a stretch of blocks ahead of the rows (`Marks::mark(p, tabs, crs)`
// for 64 bytes): each byte is looked at once, and where a row's fields and end lie is then a few
// operations on bits, with no row waiting for the one before it to be searched. A line of another
// shape costs no more than the stretch it starts in: the general way reads it, and the reading
// here starts again after it.
template <typename Marks, typename Numbers, typename Take>
Q_ALWAYS_INLINE qsizetype readOwnRows(const char* data, qsizetype from, qsizetype size, Take take)
{
    constexpr qsizetype kBlockBytes = 64;
    constexpr qsizetype kBatchBytes = 4096;
    constexpr qsizetype kStretchBlocks = 8;
    // A row is read from the marks of the block its start lies in and of the two after it.
    constexpr qsizetype kBatchBlocks = kBatchBytes / kBlockBytes + 2;
    quint64 tabs[kBatchBlocks];
    quint64 crs[kBatchBlocks];
    qsizetype start = from;
    ClockWords clock;
    for (;;) {
        const qsizetype base = start;
        const qsizetype blocks = std::min<qsizetype>(kBatchBlocks, (size - base) / kBlockBytes);
        if (blocks < 3)
            return start;
        qsizetype marked = 0;
        const qsizetype startsBefore = base + (blocks - 2) * kBlockBytes;
        while (start < startsBefore) {
            const size_t b = size_t(start - base) / kBlockBytes;
            const unsigned offset = unsigned(size_t(start - base) % kBlockBytes);
            if (qsizetype(b) + 3 > marked) {
                // Only what the first row needs: it may be of another shape.
                const qsizetype ahead = marked > 0 ? kStretchBlocks : 0;
                for (const qsizetype upTo = std::min(blocks, qsizetype(b) + 3 + ahead); marked < upTo;
                     ++marked)
                    Marks::mark(data + base + marked * kBlockBytes, tabs[marked], crs[marked]);
            }
            typename Numbers::Row row;
            const qsizetype crAt = readOwnRowOfMarks<Numbers>(
                data + start, marksFrom(tabs[b], tabs[b + 1], offset), marksFrom(crs[b], crs[b + 1], offset),
                marksFrom(crs[b + 1], crs[b + 2], offset), clock, row);
            if (crAt < 0)
                return start;
            take(row, start + crAt);
            start += crAt + 2;
        }
    }
}
#elif Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// Humidity or T2 as the program writes it, at `p`. Returns the field's TAB, or nullptr for any
// other shape.
Q_ALWAYS_INLINE const char* readOwnReading(const char* p, const char* end, bool& valid, qint32& tenths)
{
    return readWordField(
        p, end, [&](quint64 word, int length) { return ownTenthsOfWord(word, length, valid, tenths); });
}

// The row from `begin`, read field by field: returns where its CR is, or nullptr.
inline const char* readOwnRow(const char* begin, const char* end, OwnRow& row)
{
    // Each word read lies before `end`: the time's first.
    if (end - begin < 9 || begin[8] != '\t')
        return nullptr;
    row.secondsOfDay = secondsOfClockWord(wordAt(begin));
    if (row.secondsOfDay < 0)
        return nullptr;
    const char* humidityEnd = readOwnReading(begin + 9, end, row.humidityValid, row.humidityTenths);
    if (!humidityEnd || end - humidityEnd < 9)
        return nullptr;
    // T1 is not drawn: only its end is looked for.
    const char* t1End = fieldEnd(humidityEnd + 1, end);
    if (!t1End)
        return nullptr;
    const char* t2End = readOwnReading(t1End + 1, end, row.t2Valid, row.t2Tenths);
    if (!t2End)
        return nullptr;
    // The fields after T2 are not drawn either: the line ends at the first CR, which a LF follows,
    // and the fifteen TABs before it make the fields a row needs. A CR in T1 ends it before T2.
    const char* const searchEnd = std::min(end, begin + MeasurementArchive::kMaxLineBytes + 1);
    const char* const cr = static_cast<const char*>(
        std::memchr(humidityEnd + 1, '\r', size_t(std::max<qsizetype>(searchEnd - humidityEnd - 1, 0))));
    if (!cr || cr + 1 >= end || cr[1] != '\n' || cr - t2End <= kTrailingTabs ||
        !endsInTabs(cr, kTrailingTabs))
        return nullptr;
    return cr;
}

// As the batched reader, a row at a time.
template <typename Marks, typename Numbers, typename Take>
qsizetype readOwnRows(const char* data, qsizetype from, qsizetype size, Take take)
{
    for (;;) {
        OwnRow row;
        const char* cr = readOwnRow(data + from, data + size, row);
        if (!cr)
            return from;
        take(row, cr - data);
        from = cr - data + 2;
    }
}
#else
template <typename Marks, typename Numbers, typename Take>
qsizetype readOwnRows(const char*, qsizetype from, qsizetype, Take)
{
    return from;
}
#endif

// The quick rows of one file gathered bucket by bucket on their way to the summary: the rows of a
// bucket come one after another, and the summary then takes them in once. `Run` gathers them, as
// TenthsRun does.
template <typename Run> class FinestBucketRuns
{
public:
    FinestBucketRuns(ArchiveRangeSummary& summary, int channelIndex, int dayIndex)
        : m_buckets(summary.finestBucketsOfDay(channelIndex, dayIndex)),
          m_dayStartSecond(dayIndex * ArchiveRangeSummary::kDaySeconds)
    {}

    // A row that tells it shares its tens of seconds with the one before (`sameTens`) lies in
    // that one's bucket.
    template <typename Row> Q_ALWAYS_INLINE void add(const Row& row)
    {
        if (!sameTensAsBefore(row)) {
            // A quick row's time is never negative: the division is then a multiplication.
            const int bucket =
                int(unsigned(row.secondsOfDay) / unsigned(ArchiveRangeSummary::kLevelSeconds[0]));
            if (bucket != m_bucket) {
                flush();
                m_bucket = bucket;
            }
        }
        m_run.addRow(row);
    }
    // Before any row that comes another way, which must find the rows before it in place.
    Q_ALWAYS_INLINE void flush()
    {
        if (m_bucket >= 0 && m_buckets)
            m_run.addTo(m_buckets[m_bucket], m_dayStartSecond);
        m_run = Run();
        m_bucket = -1;
    }

private:
    static_assert(ArchiveRangeSummary::kLevelSeconds[0] == 10, "a finest bucket is ten seconds");
    static constexpr bool sameTensAsBefore(const OwnRow&) { return false; }
    template <typename Row> static bool sameTensAsBefore(const Row& row) { return row.sameTens; }

    SummaryBucket* const m_buckets;
    const qint32 m_dayStartSecond;
    int m_bucket = -1;
    Run m_run;
};

// TenthsRun, fed with rows read a word at a time.
struct OwnRowTenthsRun : TenthsRun
{
    Q_ALWAYS_INLINE void addRow(const OwnRow& row)
    {
        TenthsRun::addRow(row.secondsOfDay, row.humidityValid, row.humidityTenths, row.t2Valid, row.t2Tenths);
    }
};

// The rows read by the batched reader above, with a way of marking bytes and of reading numbers.
template <typename Marks, typename Numbers> struct MarkedRows
{
    using Row = typename Numbers::Row;
    static OwnRow ownRow(const Row& row) { return Numbers::ownRow(row); }
    template <typename Take>
    Q_ALWAYS_INLINE static qsizetype read(const char* data, qsizetype from, qsizetype size, Take take)
    {
        return readOwnRows<Marks, Numbers>(data, from, size, take);
    }
};

// The entry points of one build of the reader, with its way of reading rows (`Rows::read(data,
// from, size, take)`, as readOwnRows()) and of gathering the rows of a bucket.
template <typename Rows, typename Run>
qsizetype readOwnRowsIntoWith(const char* data, qsizetype from, qsizetype size, ArchiveRangeSummary& summary,
                              int channelIndex, int dayIndex, qint64& rows)
{
    FinestBucketRuns<Run> runs(summary, channelIndex, dayIndex);
    qint64 taken = 0;
    const qsizetype next = Rows::read(data, from, size, [&](const auto& row, qsizetype) {
        runs.add(row);
        ++taken;
    });
    runs.flush();
    rows += taken;
    return next;
}

template <typename Rows>
qsizetype readFirstOwnRowWith(const char* data, qsizetype from, qsizetype size, OwnRow& first)
{
    qsizetype firstCr = -1;
    Rows::read(data, from, size, [&](const auto& row, qsizetype crAt) {
        if (firstCr < 0) {
            firstCr = crAt;
            first = Rows::ownRow(row);
        }
    });
    return firstCr;
}
} // namespace
