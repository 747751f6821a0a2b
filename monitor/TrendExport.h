#pragma once

#include "monitor/ChannelRowStore.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

// The rows of one channel that a plot shows: from the first row of the day it draws.
struct TrendExportChannel
{
    int channelIndex = 0;
    const ChannelRowStore* rows = nullptr;
    int firstRow = 0;
};

// The rows behind the visible stretch of a plot, from `fromSeconds` to `toSeconds` of the day,
// as a spreadsheet opens them: a header line, then one line per row with the channel number, the
// time, humidity and T2; Windows-1251, fields separated by ";", the Russian decimal comma and CR LF,
// like the archive files. A reading the sensor marked invalid is an empty field, which a
// spreadsheet leaves out of its charts.
QByteArray trendCsv(const std::vector<TrendExportChannel>& channels, double fromSeconds, double toSeconds);

// A CSV text given piece by piece, so its rows never have to be held whole.
class TrendCsvSource
{
public:
    virtual ~TrendCsvSource() = default;
    // Appends the next lines to `out`, looking at about `maxRows` rows.
    virtual void appendSlice(QByteArray& out, int maxRows) = 0;
    virtual bool atEnd() const = 0;
    // How far it has come, of how far it goes: rows, or bytes of files read.
    virtual qint64 rowsDone() const = 0;
    virtual qint64 rowsInAll() const = 0;
};

// The CSV line of one row: the channel number, the time (with `date` before it when given),
// humidity and T2, as a Russian spreadsheet reads them.
void appendTrendCsvRow(QByteArray& out, const QByteArray& channelNumber, const QByteArray& date,
                       const RowReading& reading, const QLocale& russian);
QByteArray trendCsvHeaderLine();
QLocale trendCsvLocale();

// The plot's rows piece by piece. The rows a channel has when the writer is made are the rows
// written.
class TrendCsvWriter : public TrendCsvSource
{
public:
    TrendCsvWriter(std::vector<TrendExportChannel> channels, double fromSeconds, double toSeconds);

    // Appends the next lines to `out`, up to `maxRows` rows of the stores looked at.
    void appendSlice(QByteArray& out, int maxRows) override;
    bool atEnd() const override;
    // Rows looked at so far and in all.
    qint64 rowsDone() const override { return m_rowsDone; }
    qint64 rowsInAll() const override { return m_rowsInAll; }

private:
    void appendRow(QByteArray& out, const QByteArray& number, const RowReading& reading) const;

    std::vector<TrendExportChannel> m_channels;
    std::vector<int> m_endRows;
    double m_fromSeconds;
    double m_toSeconds;
    QLocale m_russian;
    bool m_headerWritten = false;
    size_t m_channel = 0;
    int m_row = 0;
    qint64 m_rowsDone = 0;
    qint64 m_rowsInAll = 0;
};

// Saves a trend CSV from the event loop in slices of a few milliseconds each, so the window
// keeps answering through a whole day of rows. The file is put in place only when complete:
// a failed or cancelled save leaves the old file as it was.
class TrendCsvSave : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSliceBudgetMs = 8;

    TrendCsvSave(const QString& path, TrendCsvWriter writer, QObject* parent = nullptr);
    TrendCsvSave(const QString& path, std::unique_ptr<TrendCsvSource> source, QObject* parent = nullptr);

    // False, and nothing starts, when the file cannot be made.
    bool start();
    void cancel();
    const QString& path() const { return m_path; }

signals:
    // Rows looked at so far, of `inAll`.
    void progressed(qint64 done, qint64 inAll);
    // Once, when the file is in place (true) or the save failed (false); not after cancel().
    void finished(bool saved);

private:
    void writeSlice();
    void finish(bool saved);

    QString m_path;
    std::unique_ptr<TrendCsvSource> m_writer;
    QSaveFile m_file;
    QTimer m_sliceTimer;
    QByteArray m_slice;
};

// The title of a saved picture: what it shows, the day and the stretch of the day in view, as
// "Канал №3, 14.05.2024, 11:59:00 – 12:01:00". The end of the day reads 24:00:00.
QString trendTitle(const QString& what, const QDate& day, double fromSeconds, double toSeconds);
// The same for a stretch over several days: "Все каналы, 30.11.2024 12:00:00 – 02.12.2024 06:00:00".
QString trendRangeTitle(const QString& what, const QDate& fromDay, double fromSeconds, const QDate& toDay,
                        double toSeconds);
