#include "monitor/ArchiveRangeReader.h"

#include "monitor/ArchiveRowLines.h"
#include "monitor/ArchiveThreads.h"

#include <QFileInfo>
#include <QTime>
#include <QtAlgorithms>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VT2M_SSE2
#endif

namespace {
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
#endif

// The TAB that ends the field starting at `p`, or nullptr when the line ends first. Fields are a
// few bytes: looking at them directly beats a library call per field.
const char* fieldEnd(const char* p, const char* end)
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

int twoDigits(const char* text)
{
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

int secondsOfDay(QByteArrayView field)
{
    // The program writes hh:mm:ss; anything else is read as the tables read it.
    if (field.size() == 8 && field[2] == ':' && field[5] == ':') {
        const int h = twoDigits(field.data()), m = twoDigits(field.data() + 3),
                  s = twoDigits(field.data() + 6);
        if (h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60)
            return h * 3600 + m * 60 + s;
    }
    const QTime time = QTime::fromString(QString::fromLatin1(field.toByteArray()), QStringLiteral("h:mm:ss"));
    return time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
}

bool readLenient(QByteArrayView field, double& value)
{
    QByteArray plain = field.toByteArray();
    plain.replace(',', '.');
    bool ok = false;
    value = plain.toDouble(&ok);
    return ok;
}

// The number of the field from `p` to its TAB; returns the TAB. Digits with one separator, either
// one, as the program writes its tenths, are read here; anything else is read as the tables read
// it.
const char* readNumberText(const char* p, const char* tab, bool& valid, double& value)
{
    const char* const start = p;
    const bool negative = p < tab && *p == '-';
    if (negative)
        ++p;
    constexpr int kMostDigits = 15;
    // Scaled as a record's tenths are (times 0.1), which a division would hold up on every row.
    static constexpr double kScales[] = {1,    0.1,  0.01,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                         1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
    qint64 digitsValue = 0;
    int decimals = 0;
    int digits = 0;
    bool separator = false;
    bool plain = true;
    for (; p < tab; ++p) {
        const unsigned digit = unsigned(*p - '0');
        if (digit < 10 && digits < kMostDigits) {
            ++digits;
            digitsValue = digitsValue * 10 + digit;
            if (separator)
                ++decimals;
        } else if ((*p == ',' || *p == '.') && !separator) {
            separator = true;
        } else {
            plain = false;
        }
    }
    if (plain && digits > 0) {
        value = double(digitsValue) * kScales[decimals] * (negative ? -1 : 1);
        valid = true;
    } else {
        valid = readLenient(QByteArrayView(start, p), value);
    }
    return p;
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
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

// As numberOfWord(), giving the number's value.
Q_ALWAYS_INLINE bool readTenthsOfWord(quint64 word, int length, bool& valid, double& value)
{
    WordNumber number;
    if (!numberOfWord(word, length, number))
        return false;
    // Scaled and signed as readNumberText() does it, so either way gives the same value to the
    // bit.
    static constexpr double kScales[] = {1, 0.1};
    static constexpr double kSigns[] = {1, -1};
    value = double(number.digits) * kScales[number.tenths] * kSigns[number.negative];
    valid = true;
    return true;
}

// As readTenthsOfWord(), for the field at `p` whose TAB lies within its first eight bytes.
// Returns the TAB, or nullptr for a field of any other shape.
Q_ALWAYS_INLINE const char* readTenthsWord(const char* p, const char* end, bool& valid, double& value)
{
    if (end - p < 8)
        return nullptr;
    const quint64 word = wordAt(p);
    const quint64 tabs = tabBits(word);
    const int length = bytesBeforeTab(tabs);
    if (!tabs || length == 0 || !readTenthsOfWord(word, length, valid, value))
        return nullptr;
    return p + length;
}
#endif

// Reads the number field that starts at `p` and returns its TAB, or nullptr when the line ends
// first.
const char* readNumberField(const char* p, const char* end, bool& valid, double& value)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (const char* tab = readTenthsWord(p, end, valid, value))
        return tab;
#endif
    const char* tab = fieldEnd(p, end);
    return tab ? readNumberText(p, tab, valid, value) : nullptr;
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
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

// The seconds of times written hh:mm:ss, for rows that come in order: a row whose time shares
// its hours, minutes and tens of seconds with the row before needs only its last digit read.
class ClockWords
{
public:
    Q_ALWAYS_INLINE int secondsOf(quint64 word)
    {
        constexpr quint64 kAllButLastDigit = 0x00FFFFFFFFFFFFFFULL;
        const quint64 lastDigit = (word >> 56) - '0';
        if ((word & kAllButLastDigit) == m_tensWord && lastDigit < 10)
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
    return length == 3 && quint32(word & 0xFFFFFF) == (kNoReadingField & 0xFFFFFF);
}
#endif

// A row of the program's own shape, its readings in whole tenths as it writes them.
struct OwnRow
{
    qint32 secondsOfDay = -1;
    qint32 humidityTenths = 0;
    qint32 t2Tenths = 0;
    bool humidityValid = false;
    bool t2Valid = false;
};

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

// The TABs that end a row of the program's: the ninth field's and those of the fourteen empty
// fields after it.
constexpr qsizetype kTrailingTabs = MeasurementArchive::kFieldsPerLine - kMeasurementColumnCount + 1;
// The longest humidity or T2 read a word at a time.
constexpr int kLongestNumber = 7;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN && defined(VT2M_SSE2)
// The TABs and CRs of the 64 bytes from `p`, a bit each, the first byte lowest.
Q_ALWAYS_INLINE void markBlock(const char* p, quint64& tabs, quint64& crs)
{
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    quint64 tabBitsOf64 = 0;
    quint64 crBitsOf64 = 0;
    for (int at = 0; at < 64; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        tabBitsOf64 |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab)))) << at;
        crBitsOf64 |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))) << at;
    }
    tabs = tabBitsOf64;
    crs = crBitsOf64;
}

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
Q_ALWAYS_INLINE qsizetype readOwnRowOfMarks(const char* begin, quint64 tabs, quint64 crsLow, quint64 crsHigh,
                                            ClockWords& clock, OwnRow& row)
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
    if (crAt >= 128 || t2Tab >= 64 || timeTab != 8 || humidityTab == 9 || humidityTab - 9 > kLongestNumber ||
        t2Tab == t1Tab + 1 || t2Tab - t1Tab - 1 > kLongestNumber || crAt - t2Tab <= kTrailingTabs ||
        !trailingTabsBefore(begin + crAt) || begin[crAt + 1] != '\n')
        return -1;
    row.secondsOfDay = clock.secondsOf(wordAt(begin));
    if (row.secondsOfDay < 0 ||
        !ownTenthsOfWord(wordAt(begin + 9), humidityTab - 9, row.humidityValid, row.humidityTenths) ||
        !ownTenthsOfWord(wordAt(begin + t1Tab + 1), t2Tab - t1Tab - 1, row.t2Valid, row.t2Tenths))
        return -1;
    return crAt;
}

// Reads the rows of the program's own shape from `from` on, for as long as they follow one
// another, giving each to `take(row, crAt)`; returns where the first line it leaves starts. The
// marks of a batch of bytes are made in one pass first: each byte is looked at once, and where a
// row's fields and end lie is then a few operations on bits, with no row waiting for the one
// before it to be searched.
template <typename Take>
Q_ALWAYS_INLINE qsizetype readOwnRows(const char* data, qsizetype from, qsizetype size, Take take)
{
    constexpr qsizetype kBlockBytes = 64;
    constexpr qsizetype kBatchBytes = 4096;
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
        for (qsizetype b = 0; b < blocks; ++b)
            markBlock(data + base + b * kBlockBytes, tabs[b], crs[b]);
        const qsizetype startsBefore = base + (blocks - 2) * kBlockBytes;
        while (start < startsBefore) {
            const qsizetype b = (start - base) / kBlockBytes;
            const unsigned offset = unsigned((start - base) % kBlockBytes);
            OwnRow row;
            const qsizetype crAt = readOwnRowOfMarks(data + start, marksFrom(tabs[b], tabs[b + 1], offset),
                                                     marksFrom(crs[b], crs[b + 1], offset),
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
    if (end - p < 8)
        return nullptr;
    const quint64 word = wordAt(p);
    const quint64 tabs = tabBits(word);
    const int length = bytesBeforeTab(tabs);
    if (!tabs || length == 0 || !ownTenthsOfWord(word, length, valid, tenths))
        return nullptr;
    return p + length;
}

// The row from `begin`, read field by field: returns where its CR is, or nullptr.
const char* readOwnRow(const char* begin, const char* end, OwnRow& row)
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
template <typename Take> qsizetype readOwnRows(const char* data, qsizetype from, qsizetype size, Take take)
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
template <typename Take> qsizetype readOwnRows(const char*, qsizetype from, qsizetype, Take)
{
    return from;
}
#endif

// The quick rows of one file gathered bucket by bucket on their way to the summary: the rows of a
// bucket come one after another, and the summary then takes them in once.
class FinestBucketRuns
{
public:
    FinestBucketRuns(ArchiveRangeSummary& summary, int channelIndex, int dayIndex)
        : m_summary(summary), m_channelIndex(channelIndex), m_dayIndex(dayIndex)
    {}

    Q_ALWAYS_INLINE void add(const OwnRow& row)
    {
        const int bucket = row.secondsOfDay / ArchiveRangeSummary::kLevelSeconds[0];
        if (bucket != m_bucket) {
            flush();
            m_bucket = bucket;
        }
        m_run.addRow(row.secondsOfDay, row.humidityValid, row.humidityTenths, row.t2Valid, row.t2Tenths);
    }
    // Before any row that comes the general way, which must find the rows before it in place.
    void flush()
    {
        if (m_bucket >= 0)
            m_summary.addRun(m_channelIndex, m_dayIndex, m_bucket, m_run);
        m_run = TenthsRun();
        m_bucket = -1;
    }

private:
    ArchiveRangeSummary& m_summary;
    const int m_channelIndex;
    const int m_dayIndex;
    int m_bucket = -1;
    TenthsRun m_run;
};

struct FileJob
{
    int dayIndex = 0;
    int channelIndex = 0;
};

struct FileOutcome
{
    qint64 rows = 0;
    bool damaged = false;
};

FileOutcome readFileInto(const QString& path, int dayIndex, int channelIndex, ArchiveRangeSummary& summary)
{
    FileOutcome outcome;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return outcome;
    QFile file(path);
    // Only a regular file is read: opening a FIFO would wait for a writer.
    if (!info.isFile() || info.size() == 0 || !file.open(QIODevice::ReadOnly)) {
        outcome.damaged = true;
        return outcome;
    }
    qint64 notRows = 0;
    ArchiveRowLineReader reader(file);
    FinestBucketRuns runs(summary, channelIndex, dayIndex);
    const auto takeOwnRows = [&](const char* data, qsizetype from, qsizetype size) {
        const qsizetype next = readOwnRows(data, from, size, [&](const OwnRow& row, qsizetype) {
            runs.add(row);
            ++outcome.rows;
        });
        runs.flush();
        return next;
    };
    const auto readLine = [&](QByteArrayView line) {
        RowReading reading;
        if (readArchiveRowLine(line, reading)) {
            summary.addRow(channelIndex, dayIndex, reading);
            ++outcome.rows;
        } else {
            ++notRows;
        }
    };
    while (reader.readPiece(takeOwnRows, readLine)) {
    }
    outcome.damaged = reader.failed() || reader.unfinishedEnd() || notRows > 0;
    return outcome;
}
} // namespace

qsizetype readOwnRowLine(const char* data, qsizetype from, qsizetype size, RowReading& reading)
{
    qsizetype firstCr = -1;
    readOwnRows(data, from, size, [&](const OwnRow& row, qsizetype crAt) {
        if (firstCr >= 0)
            return;
        firstCr = crAt;
        reading.secondsOfDay = row.secondsOfDay;
        reading.humidityValid = row.humidityValid;
        reading.humidity = row.humidityTenths * 0.1;
        reading.t2Valid = row.t2Valid;
        reading.t2 = row.t2Tenths * 0.1;
    });
    return firstCr;
}

bool readArchiveRowLine(QByteArrayView line, RowReading& reading)
{
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    // Time, humidity, T1 and T2 come first; each field is read where it is found.
    const char* timeEnd = begin + 8 < end && begin[8] == '\t' ? begin + 8 : fieldEnd(begin, end);
    if (!timeEnd)
        return false;
    const char* humidityEnd = readNumberField(timeEnd + 1, end, reading.humidityValid, reading.humidity);
    const char* t1End = humidityEnd ? fieldEnd(humidityEnd + 1, end) : nullptr;
    const char* t2End = t1End ? readNumberField(t1End + 1, end, reading.t2Valid, reading.t2) : nullptr;
    if (!t2End)
        return false;
    // A row has nine fields, each ended by a TAB, as the tables load it. The program's lines end
    // in the ninth field's TAB and fourteen empty fields, which settles it at a glance.
    const char* p = t2End + 1;
    if (end - p < kTrailingTabs || !endsInTabs(end, kTrailingTabs)) {
        for (int field = kT2Column + 1; field < kMeasurementColumnCount; ++field) {
            const char* fieldEndAt = fieldEnd(p, end);
            if (!fieldEndAt)
                return false;
            p = fieldEndAt + 1;
        }
    }
    reading.secondsOfDay = secondsOfDay(QByteArrayView(begin, timeEnd));
    return reading.secondsOfDay >= 0;
}

ArchiveRangeResult readArchiveRange(const MeasurementArchive& archive, const ArchiveRangeRequest& request,
                                    int threads, const std::atomic<bool>* cancel,
                                    const std::function<void(int, int)>& progress)
{
    ArchiveRangeResult result{ArchiveRangeSummary(request.firstDay, request.dayCount), {}, 0, false};
    std::vector<FileJob> jobs;
    for (int d = 0; d < request.dayCount; ++d) {
        if (request.firstDay.addDays(d) == request.liveDay)
            continue;
        for (int k = 0; k < kChannelCount; ++k)
            jobs.push_back({d, k});
    }
    std::atomic<size_t> next{0};
    std::atomic<int> done{0};
    std::atomic<qint64> rows{0};
    std::mutex problemsLock;
    const int inAll = int(jobs.size());
    const auto work = [&] {
        for (size_t j = next++; j < jobs.size(); j = next++) {
            if (cancel && cancel->load())
                return;
            const FileJob& job = jobs[j];
            const QDate day = request.firstDay.addDays(job.dayIndex);
            const FileOutcome outcome = readFileInto(archive.filePath(day, job.channelIndex), job.dayIndex,
                                                     job.channelIndex, result.summary);
            // Each file has its own day of its own channel: the buckets it fills are its alone.
            result.summary.finishDay(job.channelIndex, job.dayIndex);
            rows += outcome.rows;
            if (outcome.damaged) {
                const std::lock_guard<std::mutex> hold(problemsLock);
                result.problems.append({day, job.channelIndex});
            }
            const int finished = ++done;
            if (progress)
                progress(finished, inAll);
        }
    };
    const int wanted = threads > 0 ? threads : archiveReadThreads();
    runOnThreads(std::min(wanted, std::max(inAll, 1)), work);
    result.rowsRead = rows;
    result.cancelled = cancel && cancel->load();
    std::sort(result.problems.begin(), result.problems.end(),
              [](const ArchiveDays::FileProblem& a, const ArchiveDays::FileProblem& b) {
                  return a.day != b.day ? a.day < b.day : a.channelIndex < b.channelIndex;
              });
    return result;
}

ArchiveRangeLoad::ArchiveRangeLoad(const MeasurementArchive& archive, QObject* parent)
    : QObject(parent), m_archive(archive)
{}

ArchiveRangeLoad::~ArchiveRangeLoad()
{
    stopThread();
}

void ArchiveRangeLoad::stopThread()
{
    if (m_cancel)
        m_cancel->store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

void ArchiveRangeLoad::cancel()
{
    ++m_generation;
    stopThread();
}

void ArchiveRangeLoad::start(const ArchiveRangeRequest& request)
{
    cancel();
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_running = true;
    const quint64 generation = m_generation;
    // The thread only reads files and fills its own result; what it hands back is posted to this
    // object's thread, and dropped there when a newer read has started meanwhile.
    m_thread = std::thread([this, request, generation, cancel = m_cancel, archive = m_archive] {
        const auto onProgress = [this, generation](int done, int inAll) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, done, inAll] {
                    if (generation == m_generation)
                        emit progressed(done, inAll);
                },
                Qt::QueuedConnection);
        };
        auto result = std::make_shared<ArchiveRangeResult>(
            readArchiveRange(archive, request, 0, cancel.get(), onProgress));
        if (result->cancelled)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, result] {
                if (generation != m_generation)
                    return;
                if (m_thread.joinable())
                    m_thread.join();
                m_running = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
}
