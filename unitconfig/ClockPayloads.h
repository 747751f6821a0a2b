#pragma once

#include "link/ResponseFrame.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// The unit's clock on the line (codes 77 and 78): seconds, minutes, hours, day, month and the
// year less 2000, one plain binary byte each.

// Where "now" comes from: the PC's local clock, or a fixed moment in tests.
using PcClock = std::function<QDateTime()>;
PcClock systemClock();

// The code 77 data that sets the unit's clock to this moment: the six fields, then two zero
// bytes. Each field goes as its low 8 bits, so a year outside 2000 .. 2255 wraps.
QByteArray clockWriteData(const QDateTime& moment);

// What the unit clock label shows until the unit has answered.
inline const QString kUnitClockUnknownText = QStringLiteral("________        __:__:__");

// The month in the genitive, as a date is spoken: "Января" .. "Декабря"; empty outside 1 .. 12.
QString genitiveMonthName(int month);

// The label for a code 78 answer, such as "3 Сентября 2011  09:07:05"; nothing for an answer
// too short to hold the six fields.
std::optional<QString> unitClockText(const ResponseFrame& answer);
