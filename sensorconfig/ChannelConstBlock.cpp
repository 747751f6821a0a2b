/*
 * Describes the channel set-point block: the file name per sensor address, the block layout, the
 * grid captions, and a table of what a constants file gave. applyFileLines fills the table from a
 * file's lines and reports which grid rows had no value. gridTexts then lays those values over the
 * grid's current texts, so it must run after a load to show that file.
 */
#include "sensorconfig/ChannelConstBlock.h"

#include "unitconfig/ConstantsTextFile.h"

namespace {
// Each of the six hidden words takes two bytes on the line; the closing byte follows them.
constexpr int kHiddenWordBytes = 12;
constexpr int kClosingBytes = 1;
constexpr int kHiddenWordLines = 6;
constexpr int kAnswerOffset = 1; // after the sensor address
constexpr int kLineFields = 1;
} // namespace

QString channelConstFileName(int sensorAddress)
{
    return QStringLiteral("ChannelConst_%1.txt").arg(sensorAddress);
}

const IntegerBlock& channelConstBlock()
{
    static const IntegerBlock block(
        IntegerBlockLayout{IntegerRowBytes::kWordHighFirst,
                           {QStringLiteral("5"), QStringLiteral("20"), QStringLiteral("30")},
                           kHiddenWordBytes + kClosingBytes,
                           kHiddenWordLines,
                           kAnswerOffset});
    return block;
}

QStringList channelConstRowNames()
{
    return {QStringLiteral("Уставка минимум"), QStringLiteral("Уставка максимум"),
            QStringLiteral("Уставка авар. максимум")};
}

QList<int> ChannelConstTable::applyFileLines(const QList<QByteArray>& lines)
{
    // Every entry is replaced, so a previous sensor's value never survives. An entry whose line is
    // missing or holds no integer is left empty.
    for (int k = 0; k < kChannelConstWords; ++k)
        m_words[size_t(k)] = k < lines.size() ? lineValue(lines.at(k), kLineFields) : std::nullopt;
    // The words after the grid's rows always go to the sensor as 0, whatever the file says.
    QList<int> unread;
    for (int row = 0; row < channelConstBlock().cellCount(); ++row) {
        if (!m_words[size_t(row)])
            unread << row + 1;
    }
    return unread;
}

QStringList ChannelConstTable::gridTexts(const QStringList& current) const
{
    QStringList texts = current;
    // Rows past the end of `current` are not added. A row with no entry keeps its current text.
    for (int row = 0; row < channelConstBlock().cellCount() && row < texts.size(); ++row) {
        if (const std::optional<int> word = m_words[size_t(row)])
            texts[row] = QString::number(*word);
    }
    return texts;
}
