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

// The number the program writes, from the `length` bytes (1 to 7) at the bottom of `word`: an
// optional minus, digits, then optionally a separator and one digit of tenths. Each row has two
// such fields, and a character-by-character loop mispredicts on their varying lengths. False for
// a field of any other shape, which the caller reads the general way.
Q_ALWAYS_INLINE bool readTenthsOfWord(quint64 word, int length, bool& valid, double& value)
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
    // Scaled and signed as readNumberText() does it, so either way gives the same value to the
    // bit.
    static constexpr double kScales[] = {1, 0.1};
    static constexpr double kSigns[] = {1, -1};
    value = double(eightDigitsValue(digits)) * kScales[tenths] * kSigns[negative];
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

// What the program writes where a sensor gave no reading: no number, as the tables read it.
constexpr quint32 kNoReadingField = 0x092D2D2DU; // "---" and its TAB

#ifdef VT2M_SSE2
// As readTenthsOfWord(), for a field whose TAB is known to come after `length` bytes, from 1 to
// 7; also takes the program's "no reading".
Q_ALWAYS_INLINE bool readTenthsOfLength(const char* p, int length, bool& valid, double& value)
{
    const quint64 word = wordAt(p);
    if (readTenthsOfWord(word, length, valid, value))
        return true;
    // No reading, as the program writes it, or a shape for the general way.
    valid = false;
    value = 0;
    return length == 3 && quint32(word & 0xFFFFFF) == (kNoReadingField & 0xFFFFFF);
}

// The TABs and CRs among the 128 bytes from `p`, one bit each: TABs of the first 64 bytes, CRs
// of all in two words.
struct RowMarks
{
    quint64 tabs = 0;
    quint64 crsLow = 0;
    quint64 crsHigh = 0;
};

Q_ALWAYS_INLINE RowMarks rowMarks(const char* p)
{
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const auto bytesAt = [p](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
    const auto marks = [](__m128i bytes, __m128i of) {
        return quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, of))));
    };
    const __m128i b0 = bytesAt(0), b1 = bytesAt(16), b2 = bytesAt(32), b3 = bytesAt(48);
    const __m128i b4 = bytesAt(64), b5 = bytesAt(80), b6 = bytesAt(96), b7 = bytesAt(112);
    RowMarks m;
    m.tabs = marks(b0, tab) | marks(b1, tab) << 16 | marks(b2, tab) << 32 | marks(b3, tab) << 48;
    m.crsLow = marks(b0, cr) | marks(b1, cr) << 16 | marks(b2, cr) << 32 | marks(b3, cr) << 48;
    m.crsHigh = marks(b4, cr) | marks(b5, cr) << 16 | marks(b6, cr) << 32 | marks(b7, cr) << 48;
    return m;
}
#endif

// Humidity or T2 as the program writes it: tenths, or no reading. Returns the field's TAB, or
// nullptr for any other shape.
Q_ALWAYS_INLINE const char* readOwnReading(const char* p, const char* end, bool& valid, double& value)
{
    if (end - p < 8)
        return nullptr;
    if (const char* tab = readTenthsWord(p, end, valid, value))
        return tab;
    if (quint32(wordAt(p)) != kNoReadingField)
        return nullptr;
    valid = false;
    value = 0;
    return p + 3;
}

#endif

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

// Inline in the reading of a file: its numbers then stay in registers on their way to the
// bucket.
Q_ALWAYS_INLINE qsizetype readOwnRow(const char* data, qsizetype from, qsizetype size, RowReading& reading)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN && defined(VT2M_SSE2)
    // The line's TABs and end are marked at once, from the bytes of a window: where each field
    // and the next row start is then known without waiting for one field to be read before the
    // next is found.
    constexpr qsizetype kWindowBytes = 128;
    const char* const begin = data + from;
    if (size - from < kWindowBytes)
        return -1;
    const RowMarks marks = rowMarks(begin);
    if (!(marks.crsLow | marks.crsHigh))
        return -1;
    // Not `crsLow ? …`: rows end on either side of the 64th byte, a guess missed half the time.
    const quint64 lowZeros = qCountTrailingZeroBits(marks.crsLow);
    const qsizetype crAt =
        qsizetype(lowZeros + (qCountTrailingZeroBits(marks.crsHigh) & (0 - (lowZeros >> 6))));
    // The first four TABs: after the time, humidity, T1 and T2.
    quint64 tabs = marks.tabs;
    const int timeTab = int(qCountTrailingZeroBits(tabs));
    tabs &= tabs - 1;
    const int humidityTab = int(qCountTrailingZeroBits(tabs));
    tabs &= tabs - 1;
    const int t1Tab = int(qCountTrailingZeroBits(tabs));
    tabs &= tabs - 1;
    const int t2Tab = int(qCountTrailingZeroBits(tabs));
    constexpr qsizetype kTrailingTabs = MeasurementArchive::kFieldsPerLine - kMeasurementColumnCount + 1;
    constexpr int kLongestNumber = 7;
    // T2's TAB beyond the marked bytes (a long T1): the general way, as no field length is known.
    if (t2Tab >= 64 || begin[crAt + 1] != '\n' || timeTab != 8 || humidityTab - 9 > kLongestNumber ||
        t2Tab - t1Tab - 1 > kLongestNumber || crAt - t2Tab <= kTrailingTabs ||
        !endsInTabs(begin + crAt, kTrailingTabs))
        return -1;
    const int seconds = secondsOfClockWord(wordAt(begin));
    if (seconds < 0 || humidityTab == 9 || t2Tab == t1Tab + 1 ||
        !readTenthsOfLength(begin + 9, humidityTab - 9, reading.humidityValid, reading.humidity) ||
        !readTenthsOfLength(begin + t1Tab + 1, t2Tab - t1Tab - 1, reading.t2Valid, reading.t2))
        return -1;
    reading.secondsOfDay = seconds;
    return from + crAt;
#elif Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const char* const begin = data + from;
    const char* const end = data + size;
    // Each word read lies before `end`: the time's first.
    if (end - begin < 9 || begin[8] != '\t')
        return -1;
    const int seconds = secondsOfClockWord(wordAt(begin));
    if (seconds < 0)
        return -1;
    const char* humidityEnd = readOwnReading(begin + 9, end, reading.humidityValid, reading.humidity);
    if (!humidityEnd || end - humidityEnd < 9)
        return -1;
    // T1 is not drawn: only its end is looked for.
    const char* t1End = fieldEnd(humidityEnd + 1, end);
    if (!t1End)
        return -1;
    const char* t2End = readOwnReading(t1End + 1, end, reading.t2Valid, reading.t2);
    if (!t2End)
        return -1;
    // The fields after T2 are not drawn either: the line ends at the first CR, which a LF follows,
    // and the fifteen TABs before it make the fields a row needs. A CR in T1 ends it before T2.
    constexpr qsizetype kTrailingTabs = MeasurementArchive::kFieldsPerLine - kMeasurementColumnCount + 1;
    const char* const searchEnd = std::min(end, begin + MeasurementArchive::kMaxLineBytes + 1);
    const char* const cr = static_cast<const char*>(
        std::memchr(humidityEnd + 1, '\r', size_t(std::max<qsizetype>(searchEnd - humidityEnd - 1, 0))));
    if (!cr || cr + 1 >= end || cr[1] != '\n' || cr - t2End <= kTrailingTabs ||
        !endsInTabs(cr, kTrailingTabs))
        return -1;
    reading.secondsOfDay = seconds;
    return cr - data;
#else
    Q_UNUSED(data);
    Q_UNUSED(from);
    Q_UNUSED(size);
    Q_UNUSED(reading);
    return -1;
#endif
}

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
    const auto takeOwnRow = [&](const char* data, qsizetype from, qsizetype size) {
        RowReading reading;
        const qsizetype rowEnd = readOwnRow(data, from, size, reading);
        if (rowEnd >= 0) {
            summary.addRow(channelIndex, dayIndex, reading);
            ++outcome.rows;
        }
        return rowEnd;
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
    while (reader.readPiece(takeOwnRow, readLine)) {
    }
    outcome.damaged = reader.failed() || reader.unfinishedEnd() || notRows > 0;
    return outcome;
}
} // namespace

qsizetype readOwnRowLine(const char* data, qsizetype from, qsizetype size, RowReading& reading)
{
    return readOwnRow(data, from, size, reading);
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
    constexpr qsizetype kTrailingTabs = MeasurementArchive::kFieldsPerLine - kMeasurementColumnCount + 1;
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
