#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Constants files of the store: 8-bit text, one table row per line, every line closed by CR LF,
// every value followed by ';' ("256;" or "1; 1;").

// The longest line the format holds.
constexpr int kConstantsLineMaxChars = 51;

// Cuts a file's content into lines at CR LF pairs. A CR or LF outside such a pair belongs to its
// line, and the bytes after the last pair form no line (a file with LF-only ends has none).
QList<QByteArray> splitConstantsLines(const QByteArray& content);

// The whole file, or nothing when it is no regular file or cannot be opened for reading.
std::optional<QByteArray> readConstantsFile(const QString& path);

// Replaces the file with this content, or leaves the old file as it was when that fails.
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

// The row's value from its line: the first integer of the scan, or nothing when the line does not
// begin with one or is longer than the format allows.
std::optional<int> lineValue(const QByteArray& line, int fieldCount);

// The row's value from a line holding a decimal number, "104.2;" or "104,2;": blanks, an optional
// sign, digits with one '.' or ',' among them and an optional exponent. Nothing when the line does
// not begin with such a number, the number is out of range, or the line is overlong. The closing
// ';' is not needed, so "104" reads as 104.
std::optional<double> lineDecimalValue(const QByteArray& line);

// The bytes of a constants file holding these lines: Windows-1251, every line closed by CR LF.
QByteArray constantsFileContent(const QStringList& lines);
