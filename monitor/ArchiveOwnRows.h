#pragma once

#include "monitor/ArchiveRangeSummary.h"

#include <QtGlobal>

// A row of the program's own shape, its readings in whole tenths as it writes them.
struct OwnRow
{
    qint32 secondsOfDay = -1;
    qint32 humidityTenths = 0;
    qint32 t2Tenths = 0;
    bool humidityValid = false;
    bool t2Valid = false;
};

// The builds of the quick reader: one for every processor, and one for processors with wider
// vectors (AVX2), which looks at a row's first 96 bytes in three steps, reads both numbers of a
// row together and gathers a bucket's rows in one vector. A processor without them reads plainly
// whichever is asked.
enum class OwnRowsReader
{
    Plain,
    Wide
};

// The quickest reader this processor runs.
OwnRowsReader quickestOwnRowsReader();

// Reads the rows of the program's own shape in `data` from `from` on, for as long as they follow
// one another, into the finest buckets of `channelIndex` and `dayIndex`, and adds their number to
// `rows`; returns where the first line it leaves starts (`from` when it takes none), which is
// then read the general way. Each row needs a few hundred bytes behind it: the last rows before
// `size` are left too.
qsizetype readOwnRowsInto(OwnRowsReader reader, const char* data, qsizetype from, qsizetype size,
                          ArchiveRangeSummary& summary, int channelIndex, int dayIndex, qint64& rows);

// The first row from `from` as readOwnRowsInto() reads it: where its CR is, or -1 when it leaves
// that line.
qsizetype readFirstOwnRow(OwnRowsReader reader, const char* data, qsizetype from, qsizetype size,
                          OwnRow& row);
