#pragma once

#include "unitconfig/ConfigBlock.h"

#include <array>
#include <optional>

// The alarm set-points of a channel: minimum, maximum and emergency maximum of the measured
// value, then six words the unit keeps as 0 (codes 53 to 55). The PC keeps a copy per sensor
// address in "Константы датчиков".

constexpr int kChannelConstWords = 9;

// "ChannelConst_12.txt" for sensor address 12.
QString channelConstFileName(int sensorAddress);

// The three set-point rows as they go on the line: words high byte first, the six hidden words
// and a closing byte 0; a read answer carries the sensor address before them.
const IntegerBlock& channelConstBlock();

// The captions of the grid rows.
QStringList channelConstRowNames();

// The block as the file loaded last gave it, one entry per line. An entry whose line holds no
// integer stays empty, so the grid row keeps its own text rather than another sensor's value.
class ChannelConstTable
{
public:
    // Returns the line numbers (from 1) of the grid's rows that the file gave no value.
    QList<int> applyFileLines(const QList<QByteArray>& lines);

    // The grid's cell texts with the loaded entries put in.
    QStringList gridTexts(const QStringList& current) const;

    const std::array<std::optional<int>, kChannelConstWords>& words() const { return m_words; }

private:
    std::array<std::optional<int>, kChannelConstWords> m_words{};
};
