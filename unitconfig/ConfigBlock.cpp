/*
 * Turns a block's cell texts into the bytes a write carries and a read answer back into cell
 * texts, in one of two row layouts chosen by carriesRowNumber. It also mirrors the same rows to
 * and from constants file lines. Each method walks rows 0 .. cellCount()-1, and that count is the
 * size of the defaults list, so the grid, the bytes on the line and the file all follow it.
 */
#include "unitconfig/ConfigBlock.h"

#include "link/FrameCodec.h"
#include "link/IntegerText.h"
#include "unitconfig/ConstantsTextFile.h"

namespace {
constexpr int kBytesPerRow = 2;
}

quint16 blockSignature(const QByteArray& bytes)
{
    return CalcCRC16(bytes);
}

IntegerBlock::IntegerBlock(IntegerBlockLayout layout) : m_layout(std::move(layout)) {}

BlockBytes IntegerBlock::encode(const QStringList& cells) const
{
    QByteArray bytes;
    for (int row = 0; row < cellCount(); ++row) {
        const QString text = cells.value(row);
        const std::optional<int> value = parseInteger(text);
        if (!value)
            return BlockBytes::failed(notAnIntegerMessage(text));
        // No range check: the unit takes the low bits, so 300 goes as 44 and -1 as all ones.
        if (carriesRowNumber()) {
            // Row index 0 is sent with number 1, so 300 in the first row goes as 0x2C, 0x01.
            bytes.append(char(*value & 0xFF));
            bytes.append(char(row + 1));
        } else {
            // Example: 1000 goes as 0x03, 0xE8, and -1 goes as 0xFF, 0xFF.
            bytes.append(char((*value >> 8) & 0xFF));
            bytes.append(char(*value & 0xFF));
        }
    }
    bytes.append(QByteArray(m_layout.zeroBytesAfterRows, '\0'));
    return {bytes, QString()};
}

int IntegerBlock::answerDataSize() const
{
    // Each row takes two answer bytes in either layout; an offset of 4 with 10 rows needs 24
    // bytes.
    return m_layout.answerOffset + kBytesPerRow * cellCount();
}

QStringList IntegerBlock::decode(const ResponseFrame& answer) const
{
    QStringList cells;
    for (int row = 0; row < cellCount(); ++row) {
        const int at = m_layout.answerOffset + kBytesPerRow * row;
        // In the row-number layout only the first byte of each pair is read; the number byte after
        // it is skipped.
        cells << QString::number(carriesRowNumber() ? answer.data(at) : answer.word(at));
    }
    return cells;
}

QStringList IntegerBlock::fileLines(const QStringList& cells) const
{
    QStringList lines;
    for (int row = 0; row < cellCount(); ++row) {
        const QString text = cells.value(row);
        // The cell's text goes in as it stands, whatever it holds.
        lines << (carriesRowNumber()
                      ? text + QStringLiteral("; ") + QString::number(row + 1) + QLatin1Char(';')
                      : text + QLatin1Char(';'));
    }
    for (int i = 0; i < m_layout.zeroLinesAfterRows; ++i)
        lines << QStringLiteral("0;");
    return lines;
}

QList<int> IntegerBlock::applyFileLines(const QList<QByteArray>& lines, QStringList& cells) const
{
    const int fieldCount = carriesRowNumber() ? 2 : 1;
    QList<int> unread;
    // Rows beyond the end of `cells` are neither filled nor reported, while rows beyond the end of
    // `lines` are reported as unread.
    for (int row = 0; row < cellCount() && row < cells.size(); ++row) {
        const std::optional<int> value =
            row < lines.size() ? lineValue(lines.at(row), fieldCount) : std::nullopt;
        if (value)
            cells[row] = QString::number(*value);
        else
            unread << row + 1;
    }
    return unread;
}
