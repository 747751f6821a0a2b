/*
 * Chooses between the two builds of the quick own-row reader. The Wide build is only declared
 * here. readOwnRowsInto and readFirstOwnRow call it only when it exists and the processor runs it;
 * otherwise they instantiate the shared templates with PlainMarks and WordNumbers. PlainMarks
 * marks TABs and CRs with SSE2 where that is enabled and is empty otherwise, because the
 * row-at-a-time reader ignores it. A big-endian build defines its own WordNumbers, since the
 * shared header gives one only for little-endian.
 */
#include "monitor/ArchiveOwnRows.h"

#include "monitor/ArchiveOwnRowsImpl.h"

#ifdef VT2M_WIDE_ROWS
// Built for processors with wider vectors, in a file of their own.
qsizetype readOwnRowsIntoWide(const char* data, qsizetype from, qsizetype size, ArchiveRangeSummary& summary,
                              int channelIndex, int dayIndex, qint64& rows);
qsizetype readFirstOwnRowWide(const char* data, qsizetype from, qsizetype size, OwnRow& row);
#endif

namespace {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN && defined(VT2M_SSE2)
// The TABs and CRs of 64 bytes, sixteen at a time, as every x86-64 processor can.
struct PlainMarks
{
    Q_ALWAYS_INLINE static void mark(const char* p, quint64& tabs, quint64& crs)
    {
        const __m128i tab = _mm_set1_epi8('\t');
        const __m128i cr = _mm_set1_epi8('\r');
        quint64 tabBitsOf64 = 0;
        quint64 crBitsOf64 = 0;
        for (int at = 0; at < 64; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            // Each 16-byte compare gives a 16-bit mask, with bit i for byte i. Shifting it by `at`
            // puts it in bits at to at+15 of the block's 64-bit mask: the third group, for
            // example, lands in bits 32 to 47.
            tabBitsOf64 |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab)))) << at;
            crBitsOf64 |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))) << at;
        }
        tabs = tabBitsOf64;
        crs = crBitsOf64;
    }
};
#else
struct PlainMarks
{
};
#endif
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
struct WordNumbers
{
    using Row = OwnRow;
    static const OwnRow& ownRow(const OwnRow& row) { return row; }
};
#endif
} // namespace

OwnRowsReader quickestOwnRowsReader()
{
#ifdef VT2M_WIDE_ROWS
    // Looked up once per process, since the static keeps the answer; all four features must be
    // present.
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("sse4.1");
    return wide ? OwnRowsReader::Wide : OwnRowsReader::Plain;
#else
    return OwnRowsReader::Plain;
#endif
}

qsizetype readOwnRowsInto(OwnRowsReader reader, const char* data, qsizetype from, qsizetype size,
                          ArchiveRangeSummary& summary, int channelIndex, int dayIndex, qint64& rows)
{
#ifdef VT2M_WIDE_ROWS
    // Asked of a processor without AVX2, it reads plainly.
    if (reader == OwnRowsReader::Wide && quickestOwnRowsReader() == OwnRowsReader::Wide)
        return readOwnRowsIntoWide(data, from, size, summary, channelIndex, dayIndex, rows);
#else
    Q_UNUSED(reader);
#endif
    return readOwnRowsIntoWith<MarkedRows<PlainMarks, WordNumbers>, OwnRowTenthsRun>(
        data, from, size, summary, channelIndex, dayIndex, rows);
}

qsizetype readFirstOwnRow(OwnRowsReader reader, const char* data, qsizetype from, qsizetype size, OwnRow& row)
{
#ifdef VT2M_WIDE_ROWS
    // Asked of a processor without AVX2, it reads plainly.
    if (reader == OwnRowsReader::Wide && quickestOwnRowsReader() == OwnRowsReader::Wide)
        return readFirstOwnRowWide(data, from, size, row);
#else
    Q_UNUSED(reader);
#endif
    return readFirstOwnRowWith<MarkedRows<PlainMarks, WordNumbers>>(data, from, size, row);
}
