#pragma once

#include "unitconfig/ConfigBlock.h"

// The two blocks of the window "Константы блока обработки" and their files in "Константы БО".

// For each poll number 1 .. 8 the sensor address the unit polls under it (codes 62 to 64).
inline const QString kConnectionTableFile = QStringLiteral("ConnectionTable.txt");
const IntegerBlock& connectionTableBlock();

// The unit's ten main constants, 16-bit words (codes 65 to 67).
inline const QString kUnitConstantsFile = QStringLiteral("ConstBO.txt");
const IntegerBlock& unitConstantsBlock();
// The names of its rows, row 0 the operating mode.
QStringList unitConstantsRowNames();
