#pragma once

// Reading the fields of archive rows a machine word at a time, shared by the general reading of a
// row and the quick one. Internal to the readers: each file that includes it gets its own copies,
// compiled for the processor that file is built for.

#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementTexts.h"

#include <QtAlgorithms>
#include <QtGlobal>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VT2M_SSE2
#endif

namespace {
// The TABs that end a row of the program's: the ninth field's and those of the fourteen empty
// fields after it.
constexpr qsizetype kTrailingTabs = MeasurementArchive::kFieldsPerLine - kMeasurementColumnCount + 1;
// Whether the `count` bytes before `end` are all TABs.
Q_ALWAYS_INLINE bool endsInTabs(const char* end, qsizetype count)
{
    constexpr quint64 kEightTabs = 0x0909090909090909ULL;
    quint64 eight = 0;
    for (qsizetype from = count; from > 0; from -= 8) {
        const qsizetype at = std::max<qsizetype>(from, 8);
        std::memcpy(&eight, end - at, sizeof eight);
        if (eight != kEightTabs)
            return false;
    }
    return true;
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr quint64 kByteOnes = 0x0101010101010101ULL;
constexpr quint64 kByteHighBits = 0x8080808080808080ULL;

// The eight bytes from `p`, the first one lowest.
Q_ALWAYS_INLINE quint64 wordAt(const char* p)
{
    quint64 word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// A word whose lowest set bit is the high bit of the first TAB's byte in `word`; 0 without a TAB.
Q_ALWAYS_INLINE quint64 tabBits(quint64 word)
{
    const quint64 x = word ^ (kByteOnes * '\t');
    return (x - kByteOnes) & ~x & kByteHighBits;
}

// The number of bytes before the first TAB in `word`.
Q_ALWAYS_INLINE int bytesBeforeTab(quint64 tabs)
{
    return int(qCountTrailingZeroBits(tabs) / 8);
}
// The value of eight ASCII digits, the first one most significant, in three multiplications.
Q_ALWAYS_INLINE quint32 eightDigitsValue(quint64 digits)
{
    digits -= kByteOnes * '0';
    digits = digits * 10 + (digits >> 8);
    constexpr quint64 kPairMask = 0x000000FF000000FFULL;
    constexpr quint64 kHigh = 100 + (1000000ULL << 32);
    constexpr quint64 kLow = 1 + (10000ULL << 32);
    return quint32((((digits & kPairMask) * kHigh) + (((digits >> 16) & kPairMask) * kLow)) >> 32);
}

// A number the program writes, taken apart: its digits' value, whether the last digit is tenths,
// and its sign.
struct WordNumber
{
    quint32 digits = 0;
    quint64 tenths = 0;
    quint64 negative = 0;
};

// The number the program writes, from the `length` bytes (1 to 7) at the bottom of `word`: an
// optional minus, digits, then optionally a separator and one digit of tenths. Each row has two
// such fields, and a character-by-character loop mispredicts on their varying lengths. False for
// a field of any other shape, which the caller reads the general way.
Q_ALWAYS_INLINE bool numberOfWord(quint64 word, int length, WordNumber& number)
{
    // The field moved to the top of the word: a separator is then always its second byte from
    // the top, and taking it out leaves the digits together. Masks rather than branches, as
    // minus signs and whole numbers come and go.
    const quint64 atTop = word << (64 - 8 * length);
    const quint64 negative = (word & 0xFF) == '-' ? 1 : 0;
    const quint64 separator = (atTop >> 48) & 0xFF;
    const quint64 tenths =
        quint64((separator == ',') | (separator == '.')) & quint64(quint64(length) - negative >= 3);
    constexpr quint64 kTopByte = 0xFF00000000000000ULL;
    const quint64 withoutSeparator = (atTop & kTopByte) | ((atTop << 8) & ~kTopByte);
    const quint64 takeOut = 0 - tenths;
    const quint64 digitsAtTop = (withoutSeparator & takeOut) | (atTop & ~takeOut);
    const int digitCount = length - int(negative) - int(tenths);
    // The bytes below the digits made '0', the minus among them.
    const quint64 kept = ~0ULL << (64 - 8 * std::max(digitCount, 1));
    const quint64 digits = (digitsAtTop & kept) | (kByteOnes * '0' & ~kept);
    const quint64 offDigit = digits ^ (kByteOnes * '0');
    if (digitCount < 1 || (((offDigit + kByteOnes * 0x76) | offDigit) & kByteHighBits))
        return false; // not all digits
    number = {eightDigitsValue(digits), tenths, negative};
    return true;
}

// The seconds of a time written hh:mm:ss, from its eight bytes; -1 for anything else.
Q_ALWAYS_INLINE int secondsOfClockWord(quint64 word)
{
    constexpr quint64 kColonBytes = 0x0000FF0000FF0000ULL;
    constexpr quint64 kColons = 0x00003A00003A0000ULL;
    // The colons made '0' too: every byte is then a digit.
    const quint64 digits = (word & ~kColonBytes) ^ (kByteOnes * '0' & ~kColonBytes);
    const bool shape = (word & kColonBytes) == kColons;
    if (!shape || (((digits + kByteOnes * 0x76) | digits) & kByteHighBits))
        return -1;
    // Tens and units joined in the bytes of hours, minutes and seconds.
    const quint64 pairs = digits * 10 + (digits >> 8);
    const int hours = int(pairs & 0xFF), minutes = int((pairs >> 24) & 0xFF),
              seconds = int((pairs >> 48) & 0xFF);
    if (hours >= 24 || minutes >= 60 || seconds >= 60)
        return -1;
    return hours * 3600 + minutes * 60 + seconds;
}

// The field at `p` whose TAB lies within its first eight bytes, read from its word by
// `read(word, length)`. Returns the TAB, or nullptr for an empty or longer field, or one that
// `read` does not take.
template <typename Read> Q_ALWAYS_INLINE const char* readWordField(const char* p, const char* end, Read read)
{
    if (end - p < 8)
        return nullptr;
    const quint64 word = wordAt(p);
    const quint64 tabs = tabBits(word);
    const int length = bytesBeforeTab(tabs);
    if (!tabs || length == 0 || !read(word, length))
        return nullptr;
    return p + length;
}
#endif

// The TAB that ends the field starting at `p`, or nullptr when the line ends first. Fields are a
// few bytes: looking at them directly beats a library call per field.
inline const char* fieldEnd(const char* p, const char* end)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Most fields are a few bytes: their TAB is found in one word of eight.
    if (end - p >= 8) {
        if (const quint64 tabs = tabBits(wordAt(p)))
            return p + bytesBeforeTab(tabs);
    }
#endif
    while (p < end && *p != '\t')
        ++p;
    return p < end ? p : nullptr;
}

} // namespace
