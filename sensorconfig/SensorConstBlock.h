#pragma once

#include "unitconfig/ConfigBlock.h"

#include <array>
#include <optional>

// The calibration constants of a sensor: 28 fixed-point words of which five are edited (CD1,
// CD2, K, T01, СК1); word 0 is always 65 (codes 56 to 58). The grid shows decimal numbers in the
// user's locale; the PC keeps a copy per sensor address in "Константы датчиков".

constexpr int kSensorConstWords = 28;

// "SensorConst_5.txt" for sensor address 5.
QString sensorConstFileName(int sensorAddress);

// The captions of the grid rows.
QStringList sensorConstRowNames();

// Grid row `row` (0 .. 4) as the word the unit keeps: the cell read as a number in the user's
// locale, scaled, truncated toward zero and cut to its low 16 bits. Nothing when the text is not
// a number.
std::optional<quint16> sensorCellWord(const QString& cellText, int row);
// A word of a read answer as the text of grid row `row`.
QString sensorWordText(quint16 word, int row);
// A value of the constants file as the text of grid row `row` when the window opens.
QString sensorFileValueText(float value, int row);

// The message shown when a cell is not a number.
QString notANumberMessage(const QString& text);

// The block on the line: word 0 low byte first, words 1 .. 27 high byte first; a read answer
// carries the sensor address before them.
class SensorConstBlock : public BlockCodec
{
public:
    int cellCount() const override;
    BlockBytes encode(const QStringList& cells) const override;
    int answerDataSize() const override;
    QStringList decode(const ResponseFrame& answer) const override;

    // One line per word: "65;", the cells exactly as they stand at their words, "0;" elsewhere.
    QStringList fileLines(const QStringList& cells) const;
    QStringList defaultFileLines() const;
};

const SensorConstBlock& sensorConstBlock();

// The block as the file loaded last gave it, one entry per line, "." or "," as the separator. An
// entry whose line holds no number stays empty, so the grid row keeps its own text.
class SensorConstTable
{
public:
    // Returns the line numbers (from 1) of the grid's rows that the file gave no value.
    QList<int> applyFileLines(const QList<QByteArray>& lines);

    // The grid's cell texts with the loaded entries put in, in the opening format.
    QStringList gridTexts(const QStringList& current) const;

    const std::array<std::optional<float>, kSensorConstWords>& words() const { return m_words; }

private:
    std::array<std::optional<float>, kSensorConstWords> m_words{};
};
