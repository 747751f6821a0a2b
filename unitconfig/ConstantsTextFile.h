#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Constants files of the store: 8-bit text, one table row per line, every line closed by CR LF,
// every value followed by ';' ("256;" or "1; 1;").

// No constants file the program uses holds more than a few dozen short lines: this much of a file
// is read, so a huge one costs no time.
constexpr qint64 kConstantsFileReadLimit = 64 * 1024;

// A UTF-8 byte-order mark at the start and an end-of-file mark (Ctrl-Z) at the end are no text.
QByteArray withoutFileMarks(const QByteArray& content);

// Cuts a file's content into lines, without its marks. Lines end at CR LF as written, and also
// at a lone LF or CR (a file edited elsewhere); the bytes after the last end form a last line.
QList<QByteArray> splitConstantsLines(const QByteArray& content);

// The file's first kConstantsFileReadLimit bytes, cut after their last line end when the file goes
// on; nothing when it is no regular file or cannot be opened for reading.
std::optional<QByteArray> readConstantsFile(const QString& path);

// Replaces the file with this content, or leaves the old file as it was when that fails (a full
// disk included). An existing file keeps its owner and mode; in a folder where no file can be
// made, or for a file owned by another user, it is written over in place.
bool replaceFileContent(const QString& path, const QByteArray& content);

// What one line yields under the scan pattern "%d;" (one field) or "%d; %d;" (two fields):
// blanks are skipped before each number, which is an optional sign and decimal digits; the
// scan stops at the first mismatch and the rest of the line is not examined. A number that does
// not fit 32 bits ends the scan like a mismatch.
struct ConstantsLineValues
{
    int count = 0; // integers read, from the first on
    std::array<int, 2> values{};
};
ConstantsLineValues scanConstantsLine(const QByteArray& line, int fieldCount);

// The row's value from its line: the first integer of the scan, whatever follows it (a comment, a
// long tail), or nothing when the line does not begin with one.
std::optional<int> lineValue(const QByteArray& line, int fieldCount);

// The row's value from a line holding a decimal number, "104.2;" or "104,2;": blanks, an optional
// sign, digits with one '.' or ',' among them and an optional exponent. Nothing when the line does
// not begin with such a number or the number is out of range; what follows it does not count. The closing
// ';' is not needed, so "104" reads as 104.
std::optional<double> lineDecimalValue(const QByteArray& line);

// The bytes of a constants file holding these lines: Windows-1251, every line closed by CR LF.
QByteArray constantsFileContent(const QStringList& lines);
