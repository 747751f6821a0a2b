#include "monitor/MeasurementArchive.h"

#include "monitor/ArchiveRowLines.h"
#include "monitor/ArchiveThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstring>
#include <vector>

namespace {
const QString kArchiveFolder = QStringLiteral("Данные");

QByteArray lineFromCells(QByteArrayView cells)
{
    QByteArray line;
    line.reserve(cells.size() + MeasurementArchive::kFieldsPerLine + 2);
    line.append(cells);
    // The nine cells carry eight TABs between them; the ninth field's TAB and fourteen empty
    // fields follow.
    line.append(MeasurementArchive::kFieldsPerLine - (kMeasurementColumnCount - 1), '\t');
    line.append("\r\n");
    return line;
}

} // namespace

MeasurementArchive::MeasurementArchive(QString workingFolder) : m_workingFolder(std::move(workingFolder)) {}

MeasurementArchive::~MeasurementArchive() = default;

MeasurementArchive::MeasurementArchive(const MeasurementArchive& other)
    : m_workingFolder(other.m_workingFolder), m_writeFile(other.m_writeFile)
{}

MeasurementArchive& MeasurementArchive::operator=(const MeasurementArchive& other)
{
    if (this != &other) {
        releaseFiles();
        m_workingFolder = other.m_workingFolder;
        m_writeFile = other.m_writeFile;
        m_madeFolder.clear();
    }
    return *this;
}

QString MeasurementArchive::monthName(int month)
{
    static const QString names[] = {
        QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
        QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь"),
    };
    return month >= 1 && month <= 12 ? names[month - 1] : QString();
}

QString MeasurementArchive::archiveFolderPath() const
{
    return QDir(m_workingFolder).filePath(kArchiveFolder);
}

QString MeasurementArchive::dayFolderPath(const QDate& date) const
{
    return QDir(m_workingFolder)
        .filePath(kArchiveFolder + QLatin1Char('/') + QString::number(date.year()) + QLatin1Char('/') +
                  monthName(date.month()) + QLatin1Char('/') + QString::number(date.day()));
}

QString MeasurementArchive::filePath(const QDate& date, int channelIndex) const
{
    return dayFolderPath(date) + QStringLiteral("/Измерения по каналу ") + QString::number(channelIndex + 1) +
           QStringLiteral(".mes");
}

QByteArray MeasurementArchive::headerLine()
{
    QString cells;
    for (const QString& text : measurementHeaderTexts()) {
        if (!cells.isEmpty())
            cells.append(QLatin1Char('\t'));
        cells.append(text);
    }
    return lineFromCells(toWindows1251(cells));
}

QByteArray MeasurementArchive::rowLine(QByteArrayView rowCells)
{
    return lineFromCells(rowCells);
}

bool MeasurementArchive::appendRow(const QDate& date, int channelIndex, QByteArrayView rowCells) const
{
    const QString folder = dayFolderPath(date);
    // The folder made for the row before stands as a rule; should it have gone, the row is tried
    // once more with the folder made anew.
    if (folder == m_madeFolder) {
        const AppendResult result = appendToFile(channelIndex, filePath(date, channelIndex), rowCells);
        if (result != AppendResult::NotOpened)
            return result == AppendResult::Written;
        m_madeFolder.clear();
    }
    // mkpath also fails where a plain file stands in place of a folder.
    if (!QDir().mkpath(folder))
        return false;
    m_madeFolder = folder;
    return appendToFile(channelIndex, filePath(date, channelIndex), rowCells) == AppendResult::Written;
}

MeasurementArchive::AppendResult MeasurementArchive::appendToFile(int channelIndex, const QString& path,
                                                                  QByteArrayView rowCells) const
{
    OpenDayFile* open =
        channelIndex >= 0 && channelIndex < kChannelCount ? &m_openFiles[size_t(channelIndex)] : nullptr;
    if (open && open->file) {
        if (open->path == path && endsWhereLeft(*open))
            return appendToOpenFile(*open, rowCells);
        *open = {};
    }
    return appendToNewlyOpened(open, path, rowCells);
}

void MeasurementArchive::releaseFiles() const
{
    for (OpenDayFile& open : m_openFiles)
        open = {};
}

bool MeasurementArchive::endsWhereLeft(const OpenDayFile& open)
{
    // The file at the path must be the one held open: rows written to a file removed or replaced
    // underneath would be seen by nobody. Qt names no file's identity; a file put in its place
    // (an editor saving, a copy) was made after it.
    const QFileInfo onDisk(open.path);
    if (!onDisk.isFile() || onDisk.size() != open.end)
        return false;
    const QDateTime made = onDisk.birthTime();
    if (made.isValid())
        return made == open.made;
    // A file system that keeps no birth time: the replacing was written after the last row.
    return onDisk.lastModified() == open.file->fileTime(QFileDevice::FileModificationTime);
}

MeasurementArchive::AppendResult MeasurementArchive::appendToOpenFile(OpenDayFile& open,
                                                                      QByteArrayView rowCells) const
{
    const QByteArray bytes = rowLine(rowCells);
    if (write(*open.file, bytes) == bytes.size()) {
        open.end += bytes.size();
        return AppendResult::Written;
    }
    // A row is in the file whole or not at all; the next row opens the file anew.
    open.file->resize(open.end);
    open = {};
    return AppendResult::NotWritten;
}

MeasurementArchive::AppendResult
MeasurementArchive::appendToNewlyOpened(OpenDayFile* keep, const QString& path, QByteArrayView rowCells) const
{
    // Unbuffered, so that each row is on disk once written, and a write that stops part-way (a
    // full disk) is seen at once and can be undone.
    constexpr QIODevice::OpenMode kMode = QIODevice::ReadWrite | QIODevice::Unbuffered;
    auto file = std::make_unique<QFile>(path);
    const QFileInfo existing(path);
    const bool created = !existing.exists() && !existing.isSymLink();
    if (created) {
        if (!file->open(kMode | QIODevice::NewOnly))
            return AppendResult::NotOpened;
    } else if (!existing.isFile() || !file->open(kMode | QIODevice::Append)) {
        // Only a regular file is written: a FIFO would hold the program until someone read it.
        // An existing file that cannot be opened is never recreated: that would lose its rows.
        return AppendResult::NotOpened;
    }
    const qint64 sizeBefore = file->size();
    const QByteArray bytes = lineStart(*file, sizeBefore) + rowLine(rowCells);
    if (write(*file, bytes) == bytes.size()) {
        if (keep) {
            // In local time, as QFileInfo gives it: two local times compare without a conversion.
            const QDateTime made = file->fileTime(QFileDevice::FileBirthTime).toLocalTime();
            *keep = {std::move(file), path, sizeBefore + bytes.size(), made};
        }
        return AppendResult::Written;
    }
    // What a failed write left is cut off again, and a file made for it goes with it.
    file->resize(sizeBefore);
    if (created)
        file->remove();
    return AppendResult::NotWritten;
}

QByteArray MeasurementArchive::lineStart(QFile& file, qint64 size)
{
    // A file that has no line yet gets the header first.
    if (size == 0)
        return headerLine();
    // A last line without its CR LF (cut off, edited by hand) is ended first, so the row never
    // joins it; the content before stays as it is.
    char end[2] = {};
    if (size < 2 || !file.seek(size - 2) || file.read(end, 2) != 2 || end[0] != '\r' || end[1] != '\n')
        return QByteArrayLiteral("\r\n");
    return {};
}

qint64 MeasurementArchive::write(QFile& file, QByteArrayView bytes) const
{
    if (m_writeFile)
        return m_writeFile(file, bytes);
    return file.write(bytes.data(), bytes.size());
}

ChannelRowStore MeasurementArchive::loadDay(const QDate& date, int channelIndex) const
{
    QDir(m_workingFolder).mkdir(kArchiveFolder);
    return readDay(date, channelIndex, ChannelRowFormat::current());
}

std::array<ChannelRowStore, kChannelCount> MeasurementArchive::loadDays(const QDate& date) const
{
    QDir(m_workingFolder).mkdir(kArchiveFolder);
    return readDays(date);
}

std::array<ChannelRowStore, kChannelCount> MeasurementArchive::readDays(const QDate& date) const
{
    // Taken here: the format of the user's locale is looked up on this thread only.
    const std::shared_ptr<const ChannelRowFormat> format = ChannelRowFormat::current();
    std::array<ChannelRowStore, kChannelCount> days;
    std::atomic<int> nextChannel{0};
    const auto readFiles = [&] {
        for (int k = nextChannel++; k < kChannelCount; k = nextChannel++)
            days[size_t(k)] = readDay(date, k, format);
    };
    runOnThreads(archiveReadThreads(), readFiles);
    return days;
}

ChannelRowStore MeasurementArchive::readDay(const QDate& date, int channelIndex,
                                            std::shared_ptr<const ChannelRowFormat> format) const
{
    QFile file(filePath(date, channelIndex));
    // Only a regular file is read: opening a FIFO waits for a writer, and the window would never
    // appear.
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return ChannelRowStore(std::move(format));
    ChannelRowStore rows(std::move(format));
    forEachArchiveRowLine(file,
                          [&](QByteArrayView line) { rows.appendArchiveFields(line, AlarmColour::Normal); });
    return rows;
}

ChannelRowStore MeasurementArchive::parseContent(QByteArrayView content)
{
    return parseContent(content, ChannelRowFormat::current());
}

ChannelRowStore MeasurementArchive::parseContent(QByteArrayView content,
                                                 std::shared_ptr<const ChannelRowFormat> format)
{
    ChannelRowStore rows(std::move(format));
    ArchiveRowLineSplitter().feed(
        content, [&](QByteArrayView line) { rows.appendArchiveFields(line, AlarmColour::Normal); });
    return rows;
}
