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

// Four lanes from plain numbers.
Q_ALWAYS_INLINE __m128i lanes(const qint32 (&values)[4])
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(values));
}

// Sixteen bytes for a vector, kept in memory: an instruction then takes them from there, where
// a vector made in place costs instructions on every row.
struct alignas(16) VectorBytes
{
    qint8 bytes[16];

    static constexpr VectorBytes every(char byte)
    {
        VectorBytes all{};
        for (qint8& b : all.bytes)
            b = qint8(byte);
        return all;
    }
    // Each half: its byte `place` (0 to 7) all ones, the others 0.
    static constexpr VectorBytes placeInHalves(int place)
    {
        VectorBytes all{};
        all.bytes[place] = -1;
        all.bytes[8 + place] = -1;
        return all;
    }
    Q_ALWAYS_INLINE __m128i vector() const
    {
        // Hidden from the compiler, which would otherwise make the vector in place again.
        const qint8* at = bytes;
        asm("" : "+r"(at));
        return _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    }
};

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

    // Both numbers moved to the top of their halves, each as eight bytes whose last is its last
    // character: the shape of a number is then at fixed places whatever its length, and is taken
    // apart without tables or branches.
    Q_ALWAYS_INLINE static bool read(quint64 humidityWord, int humidityLength, quint64 t2Word, int t2Length,
                                     WideRow& row)
    {
        static constexpr VectorBytes kMinus = VectorBytes::every('-');
        static constexpr VectorBytes kComma = VectorBytes::every(',');
        static constexpr VectorBytes kPoint = VectorBytes::every('.');
        static constexpr VectorBytes kZero = VectorBytes::every('0');
        static constexpr VectorBytes kNine = VectorBytes::every(9);
        static constexpr VectorBytes kSeparatorPlace = VectorBytes::placeInHalves(6);
        static constexpr VectorBytes kLastPlace = VectorBytes::placeInHalves(7);
        const __m128i allOnes = _mm_set1_epi8(-1);
        const __m128i toTop = _mm_set_epi64x(64 - 8 * t2Length, 64 - 8 * humidityLength);
        const __m128i text = _mm_sllv_epi64(_mm_set_epi64x(qint64(t2Word), qint64(humidityWord)), toTop);
        const __m128i field = _mm_sllv_epi64(allOnes, toTop);
        // A minus counts as the first character only.
        const __m128i first = _mm_andnot_si128(_mm_slli_epi64(field, 8), field);
        const __m128i minus = _mm_and_si128(_mm_cmpeq_epi8(text, kMinus.vector()), first);
        const __m128i fromZero = _mm_sub_epi8(text, kZero.vector());
        const __m128i isDigit = _mm_cmpeq_epi8(_mm_max_epu8(fromZero, kNine.vector()), kNine.vector());
        // Tenths: a separator last but one, with a digit before it.
        const __m128i separators =
            _mm_or_si128(_mm_cmpeq_epi8(text, kComma.vector()), _mm_cmpeq_epi8(text, kPoint.vector()));
        const __m128i tenths = _mm_cmpeq_epi64(
            _mm_and_si128(_mm_and_si128(separators, _mm_slli_epi64(isDigit, 8)), kSeparatorPlace.vector()),
            kSeparatorPlace.vector());
        // The digits alone, the other bytes of the eight made 0: tenths lose their separator,
        // whole numbers gain a tenth of 0.
        const __m128i digits = _mm_andnot_si128(minus, _mm_and_si128(fromZero, field));
        const __m128i lastPlace = kLastPlace.vector();
        const __m128i withoutSeparator = _mm_or_si128(_mm_and_si128(digits, lastPlace),
                                                      _mm_andnot_si128(lastPlace, _mm_slli_epi64(digits, 8)));
        const __m128i inTenths = _mm_blendv_epi8(_mm_srli_epi64(digits, 8), withoutSeparator, tenths);
        // A number: every byte a digit, and the last character one.
        const __m128i allDigits = _mm_cmpeq_epi8(_mm_max_epu8(inTenths, kNine.vector()), kNine.vector());
        const __m128i lastIsDigit = _mm_cmpeq_epi64(_mm_and_si128(isDigit, lastPlace), lastPlace);
        const __m128i numbersMask = _mm_and_si128(_mm_cmpeq_epi64(allDigits, allOnes), lastIsDigit);
        const int valid = _mm_movemask_pd(_mm_castsi128_pd(numbersMask));
        // Two digits, four, then eight make a number, in each half at once.
        const __m128i pairs = _mm_maddubs_epi16(
            inTenths, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
        const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
        const __m128i fourWords = _mm_packus_epi32(fours, fours);
        const __m128i numbers =
            _mm_madd_epi16(fourWords, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
        // The signs, from each half's minus to the lanes of its number.
        const __m128i negative = _mm_shuffle_epi32(
            _mm_xor_si128(_mm_cmpeq_epi64(minus, _mm_setzero_si128()), allOnes), _MM_SHUFFLE(2, 0, 2, 0));
        row.tenths = _mm_sub_epi32(_mm_xor_si128(numbers, negative), negative);
        row.validReadings = valid;
        return ((valid & 1) || isNoReading(humidityWord, humidityLength)) &&
               ((valid & 2) || isNoReading(t2Word, t2Length));
    }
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
    // The lanes no row fills, by its valid readings (1: humidity, 2: T2): the fourth always.
    // Plain numbers, not vectors: this file's code runs only on processors that have its
    // instructions, and a vector made when the program starts would be made on every processor.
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
