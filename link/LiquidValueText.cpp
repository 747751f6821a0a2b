#include "link/LiquidValueText.h"

#include "link/ExponentText.h"

namespace {
constexpr int kSignificantDigits = 1;
constexpr int kExponentDigits = 3;
} // namespace

QString formatLiquidValue(double value, const QLocale& locale)
{
    QString text = locale.toString(value, 'g', kSignificantDigits);
    // Each locale writes its own exponent symbol ("e" in the C locale, "E" in Russian) and two
    // digits; only the number of digits is ours to set.
    const qsizetype symbol = text.lastIndexOf(locale.exponential(), -1, Qt::CaseInsensitive);
    if (symbol < 0)
        return text;
    qsizetype digits = symbol + locale.exponential().size();
    for (const QString& sign : {locale.positiveSign(), locale.negativeSign()}) {
        if (!sign.isEmpty() && text.mid(digits).startsWith(sign)) {
            digits += sign.size();
            break;
        }
    }
    return withExponentDigits(text, digits, kExponentDigits, locale.zeroDigit().at(0));
}
