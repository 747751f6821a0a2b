#include "monitor/ChannelRowFormat.h"

#include <QTime>

#include <algorithm>
#include <cstring>

namespace {
constexpr int kMaxAddress = 255;
constexpr int kMaxWord = 65535;
// Whole numbers written with more digits than this are never read back.
constexpr int kMaxIntegerDigits = 5;

bool isDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

QString timeOfDayText(int secondsOfDay)
{
    return timeText(QTime::fromMSecsSinceStartOfDay(secondsOfDay * 1000));
}
} // namespace

// Reads the cells of a row one after another. Each cell ends at a TAB, the last one at the end of
// the text; a reader takes its cell and the TAB after it, or fails. One pass over the bytes with
// no bounds checks: a day's archive is read at start-up, so this runs for every row. The cells are
// copied into a buffer padded with zero bytes, a byte no reader ever accepts, so every reader
// stops inside the buffer.
class ChannelRowFormat::CellCursor
{
public:
    CellCursor(const ChannelRowFormat& format, QByteArrayView text) : m_format(format)
    {
        // Longer texts are cut: the nine cells of a row this format reads back are at most 70
        // bytes with their TABs. Archive lines are nearly all longer than the cut, and a copy of
        // fixed size is a few moves.
        const qsizetype size = std::min(text.size(), kMaxCopiedBytes);
        m_cut = size < text.size();
        if (size == kMaxCopiedBytes)
            std::memcpy(m_bytes, text.data(), kMaxCopiedBytes);
        else
            std::memcpy(m_bytes, text.data(), size_t(size));
        std::memset(m_bytes + size, 0, kPaddingBytes);
        m_end = m_bytes + size;
    }

    bool atEnd() const { return m_at == m_end; }
    // How far the cells read so far reach, up to the end of the last one (before its TAB).
    qsizetype cellsSize() const { return m_lastCellEnd - m_bytes; }

    // "hh:mm:ss", two digits each.
    bool time(int& secondsOfDay)
    {
        const char* t = m_at;
        if (t[2] != ':' || t[5] != ':')
            return false;
        int parts[3];
        for (int i = 0; i < 3; ++i) {
            if (!isDigit(t[i * 3]) || !isDigit(t[i * 3 + 1]))
                return false;
            parts[i] = (t[i * 3] - '0') * 10 + (t[i * 3 + 1] - '0');
        }
        if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
            return false;
        secondsOfDay = parts[0] * 3600 + parts[1] * 60 + parts[2];
        return endCell(t + 8);
    }

    // A number in the general format: no leading zeros, no trailing zeros, at most one digit
    // after the point (`tenths`) or none (whole numbers), a sign only before a value other than 0.
    // Inlined for each kind of cell, so that the checks that do not apply fall away.
    template <bool tenths, int minimum, int maximum> Q_ALWAYS_INLINE bool number(int& value)
    {
        const char* p = m_at;
        const bool negative = minimum < 0 && *p == m_format.m_minusSign;
        p += negative ? 1 : 0;
        const char* const digits = p;
        unsigned magnitude = 0;
        for (; isDigit(*p); ++p)
            magnitude = magnitude * 10 + unsigned(*p - '0');
        const int digitCount = int(p - digits);
        if (digitCount == 0 || digitCount > kMaxIntegerDigits || (digitCount > 1 && *digits == '0'))
            return false;
        if constexpr (tenths) {
            magnitude *= 10;
            if (*p == m_format.m_decimalPoint) {
                if (!isDigit(p[1]) || p[1] == '0')
                    return false;
                magnitude += unsigned(p[1] - '0');
                p += 2;
            }
        }
        if (negative && magnitude == 0)
            return false;
        value = negative ? -int(magnitude) : int(magnitude);
        return value >= minimum && value <= maximum && endCell(p);
    }

    // `text`, whole. The texts compared are a few bytes long: a plain loop beats a call.
    Q_ALWAYS_INLINE bool exactly(const QByteArray& text)
    {
        const char* p = m_at;
        for (const char c : text) {
            if (*p++ != c)
                return false;
        }
        return endCell(p);
    }

    // A temperature in tenths, or the text of an invalid one. Nearly every cell is a number, so
    // the text is tried only where the cell starts like it.
    Q_ALWAYS_INLINE bool temperature(const QByteArray& invalidText, bool& valid, qint16& tenths)
    {
        valid = *m_at != invalidText.front() || !exactly(invalidText);
        if (!valid)
            return true;
        int value = 0;
        if (!number<true, -32768, 32767>(value))
            return false;
        tenths = qint16(value);
        return true;
    }

    // One of `texts`, whole.
    template <size_t N> bool oneOf(const std::array<QByteArray, N>& texts, size_t& which)
    {
        for (which = 0; which < N; ++which) {
            if (texts[which].front() == *m_at && exactly(texts[which]))
                return true;
        }
        return false;
    }

private:
    static constexpr qsizetype kMaxCopiedBytes = 80;
    // Longer than any text a reader takes at once.
    static constexpr qsizetype kPaddingBytes = 16;

    // The cell ends at `p`: a TAB follows, or the text ends there (not merely the copy of it).
    bool endCell(const char* p)
    {
        if (*p != '\t' && (p != m_end || m_cut))
            return false;
        m_lastCellEnd = p;
        m_at = p == m_end ? p : p + 1;
        return true;
    }

    const ChannelRowFormat& m_format;
    char m_bytes[kMaxCopiedBytes + kPaddingBytes];
    const char* m_at = m_bytes;
    const char* m_end = m_bytes;
    const char* m_lastCellEnd = m_bytes;
    bool m_cut = false;
};

ChannelRowFormat::ChannelRowFormat(const QLocale& locale) : ChannelRowFormat(locale, nullptr)
{
    const bool writesComma = m_readsBack && m_decimalPoint == ',';
    m_otherSeparator = std::make_shared<const ChannelRowFormat>(
        writesComma ? QLocale::c() : QLocale(QLocale::Russian, QLocale::Russia), nullptr);
}

ChannelRowFormat::ChannelRowFormat(const QLocale& locale, std::nullptr_t)
    : m_locale(locale), m_alarmTexts{toWindows1251(kNoAlarmChannelText), toWindows1251(kAlarmMinimumText),
                                     toWindows1251(kAlarmMaximumText), toWindows1251(kAlarmEmergencyText)},
      m_invalidTemperatureText(toWindows1251(kInvalidTemperatureText))
{
    m_readsBack = checkReadsBack();
}

std::shared_ptr<const ChannelRowFormat> ChannelRowFormat::current()
{
    static std::shared_ptr<const ChannelRowFormat> latest;
    const QLocale locale;
    if (!latest || latest->locale() != locale)
        latest = std::make_shared<const ChannelRowFormat>(locale);
    return latest;
}

bool ChannelRowFormat::checkReadsBack()
{
    // Each sign must be one byte of Windows-1251 that stands apart from digits, TABs and the other.
    const auto oneByteSign = [](const QString& text, char& sign) {
        const QByteArray bytes = toWindows1251(text);
        sign = bytes.isEmpty() ? char(0) : bytes.front();
        return bytes.size() == 1 && fromWindows1251(bytes.constData(), 1) == text && !isDigit(sign) &&
               sign != '\t';
    };
    if (!oneByteSign(m_locale.decimalPoint(), m_decimalPoint) ||
        !oneByteSign(m_locale.negativeSign(), m_minusSign) || m_decimalPoint == m_minusSign)
        return false;
    // Samples of every shape the texts take: the locale must write them as this format reads them.
    for (const int tenths : {0, 1, 9, 10, 15, 99, 100, 666, 1234, 12345, 65535, -1, -4, -10, -549, -1279}) {
        int read = 0;
        CellCursor cell(*this, toWindows1251(formatTableNumber(tenths * 0.1, m_locale)));
        if (!cell.number<true, -kMaxWord, kMaxWord>(read) || !cell.atEnd() || read != tenths)
            return false;
    }
    for (const int whole : {0, 7, 10, 1234, kMaxWord}) {
        int read = 0;
        CellCursor cell(*this, toWindows1251(formatTableNumber(whole, m_locale)));
        if (!cell.number<false, 0, kMaxWord>(read) || !cell.atEnd() || read != whole)
            return false;
    }
    constexpr int kSampleSeconds = 13 * 3600 + 4 * 60 + 56;
    int seconds = 0;
    CellCursor cell(*this, toWindows1251(timeOfDayText(kSampleSeconds)));
    return cell.time(seconds) && cell.atEnd() && seconds == kSampleSeconds;
}

QString ChannelRowFormat::cellText(const ChannelRowValues& values, int column) const
{
    // The same conversions a record row's texts go through: the integer times 0.1, formatted.
    switch (column) {
    case kTimeColumn:
        return timeOfDayText(values.secondsOfDay);
    case kHumidityColumn:
        return formatTableNumber(values.humidityTenths * 0.1, m_locale);
    case kT1Column:
        return values.t1Valid ? formatTableNumber(values.t1Tenths * 0.1, m_locale) : kInvalidTemperatureText;
    case kT2Column:
        return values.t2Valid ? formatTableNumber(values.t2Tenths * 0.1, m_locale) : kInvalidTemperatureText;
    case kPeriodColumn:
        return formatTableNumber(values.period, m_locale);
    case kCs1Column:
        return formatTableNumber(values.cs1Tenths * 0.1, m_locale);
    case kCs2Column:
        return formatTableNumber(values.cs2Tenths * 0.1, m_locale);
    case kAlarmColumn:
        return fromWindows1251(m_alarmTexts[size_t(values.alarm)].constData(),
                               m_alarmTexts[size_t(values.alarm)].size());
    case kAddressColumn:
        return QString::number(values.sensorAddress);
    default:
        return {};
    }
}

QByteArray ChannelRowFormat::rowBytes(const ChannelRowValues& values) const
{
    QString joined;
    for (int c = 0; c < kMeasurementColumnCount; ++c) {
        if (c > 0)
            joined.append(QLatin1Char('\t'));
        joined.append(cellText(values, c));
    }
    return toWindows1251(joined);
}

std::optional<ChannelRowValues> ChannelRowFormat::read(QByteArrayView joinedCells) const
{
    qsizetype cellsSize = 0;
    std::optional<ChannelRowValues> values = readLeading(joinedCells, cellsSize);
    return cellsSize == joinedCells.size() ? values : std::nullopt;
}

std::optional<ChannelRowValues> ChannelRowFormat::readLeading(QByteArrayView text, qsizetype& cellsSize) const
{
    cellsSize = -1;
    if (!m_readsBack)
        return std::nullopt;
    CellCursor cells(*this, text);
    ChannelRowValues values;
    int humidity = 0, period = 0, cs1 = 0, cs2 = 0, address = 0;
    size_t alarm = 0;
    const bool readable = cells.time(values.secondsOfDay) && cells.number<true, 0, kMaxWord>(humidity) &&
                          cells.temperature(m_invalidTemperatureText, values.t1Valid, values.t1Tenths) &&
                          cells.temperature(m_invalidTemperatureText, values.t2Valid, values.t2Tenths) &&
                          cells.number<false, 0, kMaxWord>(period) && cells.number<true, 0, kMaxWord>(cs1) &&
                          cells.number<true, 0, kMaxWord>(cs2) && cells.oneOf(m_alarmTexts, alarm) &&
                          cells.number<false, 0, kMaxAddress>(address);
    if (!readable)
        return std::nullopt;
    cellsSize = cells.cellsSize();
    values.humidityTenths = quint16(humidity);
    values.period = quint16(period);
    values.cs1Tenths = quint16(cs1);
    values.cs2Tenths = quint16(cs2);
    values.alarm = AlarmColour(alarm);
    values.sensorAddress = quint8(address);
    return values;
}
