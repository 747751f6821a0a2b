#pragma once

#include "unitconfig/BlockCells.h"

#include <QTableWidget>
#include <QVector>

// A cell of a grid, counted from the top left including the fixed header cells.
struct GridCell
{
    int row = 0;
    int column = 0;
};

// A string grid as the configuration windows show a block: fixed cells for headers and row
// names, and the block's value cells, editable, listed in block order. A click on a value cell
// starts editing it; the typed text reaches the cell when the edit ends or is committed.
class BlockGrid : public QTableWidget, public BlockCells
{
    Q_OBJECT
public:
    BlockGrid(int rows, int columns, QWidget* parent = nullptr);

    // A header or row-name cell: shown like a header, never edited.
    void setFixedText(int row, int column, const QString& text);
    // The block's cells, in the order the block lists them; each starts as `initialText`.
    void setValueCells(const QVector<GridCell>& cells, const QString& initialText);

    QString text(int row, int column) const;
    QStringList values() const override;
    void setValues(const QStringList& texts) override;

    // Ends any edit in progress and keeps the typed text in its cell, so that the values read
    // next are the ones on screen.
    void commitEdits() override;

    // No column is made wider than this, whatever its text or its file says: a width from a file
    // edited by hand must not make a window larger than any screen (its image alone would take
    // gigabytes). Every text the windows write fits well within it.
    static constexpr int kWidestColumnPx = 800;

    // Sizes the columns to their texts (a value column at least `valueColumnMinWidth` wide) and
    // the grid to its cells, so every cell shows without scrolling.
    void fitToContents(int valueColumnMinWidth);
    // The same with a smallest width for each column, as a design or a file gives them.
    void fitToContents(const QVector<int>& columnMinWidths);

private:
    QTableWidgetItem* cell(int row, int column);

    QVector<GridCell> m_valueCells;
};
