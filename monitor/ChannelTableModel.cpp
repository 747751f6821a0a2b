/*
 * Shows a ChannelRowStore to Qt views as a flat table whose row count comes from the store and
 * whose column count is fixed. Cell texts, the alarm colour and the fixed-cell flag are all taken
 * from the store for each row asked for. Each append wraps the store change in begin/end
 * notifications, so attached views learn of the new rows.
 */
#include "monitor/ChannelTableModel.h"

#include "monitor/MeasurementRoles.h"

int ChannelTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a child index, and this flat table gives children no rows.
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int ChannelTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kMeasurementColumnCount;
}

QVariant ChannelTableModel::data(const QModelIndex& index, int role) const
{
    // An index past the store's last row gets an empty value rather than reading the store.
    if (!index.isValid() || index.row() >= m_rows.rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::ForegroundRole:
        // Only the alarm column gets a colour, and only when alarmQColor returns a valid one;
        // other cells keep the view's own text colour.
        if (index.column() == kAlarmColumn) {
            const QColor colour = alarmQColor(m_rows.alarmColour(index.row()));
            if (colour.isValid())
                return colour;
        }
        return {};
    case MeasurementRole::FixedCell:
        return index.column() == 0;
    default:
        return {};
    }
}

QVariant ChannelTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kMeasurementColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return measurementHeaderTexts()[size_t(section)];
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

void ChannelTableModel::appendRow(const ChannelRowValues& values)
{
    const int row = m_rows.rowCount();
    // The new row's index is the count before appending: a store of 5 rows inserts row 5.
    beginInsertRows({}, row, row);
    m_rows.appendValues(values);
    endInsertRows();
}

void ChannelTableModel::appendRows(ChannelRowStore&& rows)
{
    if (rows.isEmpty())
        return;
    // The day's archive fills an empty table at start: a reset lets the views count the rows
    // afresh, where an insertion of a hundred thousand rows costs them several milliseconds more.
    if (m_rows.isEmpty()) {
        beginResetModel();
        m_rows.appendRows(std::move(rows));
        endResetModel();
        return;
    }
    const int first = m_rows.rowCount();
    // With 10 rows held and 3 new, rows 10 to 12 are announced; the empty case returned earlier,
    // so the last row is never below the first.
    beginInsertRows({}, first, first + rows.rowCount() - 1);
    m_rows.appendRows(std::move(rows));
    endInsertRows();
}

QString ChannelTableModel::cellText(int row, int column) const
{
    return m_rows.cellText(row, column);
}
