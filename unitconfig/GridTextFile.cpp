#include "unitconfig/GridTextFile.h"

#include "link/Windows1251.h"
#include "unitconfig/ConstantsTextFile.h"

#include <QRegularExpression>

namespace {
// A CR or an LF would end the cell's line, so the file keeps them as these.
constexpr QChar kStoredCr = QChar(0x09);
constexpr QChar kStoredLf = QChar(0x08);

const QString kWidthPrefix = QStringLiteral("cw");

QString storedText(QString text)
{
    return text.replace(QChar(u'\r'), kStoredCr).replace(QChar(u'\n'), kStoredLf);
}

QString cellText(QString stored)
{
    return stored.replace(kStoredCr, QChar(u'\r')).replace(kStoredLf, QChar(u'\n'));
}

// Lines end at CR LF as written, and also at a lone CR or LF, which no cell text holds.
QStringList fileLines(const QString& content)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = content.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

struct NumberPair
{
    int first = 0;
    int second = 0;
};

// "a,b" with non-negative decimal numbers, blanks allowed around each.
std::optional<NumberPair> numberPair(const QString& text)
{
    static const QRegularExpression pair(QStringLiteral("^\\s*(\\d{1,9})\\s*,\\s*(\\d{1,9})\\s*$"));
    const QRegularExpressionMatch match = pair.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return NumberPair{match.captured(1).toInt(), match.captured(2).toInt()};
}

// Applies one line after the first. A line that is neither a width nor a cell of the grid (an
// empty or blank line, a cell outside, a width that is no number) sets nothing.
void applyLine(const QString& line, GridTexts& grid)
{
    if (line.startsWith(kWidthPrefix)) {
        const std::optional<NumberPair> width = numberPair(line.mid(kWidthPrefix.size()));
        // A width for a column the grid lacks changes nothing.
        if (width && width->first < grid.columns())
            grid.setColumnWidth(width->first, width->second);
        return;
    }
    const int firstComma = line.indexOf(QLatin1Char(','));
    const int secondComma = firstComma < 0 ? -1 : line.indexOf(QLatin1Char(','), firstComma + 1);
    if (secondComma < 0)
        return;
    const std::optional<NumberPair> cell = numberPair(line.left(secondComma));
    if (!cell || !grid.contains(cell->first, cell->second))
        return;
    // The text is the rest of the line, commas and all.
    grid.setText(cell->first, cell->second, cellText(line.mid(secondComma + 1)));
}
} // namespace

GridTexts::GridTexts(int columns, int rows, QVector<int> columnWidths)
    : m_columns(columns), m_rows(rows), m_columnWidths(std::move(columnWidths)), m_cells(columns * rows)
{
    m_columnWidths.resize(columns);
}

bool GridTexts::contains(int column, int row) const
{
    return column >= 0 && column < m_columns && row >= 0 && row < m_rows;
}

void GridTexts::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < m_columns)
        m_columnWidths[column] = width;
}

QString GridTexts::text(int column, int row) const
{
    return contains(column, row) ? m_cells.at(row * m_columns + column) : QString();
}

void GridTexts::setText(int column, int row, const QString& text)
{
    if (contains(column, row))
        m_cells[row * m_columns + column] = text;
}

bool GridTexts::operator==(const GridTexts& other) const
{
    return m_columns == other.m_columns && m_rows == other.m_rows && m_columnWidths == other.m_columnWidths &&
           m_cells == other.m_cells;
}

QByteArray gridFileContent(const GridTexts& grid)
{
    QStringList lines{QStringLiteral("%1,%2").arg(grid.columns()).arg(grid.rows())};
    for (int column = 0; column < grid.columns(); ++column)
        lines << QStringLiteral("cw %1,%2").arg(column).arg(grid.columnWidth(column));
    for (int row = 0; row < grid.rows(); ++row) {
        for (int column = 0; column < grid.columns(); ++column) {
            const QString text = grid.text(column, row);
            if (!text.isEmpty())
                lines << QStringLiteral("%1,%2,").arg(column).arg(row) + storedText(text);
        }
    }
    return constantsFileContent(lines);
}

bool applyGridFile(const QByteArray& content, GridTexts& grid)
{
    const QStringList lines = fileLines(fromWindows1251(withoutFileMarks(content)));
    // A file for a grid of another size does not belong to this one.
    const std::optional<NumberPair> size = lines.isEmpty() ? std::nullopt : numberPair(lines.first());
    if (!size || size->first != grid.columns() || size->second != grid.rows())
        return false;
    for (int i = 1; i < lines.size(); ++i)
        applyLine(lines.at(i), grid);
    return true;
}
