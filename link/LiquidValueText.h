#pragma once

#include <QLocale>
#include <QString>

// The value E of the liquid that the unit reports from its archive (code 99), as the message
// shows it: one significant digit in the user's locale, and an exponent of at least three
// digits when the exponent form is used (0.5 gives "0,5" in Russian, 70 gives "7E+001").
QString formatLiquidValue(double value, const QLocale& locale = QLocale());
