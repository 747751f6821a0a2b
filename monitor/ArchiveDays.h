#pragma once

#include "monitor/MeasurementArchive.h"

#include <QDate>
#include <QList>

// Which days the archive holds: a day counts when at least one channel's file of it is a regular
// file. Nothing is created or changed while looking.
namespace ArchiveDays {
bool hasFiles(const MeasurementArchive& archive, const QDate& day);
// The days of a month that have files, in order.
QList<QDate> daysWithFiles(const MeasurementArchive& archive, int year, int month);

// A channel's file of a day that is there but could not be read whole: not a regular file,
// unreadable, empty, cut off in the middle of a line, or holding lines that are no rows.
struct FileProblem
{
    QDate day;
    int channelIndex = 0;
};
// Whether a day's file, read as `rowsRead` rows, is one of those. A missing file is none: a
// channel without a sensor has no files.
bool fileLooksDamaged(const MeasurementArchive& archive, const QDate& day, int channelIndex, int rowsRead);
// The one status-bar text that names them, day by day; empty for none.
QString problemsText(const QList<FileProblem>& problems);
} // namespace ArchiveDays
