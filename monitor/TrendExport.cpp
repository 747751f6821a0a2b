/*
 * Turns the rows a plot shows into CSV text, and builds the titles of saved pictures.
 * TrendCsvWriter remembers where it stopped between calls: which channel, and which row within it.
 * On its first call it writes the header line. After that it writes each channel's rows, in the
 * order given, from the channel's first row up to the row count it saw at construction. Rows
 * outside the time window are looked at but not written. trendCsv drains a writer in one call,
 * while TrendCsvSave pulls slices from any TrendCsvSource on a zero-interval timer into a
 * QSaveFile until atEnd() is true.
 */
#include "monitor/TrendExport.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const QString kHeaderLine = QStringLiteral("Канал;Время;Влажность, %;Т2,град С");
constexpr char kSeparator = ';';
constexpr char kLineEnd[] = "\r\n";

QString clockText(double seconds)
{
    // Rounded to whole seconds and held within one day, so the end of the day reads 24:00:00 and
    // does not wrap: 86399.6 rounds to 86400 and reads 24:00:00, and a negative value reads
    // 00:00:00.
    const int whole = std::clamp(int(std::lround(seconds)), 0, 24 * 3600);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

QString trendTitle(const QString& what, const QDate& day, double fromSeconds, double toSeconds)
{
    return QStringLiteral("%1, %2, %3 – %4")
        .arg(what, day.toString(QStringLiteral("dd.MM.yyyy")), clockText(fromSeconds), clockText(toSeconds));
}

QString trendRangeTitle(const QString& what, const QDate& fromDay, double fromSeconds, const QDate& toDay,
                        double toSeconds)
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("%1, %2 %3 – %4 %5")
        .arg(what, fromDay.toString(format), clockText(fromSeconds), toDay.toString(format),
             clockText(toSeconds));
}

QByteArray trendCsv(const std::vector<TrendExportChannel>& channels, double fromSeconds, double toSeconds)
{
    TrendCsvWriter writer(channels, fromSeconds, toSeconds);
    QByteArray csv;
    while (!writer.atEnd())
        writer.appendSlice(csv, std::numeric_limits<int>::max());
    return csv;
}

QLocale trendCsvLocale()
{
    // Russian whatever the user's locale: the file is meant for a spreadsheet set up in Russian.
    QLocale russian(QLocale::Russian, QLocale::Russia);
    // A value such as 1234,5 is then written as one number, with no group separator inside it.
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    return russian;
}

QByteArray trendCsvHeaderLine()
{
    // The header uses the same Windows-1251 conversion as the rows and ends in CR LF like them.
    return toWindows1251(kHeaderLine) + kLineEnd;
}

void appendTrendCsvRow(QByteArray& out, const QByteArray& channelNumber, const QByteArray& date,
                       const RowReading& reading, const QLocale& russian)
{
    out += channelNumber;
    out += kSeparator;
    // An empty date leaves only the time, which is how TrendCsvWriter writes rows; otherwise the
    // date and a space come first.
    if (!date.isEmpty()) {
        out += date;
        out += ' ';
    }
    out += timeText(QTime::fromMSecsSinceStartOfDay(reading.secondsOfDay * 1000)).toLatin1();
    out += kSeparator;
    // An invalid reading leaves its field empty but keeps the separator, so the columns stay
    // aligned.
    if (reading.humidityValid)
        out += formatTableNumber(reading.humidity, russian).toLatin1();
    out += kSeparator;
    if (reading.t2Valid)
        out += formatTableNumber(reading.t2, russian).toLatin1();
    out += kLineEnd;
}

TrendCsvWriter::TrendCsvWriter(std::vector<TrendExportChannel> channels, double fromSeconds, double toSeconds)
    : m_channels(std::move(channels)), m_fromSeconds(fromSeconds), m_toSeconds(toSeconds),
      m_russian(trendCsvLocale())
{
    for (const TrendExportChannel& channel : m_channels) {
        // A channel without a store counts as empty. Its end is fixed here, so rows added later
        // are not written. rowsInAll adds each channel's rows from firstRow (a negative one counts
        // from 0) to this end: firstRow 100 with 1100 rows adds 1000.
        const int end = channel.rows ? channel.rows->rowCount() : 0;
        m_endRows.push_back(end);
        m_rowsInAll += std::max(0, end - std::max(channel.firstRow, 0));
    }
    if (!m_channels.empty())
        m_row = std::max(m_channels.front().firstRow, 0);
}

bool TrendCsvWriter::atEnd() const
{
    // Only true once the header has been written, so even an empty channel list gives a header
    // line.
    return m_headerWritten && m_channel >= m_channels.size();
}

void TrendCsvWriter::appendSlice(QByteArray& out, int maxRows)
{
    if (!m_headerWritten) {
        out += trendCsvHeaderLine();
        m_headerWritten = true;
    }
    while (maxRows > 0 && m_channel < m_channels.size()) {
        const TrendExportChannel& channel = m_channels[m_channel];
        // A store emptied meanwhile (a new day) has no more rows to give.
        const int end = channel.rows ? std::min(m_endRows[m_channel], channel.rows->rowCount()) : 0;
        // A spent channel moves the writer to the next channel's first row; the continue checks
        // the loop again without using any budget.
        if (m_row >= end) {
            if (++m_channel < m_channels.size())
                m_row = std::max(m_channels[m_channel].firstRow, 0);
            continue;
        }
        const QByteArray number = QByteArray::number(channel.channelIndex + 1);
        // qint64 keeps m_row + maxRows from overflowing when maxRows is INT_MAX. For example,
        // m_row 500, end 3000 and maxRows 2048 give sliceEnd 2548, so 2048 rows are taken.
        const int sliceEnd = int(std::min<qint64>(end, qint64(m_row) + maxRows));
        const int taken = sliceEnd - m_row;
        for (; m_row < sliceEnd; ++m_row)
            appendRow(out, number, channel.rows->reading(m_row));
        // Counted as looked at whether or not appendRow writes them, so progress also moves
        // through rows outside the time window.
        m_rowsDone += taken;
        maxRows -= taken;
    }
}

void TrendCsvWriter::appendRow(QByteArray& out, const QByteArray& number, const RowReading& reading) const
{
    // Skips rows with a negative time and rows outside fromSeconds..toSeconds; both ends of that
    // window are included.
    if (reading.secondsOfDay < 0 || reading.secondsOfDay < m_fromSeconds ||
        reading.secondsOfDay > m_toSeconds)
        return;
    appendTrendCsvRow(out, number, {}, reading, m_russian);
}

TrendCsvSave::TrendCsvSave(const QString& path, TrendCsvWriter writer, QObject* parent)
    : TrendCsvSave(path, std::make_unique<TrendCsvWriter>(std::move(writer)), parent)
{}

TrendCsvSave::TrendCsvSave(const QString& path, std::unique_ptr<TrendCsvSource> source, QObject* parent)
    : QObject(parent), m_path(path), m_writer(std::move(source)), m_file(path)
{
    // A zero interval fires on each pass of the event loop, so slices follow one another while the
    // window still handles its own events in between.
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &TrendCsvSave::writeSlice);
}

bool TrendCsvSave::start()
{
    // QSaveFile writes to a temporary file; the target is only replaced on commit.
    if (!m_file.open(QIODevice::WriteOnly))
        return false;
    m_sliceTimer.start();
    return true;
}

void TrendCsvSave::cancel()
{
    m_sliceTimer.stop();
    // A save that never opened, or whose file was already committed and closed, has nothing to
    // drop.
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    m_file.commit(); // a cancelled QSaveFile drops its temporary file here
}

void TrendCsvSave::writeSlice()
{
    // Rows are checked against the clock in small steps: a slice ends soon after its budget.
    constexpr int kRowsPerStep = 2048;
    QElapsedTimer clock;
    clock.start();
    m_slice.clear();
    // Each step is at most 2048 rows, so a slice runs for about kSliceBudgetMs plus one step; the
    // buffer is cleared and reused for each slice.
    while (!m_writer->atEnd() && clock.elapsed() < kSliceBudgetMs)
        m_writer->appendSlice(m_slice, kRowsPerStep);
    // A short write ends the save as failed.
    if (m_file.write(m_slice) != m_slice.size())
        return finish(false);
    emit progressed(m_writer->rowsDone(), m_writer->rowsInAll());
    if (m_writer->atEnd())
        finish(m_file.flush() && m_file.commit());
}

void TrendCsvSave::finish(bool saved)
{
    m_sliceTimer.stop();
    // A failure before commit drops the temporary file here; after a commit the file is already
    // closed.
    if (!saved && m_file.isOpen()) {
        m_file.cancelWriting();
        m_file.commit();
    }
    // The timer was stopped first, so no further slice runs after this; cancel() emits nothing.
    emit finished(saved);
}
