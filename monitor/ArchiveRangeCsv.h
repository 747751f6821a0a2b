#pragma once

#include "monitor/MeasurementArchive.h"
#include "monitor/TrendExport.h"

#include <QFile>

#include <memory>

class ArchiveRowLineReader;

// The rows of a stretch of a range of days as the plot's CSV holds them, read again from the day
// files piece by piece (the range's rows are never held) and, for today, from the table as it
// stands. Times are seconds from the start of the first day; each row's time has its date before
// it. Progress counts bytes of files and rows of the table.
class ArchiveRangeCsvWriter : public TrendCsvSource
{
public:
    struct Channel
    {
        int channelIndex = 0;
        // Today's rows, from `liveFirstRow` on, when the range ends today.
        const ChannelRowStore* liveRows = nullptr;
        int liveFirstRow = 0;
    };

    ArchiveRangeCsvWriter(const MeasurementArchive& archive, const QDate& firstDay, const QDate& liveDay,
                          std::vector<Channel> channels, double fromSeconds, double toSeconds);
    ~ArchiveRangeCsvWriter() override;

    void appendSlice(QByteArray& out, int maxRows) override;
    bool atEnd() const override { return m_headerWritten && m_channel >= m_channels.size(); }
    qint64 rowsDone() const override { return m_done; }
    qint64 rowsInAll() const override { return m_inAll; }

private:
    QDate dayOf(int dayIndex) const { return m_firstDay.addDays(dayIndex); }
    void openSource();
    void nextSource();
    int appendFromFile(QByteArray& out);
    int appendFromTable(QByteArray& out, int maxRows);
    void appendIfInside(QByteArray& out, int dayIndex, const RowReading& reading);

    MeasurementArchive m_archive;
    QDate m_firstDay;
    QDate m_liveDay;
    std::vector<Channel> m_channels;
    double m_fromSeconds;
    double m_toSeconds;
    int m_firstDayIndex = 0;
    int m_lastDayIndex = 0;
    QLocale m_russian;
    bool m_headerWritten = false;
    size_t m_channel = 0;
    int m_dayIndex = 0;
    bool m_sourceOpen = false;
    QFile m_file;
    std::unique_ptr<ArchiveRowLineReader> m_reader;
    int m_liveRow = -1;
    int m_liveEnd = 0;
    qint64 m_done = 0;
    qint64 m_inAll = 0;
};
