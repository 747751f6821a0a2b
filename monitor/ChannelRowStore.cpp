/*
 * Keeps a channel table's rows as 16-byte packed records in blocks of 4096, with a text arena for
 * rows whose texts cannot be rebuilt from values. Each append first tries to read the row's texts
 * back into values through the store's own format and then through its other-separator format. A
 * row that reads back is packed as values, and the format it came in is recorded in runs of rows.
 * Any other row copies its texts into the arena and keeps their offset and size. Readers rebuild a
 * value row's texts through the format of its run, or slice a text row's stored bytes at its TABs.
 * The format is captured by format() on the first append, and formatAt() gives null before then.
 */
#include "monitor/ChannelRowStore.h"

#include <QTime>

#include <algorithm>
#include <cstring>
#include <limits>

// Bits of `head`: 0-16 seconds of the day, 17-24 sensor address, 25-26 alarm text, 27-28 alarm
// colour, 29 T1 valid, 30 T2 valid, 31 kept as text. The six words hold humidity, T1, T2, period,
// CS1 and CS2, or for a row kept as text the offset (8 bytes) and size (4 bytes) of its texts.
struct ChannelRowStore::PackedRow
{
    // Left uninitialised: blocks are filled row by row as rows come.
    quint32 head;
    quint16 words[6];

    static constexpr quint32 kSecondsMask = 0x1FFFF;
    static constexpr int kAddressShift = 17;
    static constexpr int kAlarmShift = 25;
    static constexpr int kColourShift = 27;
    static constexpr quint32 kT1Valid = 1u << 29;
    static constexpr quint32 kT2Valid = 1u << 30;
    static constexpr quint32 kText = 1u << 31;

    static PackedRow fromValues(const ChannelRowValues& v, AlarmColour colour)
    {
        // The braces zero every byte, so the packed value never carries leftover bits. Seconds up
        // to 86399 fit the 17 bits, the address fits 8 bits and each AlarmColour fits 2 bits.
        PackedRow row{};
        row.head = quint32(v.secondsOfDay) | quint32(v.sensorAddress) << kAddressShift |
                   quint32(v.alarm) << kAlarmShift | quint32(colour) << kColourShift |
                   (v.t1Valid ? kT1Valid : 0) | (v.t2Valid ? kT2Valid : 0);
        const quint16 words[6] = {v.humidityTenths, quint16(v.t1Tenths), quint16(v.t2Tenths),
                                  v.period,         v.cs1Tenths,         v.cs2Tenths};
        std::memcpy(row.words, words, sizeof words);
        return row;
    }
    static PackedRow fromText(qint64 offset, quint32 size, AlarmColour colour)
    {
        PackedRow row{};
        row.head = kText | quint32(colour) << kColourShift;
        // The 8-byte offset fills words 0 to 3 and the 4-byte size fills words 4 and 5. The head
        // keeps only the text bit and the colour, because the row's other fields stay in its
        // texts.
        std::memcpy(row.words, &offset, sizeof offset);
        std::memcpy(row.words + 4, &size, sizeof size);
        return row;
    }

    bool isText() const { return head & kText; }
    AlarmColour colour() const { return AlarmColour((head >> kColourShift) & 3); }
    // Meaningful only where isText() is false; every caller checks that first.
    ChannelRowValues values() const
    {
        ChannelRowValues v;
        v.secondsOfDay = int(head & kSecondsMask);
        v.sensorAddress = quint8(head >> kAddressShift);
        v.alarm = AlarmColour((head >> kAlarmShift) & 3);
        v.t1Valid = head & kT1Valid;
        v.t2Valid = head & kT2Valid;
        v.humidityTenths = words[0];
        // Signed tenths survive the round trip through an unsigned word: -549 is stored as 64987
        // and read back as -549.
        v.t1Tenths = qint16(words[1]);
        v.t2Tenths = qint16(words[2]);
        v.period = words[3];
        v.cs1Tenths = words[4];
        v.cs2Tenths = words[5];
        return v;
    }
    qint64 textOffset() const
    {
        qint64 offset = 0;
        std::memcpy(&offset, words, sizeof offset);
        return offset;
    }
    quint32 textSize() const
    {
        quint32 size = 0;
        std::memcpy(&size, words + 4, sizeof size);
        return size;
    }
};

ChannelRowStore::ChannelRowStore() = default;
ChannelRowStore::ChannelRowStore(std::shared_ptr<const ChannelRowFormat> format) : m_format(std::move(format))
{}
ChannelRowStore::~ChannelRowStore() = default;
ChannelRowStore::ChannelRowStore(ChannelRowStore&&) noexcept = default;
ChannelRowStore& ChannelRowStore::operator=(ChannelRowStore&&) noexcept = default;

namespace {
// A number of a row kept as text, read as leniently as a person would: either separator.
bool readLenient(QByteArrayView text, double& value)
{
    QByteArray plain = text.toByteArray();
    // "-12,5" becomes "-12.5" and reads as -12.5, so a hand-edited cell reads the same with either
    // separator.
    plain.replace(',', '.');
    bool ok = false;
    value = plain.toDouble(&ok);
    return ok;
}

// Skips `column` TABs and runs to the next TAB or the end of the text. Column 2 of "a\tb\tc" is
// "c", and column 3 of that text is empty.
QByteArrayView cellOf(QByteArrayView joined, int column)
{
    qsizetype start = 0;
    for (int c = 0; c < column; ++c) {
        const qsizetype tab = joined.indexOf('\t', start);
        if (tab < 0)
            return {};
        start = tab + 1;
    }
    const qsizetype end = joined.indexOf('\t', start);
    return joined.sliced(start, (end < 0 ? joined.size() : end) - start);
}
} // namespace

// Non-const because it captures the user's current format on first use. Every append path calls it
// first, so the store's formats exist before any row is packed as values.
const ChannelRowFormat& ChannelRowStore::format()
{
    if (!m_format)
        m_format = ChannelRowFormat::current();
    return *m_format;
}

const ChannelRowFormat* ChannelRowStore::formatAt(int index) const
{
    if (!m_format)
        return nullptr;
    // The other-separator slot can be null, and callers skip a null format.
    return index == kOwnFormat ? m_format.get() : m_format->otherSeparator().get();
}

const ChannelRowFormat& ChannelRowStore::formatOfRow(int row) const
{
    // upper_bound finds the first run that starts after `row`, and the run before it covers the
    // row. With runs {100,1} and {250,0}, rows 0 to 99 use the own format, rows 100 to 249 use
    // format 1, and rows from 250 on use format 0.
    const auto after = std::upper_bound(m_formatRuns.begin(), m_formatRuns.end(), row,
                                        [](int r, const FormatRun& run) { return r < run.firstRow; });
    return *formatAt(after == m_formatRuns.begin() ? kOwnFormat : std::prev(after)->format);
}

int ChannelRowStore::lastFormat() const
{
    return m_formatRuns.empty() ? kOwnFormat : m_formatRuns.back().format;
}

const ChannelRowStore::PackedRow& ChannelRowStore::packed(int row) const
{
    // Row 5000 is slot 904 of block 1.
    return m_blocks[size_t(row / kRowsPerBlock)][size_t(row % kRowsPerBlock)];
}

void ChannelRowStore::appendPacked(const PackedRow& row)
{
    static_assert(sizeof(PackedRow) == 16, "the size every row costs");
    // new PackedRow[] leaves rows uninitialised. Slots are filled strictly in order, so only slots
    // below m_rowCount are ever read. The vector holds pointers, so growing it never moves a row.
    if (m_rowCount % kRowsPerBlock == 0)
        m_blocks.push_back(std::unique_ptr<PackedRow[]>(new PackedRow[kRowsPerBlock]));
    m_blocks.back()[size_t(m_rowCount % kRowsPerBlock)] = row;
    ++m_rowCount;
}

void ChannelRowStore::appendPackedIn(int format, const PackedRow& row)
{
    // A run is recorded only where the format changes and starts at the index this row receives.
    // Text rows never pass here, so they do not split a run.
    if (format != lastFormat())
        m_formatRuns.push_back({m_rowCount, format});
    appendPacked(row);
}

void ChannelRowStore::appendText(QByteArrayView joinedCells, AlarmColour alarmColour)
{
    const qsizetype size = std::min(joinedCells.size(), kMaxRowBytes);
    // The offset is stored rather than a pointer, because inserting into m_texts may reallocate
    // it.
    const qint64 offset = qint64(m_texts.size());
    m_texts.insert(m_texts.end(), joinedCells.data(), joinedCells.data() + size);
    appendPacked(PackedRow::fromText(offset, quint32(size), alarmColour));
}

void ChannelRowStore::appendValues(const ChannelRowValues& values)
{
    // Stops adding rows once the count reaches the int limit, because the count would overflow
    // past it.
    if (m_rowCount == std::numeric_limits<int>::max())
        return;
    format();
    const QLocale locale;
    for (int f = kOwnFormat; f < kFormatCount; ++f) {
        const ChannelRowFormat* candidate = formatAt(f);
        // A format is chosen only if its locale is the locale as it stands now. If the store
        // captured a Russian format and the user has since switched to the C locale, format 1
        // matches. When neither matches, the current format's bytes go through appendRow, which
        // either reads them back in one of the formats or keeps them as text.
        if (candidate && candidate->readsBack() && candidate->locale() == locale) {
            appendPackedIn(f, PackedRow::fromValues(values, values.alarm));
            return;
        }
    }
    // Rows this store cannot show as the locale now writes them keep the texts it writes.
    appendRow(ChannelRowFormat::current()->rowBytes(values), values.alarm);
}

template <typename Read> bool ChannelRowStore::appendReadable(AlarmColour alarmColour, const Read& read)
{
    format();
    // The format of the row before is tried first: rows come in runs of one locale.
    const int first = lastFormat();
    for (int i = 0; i < kFormatCount; ++i) {
        // With first = 1 the order is 1 and then 0.
        const int f = (first + i) % kFormatCount;
        if (const ChannelRowFormat* candidate = formatAt(f)) {
            if (const std::optional<ChannelRowValues> values = read(*candidate)) {
                appendPackedIn(f, PackedRow::fromValues(*values, alarmColour));
                return true;
            }
        }
    }
    return false;
}

void ChannelRowStore::appendRow(QByteArrayView joinedCells, AlarmColour alarmColour)
{
    if (m_rowCount == std::numeric_limits<int>::max())
        return;
    const auto read = [&](const ChannelRowFormat& f) { return f.read(joinedCells); };
    if (!appendReadable(alarmColour, read))
        appendText(joinedCells, alarmColour);
}

bool ChannelRowStore::appendArchiveFields(QByteArrayView line, AlarmColour alarmColour)
{
    if (m_rowCount == std::numeric_limits<int>::max())
        return false;
    const auto read = [&](const ChannelRowFormat& f) -> std::optional<ChannelRowValues> {
        qsizetype cellsSize = 0;
        std::optional<ChannelRowValues> values = f.readLeading(line, cellsSize);
        // The ninth cell must be followed by a TAB, so a line with more fields after the nine
        // still reads, while a line that ends exactly after the nine does not.
        return values && cellsSize < line.size() ? values : std::nullopt;
    };
    if (appendReadable(alarmColour, read))
        return true;
    // Not texts the table writes: find the nine fields by their TABs and keep them as they are.
    qsizetype ninthTab = -1;
    // Nine fields, each ended by a TAB. ninthTab ends at the TAB after the ninth field, and that
    // TAB is left out of the kept text.
    for (int field = 0; field < kMeasurementColumnCount; ++field) {
        ninthTab = line.indexOf('\t', ninthTab + 1);
        if (ninthTab < 0)
            return false;
    }
    appendText(line.first(ninthTab), alarmColour);
    return true;
}

void ChannelRowStore::appendRows(ChannelRowStore&& other)
{
    // An empty store takes `other` whole, including its format.
    if (isEmpty()) {
        *this = std::move(other);
        return;
    }
    format();
    for (int row = 0; row < other.rowCount(); ++row) {
        const PackedRow& packed = other.packed(row);
        // Formats are compared as objects, so a packed row is copied as it is only when both
        // stores share that format. A text row's offset points into other's arena, so its bytes go
        // through appendRow; they may then be read back as values here.
        const ChannelRowFormat* rowFormat = packed.isText() ? nullptr : &other.formatOfRow(row);
        int same = kOwnFormat;
        while (same < kFormatCount && (!rowFormat || formatAt(same) != rowFormat))
            ++same;
        if (same < kFormatCount)
            appendPackedIn(same, packed);
        else
            appendRow(other.rowBytes(row), packed.colour());
    }
}

QByteArrayView ChannelRowStore::storedText(const PackedRow& row) const
{
    return QByteArrayView(m_texts.data() + row.textOffset(), qsizetype(row.textSize()));
}

QByteArray ChannelRowStore::rowBytes(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    const PackedRow& p = packed(row);
    // A value row's bytes come from the format of its run, so the bytes show the locale the row
    // came in.
    return p.isText() ? storedText(p).toByteArray() : formatOfRow(row).rowBytes(p.values());
}

QByteArray ChannelRowStore::cellBytes(int row, int column) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    const PackedRow& p = packed(row);
    if (p.isText())
        return cellOf(storedText(p), column).toByteArray();
    return toWindows1251(formatOfRow(row).cellText(p.values(), column));
}

QString ChannelRowStore::cellText(int row, int column) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    const PackedRow& p = packed(row);
    if (p.isText()) {
        const QByteArrayView cell = cellOf(storedText(p), column);
        return fromWindows1251(cell.data(), cell.size());
    }
    return formatOfRow(row).cellText(p.values(), column);
}

AlarmColour ChannelRowStore::alarmColour(int row) const
{
    // Out-of-range rows give Normal.
    return row >= 0 && row < m_rowCount ? packed(row).colour() : AlarmColour::Normal;
}

bool ChannelRowStore::keptAsText(int row) const
{
    return row >= 0 && row < m_rowCount && packed(row).isText();
}

RowReading ChannelRowStore::reading(int row) const
{
    // The defaults of RowReading stand for an out-of-range row: time -1 and both values invalid.
    RowReading reading;
    if (row < 0 || row >= m_rowCount)
        return reading;
    const PackedRow& p = packed(row);
    if (!p.isText()) {
        const ChannelRowValues v = p.values();
        reading.secondsOfDay = v.secondsOfDay;
        // A value row always carries humidity; T2 is 0 where it is marked invalid.
        reading.humidityValid = true;
        reading.humidity = v.humidityTenths * 0.1;
        reading.t2Valid = v.t2Valid;
        reading.t2 = v.t2Valid ? v.t2Tenths * 0.1 : 0;
        return reading;
    }
    const QByteArrayView text = storedText(p);
    const QTime time = QTime::fromString(QString::fromLatin1(cellOf(text, kTimeColumn).toByteArray()),
                                         QStringLiteral("h:mm:ss"));
    // An unreadable time in a text row gives -1, which RowReading's own comment names for that
    // case.
    reading.secondsOfDay = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
    reading.humidityValid = readLenient(cellOf(text, kHumidityColumn), reading.humidity);
    reading.t2Valid = readLenient(cellOf(text, kT2Column), reading.t2);
    return reading;
}

int ChannelRowStore::sensorAddress(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return 0;
    const PackedRow& p = packed(row);
    // For a text row, toInt gives 0 where the address cell is not a number.
    return p.isText() ? cellText(row, kAddressColumn).toInt() : p.values().sensorAddress;
}

qsizetype ChannelRowStore::memoryBytes() const
{
    // Counts every block at its full 4096 rows even when the last is partly filled, and counts
    // vector capacity rather than size.
    return qsizetype(m_blocks.size() * kRowsPerBlock * sizeof(PackedRow) +
                     m_blocks.capacity() * sizeof(m_blocks[0]) + m_texts.capacity() +
                     m_formatRuns.capacity() * sizeof(FormatRun));
}
