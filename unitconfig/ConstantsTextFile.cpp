#include "unitconfig/ConstantsTextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>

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

QList<QByteArray> splitConstantsLines(const QByteArray& content)
{
    QList<QByteArray> lines;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i + 1 < content.size(); ++i) {
        if (content.at(i) == '\r' && content.at(i + 1) == '\n') {
            lines.append(content.mid(lineStart, i - lineStart));
            lineStart = i + 2;
            ++i;
        }
    }
    return lines;
}

std::optional<QByteArray> readConstantsFile(const QString& path)
{
    QFile file(path);
    // Only a regular file is read: opening a FIFO waits for a writer and would hold the program.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool replaceFileContent(const QString& path, const QByteArray& content)
{
    // Written aside and put in place whole, so a failed write leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size())
        return false;
    return file.commit();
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
    if (line.size() > kConstantsLineMaxChars)
        return std::nullopt;
    const ConstantsLineValues scanned = scanConstantsLine(line, fieldCount);
    if (scanned.count < 1)
        return std::nullopt;
    return scanned.values[0];
}

std::optional<double> lineDecimalValue(const QByteArray& line)
{
    if (line.size() > kConstantsLineMaxChars)
        return std::nullopt;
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
    // Core5Compat carries its own Windows-1251 table, so this works without ICU too.
    QTextCodec* codec = QTextCodec::codecForName("windows-1251");
    QByteArray content;
    for (const QString& line : lines) {
        content += codec->fromUnicode(line);
        content += "\r\n";
    }
    return content;
}
