#include "plantlink/ArchiveBacklog.h"

#include "link/Windows1251.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {
constexpr qint64 kChunkBytes = 256 * 1024;
// Days looked at in one read when the position is far behind (a file per day may be missing).
constexpr int kDaysPerRead = 400;

bool isHeaderLine(QByteArrayView line)
{
    static const QByteArray header = MeasurementArchive::headerLine();
    return line.size() + 2 == header.size() && header.startsWith(line);
}

// The row cells of an archive line: its first nine TAB-ended fields.
QByteArray rowCells(QByteArrayView line)
{
    qsizetype end = 0;
    for (int field = 0; field < kMeasurementColumnCount; ++field) {
        const qsizetype tab = line.indexOf('\t', end);
        if (tab < 0)
            return line.toByteArray();
        end = tab + 1;
    }
    return line.first(end - 1).toByteArray();
}
} // namespace

void ArchiveBacklog::reset(const BacklogPosition& from)
{
    m_date = from.date;
    m_rows = from.rows;
    m_offset = -1;
    m_atEnd = false;
}

bool ArchiveBacklog::nextDay(const QDate& today)
{
    if (m_date >= today)
        return false;
    m_date = m_date.addDays(1);
    m_rows = 0;
    m_offset = 0;
    return true;
}

// Walks the file's complete lines in its first `sizeBytes` from the start to the row after m_rows.
// A file with fewer rows than the position (replaced meanwhile) is taken from its end.
bool ArchiveBacklog::findOffset(QFile& file, qint64 sizeBytes)
{
    qint64 offset = 0;
    qint64 rows = 0;
    qint64 readBytes = 0;
    bool firstLine = true;
    QByteArray pending;
    file.seek(0);
    while (rows < m_rows && readBytes < sizeBytes) {
        const QByteArray chunk = file.read(std::min(kChunkBytes, sizeBytes - readBytes));
        readBytes += chunk.size();
        if (chunk.isEmpty())
            break;
        pending += chunk;
        qsizetype start = 0;
        for (qsizetype end; rows < m_rows && (end = pending.indexOf("\r\n", start)) >= 0; start = end + 2) {
            const QByteArrayView line = QByteArrayView(pending).sliced(start, end - start);
            if (!(firstLine && isHeaderLine(line)))
                ++rows;
            firstLine = false;
            offset += end + 2 - start;
        }
        pending.remove(0, start);
    }
    m_rows = rows;
    m_offset = offset;
    return true;
}

std::vector<BacklogRow> ArchiveBacklog::read(int maxRows, const QDate& today)
{
    std::vector<BacklogRow> rows;
    m_atEnd = false;
    if (!m_date.isValid() || m_date > today)
        reset({today, 0});
    int days = 0;
    while (int(rows.size()) < maxRows) {
        QFile file(m_archive->filePath(m_date, m_channelIndex));
        if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly)) {
            if (++days < kDaysPerRead && nextDay(today))
                continue;
            m_atEnd = m_date >= today;
            return rows;
        }
        if (m_offset < 0)
            findOffset(file);
        file.seek(m_offset);
        bool fileDone = false;
        while (int(rows.size()) < maxRows) {
            const QByteArray chunk = file.read(kChunkBytes);
            if (chunk.isEmpty()) {
                fileDone = true;
                break;
            }
            qsizetype start = 0;
            for (qsizetype end; int(rows.size()) < maxRows && (end = chunk.indexOf("\r\n", start)) >= 0;
                 start = end + 2) {
                const QByteArrayView line = QByteArrayView(chunk).sliced(start, end - start);
                const bool header = m_offset == 0 && isHeaderLine(line);
                m_offset += end + 2 - start;
                if (header)
                    continue;
                ++m_rows;
                rows.push_back({rowCells(line), {m_date, m_rows}});
            }
            if (int(rows.size()) >= maxRows)
                return rows;
            if (start < chunk.size()) {
                // A line longer than the rest of the chunk, or the file's incomplete last line.
                if (file.atEnd()) {
                    if (m_date >= today)
                        return rows; // still being written: not at the end yet
                    fileDone = true;
                    break;
                }
                // A line longer than a chunk is no row of this program's: passed over.
                if (start == 0)
                    m_offset += chunk.size();
                file.seek(m_offset);
            }
        }
        if (!fileDone)
            return rows;
        if (!(++days < kDaysPerRead && nextDay(today))) {
            m_atEnd = m_date >= today;
            return rows;
        }
    }
    return rows;
}

BacklogPosition ArchiveBacklog::endOfDay(const MeasurementArchive& archive, int channelIndex,
                                         const QDate& today, qint64 sizeBytes)
{
    ArchiveBacklog backlog(archive, channelIndex);
    backlog.reset({today, std::numeric_limits<qint64>::max()});
    QFile file(archive.filePath(today, channelIndex));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return {today, 0};
    backlog.findOffset(file, sizeBytes);
    return backlog.position();
}
