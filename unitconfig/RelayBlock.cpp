/*
 * Translates between the relay grid's texts and the one-byte relay codes the unit exchanges, and
 * builds the grid's template and default contents. The assignment and level lists are built once
 * and shared, so a position in the assignment list maps straight to a channel and a condition.
 * RelayBlock::encode turns each relay's pair of cells into a code through relayCode, and decode
 * turns each answer byte back into a pair through relayRowTexts.
 */
#include "unitconfig/RelayBlock.h"

#include "link/ChannelCount.h"

namespace {
// Layout of a relay code: bit 7 is the level, bits 6..4 the condition and bits 3..0 the channel.
// The condition mask keeps three bits, so conditions 5 to 7 reach the hexadecimal branch of
// relayRowTexts.
constexpr int kConditionCount = 4;
constexpr quint8 kLevelBit = 0x80;
constexpr int kConditionShift = 4;
constexpr quint8 kConditionMask = 0x07;
constexpr quint8 kChannelMask = 0x0F;

const QString kFreeRelayText = QStringLiteral("Не используется.");
const QString kLevelHigh = QStringLiteral("Лог 1");
const QString kLevelLow = QStringLiteral("Лог 0");

// Pixels, as the grid was laid out for the unit's documentation.
const QVector<int> kDesignColumnWidths{64, 67, 192, 128};

// Relays #5 to #7 are not wired in pin order.
const QStringList kPinTexts{"X4 pin 2", "X4 pin 3", "X4 pin 4", "X4 pin 5",
                            "X4 pin 7", "X4 pin 8", "X4 pin 6", "X4 pin 9"};

// Position in the assignment list. The free entry holds position 0, so channel 3 with condition 3
// is 4*2+3 = 11.
int choiceIndex(int channel, int condition)
{
    return kConditionCount * (channel - 1) + condition;
}

QString refusal(const QString& what, int relay)
{
    return QStringLiteral("%1 реле #%2 не выбрано из списка").arg(what).arg(relay);
}
} // namespace

const QStringList& relayAssignmentChoices()
{
    // Built on the first call and kept. Its order, channel by channel with four conditions each,
    // is what choiceIndex and relayCode compute against.
    static const QStringList choices = [] {
        const QStringList conditions{"Авар. максимум", "Максимум", "Минимум", "Пар"};
        QStringList list{kFreeRelayText};
        for (int channel = 1; channel <= kChannelCount; ++channel)
            for (const QString& condition : conditions)
                list << QStringLiteral("Канал %1 \"%2\"").arg(channel).arg(condition);
        return list;
    }();
    return choices;
}

const QStringList& relayLevelChoices()
{
    static const QStringList choices{kLevelLow, kLevelHigh};
    return choices;
}

std::optional<quint8> relayCode(const QString& assignment, const QString& level)
{
    const int choice = int(relayAssignmentChoices().indexOf(assignment));
    if (choice < 0 || !relayLevelChoices().contains(level))
        return std::nullopt;
    quint8 code = 0;
    // Reverses choiceIndex: position 11 gives channel 10/4+1 = 3 and condition 10%4+1 = 3, so code
    // 0x33, or 0xB3 at "Лог 1". Position 0 leaves condition 0, which is a free relay.
    if (choice > 0) {
        const int channel = (choice - 1) / kConditionCount + 1;
        const int condition = (choice - 1) % kConditionCount + 1;
        code = quint8(condition << kConditionShift | channel);
    }
    if (level == kLevelHigh)
        code |= kLevelBit;
    return code;
}

RelayRowTexts relayRowTexts(quint8 code)
{
    // Reading 0xB3 gives level high, condition 3 and channel 3, which is list position 11 again.
    const int condition = (code >> kConditionShift) & kConditionMask;
    const int channel = code & kChannelMask;
    RelayRowTexts texts;
    texts.level = (code & kLevelBit) ? kLevelHigh : kLevelLow;
    if (condition == 0)
        texts.assignment = kFreeRelayText; // whatever channel it names
    else if (condition <= kConditionCount && channel >= 1 && channel <= kChannelCount)
        texts.assignment = relayAssignmentChoices().at(choiceIndex(channel, condition));
    else
        texts.assignment =
            QStringLiteral("0x") + QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    return texts;
}

BlockBytes RelayBlock::encode(const QStringList& cells) const
{
    QByteArray bytes;
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        // A missing cell reads as an empty string. It matches no choice, so the block is refused.
        const QString assignment = cells.value(2 * (relay - 1));
        const QString level = cells.value(2 * (relay - 1) + 1);
        // Checking the assignment first lets the refusal name the right column. Once it passes,
        // relayCode can fail only on the level.
        if (!relayAssignmentChoices().contains(assignment))
            return BlockBytes::refused(refusal(QStringLiteral("Назначение"), relay));
        const std::optional<quint8> code = relayCode(assignment, level);
        if (!code)
            return BlockBytes::refused(refusal(QStringLiteral("Активное состояние"), relay));
        bytes.append(char(*code));
    }
    return {bytes, QString()};
}

QStringList RelayBlock::decode(const ResponseFrame& answer) const
{
    QStringList cells;
    for (int relay = 0; relay < kRelayCount; ++relay) {
        // Answer byte n belongs to relay #n+1. Cells come out in the same assignment-then-level
        // order that encode reads.
        const RelayRowTexts texts = relayRowTexts(answer.data(relay));
        cells << texts.assignment << texts.level;
    }
    return cells;
}

const RelayBlock& relayBlock()
{
    static const RelayBlock block;
    return block;
}

GridTexts relayGridTemplate()
{
    // GridTexts takes the column before the row, as setText does below.
    GridTexts grid(kRelayGridColumns, kRelayGridRows, kDesignColumnWidths);
    const QStringList headers{"РЕЛЕ", "Описание", "Назанчение", "Активное состояние"};
    for (int column = 0; column < kRelayGridColumns; ++column)
        grid.setText(column, 0, headers.at(column));
    for (int relay = 1; relay <= kRelayCount; ++relay)
        grid.setText(0, relay, QStringLiteral("#%1").arg(relay));
    return grid;
}

QString relayPinText(int relay)
{
    // A relay number outside 1 .. 8 gives an empty text.
    return kPinTexts.value(relay - 1);
}

GridTexts relayGridDefaults()
{
    GridTexts grid = relayGridTemplate();
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        grid.setText(kRelayPinColumn, relay, kPinTexts.at(relay - 1));
        grid.setText(kRelayAssignmentColumn, relay, kFreeRelayText);
        grid.setText(kRelayLevelColumn, relay, kLevelHigh);
    }
    return grid;
}
