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
#include <array>
#include <cstddef>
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
// A row as the wide reader leaves it: its readings stay in a vector on their way to the bucket.
struct WideRow
{
    qint32 secondsOfDay = -1;
    __m128i tenths;        // humidity, T2, then unused
    int validReadings = 0; // 1: humidity, 2: T2
    bool sameTens = false; // its tens of seconds as the row's before
};

// By length (1 to 7): the top bytes of a word, where a number that ends at its top lies.
constexpr std::array<quint64, 8> kFieldMasks = [] {
    std::array<quint64, 8> masks{};
    for (int length = 1; length < 8; ++length)
        masks[size_t(length)] = ~0ULL << (64 - 8 * length);
    return masks;
}();

// The bytes a row's numbers are compared with, and the shuffles and weights that sum their
// digits, sixteen bytes of each.
struct alignas(16) NumberBytes
{
    static constexpr int kZero = 0, kNine = 1, kMinus = 2, kTwo = 3, kPoint = 4, kSeparatorPlace = 5,
                         kLastPlace = 6, kSeparatorSpread = 7, kWholeDigits = 8, kTenthsDigits = 9,
                         kPairWeights = 10, kFourWeights = 11, kEightWeights = 12, kKinds = 13;
    qint8 bytes[kKinds][16];

    static constexpr NumberBytes make()
    {
        NumberBytes all{};
        const char kinds[] = {'0', 9, '-', 2, '.'};
        for (int kind = 0; kind < kSeparatorPlace; ++kind) {
            for (qint8& byte : all.bytes[kind])
                byte = qint8(kinds[kind]);
        }
        constexpr qint8 kZeroByte = qint8(0x80); // a shuffle's zero
        for (int half = 0; half < 2; ++half) {
            const int at = 8 * half;
            // Each half's last byte but one, and its last.
            all.bytes[kSeparatorPlace][at + 6] = -1;
            all.bytes[kLastPlace][at + 7] = -1;
            for (int byte = 0; byte < 8; ++byte) {
                // A shuffle that spreads each half's byte 6, the separator's place, over the half.
                all.bytes[kSeparatorSpread][at + byte] = qint8(at + 6);
                // The eight digits of the number in tenths, highest first: a whole number's
                // seven and a zero; or the six before the separator, a zero before them, and the
                // tenths.
                all.bytes[kWholeDigits][at + byte] = byte < 7 ? qint8(at + byte + 1) : kZeroByte;
                all.bytes[kTenthsDigits][at + byte] =
                    byte == 0 ? kZeroByte : qint8(at + (byte < 7 ? byte - 1 : 7));
                // Digits in pairs of tens and units, negative: the sum is minus the number, which
                // the sign then turns.
                all.bytes[kPairWeights][at + byte] = byte % 2 ? -1 : -10;
            }
            // Pairs in fours (100, 1), and fours in the number (10000, 1), as 16 bits each.
            for (int pair = 0; pair < 4; ++pair) {
                all.bytes[kFourWeights][at + 2 * pair] = pair % 2 ? 1 : 100;
                all.bytes[kEightWeights][at + 2 * pair] = qint8(pair % 2 ? 1 : 10000 & 0xFF);
                all.bytes[kEightWeights][at + 2 * pair + 1] = qint8(pair % 2 ? 0 : 10000 >> 8);
            }
        }
        return all;
    }
    Q_ALWAYS_INLINE __m128i operator[](int kind) const
    {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[kind]));
    }
};
constexpr NumberBytes kNumberBytes = NumberBytes::make();

// The bytes to compare with, from memory: an address the compiler cannot see through, taken once
// before the rows. A constant it can see, it makes again in registers for every row.
Q_ALWAYS_INLINE const NumberBytes& numberBytesInMemory()
{
    const NumberBytes* bytes = &kNumberBytes;
    asm("" : "+r"(bytes));
    return *bytes;
}

// Whether the `length` bytes at the top of `word` are the program's "no reading".
Q_ALWAYS_INLINE bool isNoReadingAtTop(quint64 word, int length)
{
    return length == 3 && (word >> 40) == (kNoReadingField & 0xFFFFFF);
}

// Humidity and T2 read together, each in its half of a vector from the word that ends where the
// number does: the shape of a number is then at fixed places whatever its length, and is taken
// apart without branches.
Q_ALWAYS_INLINE bool readTopNumbers(const NumberBytes& k, quint64 humidityWord, int humidityLength,
                                    quint64 t2Word, int t2Length, WideRow& row)
{
    const __m128i text = _mm_set_epi64x(qint64(t2Word), qint64(humidityWord));
    const __m128i field =
        _mm_set_epi64x(qint64(kFieldMasks[size_t(t2Length)]), qint64(kFieldMasks[size_t(humidityLength)]));
    const __m128i fromZero = _mm_sub_epi8(text, k[NumberBytes::kZero]);
    const __m128i digits =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(fromZero, k[NumberBytes::kNine]), fromZero), field);
    // The shape, a byte at a time: digits, with a minus first and a separator last but one after
    // a digit; the last byte a digit.
    const __m128i first = _mm_andnot_si128(_mm_slli_epi64(field, 8), field);
    const __m128i minus = _mm_and_si128(_mm_cmpeq_epi8(text, k[NumberBytes::kMinus]), first);
    // ',' and '.' alone are '.' with their second bit set.
    const __m128i separator = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(text, k[NumberBytes::kTwo]), k[NumberBytes::kPoint]),
                      _mm_slli_epi64(digits, 8)),
        k[NumberBytes::kSeparatorPlace]);
    const __m128i wrong =
        _mm_or_si128(_mm_xor_si128(_mm_or_si128(_mm_or_si128(digits, minus), separator), field),
                     _mm_andnot_si128(digits, k[NumberBytes::kLastPlace]));
    const unsigned wrongBits = unsigned(_mm_movemask_epi8(wrong));
    const int valid = int((wrongBits & 0xFFU) == 0) | (int(wrongBits <= 0xFFU) << 1);
    if (valid != 3 && !(((valid & 1) || isNoReadingAtTop(humidityWord, humidityLength)) &&
                        ((valid & 2) || isNoReadingAtTop(t2Word, t2Length))))
        return false;
    // Which numbers have tenths: the separator's byte spread over its half, which picks how the
    // digits are laid out. An index made of the separators would wait for them to leave the vector.
    const __m128i tenthsHalves = _mm_shuffle_epi8(separator, k[NumberBytes::kSeparatorSpread]);
    const __m128i inTenths = _mm_shuffle_epi8(
        _mm_and_si128(fromZero, digits),
        _mm_blendv_epi8(k[NumberBytes::kWholeDigits], k[NumberBytes::kTenthsDigits], tenthsHalves));
    // Minus the first four digits and the last four, each half's, turned where no minus is, then
    // the halves' eight: humidity and T2 in lanes 0 and 1.
    const __m128i fours = _mm_madd_epi16(_mm_maddubs_epi16(inTenths, k[NumberBytes::kPairWeights]),
                                         k[NumberBytes::kFourWeights]);
    const __m128i positive = _mm_cmpeq_epi64(minus, _mm_setzero_si128());
    const __m128i signedFours = _mm_sub_epi32(_mm_xor_si128(fours, positive), positive);
    row.tenths = _mm_madd_epi16(_mm_packs_epi32(signedFours, signedFours), k[NumberBytes::kEightWeights]);
    row.validReadings = valid;
    return true;
}

// Whether a CR and its LF lie at `p`.
Q_ALWAYS_INLINE bool isCrLf(const char* p)
{
    quint16 pair;
    std::memcpy(&pair, p, sizeof pair);
    return pair == ('\r' | '\n' << 8); // this build runs on x86 alone, which puts bytes low first
}

// The bytes of the 32 from `p` that are `byte`, a bit each.
Q_ALWAYS_INLINE unsigned marksOf(const char* p, __m256i byte)
{
    return unsigned(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), byte)));
}

// The rows of the program's own shape from `from` on, as readOwnRows() reads them, each from
// the marks of its first 96 bytes: its time's TAB and the next three lie in the first 32, and
// its CR beyond them, in the next 64 or right after. Any other row goes the general way.
struct WideRows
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

    template <typename Take>
    Q_ALWAYS_INLINE static qsizetype read(const char* data, qsizetype from, qsizetype size, Take take)
    {
        // A row's first 32 bytes hold its first four fields, and its CR lies at 96 at the latest.
        constexpr int kLongestRow = 96;
        ClockWords clock;
        const NumberBytes& numberBytes = numberBytesInMemory();
        const __m256i tab = _mm256_set1_epi8('\t');
        const __m256i cr = _mm256_set1_epi8('\r');
        // Each row's bytes are looked at up to its CR's LF, at 97 at the latest.
        const qsizetype rowsBefore = size - kLongestRow - 1;
        if (from >= rowsBefore)
            return from;
        const char* begin = data + from;
        for (const char* const last = data + rowsBefore; begin < last;) {
            const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
            const unsigned tabs = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(head, tab)));
            // The CR lies beyond the first 32 bytes in every row the program writes; a shorter
            // line goes the general way. 96 when no byte before has a CR: the row may end there.
            const unsigned headCrs = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(head, cr)));
            const qsizetype crAt = 32 + qsizetype(_tzcnt_u64(quint64(marksOf(begin + 32, cr)) |
                                                             quint64(marksOf(begin + 64, cr)) << 32));
            // The time's TAB at 8 (the check below holds it there), then those after humidity, T1
            // and T2: 64 when not among the bytes looked at, which makes a number too long.
            quint64 rest = tabs & ~0x1FFU;
            const int humidityTab = int(_tzcnt_u64(rest));
            rest = _blsr_u64(rest);
            const int t1Tab = int(_tzcnt_u64(rest));
            const int t2Tab = int(_tzcnt_u64(_blsr_u64(rest)));
            const int humidityLength = humidityTab - 9;
            const int t2Length = t2Tab - t1Tab - 1;
            if ((((tabs & 0x1FFU) ^ 0x100U) | headCrs) != 0 ||
                unsigned(humidityLength - 1) >= kLongestNumber || unsigned(t2Length - 1) >= kLongestNumber ||
                crAt - t2Tab <= kTrailingTabs || !trailingTabsBefore(begin + crAt) || !isCrLf(begin + crAt))
                break;
            WideRow read;
            read.secondsOfDay = clock.secondsOf(wordAt(begin), read.sameTens);
            if (read.secondsOfDay < 0 ||
                !readTopNumbers(numberBytes, wordAt(begin + humidityTab - 8), humidityLength,
                                wordAt(begin + t2Tab - 8), t2Length, read))
                break;
            take(read, begin - data + crAt);
            begin += crAt + 2;
        }
        return begin - data;
    }
};

// The rows of a bucket gathered as TenthsRun does, in the lanes of one vector: the lowest
// readings and first time, and the highest and last as the lowest of their negatives, all taken
// in one step; which of a curve's lowest and highest came last is told by the row that set each.
class VectorTenthsRun
{
public:
    // Written out, so that it is built for AVX2 as the rest of the class.
    VectorTenthsRun()
        : m_lowest(_mm256_set1_epi32(kNone)), m_setBy(_mm256_setzero_si256()), m_row(_mm256_setzero_si256()),
          m_noneLanes(_mm256_setzero_si256())
    {}

    Q_ALWAYS_INLINE void addRow(const WideRow& row)
    {
        // As TenthsRun keeps them: beyond what a plot draws, as one.
        const __m128i kept = _mm_min_epi32(
            _mm_max_epi32(row.tenths, _mm_setr_epi32(kDrawnHumidity.lowest - 1, kDrawnT2.lowest - 1, 0, 0)),
            _mm_setr_epi32(kDrawnHumidity.highest + 1, kDrawnT2.highest + 1, 0, 0));
        const __m128i lows = _mm_insert_epi32(kept, row.secondsOfDay, kFirst);
        const __m256i both =
            _mm256_blendv_epi8(_mm256_set_m128i(_mm_sub_epi32(_mm_setzero_si128(), lows), lows),
                               _mm256_set1_epi32(kNone), noneLanes(row.validReadings));
        const __m256i beyond = _mm256_cmpgt_epi32(m_lowest, both);
        m_lowest = _mm256_min_epi32(m_lowest, both);
        m_row = _mm256_sub_epi32(m_row, _mm256_cmpeq_epi32(m_row, m_row));
        m_setBy = _mm256_blendv_epi8(m_setBy, m_row, beyond);
        m_noneLanes = _mm256_or_si256(m_noneLanes, noneLanes(row.validReadings));
    }

    // Mostly the bucket is empty, and made here without branches; else the rows are merged into
    // it as TenthsRun does.
    Q_ALWAYS_INLINE void addTo(SummaryBucket& bucket, qint32 dayStartSecond) const
    {
        if (Q_UNLIKELY(!bucket.isEmpty())) {
            toTenthsRun().addTo(bucket, dayStartSecond);
            return;
        }
        const __m128i lows = _mm256_castsi256_si128(m_lowest);
        const __m128i negatedHighs = _mm256_extracti128_si256(m_lowest, 1);
        // Humidity's and T2's lowest, then highest, made the floats TenthsRun::drawn() makes.
        const __m128i tenths = _mm_unpacklo_epi64(lows, _mm_sub_epi32(_mm_setzero_si128(), negatedHighs));
        __m128 values = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(tenths), _mm256_set1_pd(0.1)));
        const __m128i drawnLowest =
            _mm_setr_epi32(kDrawnHumidity.lowest, kDrawnT2.lowest, kDrawnHumidity.lowest, kDrawnT2.lowest);
        const __m128i drawnHighest = _mm_setr_epi32(kDrawnHumidity.highest, kDrawnT2.highest,
                                                    kDrawnHumidity.highest, kDrawnT2.highest);
        constexpr float kInfinity = std::numeric_limits<float>::infinity();
        values = _mm_blendv_ps(values, _mm_set1_ps(-kInfinity),
                               _mm_castsi128_ps(_mm_cmplt_epi32(tenths, drawnLowest)));
        values = _mm_blendv_ps(values, _mm_set1_ps(kInfinity),
                               _mm_castsi128_ps(_mm_cmpgt_epi32(tenths, drawnHighest)));
        // A curve without a value keeps the empty bucket's zeros.
        const __m128i noValue = _mm_cmpeq_epi32(lows, _mm_set1_epi32(kNone));
        values = _mm_andnot_ps(_mm_castsi128_ps(_mm_unpacklo_epi64(noValue, noValue)), values);
        static_assert(offsetof(SummaryBucket, high) == offsetof(SummaryBucket, low) + 2 * sizeof(float),
                      "the lowest and highest lie together");
        _mm_storeu_ps(bucket.low.data(), values);
        bucket.firstSecond = dayStartSecond + _mm_extract_epi32(lows, kFirst);
        bucket.lastSecond = dayStartSecond - _mm_extract_epi32(negatedHighs, kFirst);
        // A bit a curve: a value, the lowest first (the highest set by the same or a later row),
        // an invalid reading.
        const unsigned hasValue = ~unsigned(_mm_movemask_ps(_mm_castsi128_ps(noValue))) & 3U;
        const unsigned highFirst =
            unsigned(_mm_movemask_ps(_mm_castsi128_ps(
                _mm_cmpgt_epi32(_mm256_castsi256_si128(m_setBy), _mm256_extracti128_si256(m_setBy, 1))))) &
            3U;
        bucket.flags =
            quint8(SummaryBucket::kHasRows | SummaryBucket::flagOfCurves(hasValue, SummaryBucket::HasValue) |
                   SummaryBucket::flagOfCurves(hasValue & ~highFirst, SummaryBucket::LowFirst) |
                   SummaryBucket::flagOfCurves(invalid(), SummaryBucket::Invalid));
    }

private:
    static constexpr qint32 kNone = std::numeric_limits<qint32>::max();
    // The lanes: lowest humidity and T2, first time, then the same negated from kHighs on.
    static constexpr int kHighs = 4;
    static constexpr int kFirst = 2;
    // The lanes no row fills, by its valid readings (1: humidity, 2: T2): the fourth always, in
    // the lowest and in the negated highest. Plain numbers, not vectors: this file's code runs
    // only on processors that have its instructions, and a vector made when the program starts
    // would be made on every processor.
    alignas(32) static constexpr qint32 kNoneLanes[4][8] = {{-1, -1, 0, -1, -1, -1, 0, -1},
                                                            {0, -1, 0, -1, 0, -1, 0, -1},
                                                            {-1, 0, 0, -1, -1, 0, 0, -1},
                                                            {0, 0, 0, -1, 0, 0, 0, -1}};
    static Q_ALWAYS_INLINE __m256i noneLanes(int validReadings)
    {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(kNoneLanes[validReadings]));
    }

    // A bit a curve: a row had an invalid reading.
    unsigned invalid() const
    {
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm256_castsi256_si128(m_noneLanes)))) & 3U;
    }

    // The run as TenthsRun holds it.
    TenthsRun toTenthsRun() const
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
            curve.invalid = invalid() & (1U << which);
            if (lowest[which] == kNone)
                continue; // no value
            curve.low = lowest[which];
            curve.high = -lowest[kHighs + which];
            // The first value sets both; then the highest counts as the later, as in TenthsRun.
            curve.lowFirst = setBy[kHighs + which] >= setBy[which];
        }
        return run;
    }

    __m256i m_lowest;
    __m256i m_setBy;
    __m256i m_row;       // the number of rows taken, in every lane
    __m256i m_noneLanes; // where a row had no reading: humidity's and T2's lanes
};
} // namespace

qsizetype readOwnRowsIntoWide(const char* data, qsizetype from, qsizetype size, ArchiveRangeSummary& summary,
                              int channelIndex, int dayIndex, qint64& rows)
{
    return readOwnRowsIntoWith<WideRows, VectorTenthsRun>(data, from, size, summary, channelIndex, dayIndex,
                                                          rows);
}

qsizetype readFirstOwnRowWide(const char* data, qsizetype from, qsizetype size, OwnRow& row)
{
    return readFirstOwnRowWith<WideRows>(data, from, size, row);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
