/*
 * Writes the archive rows that fall in a time range as trend CSV, a slice per call. appendSlice
 * writes the header once, then walks each channel's days in order: a day's file is read a piece at
 * a time, and the live day is read from the channel's live rows. The channel, day, open file and
 * live row are kept between calls, so each call carries on where the last one stopped. m_inAll and
 * m_done count file bytes for stored days and rows for the live day, so progress mixes the two
 * units.
 */
#include "monitor/ArchiveRangeCsv.h"

#include "monitor/ArchiveRangeReader.h"
#include "monitor/ArchiveRowLines.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

ArchiveRangeCsvWriter::ArchiveRangeCsvWriter(const MeasurementArchive& archive, const QDate& firstDay,
                                             const QDate& liveDay, std::vector<Channel> channels,
                                             double fromSeconds, double toSeconds)
    : m_archive(archive), m_firstDay(firstDay), m_liveDay(liveDay), m_channels(std::move(channels)),
      m_fromSeconds(fromSeconds), m_toSeconds(toSeconds), m_russian(trendCsvLocale())
{
    constexpr double kDay = ArchiveRangeSummary::kDaySeconds;
    // The start's day index is floored and kept at 0 or more, and the last day is never before the
    // first. For example, a start one and a half days in gives index 1.
    m_firstDayIndex = std::max(0, int(std::floor(fromSeconds / kDay)));
    m_lastDayIndex = std::max(m_firstDayIndex, int(std::floor(toSeconds / kDay)));
    for (const Channel& channel : m_channels) {
        for (int d = m_firstDayIndex; d <= m_lastDayIndex; ++d) {
            // The live day counts rows and other days count file bytes: these are the same units
            // m_done adds as they are read.
            if (dayOf(d) == m_liveDay)
                m_inAll +=
                    channel.liveRows ? std::max(0, channel.liveRows->rowCount() - channel.liveFirstRow) : 0;
            else
                m_inAll +=
                    std::max<qint64>(0, QFileInfo(m_archive.filePath(dayOf(d), channel.channelIndex)).size());
        }
    }
    m_dayIndex = m_firstDayIndex;
}

ArchiveRangeCsvWriter::~ArchiveRangeCsvWriter() = default;

void ArchiveRangeCsvWriter::openSource()
{
    m_sourceOpen = true;
    m_reader.reset();
    m_file.close();
    m_liveRow = -1;
    const Channel& channel = m_channels[m_channel];
    if (dayOf(m_dayIndex) == m_liveDay) {
        if (channel.liveRows) {
            // The row count is taken once here, and later calls read only up to it. Without
            // liveRows, m_liveRow stays -1 and appendSlice moves on to the next source.
            m_liveRow = std::max(channel.liveFirstRow, 0);
            m_liveEnd = channel.liveRows->rowCount();
        }
        return;
    }
    // Only a regular file is read; a damaged or missing day gives no rows here either.
    m_file.setFileName(m_archive.filePath(dayOf(m_dayIndex), channel.channelIndex));
    if (QFileInfo(m_file.fileName()).isFile() && m_file.open(QIODevice::ReadOnly))
        m_reader = std::make_unique<ArchiveRowLineReader>(m_file);
}

void ArchiveRangeCsvWriter::nextSource()
{
    m_sourceOpen = false;
    m_reader.reset();
    m_file.close();
    m_liveRow = -1;
    // Days run inside channels: after the last day, the next channel starts again from the first
    // day.
    if (++m_dayIndex > m_lastDayIndex) {
        m_dayIndex = m_firstDayIndex;
        ++m_channel;
    }
}

void ArchiveRangeCsvWriter::appendIfInside(QByteArray& out, int dayIndex, const RowReading& reading)
{
    const double seconds = double(dayIndex) * ArchiveRangeSummary::kDaySeconds + reading.secondsOfDay;
    // A negative secondsOfDay means the row has no usable time, so it is dropped.
    if (reading.secondsOfDay < 0 || seconds < m_fromSeconds || seconds > m_toSeconds)
        return;
    const QByteArray number = QByteArray::number(m_channels[m_channel].channelIndex + 1);
    appendTrendCsvRow(out, number, dayOf(dayIndex).toString(QStringLiteral("dd.MM.yyyy")).toLatin1(), reading,
                      m_russian);
}

int ArchiveRangeCsvWriter::appendFromFile(QByteArray& out)
{
    int lines = 0;
    const qint64 before = m_reader->bytesRead();
    RowReading reading;
    const bool more = m_reader->readPiece([&](QByteArrayView line) {
        ++lines;
        if (readArchiveRowLine(line, reading))
            appendIfInside(out, m_dayIndex, reading);
    });
    m_done += m_reader->bytesRead() - before;
    if (!more)
        nextSource();
    // The result is at least 1, so appendSlice's budget still shrinks on a piece with no lines and
    // its loop ends.
    return std::max(lines, 1);
}

int ArchiveRangeCsvWriter::appendFromTable(QByteArray& out, int maxRows)
{
    const ChannelRowStore& rows = *m_channels[m_channel].liveRows;
    const int end = std::min({m_liveEnd, rows.rowCount(), m_liveRow + maxRows});
    const int taken = std::max(0, end - m_liveRow);
    for (; m_liveRow < end; ++m_liveRow)
        appendIfInside(out, m_dayIndex, rows.reading(m_liveRow));
    m_done += taken;
    // The live table may have shrunk since openSource. The min then ends the source early instead
    // of reading past the rows.
    if (m_liveRow >= std::min(m_liveEnd, rows.rowCount()))
        nextSource();
    return std::max(taken, 1);
}

void ArchiveRangeCsvWriter::appendSlice(QByteArray& out, int maxRows)
{
    if (!m_headerWritten) {
        out += trendCsvHeaderLine();
        m_headerWritten = true;
    }
    // Once m_channel passes the last channel, every later call adds nothing.
    while (maxRows > 0 && m_channel < m_channels.size()) {
        if (!m_sourceOpen)
            openSource();
        if (m_reader)
            maxRows -= appendFromFile(out);
        else if (m_liveRow >= 0)
            maxRows -= appendFromTable(out, maxRows);
        else
            nextSource();
    }
}
