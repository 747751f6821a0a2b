// The quick row reader for processors with wider vectors (AVX2), built with their instructions
// and chosen at run time where the processor has them.
//
// Only the reader's own code is built so: everything the headers bring is included first, as
// for any other file. An inline function of theirs built here for AVX2 could be the copy the
// whole program links to, and a value made when the program starts would be made with AVX2
// instructions on every processor.

#include "monitor/ArchiveOwnRows.h"
#include "monitor/ArchiveRangeSummary.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementTexts.h"

#include <QtAlgorithms>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <limits>

#include <immintrin.h>

qsizetype readOwnRowsIntoWide(const char* data, qsizetype from, qsizetype size, ArchiveRangeSummary& summary,
                              int channelIndex, int dayIndex, qint64& rows);
qsizetype readFirstOwnRowWide(const char* data, qsizetype from, qsizetype size, OwnRow& row);

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif

#include "monitor/ArchiveOwnRowsImpl.h"

namespace {
// The TABs and CRs of 64 bytes, 32 at a time.
struct WideMarks
{
    Q_ALWAYS_INLINE static void mark(const char* p, quint64& tabs, quint64& crs)
    {
        const __m256i tab = _mm256_set1_epi8('\t');
        const __m256i cr = _mm256_set1_epi8('\r');
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const auto marks = [](__m256i bytes, __m256i of) {
            return quint64(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, of))));
        };
        tabs = marks(low, tab) | marks(high, tab) << 32;
        crs = marks(low, cr) | marks(high, cr) << 32;
    }
};

// Byte shuffles that gather the digits of a number the program writes, less '0', into the
// bottom of eight bytes as whole tenths, the most significant first; every other byte is made 0.
// By the field's length (1 to 7), whether it has tenths, and whether it has a minus.
struct DigitShuffles
{
    static constexpr quint8 kZero = 0x80;
    quint64 masks[kLongestNumber + 1][2][2]{};

    constexpr DigitShuffles()
    {
        for (int length = 1; length <= kLongestNumber; ++length) {
            for (int tenths = 0; tenths < 2; ++tenths) {
                for (int negative = 0; negative < 2; ++negative) {
                    quint8 shuffle[8] = {kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero};
                    // From the last digit back; a whole number's tenths stay 0.
                    int to = tenths ? 7 : 6;
                    for (int from = length - 1; from >= negative && to >= 0; --from) {
                        if (tenths && from == length - 2)
                            continue; // the separator
                        shuffle[to--] = quint8(from);
                    }
                    quint64 mask = 0;
                    for (int b = 0; b < 8; ++b)
                        mask |= quint64(shuffle[b]) << (8 * b);
                    masks[length][tenths][negative] = mask;
                }
            }
        }
    }
};
constexpr DigitShuffles kDigitShuffles;

// Four lanes from plain numbers.
Q_ALWAYS_INLINE __m128i lanes(const qint32 (&values)[4])
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(values));
}

// A row as the wide reader leaves it: its readings stay in a vector on their way to the bucket.
struct WideRow
{
    qint32 secondsOfDay = -1;
    __m128i tenths;        // humidity, T2, then unused
    int validReadings = 0; // 1: humidity, 2: T2
};

// Humidity and T2 read together, a number in each half of a vector.
struct WideNumbers
{
    using Row = WideRow;

    static OwnRow ownRow(const WideRow& row)
    {
        OwnRow own;
        own.secondsOfDay = row.secondsOfDay;
        own.humidityValid = row.validReadings & 1;
        own.t2Valid = row.validReadings & 2;
        own.humidityTenths = own.humidityValid ? _mm_cvtsi128_si32(row.tenths) : 0;
        own.t2Tenths = own.t2Valid ? _mm_extract_epi32(row.tenths, 1) : 0;
        return own;
    }

    // Whether a number of `length` bytes has tenths, from the marks of its separators and its
    // minus: its separator is then its last byte but one, with a digit before it.
    Q_ALWAYS_INLINE static int hasTenths(unsigned separators, int length, int negative)
    {
        return int(((separators << 1) >> (length - 1)) & 1) & int(length - negative >= 3);
    }

    Q_ALWAYS_INLINE static bool read(quint64 humidityWord, int humidityLength, quint64 t2Word, int t2Length,
                                     WideRow& row)
    {
        const __m128i words = _mm_set_epi64x(qint64(t2Word), qint64(humidityWord));
        const auto marks = [&words](char of) {
            return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(words, _mm_set1_epi8(of))));
        };
        const unsigned minus = marks('-');
        const unsigned separators = marks(',') | marks('.');
        const int humidityNegative = int(minus & 1);
        const int t2Negative = int((minus >> 8) & 1);
        const int humidityTenths = hasTenths(separators, humidityLength, humidityNegative);
        const int t2Tenths = hasTenths(separators >> 8, t2Length, t2Negative);
        // The second half's shuffle picks from the second eight bytes.
        constexpr quint64 kSecondHalf = 0x0808080808080808ULL;
        const __m128i shuffle =
            _mm_set_epi64x(qint64(kDigitShuffles.masks[t2Length][t2Tenths][t2Negative] | kSecondHalf),
                           qint64(kDigitShuffles.masks[humidityLength][humidityTenths][humidityNegative]));
        const __m128i digits = _mm_shuffle_epi8(_mm_sub_epi8(words, _mm_set1_epi8('0')), shuffle);
        const __m128i nine = _mm_set1_epi8(9);
        const unsigned digitBytes =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(digits, nine), nine)));
        // Two digits, four, then eight make a number, in each half at once.
        const __m128i pairs =
            _mm_maddubs_epi16(digits, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
        const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
        const __m128i fourWords = _mm_packus_epi32(fours, fours);
        const __m128i numbers =
            _mm_madd_epi16(fourWords, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
        const bool humidityDigits =
            (digitBytes & 0xFF) == 0xFF && humidityLength - humidityNegative - humidityTenths >= 1;
        const bool t2Digits = (digitBytes >> 8) == 0xFF && t2Length - t2Negative - t2Tenths >= 1;
        row.tenths = _mm_sign_epi32(numbers, signs(humidityNegative | t2Negative << 1));
        row.validReadings = int(humidityDigits) | int(t2Digits) << 1;
        return (humidityDigits || isNoReading(humidityWord, humidityLength)) &&
               (t2Digits || isNoReading(t2Word, t2Length));
    }

    // The signs of humidity and T2, by their minuses.
    static __m128i signs(int minuses) { return lanes(kSigns[minuses]); }
    // Plain numbers, not vectors: this file's code runs only on processors that have its
    // instructions, and a vector made when the program starts would be made on every processor.
    alignas(16) static constexpr qint32 kSigns[4][4] = {
        {1, 1, 1, 1}, {-1, 1, 1, 1}, {1, -1, 1, 1}, {-1, -1, 1, 1}};
};

// The rows of a bucket gathered as TenthsRun does, in the lanes of one vector: the lowest
// readings and first time, and the highest and last as the lowest of their negatives, all taken
// in one step; which of a curve's lowest and highest came last is told by the row that set each.
class VectorTenthsRun
{
public:
    // Written out, so that it is built for AVX2 as the rest of the class.
    VectorTenthsRun() : m_lowest(_mm256_set1_epi32(kNone)), m_setBy(_mm256_setzero_si256()) {}

    Q_ALWAYS_INLINE void addRow(const WideRow& row)
    {
        const __m128i none = _mm_set1_epi32(kNone);
        // As TenthsRun keeps them: beyond what a plot draws, as one.
        const __m128i kept = _mm_min_epi32(
            _mm_max_epi32(row.tenths, _mm_setr_epi32(kDrawnHumidity.lowest - 1, kDrawnT2.lowest - 1, 0, 0)),
            _mm_setr_epi32(kDrawnHumidity.highest + 1, kDrawnT2.highest + 1, 0, 0));
        const __m128i lows = _mm_blendv_epi8(_mm_insert_epi32(kept, row.secondsOfDay, kFirst), none,
                                             lanes(kNoneLanes[row.validReadings]));
        const __m128i highs = _mm_blendv_epi8(_mm_sub_epi32(_mm_setzero_si128(), lows), none,
                                              lanes(kNoneLanes[row.validReadings]));
        const __m256i both = _mm256_set_m128i(highs, lows);
        const __m256i beyond = _mm256_cmpgt_epi32(m_lowest, both);
        m_lowest = _mm256_min_epi32(m_lowest, both);
        m_setBy = _mm256_blendv_epi8(m_setBy, _mm256_set1_epi32(++m_rows), beyond);
        m_invalid |= ~row.validReadings & 3;
    }

    Q_ALWAYS_INLINE void addTo(SummaryBucket& bucket, qint32 dayStartSecond) const
    {
        alignas(32) qint32 lowest[8];
        alignas(32) qint32 setBy[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lowest), m_lowest);
        _mm256_store_si256(reinterpret_cast<__m256i*>(setBy), m_setBy);
        TenthsRun run;
        run.firstSecond = lowest[kFirst];
        run.lastSecond = -lowest[kHighs + kFirst];
        for (const auto which : {SummaryBucket::Humidity, SummaryBucket::T2}) {
            TenthsRun::Curve& curve = run.curves[size_t(which)];
            curve.invalid = m_invalid & (1 << which);
            if (lowest[which] == kNone)
                continue; // no value
            curve.low = lowest[which];
            curve.high = -lowest[kHighs + which];
            // The first value sets both; then the highest counts as the later, as in TenthsRun.
            curve.lowFirst = setBy[kHighs + which] >= setBy[which];
        }
        run.addTo(bucket, dayStartSecond);
    }

private:
    static constexpr qint32 kNone = std::numeric_limits<qint32>::max();
    // The lanes: lowest humidity and T2, first time, then the same negated from kHighs on.
    static constexpr int kHighs = 4;
    static constexpr int kFirst = 2;
    // The lanes no row fills, by its valid readings (1: humidity, 2: T2): the fourth always. Plain
    // numbers, as WideNumbers::kSigns.
    alignas(16) static constexpr qint32 kNoneLanes[4][4] = {
        {-1, -1, 0, -1}, {0, -1, 0, -1}, {-1, 0, 0, -1}, {0, 0, 0, -1}};

    __m256i m_lowest;
    __m256i m_setBy;
    qint32 m_rows = 0;
    int m_invalid = 0;
};
} // namespace

qsizetype readOwnRowsIntoWide(const char* data, qsizetype from, qsizetype size, ArchiveRangeSummary& summary,
                              int channelIndex, int dayIndex, qint64& rows)
{
    return readOwnRowsIntoWith<WideMarks, WideNumbers, VectorTenthsRun>(data, from, size, summary,
                                                                        channelIndex, dayIndex, rows);
}

qsizetype readFirstOwnRowWide(const char* data, qsizetype from, qsizetype size, OwnRow& row)
{
    return readFirstOwnRowWith<WideMarks, WideNumbers>(data, from, size, row);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
