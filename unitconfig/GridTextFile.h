#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The texts of a string grid as its file keeps them: the grid's size, the width of each column
// in pixels and the text of every cell, header cells included.
class GridTexts
{
public:
    GridTexts(int columns, int rows, QVector<int> columnWidths);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    bool contains(int column, int row) const;

    int columnWidth(int column) const { return m_columnWidths.value(column); }
    void setColumnWidth(int column, int width);

    QString text(int column, int row) const;
    void setText(int column, int row, const QString& text);

    bool operator==(const GridTexts& other) const;

private:
    int m_columns = 0;
    int m_rows = 0;
    QVector<int> m_columnWidths;
    QVector<QString> m_cells; // row by row
};

// The grid file: "columns,rows", then "cw c,width" for every column, then "c,r,text" for every
// cell that holds text, row by row and within a row column by column. Windows-1251, every line
// closed by CR LF; a CR in a text is kept as a TAB and an LF as a backspace (0x08), so each cell
// stays on its line.
QByteArray gridFileContent(const GridTexts& grid);

// Lays a grid file over a grid of the same size: the widths of the columns it names and the texts
// of the cells it names; cells it does not name keep their texts. Lines that cannot be used (a
// cell outside the grid, a width that is no number, a line that is neither) set nothing. A file
// for another size cannot be read: the grid is left as it was and false returned.
bool applyGridFile(const QByteArray& content, GridTexts& grid);
