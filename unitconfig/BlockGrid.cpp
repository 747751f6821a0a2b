/*
 * Shows a configuration block as a fixed-size table whose cells are either fixed labels or
 * editable value cells, and reads and writes the value cells as a list of texts. The constructor
 * turns every cell into an empty label. setValueCells then makes some cells editable and sets the
 * order that values() and setValues() use, so it must run before them and before fitToContents,
 * which widens only value columns. cell() creates missing items on demand and hands them to the
 * table.
 */
#include "unitconfig/BlockGrid.h"

#include <QHeaderView>

BlockGrid::BlockGrid(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent)
{
    // Headers are cells of their own, as in the unit's documentation of each table.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged and AnyKeyPressed open an editor as soon as a value cell becomes current or a
    // key is typed; label cells lack ItemIsEditable and never open one.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Every position gets an item here, so a fresh grid reads as empty text and no cell is
    // editable until setValueCells.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            setFixedText(row, column, QString());
}

QTableWidgetItem* BlockGrid::cell(int row, int column)
{
    QTableWidgetItem* it = item(row, column);
    // A position with no item gets a new one set into the table, so callers can always set text
    // and flags on the result.
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, column, it);
    }
    return it;
}

void BlockGrid::setFixedText(int row, int column, const QString& text)
{
    QTableWidgetItem* it = cell(row, column);
    it->setText(text);
    // Enabled only, so the cell is neither selectable nor editable; the button background sets
    // labels apart from value cells.
    it->setFlags(Qt::ItemIsEnabled);
    it->setBackground(palette().button());
}

void BlockGrid::setValueCells(const QVector<GridCell>& cells, const QString& initialText)
{
    // The list's order, not the grid layout, is the order of values() and setValues(); a later
    // call replaces the list but leaves earlier cells editable.
    m_valueCells = cells;
    for (const GridCell& at : cells) {
        QTableWidgetItem* it = cell(at.row, at.column);
        it->setText(initialText);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        it->setBackground(palette().base());
    }
}

QString BlockGrid::text(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

QStringList BlockGrid::values() const
{
    QStringList texts;
    for (const GridCell& at : m_valueCells)
        texts << text(at.row, at.column);
    return texts;
}

void BlockGrid::setValues(const QStringList& texts)
{
    // Copies only as far as the shorter list: with four value cells and three texts, the fourth
    // cell keeps its text, and extra texts are ignored.
    for (int i = 0; i < m_valueCells.size() && i < texts.size(); ++i)
        cell(m_valueCells.at(i).row, m_valueCells.at(i).column)->setText(texts.at(i));
}

void BlockGrid::commitEdits()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // commitData writes the editor's text into the item before closeEditor discards the editor;
    // NoHint leaves the current cell where it is.
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void BlockGrid::fitToContents(int valueColumnMinWidth)
{
    QVector<int> minWidths(columnCount(), 0);
    // Columns holding any value cell get the minimum; label-only columns get 0, so their content
    // alone sets their width.
    for (const GridCell& at : m_valueCells)
        minWidths[at.column] = valueColumnMinWidth;
    fitToContents(minWidths);
}

void BlockGrid::fitToContents(const QVector<int>& columnMinWidths)
{
    resizeColumnsToContents();
    // Each column is clamped between its minimum and kWidestColumnPx, and value() gives 0 past the
    // vector's end; content of 40 px with a minimum of 60 becomes 60 unless the cap is lower.
    for (int column = 0; column < columnCount(); ++column)
        setColumnWidth(
            column, std::min(std::max(columnWidth(column), columnMinWidths.value(column)), kWidestColumnPx));
    // With headers hidden and scroll bars off, both frames plus all columns and rows make up the
    // whole table, so the fixed size shows every cell without scrolling.
    int width = 2 * frameWidth();
    for (int column = 0; column < columnCount(); ++column)
        width += columnWidth(column);
    int height = 2 * frameWidth();
    for (int row = 0; row < rowCount(); ++row)
        height += rowHeight(row);
    setFixedSize(width, height);
}
