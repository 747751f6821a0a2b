#include "sensorconfig/SensorConstBlock.h"

#include "link/ExponentText.h"
#include "monitor/MeasurementTexts.h"
#include "unitconfig/ConstantsTextFile.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {
constexpr quint16 kWord0 = 65;
constexpr int kAnswerOffset = 1; // after the sensor address
constexpr int kOpeningDigits = 5;
// Below this the opening format turns to the exponent form.
constexpr int kSmallestFixedExponent = -5;

// How a grid row stands for its word.
struct SensorRow
{
    int word;
    double scale;              // grid value to word
    bool absorbProductError;   // the scaled value is rounded through 15 digits first
    int openingExponentDigits; // 0: shown as an integer when the window opens
    const char* defaultText;   // as the default file holds it
};

constexpr std::array<SensorRow, 5> kRows{{
    {1, 10, true, 1, "104.2"},     // CD1
    {2, 10, true, 1, "130.5"},     // CD2
    {6, 10000, true, 4, "0.2003"}, // K
    {9, 1, false, 0, "3701"},      // T01
    {12, 10, true, 1, "235.8"},    // СК1
}};

std::optional<double> localeNumber(const QString& text)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The mantissa's trailing zeros go, and its point when nothing follows it.
QString withoutTrailingZeros(QString digits)
{
    if (!digits.contains(QLatin1Char('.')))
        return digits;
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.endsWith(QLatin1Char('.')))
        digits.chop(1);
    return digits;
}

QString inUserLocale(QString text)
{
    const QLocale locale;
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    text.replace(QLatin1Char('-'), locale.negativeSign());
    return text;
}

// The general format: `digits` significant digits, fixed notation from 0.00001 up to `digits`
// integer digits, otherwise mantissa and an exponent of at least `exponentDigits` digits.
QString generalFormat(double value, int digits, int exponentDigits)
{
    if (value == 0)
        return QStringLiteral("0");
    // The exponent after rounding to the digits shown: 99999.7 has five integer digits but
    // shows as 1E+5.
    const QString scientific = QString::number(value, 'e', digits - 1);
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    const int exponent = scientific.mid(e + 1).toInt();
    if (exponent >= digits || exponent < kSmallestFixedExponent) {
        const QString head = inUserLocale(withoutTrailingZeros(scientific.left(e)) + QLatin1Char('E')) +
                             (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'));
        return withExponentDigits(head + QString::number(std::abs(exponent)), head.size(), exponentDigits);
    }
    return inUserLocale(withoutTrailingZeros(QString::number(value, 'f', digits - 1 - exponent)));
}

quint16 low16Bits(double integral)
{
    // fmod is exact on integral values, so any magnitude keeps its true low bits.
    double low = std::fmod(integral, 65536.0);
    if (low < 0)
        low += 65536.0;
    return quint16(low);
}
} // namespace

QString sensorConstFileName(int sensorAddress)
{
    return QStringLiteral("SensorConst_%1.txt").arg(sensorAddress);
}

QStringList sensorConstRowNames()
{
    return {QStringLiteral("Параметр CD1"), QStringLiteral("Параметр CD2"),
            QStringLiteral("Передаточный коэффициент (К)"), QStringLiteral("Т01 период датчика"),
            QStringLiteral("СК1 датчика")};
}

std::optional<quint16> sensorCellWord(const QString& cellText, int row)
{
    const SensorRow& layout = kRows.at(size_t(row));
    const std::optional<double> value = localeNumber(cellText);
    if (!value)
        return std::nullopt;
    double scaled = *value * layout.scale;
    // 0,0029 × 10000 is 28.999999999999996 in binary; at 15 digits it is the 29 that was typed.
    if (layout.absorbProductError)
        scaled = QString::number(scaled, 'g', 15).toDouble();
    if (!std::isfinite(scaled))
        return std::nullopt;
    return low16Bits(std::trunc(scaled));
}

QString sensorWordText(quint16 word, int row)
{
    return formatTableNumber(word * (1.0 / kRows.at(size_t(row)).scale));
}

QString sensorFileValueText(float value, int row)
{
    const SensorRow& layout = kRows.at(size_t(row));
    if (layout.openingExponentDigits == 0)
        return inUserLocale(QString::number(std::trunc(double(value)) + 0.0, 'f', 0)); // never "-0"
    return generalFormat(value, kOpeningDigits, layout.openingExponentDigits);
}

QString notANumberMessage(const QString& text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

int SensorConstBlock::cellCount() const
{
    return int(kRows.size());
}

BlockBytes SensorConstBlock::encode(const QStringList& cells) const
{
    std::array<quint16, kSensorConstWords> words{};
    words[0] = kWord0;
    for (int row = 0; row < cellCount(); ++row) {
        const std::optional<quint16> word = sensorCellWord(cells.value(row), row);
        if (!word)
            return BlockBytes::failed(notANumberMessage(cells.value(row)));
        words[size_t(kRows[size_t(row)].word)] = *word;
    }
    QByteArray bytes;
    for (size_t k = 0; k < words.size(); ++k) {
        const char high = char(words[k] >> 8);
        const char low = char(words[k] & 0xFF);
        // The unit keeps word 0 low byte first, unlike every other word it is sent.
        const bool lowFirst = k == 0;
        bytes.append(lowFirst ? low : high);
        bytes.append(lowFirst ? high : low);
    }
    return {bytes, QString()};
}

int SensorConstBlock::answerDataSize() const
{
    return kAnswerOffset + 2 * (kRows.back().word + 1);
}

QStringList SensorConstBlock::decode(const ResponseFrame& answer) const
{
    QStringList cells;
    for (int row = 0; row < cellCount(); ++row)
        cells << sensorWordText(answer.word(kAnswerOffset + 2 * kRows[size_t(row)].word), row);
    return cells;
}

QStringList SensorConstBlock::fileLines(const QStringList& cells) const
{
    QStringList lines(kSensorConstWords, QStringLiteral("0;"));
    lines[0] = QString::number(kWord0) + QLatin1Char(';');
    for (int row = 0; row < cellCount(); ++row)
        lines[kRows[size_t(row)].word] = cells.value(row) + QLatin1Char(';');
    return lines;
}

QStringList SensorConstBlock::defaultFileLines() const
{
    QStringList defaults;
    for (const SensorRow& layout : kRows)
        defaults << QString::fromLatin1(layout.defaultText);
    return fileLines(defaults);
}

const SensorConstBlock& sensorConstBlock()
{
    static const SensorConstBlock block;
    return block;
}

QList<int> SensorConstTable::applyFileLines(const QList<QByteArray>& lines)
{
    for (int k = 0; k < kSensorConstWords; ++k) {
        std::optional<double> value = k < lines.size() ? lineDecimalValue(lines.at(k)) : std::nullopt;
        // A number beyond single precision is no value the table can hold.
        if (value && std::abs(*value) > double(std::numeric_limits<float>::max()))
            value.reset();
        m_words[size_t(k)] = value ? std::optional<float>(float(*value)) : std::nullopt;
    }
    QList<int> unread;
    for (const SensorRow& row : kRows) {
        if (!m_words[size_t(row.word)])
            unread << row.word + 1;
    }
    return unread;
}

QStringList SensorConstTable::gridTexts(const QStringList& current) const
{
    QStringList texts = current;
    for (int row = 0; row < int(kRows.size()) && row < texts.size(); ++row) {
        if (const std::optional<float> value = m_words[size_t(kRows[size_t(row)].word)])
            texts[row] = sensorFileValueText(*value, row);
    }
    return texts;
}
