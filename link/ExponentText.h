#pragma once

#include <QString>

// A number text in the exponent form whose exponent digits begin at `digitsAt`, widened with
// leading `zero`s to at least `digits` digits: the unit's tools write "7E+001", not "7E+01".
QString withExponentDigits(QString text, qsizetype digitsAt, int digits, QChar zero = QLatin1Char('0'));
