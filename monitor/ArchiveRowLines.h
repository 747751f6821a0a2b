#pragma once

#include "monitor/MeasurementArchive.h"

#include <QByteArrayView>
#include <QFile>

#include <cstring>

// Cutting archive content into its row lines, shared by the loader of a day's tables and the
// reader of a range of days.

// Position of the next CR that a LF follows, or -1.
inline qsizetype findCrLf(const char* data, qsizetype size, qsizetype from)
{
    while (from < size) {
        const void* cr = memchr(data + from, '\r', size_t(size - from));
        if (!cr)
            return -1;
        const qsizetype at = static_cast<const char*>(cr) - data;
        if (at + 1 < size && data[at + 1] == '\n')
            return at;
        from = at + 1;
    }
    return -1;
}

// A first line that starts with the header's first text is the header. A file cut off before its
// header reached the disk (power loss, full disk) starts with a row instead, which is kept.
inline bool isHeaderLine(QByteArrayView line)
{
    static const QByteArray firstHeaderField = toWindows1251(measurementHeaderTexts()[0]);
    return line.startsWith(firstHeaderField) &&
           (line.size() == firstHeaderField.size() || line.at(firstHeaderField.size()) == '\t');
}

// Cuts archive content into its row lines, given in pieces: a line may end in a later piece than
// it starts in. Line 0 is skipped when it is the header; lines far longer than a row are skipped.
class ArchiveRowLineSplitter
{
public:
    // Calls `visit` with every row line that ends in `bytes`, without its CR LF, and returns how
    // many bytes from the front it has used up. The rest is an unfinished line: the caller gives
    // it again, with the bytes that follow, or drops it with dropUnfinished().
    template <typename Visit> qsizetype feed(QByteArrayView bytes, Visit visit)
    {
        return feed(
            bytes, [](const char*, qsizetype from, qsizetype) { return from; }, visit);
    }

    // As feed(), for a caller that reads most lines faster on its own, finding their ends as it
    // goes: `readRows(data, from, size)` takes in the lines from `from` on for as long as it can
    // and returns where the first line it leaves starts (`from` when it takes none), which then
    // goes to `visit` as feed() does. A line it takes is no longer than a row. The first line of a
    // file, and one whose start was dropped, always go to `visit`.
    template <typename ReadRows, typename Visit>
    qsizetype feed(QByteArrayView bytes, ReadRows readRows, Visit visit)
    {
        const char* const data = bytes.data();
        const qsizetype size = bytes.size();
        qsizetype lineStart = 0;
        for (;;) {
            if (!m_firstLine && !m_droppedStart)
                lineStart = readRows(data, lineStart, size);
            const qsizetype crlf = findCrLf(data, size, lineStart);
            if (crlf < 0)
                return lineStart;
            const QByteArrayView line(data + lineStart, crlf - lineStart);
            const bool header = m_firstLine && !m_droppedStart && isHeaderLine(line);
            m_firstLine = false;
            if (!header && !m_droppedStart && line.size() <= MeasurementArchive::kMaxLineBytes)
                visit(line);
            m_droppedStart = false;
            lineStart = crlf + 2;
        }
    }

    // The unfinished line is too long to be a row: its end is skipped when it comes.
    void dropUnfinished() { m_droppedStart = true; }

private:
    bool m_firstLine = true;
    bool m_droppedStart = false;
};

// Bytes read from a day file at a time.
inline constexpr qsizetype kArchivePieceBytes = 256 * 1024;

// Reads a file piece by piece into one buffer used again and again: mapping the file, or reading
// it whole, costs a page fault for every few kilobytes of a day that may be fifty megabytes.
class ArchiveRowLineReader
{
public:
    explicit ArchiveRowLineReader(QFile& file)
        : m_file(file),
          m_buffer(kArchivePieceBytes + MeasurementArchive::kMaxLineBytes + 2, Qt::Uninitialized)
    {}

    // Reads the next piece and visits the row lines that end in it. False once the file is read
    // to its end or cannot be read further.
    template <typename Visit> bool readPiece(Visit visit)
    {
        return readPieceInto([&](QByteArrayView bytes) { return m_splitter.feed(bytes, visit); });
    }

    // As readPiece(), with the lines that `readRows` takes read by it (see the splitter's feed()).
    template <typename ReadRows, typename Visit> bool readPiece(ReadRows readRows, Visit visit)
    {
        return readPieceInto([&](QByteArrayView bytes) { return m_splitter.feed(bytes, readRows, visit); });
    }

    bool failed() const { return m_failed; }
    // Whether the file read so far ends in the middle of a line (written partly).
    bool unfinishedEnd() const { return m_kept > 0; }
    qint64 bytesRead() const { return m_bytesRead; }

private:
    template <typename Feed> bool readPieceInto(Feed feed)
    {
        const qint64 got = m_file.read(m_buffer.data() + m_kept, kArchivePieceBytes);
        if (got <= 0) {
            m_failed = got < 0;
            return false; // an unfinished last line is no row
        }
        m_bytesRead += got;
        const qsizetype filled = m_kept + qsizetype(got);
        const qsizetype used = feed(QByteArrayView(m_buffer.constData(), filled));
        m_kept = filled - used;
        if (m_kept > MeasurementArchive::kMaxLineBytes + 1) {
            // Too long for a row: only its last byte is kept, a CR whose LF may come next.
            m_splitter.dropUnfinished();
            m_buffer[0] = m_buffer[filled - 1];
            m_kept = 1;
        } else {
            std::memmove(m_buffer.data(), m_buffer.constData() + used, size_t(m_kept));
        }
        return true;
    }

    QFile& m_file;
    // Room for a piece behind the longest unfinished line that is kept.
    QByteArray m_buffer;
    ArchiveRowLineSplitter m_splitter;
    qsizetype m_kept = 0;
    qint64 m_bytesRead = 0;
    bool m_failed = false;
};

// Every row line of a file. False when the file could not be read to its end. `unfinishedEnd`,
// if given, tells whether the file ends in the middle of a line.
template <typename Visit> bool forEachArchiveRowLine(QFile& file, Visit visit, bool* unfinishedEnd = nullptr)
{
    ArchiveRowLineReader reader(file);
    while (reader.readPiece(visit)) {
    }
    if (unfinishedEnd)
        *unfinishedEnd = reader.unfinishedEnd();
    return !reader.failed();
}
