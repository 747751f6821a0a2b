#include "unitconfig/ConstantsTextFile.h"

#include "link/Windows1251.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cmath>
#include <limits>

namespace {
bool isScanBlank(char c)
{
    // The blanks the C scanner skips before a number and matches for a space in the pattern.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skipBlanks(const QByteArray& line, qsizetype& i)
{
    while (i < line.size() && isScanBlank(line.at(i)))
        ++i;
}

std::optional<int> scanInteger(const QByteArray& line, qsizetype& i)
{
    skipBlanks(line, i);
    qsizetype at = i;
    bool negative = false;
    if (at < line.size() && (line.at(at) == '-' || line.at(at) == '+')) {
        negative = line.at(at) == '-';
        ++at;
    }
    const qsizetype firstDigit = at;
    qint64 magnitude = 0;
    while (at < line.size() && line.at(at) >= '0' && line.at(at) <= '9') {
        magnitude = magnitude * 10 + (line.at(at) - '0');
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
        ++at;
    }
    if (at == firstDigit)
        return std::nullopt;
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    i = at;
    return int(value);
}
} // namespace

QByteArray withoutFileMarks(const QByteArray& content)
{
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    QByteArray text = content.startsWith(byteOrderMark) ? content.mid(byteOrderMark.size()) : content;
    // The end-of-file mark old editors put after the text.
    if (text.endsWith('\x1A'))
        text.chop(1);
    return text;
}

QList<QByteArray> splitConstantsLines(const QByteArray& content)
{
    const QByteArray text = withoutFileMarks(content);
    QList<QByteArray> lines;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(lineStart, i - lineStart));
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < text.size())
        lines.append(text.mid(lineStart));
    return lines;
}

std::optional<QByteArray> readConstantsFile(const QString& path)
{
    QFile file(path);
    // Only a regular file is read: opening a FIFO waits for a writer and would hold the program.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.read(kConstantsFileReadLimit);
    // A line cut at the limit could give a wrong number: only whole lines count.
    if (!file.atEnd())
        content.truncate(content.lastIndexOf('\n') + 1);
    return content;
}

namespace {
// Every byte written and handed to the system: a buffered write accepts bytes a full disk has no
// room for, and only the flush tells.
bool writeWhole(QFileDevice& file, const QByteArray& content)
{
    return file.write(content) == content.size() && file.flush();
}

// A file put in place by rename gets this program's owner and group. Where the existing file
// belongs to someone else (prepared by an administrator), it is written over in place instead.
bool replacingKeepsOwner(const QFileInfo& existing)
{
    if (!existing.exists())
        return true;
    QTemporaryFile probe(existing.absolutePath() + QStringLiteral("/.XXXXXX"));
    if (!probe.open())
        return true; // no file can be made here: the save below falls back to writing in place
    const QFileInfo made(probe.fileName());
    return made.ownerId() == existing.ownerId() && made.groupId() == existing.groupId();
}

// Writes over an existing file, which keeps its owner and mode. When the new bytes do not fit,
// the old ones go back where they were, so the file is never left half written.
bool overwriteInPlace(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray old = file.readAll();
    if (file.seek(0) && writeWhole(file, content) && file.resize(content.size()))
        return true;
    file.seek(0);
    writeWhole(file, old);
    file.resize(old.size());
    return false;
}
} // namespace

bool replaceFileContent(const QString& path, const QByteArray& content)
{
    // Written aside and put in place whole, so a failed write leaves the old file as it was.
    if (replacingKeepsOwner(QFileInfo(path))) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            if (!writeWhole(file, content)) {
                file.cancelWriting();
                return false;
            }
            return file.commit();
        }
    }
    // A folder where no new file can be made (a share, a folder prepared read-only) still lets
    // its existing files be written.
    return overwriteInPlace(path, content);
}

ConstantsLineValues scanConstantsLine(const QByteArray& line, int fieldCount)
{
    ConstantsLineValues result;
    qsizetype i = 0;
    for (int field = 0; field < fieldCount && field < int(result.values.size()); ++field) {
        if (field > 0) {
            // The pattern's "; " between two numbers: the ';' exactly, then any blanks.
            if (i >= line.size() || line.at(i) != ';')
                break;
            ++i;
        }
        const std::optional<int> value = scanInteger(line, i);
        if (!value)
            break;
        result.values[size_t(field)] = *value;
        ++result.count;
    }
    return result;
}

std::optional<int> lineValue(const QByteArray& line, int fieldCount)
{
    const ConstantsLineValues scanned = scanConstantsLine(line, fieldCount);
    if (scanned.count < 1)
        return std::nullopt;
    return scanned.values[0];
}

std::optional<double> lineDecimalValue(const QByteArray& line)
{
    const auto isDigit = [&line](qsizetype at) {
        return at < line.size() && line.at(at) >= '0' && line.at(at) <= '9';
    };
    qsizetype i = 0;
    skipBlanks(line, i);
    const qsizetype start = i;
    if (i < line.size() && (line.at(i) == '-' || line.at(i) == '+'))
        ++i;
    int digits = 0;
    for (; isDigit(i); ++i)
        ++digits;
    // Files written in a locale with a decimal comma hold a comma here.
    if (i < line.size() && (line.at(i) == '.' || line.at(i) == ',')) {
        for (++i; isDigit(i); ++i)
            ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    qsizetype end = i;
    if (i < line.size() && (line.at(i) == 'e' || line.at(i) == 'E')) {
        qsizetype at = i + 1;
        if (at < line.size() && (line.at(at) == '-' || line.at(at) == '+'))
            ++at;
        if (isDigit(at)) {
            while (isDigit(at))
                ++at;
            end = at;
        }
    }
    bool ok = false;
    const double value = line.mid(start, end - start).replace(',', '.').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QByteArray constantsFileContent(const QStringList& lines)
{
    QByteArray content;
    for (const QString& line : lines) {
        content += toWindows1251(line);
        content += "\r\n";
    }
    return content;
}
