#pragma once

#include "unitconfig/ConfigBlock.h"
#include "unitconfig/GridTextFile.h"

#include <optional>

// The unit's eight relay outputs: each tied to one alarm condition of one channel or left free,
// and each with its active level (codes 68 to 70). The grid "Настройка РЕЛЕ" shows a relay per
// row and is kept in RelaySettings.tbl in "Константы БО".

inline const QString kRelaySettingsFile = QStringLiteral("RelaySettings.tbl");

constexpr int kRelayCount = 8;
constexpr int kRelayGridColumns = 4;
constexpr int kRelayGridRows = kRelayCount + 1; // a header row, then relay #1 in row 1
constexpr int kRelayPinColumn = 1;
constexpr int kRelayAssignmentColumn = 2;
constexpr int kRelayLevelColumn = 3;

// The 33 texts of the assignment list: "Не используется.", then for each channel 1 .. 8 its four
// conditions, as in Канал 3 "Минимум" (the quote characters belong to the text).
const QStringList& relayAssignmentChoices();
// "Лог 0", "Лог 1".
const QStringList& relayLevelChoices();

// The relay code: bit 7 the level ("Лог 1" sets it), bits 6..4 the condition 1 .. 4 (0 for a
// free relay), bits 3..0 the channel 1 .. 8. Nothing for texts that are no choice.
std::optional<quint8> relayCode(const QString& assignment, const QString& level);

// What a relay code shows. A code that names no choice (condition 5 to 7, or a condition with
// channel 0 or 9 to 15) shows its byte in hexadecimal, such as "0x57", so it is seen and not
// written back unnoticed.
struct RelayRowTexts
{
    QString assignment;
    QString level;
};
RelayRowTexts relayRowTexts(quint8 code);

// The block as the grid lists it: assignment and level of relay #1, then of #2, and so on; on the
// line one relay code per relay. A row that names no choice has no code, so the whole block is
// refused with a warning naming the relay.
class RelayBlock : public BlockCodec
{
public:
    int cellCount() const override { return 2 * kRelayCount; }
    BlockBytes encode(const QStringList& cells) const override;
    int answerDataSize() const override { return kRelayCount; }
    QStringList decode(const ResponseFrame& answer) const override;
};
const RelayBlock& relayBlock();

// The grid with its headers, the relay names "#1" .. "#8" and its design widths; the relays'
// own cells are empty.
GridTexts relayGridTemplate();
// The template with every relay free and active at "Лог 1", beside its connector pin.
GridTexts relayGridDefaults();
// The connector pin of relay #1 .. #8, as the unit's terminal block is marked.
QString relayPinText(int relay);
