#pragma once

#include "monitor/MeasurementArchive.h"

#include <QByteArray>
#include <QDate>

#include <limits>
#include <vector>

// How far a channel's archive has been handled: the rows of the day file of `date` that are
// done. Rows are counted as the file's complete lines after its header.
struct BacklogPosition
{
    QDate date;
    qint64 rows = 0;

    bool operator==(const BacklogPosition& other) const { return date == other.date && rows == other.rows; }
};

// One archive row past the position: its cells (the line without its trailing fields) and the
// position once it is done.
struct BacklogRow
{
    QByteArray cells;
    BacklogPosition after;
};

// Reads a channel's day files forward from a position, day after day up to today, in slices:
// the archive is the durable store of what the broker has not acknowledged yet.
class ArchiveBacklog
{
public:
    // A day file's last line without CR LF is still being written (or was cut by a crash): it is
    // read once it is complete, or skipped once its day is over.
    ArchiveBacklog(const MeasurementArchive& archive, int channelIndex)
        : m_archive(&archive), m_channelIndex(channelIndex)
    {}

    void reset(const BacklogPosition& from);
    BacklogPosition position() const { return {m_date, m_rows}; }

    // Up to `maxRows` rows past the position, which moves past them.
    std::vector<BacklogRow> read(int maxRows, const QDate& today);
    // True when the last read found nothing more: today's file ends with a complete line.
    bool atEnd() const { return m_atEnd; }

    // The end of today's file, or of its first `sizeBytes` when it has grown since: where a link
    // that starts afresh begins.
    static BacklogPosition endOfDay(const MeasurementArchive& archive, int channelIndex, const QDate& today,
                                    qint64 sizeBytes = std::numeric_limits<qint64>::max());

private:
    bool findOffset(class QFile& file, qint64 sizeBytes = std::numeric_limits<qint64>::max());
    bool nextDay(const QDate& today);

    const MeasurementArchive* m_archive;
    int m_channelIndex;
    QDate m_date;
    qint64 m_rows = 0;
    qint64 m_offset = -1; // byte offset of the next row in the file, -1 when it must be found
    bool m_atEnd = false;
};
