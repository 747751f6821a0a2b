/*
 * Pads the exponent with zeros at digitsAt: "7E+01", 3, 3 gives "7E+001".
 */
#include "link/ExponentText.h"

QString withExponentDigits(QString text, qsizetype digitsAt, int digits, QChar zero)
{
    const qsizetype missing = digits - (text.size() - digitsAt);
    if (missing > 0)
        text.insert(digitsAt, QString(missing, zero));
    return text;
}
