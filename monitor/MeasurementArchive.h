#pragma once

#include "monitor/ChannelRowStore.h"
#include "monitor/MeasurementRecord.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QFile;

// The measurement archive: one file per channel and day,
//   <working folder>/Данные/<year>/<month name>/<day>/Измерения по каналу <N>.mes
// in Windows-1251 text. Every line is 23 fields, each followed by a TAB, then CR LF; the first
// line holds the header texts, every further line one channel-table row in fields 0 .. 8.
// Paths are built from the working folder captured at start; the process's current folder is
// never changed.
class MeasurementArchive
{
public:
    static constexpr int kFieldsPerLine = 23;
    // Lines this program writes are well under a hundred bytes; anything far longer is not one of
    // its rows and is skipped on loading.
    static constexpr qsizetype kMaxLineBytes = 1024;

    explicit MeasurementArchive(QString workingFolder);
    ~MeasurementArchive();
    // A copy (a reader on another thread) works on the same folder and holds no file open.
    MeasurementArchive(const MeasurementArchive& other);
    MeasurementArchive& operator=(const MeasurementArchive& other);

    // Writes bytes to an open archive file and returns how many reached it, -1 for none. The
    // archive writes through QFile; tests put a short write in its place.
    using FileWriter = std::function<qint64(QFile&, QByteArrayView)>;
    void setFileWriter(FileWriter writer) { m_writeFile = std::move(writer); }

    static QString monthName(int month);
    QString dayFolderPath(const QDate& date) const;
    QString filePath(const QDate& date, int channelIndex) const;

    // Appends one row (its cells joined by TAB, in Windows-1251) to the day's file, creating the
    // folders and the file with its header line as needed. The row starts on a line of its own
    // and is written whole or not at all. False when a folder or the file cannot be made, opened
    // or fully written, or the day's file is no regular file: the caller tells the user.
    bool appendRow(const QDate& date, int channelIndex, QByteArrayView rowCells) const;

    // Lets go of the day files held open between rows; the next row opens its file again. A disk
    // is made read-only only when no file on it is open for writing.
    void releaseFiles() const;

    // Today's rows of a channel, in file order. Creates the folder "Данные" if it is missing, as
    // the program always has, but nothing below it. Rows stays empty when there is no file or it
    // is no regular file.
    ChannelRowStore loadDay(const QDate& date, int channelIndex) const;
    // The same for every channel at once. The files are read on as many threads as the machine
    // has cores, each file on one: a busy day is millions of rows, and the program waits for
    // them before its window appears.
    std::array<ChannelRowStore, kChannelCount> loadDays(const QDate& date) const;
    // The same without creating anything: browsing an earlier day leaves the archive as it is.
    std::array<ChannelRowStore, kChannelCount> readDays(const QDate& date) const;
    QString archiveFolderPath() const;

    // The lines as written.
    static QByteArray headerLine();
    static QByteArray rowLine(QByteArrayView rowCells);

    // Reads archive content: line 0 is skipped when it is the header (a file cut off before its
    // header was written starts with a row); every complete line
    // (ended by CR LF) with at least nine TAB-ended fields gives one row of its first nine
    // fields, kept whole. Lines that are longer than kMaxLineBytes or have fewer fields are
    // skipped, and a last line without CR LF is dropped.
    static ChannelRowStore parseContent(QByteArrayView content);
    static ChannelRowStore parseContent(QByteArrayView content,
                                        std::shared_ptr<const ChannelRowFormat> format);

private:
    // Each channel's file of the day is kept open between rows: opening and closing it for every
    // record cost more than the row itself. `end` is where the last row written ended; a file
    // that no longer ends there (changed, cut, removed or replaced: `made` tells) is opened anew. The day
    // folder made for the last row spares the look at the folders.
    struct OpenDayFile
    {
        std::unique_ptr<QFile> file;
        QString path;
        qint64 end = -1;
        QDateTime made;
    };
    enum class AppendResult
    {
        Written,
        NotOpened, // nothing was written
        NotWritten // opened, and left as it was
    };
    AppendResult appendToFile(int channelIndex, const QString& path, QByteArrayView rowCells) const;
    AppendResult appendToOpenFile(OpenDayFile& open, QByteArrayView rowCells) const;
    AppendResult appendToNewlyOpened(OpenDayFile* keep, const QString& path, QByteArrayView rowCells) const;
    static bool endsWhereLeft(const OpenDayFile& open);
    qint64 write(QFile& file, QByteArrayView bytes) const;
    // What goes before a row appended to a file of `size` bytes: the header, a CR LF, or nothing.
    static QByteArray lineStart(QFile& file, qint64 size);
    ChannelRowStore readDay(const QDate& date, int channelIndex,
                            std::shared_ptr<const ChannelRowFormat> format) const;

    QString m_workingFolder;
    FileWriter m_writeFile;
    mutable std::array<OpenDayFile, kChannelCount> m_openFiles;
    mutable QString m_madeFolder;
};
