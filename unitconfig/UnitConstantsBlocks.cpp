/*
 * Defines the default contents of the two blocks of the unit constants window, plus the names of
 * the constants' rows. Each block is built on its first call and then shared by reference.
 */
#include "unitconfig/UnitConstantsBlocks.h"

// Eight values, one per poll number, in poll order.
const IntegerBlock& connectionTableBlock()
{
    // Sensor address p on poll number p.
    static const IntegerBlock block(IntegerBlockLayout{
        IntegerRowBytes::kByteAndRowNumber,
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
         QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")}});
    return block;
}

// Ten 16-bit values in the order of unitConstantsRowNames: index 1 is the 5000 ms wait, and
// indices 5 to 7 are the three coefficients of 45.
const IntegerBlock& unitConstantsBlock()
{
    // Active mode, 5000 ms for a sensor's answer, three reserved words, three temperature
    // correction coefficients, two reserved words.
    static const IntegerBlock block(IntegerBlockLayout{
        IntegerRowBytes::kWordHighFirst,
        {QStringLiteral("256"), QStringLiteral("5000"), QStringLiteral("0"), QStringLiteral("0"),
         QStringLiteral("0"), QStringLiteral("45"), QStringLiteral("45"), QStringLiteral("45"),
         QStringLiteral("0"), QStringLiteral("0")}});
    return block;
}

// The names are returned in the same order as the ten defaults of unitConstantsBlock, so index i
// names value i; reordering one list without the other mislabels the rows.
QStringList unitConstantsRowNames()
{
    return {QStringLiteral("Активный режим"),
            QStringLiteral("Ожидание ответа от датчика (мс)"),
            QStringLiteral("Константа 2 (резерв)"),
            QStringLiteral("Константа 3 (резерв)"),
            QStringLiteral("Константа 4 (резерв)"),
            QStringLiteral("Коэффициент температурной коррекции С"),
            QStringLiteral("Коэффициент температурной коррекции СD1"),
            QStringLiteral("Коэффициент температурной коррекции СD2"),
            QStringLiteral("Константа 8 (резерв)"),
            QStringLiteral("Константа 9 (резерв)")};
}
