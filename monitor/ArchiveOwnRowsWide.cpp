// The quick row reader for processors with wider vectors (AVX2), built with their instructions
// and chosen at run time where the processor has them.

#include "monitor/ArchiveOwnRows.h"

#include "monitor/ArchiveOwnRowsImpl.h"

#include <immintrin.h>

qsizetype readOwnRowsIntoWide(const char* data, qsizetype from, qsizetype size, ArchiveRangeSummary& summary,
                              int channelIndex, int dayIndex, qint64& rows);
qsizetype readFirstOwnRowWide(const char* data, qsizetype from, qsizetype size, OwnRow& row);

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

// Humidity and T2 read together, a number in each half of a vector.
struct WideNumbers
{
    // Whether the number has a minus and tenths, as numberOfWord() tells them.
    Q_ALWAYS_INLINE static void shapeOf(quint64 word, int length, int& negative, int& tenths)
    {
        negative = (word & 0xFF) == '-';
        const quint64 separator = (word >> (8 * (length >= 2 ? length - 2 : 0))) & 0xFF;
        tenths = int((separator == ',') | (separator == '.')) & int(length - negative >= 3);
    }

    Q_ALWAYS_INLINE static bool read(quint64 humidityWord, int humidityLength, quint64 t2Word, int t2Length,
                                     OwnRow& row)
    {
        int humidityNegative = 0, humidityTenths = 0, t2Negative = 0, t2Tenths = 0;
        shapeOf(humidityWord, humidityLength, humidityNegative, humidityTenths);
        shapeOf(t2Word, t2Length, t2Negative, t2Tenths);
        // The second half's shuffle picks from the second eight bytes.
        constexpr quint64 kSecondHalf = 0x0808080808080808ULL;
        const __m128i fields =
            _mm_sub_epi8(_mm_set_epi64x(qint64(t2Word), qint64(humidityWord)), _mm_set1_epi8('0'));
        const __m128i shuffle =
            _mm_set_epi64x(qint64(kDigitShuffles.masks[t2Length][t2Tenths][t2Negative] | kSecondHalf),
                           qint64(kDigitShuffles.masks[humidityLength][humidityTenths][humidityNegative]));
        const __m128i digits = _mm_shuffle_epi8(fields, shuffle);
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
        const auto signedTenths = [](qint32 magnitude, int negative) {
            return (magnitude ^ -negative) + negative;
        };
        row.humidityValid = humidityDigits;
        row.humidityTenths = humidityDigits ? signedTenths(_mm_cvtsi128_si32(numbers), humidityNegative) : 0;
        row.t2Valid = t2Digits;
        row.t2Tenths = t2Digits ? signedTenths(_mm_extract_epi32(numbers, 1), t2Negative) : 0;
        return (humidityDigits || isNoReading(humidityWord, humidityLength)) &&
               (t2Digits || isNoReading(t2Word, t2Length));
    }
};

// The rows of a bucket gathered as TenthsRun does, in the lanes of one vector: the lowest
// readings and first time, and the highest and last as the lowest of their negatives, all taken
// in one step; which of a curve's lowest and highest came last is told by the row that set each.
class VectorTenthsRun
{
public:
    Q_ALWAYS_INLINE void addRow(qint32 secondOfDay, bool humidityValid, qint32 humidityTenths, bool t2Valid,
                                qint32 t2Tenths)
    {
        constexpr qint32 kNone = std::numeric_limits<qint32>::max();
        const qint32 humidity = kDrawnHumidity.kept(humidityTenths);
        const qint32 t2 = kDrawnT2.kept(t2Tenths);
        const __m256i row =
            _mm256_setr_epi32(humidityValid ? humidity : kNone, t2Valid ? t2 : kNone, secondOfDay, kNone,
                              humidityValid ? -humidity : kNone, t2Valid ? -t2 : kNone, -secondOfDay, kNone);
        const __m256i beyond = _mm256_cmpgt_epi32(m_lowest, row);
        m_lowest = _mm256_min_epi32(m_lowest, row);
        m_setBy = _mm256_blendv_epi8(m_setBy, _mm256_set1_epi32(++m_rows), beyond);
        m_invalid |= int(!humidityValid) | int(!t2Valid) << 1;
    }

    Q_ALWAYS_INLINE void addTo(SummaryBucket& bucket, qint32 dayStartSecond) const
    {
        alignas(32) qint32 lowest[8];
        alignas(32) qint32 setBy[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lowest), m_lowest);
        _mm256_store_si256(reinterpret_cast<__m256i*>(setBy), m_setBy);
        TenthsRun run;
        run.firstSecond = lowest[kFirst];
        run.lastSecond = -lowest[kLast];
        for (const auto which : {SummaryBucket::Humidity, SummaryBucket::T2}) {
            TenthsRun::Curve& curve = run.curves[size_t(which)];
            curve.invalid = m_invalid & (1 << which);
            if (lowest[which] == std::numeric_limits<qint32>::max())
                continue; // no value
            curve.low = lowest[which];
            curve.high = -lowest[kHighs + which];
            // The first value sets both; then the highest counts as the later, as in TenthsRun.
            curve.lowFirst = setBy[kHighs + which] >= setBy[which];
        }
        run.addTo(bucket, dayStartSecond);
    }

private:
    // The lanes: lowest humidity and T2, first time, then the same negated from kHighs on.
    static constexpr int kHighs = 4;
    static constexpr int kFirst = 2;
    static constexpr int kLast = kHighs + kFirst;

    __m256i m_lowest = _mm256_set1_epi32(std::numeric_limits<qint32>::max());
    __m256i m_setBy = _mm256_setzero_si256();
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
