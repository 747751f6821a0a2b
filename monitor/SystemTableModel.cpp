/*
 * Holds the system table's cell texts, the alarm colour of each row and the flagged row, and
 * serves them to the view through data() roles. Each setter emits dataChanged for only the cells
 * and the role it touched, so the view repaints just those.
 */
#include "monitor/SystemTableModel.h"

#include <QGuiApplication>
#include <QPalette>

SystemTableModel::SystemTableModel(QObject* parent) : QAbstractTableModel(parent)
{
    // Row 0 gets the header texts here; the other rows hold empty strings until setRow writes
    // them.
    m_cells[0] = measurementHeaderTexts();
}

int SystemTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so any valid parent has no rows.
    return parent.isValid() ? 0 : kRowCount;
}

int SystemTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kMeasurementColumnCount;
}

bool SystemTableModel::validCell(int row, int column) const
{
    return row >= 0 && row < kRowCount && column >= 0 && column < kMeasurementColumnCount;
}

QVariant SystemTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !validCell(index.row(), index.column()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_cells[size_t(index.row())][size_t(index.column())];
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::ForegroundRole:
        // Only data rows use their stored alarm colour; the header's alarm cell keeps the view's
        // default colour.
        if (index.row() > 0 && index.column() == kAlarmColumn) {
            const QColor colour = alarmQColor(m_alarmColours[size_t(index.row())]);
            // No alarm shows in the window-text colour, as the panels do.
            return colour.isValid() ? colour : QGuiApplication::palette().color(QPalette::WindowText);
        }
        return {};
    case MeasurementRole::Flag:
        // While m_flagRow is -1 no cell matches, so no icon is drawn.
        return index.column() == 0 && index.row() == m_flagRow;
    case MeasurementRole::FixedCell:
        return index.row() == 0 || index.column() == 0;
    default:
        return {};
    }
}

QString SystemTableModel::cell(int row, int column) const
{
    return validCell(row, column) ? m_cells[size_t(row)][size_t(column)] : QString();
}

void SystemTableModel::setRow(int row, const std::array<QString, kMeasurementColumnCount>& cells)
{
    // An out-of-range row is ignored. Row 0 is accepted, which lets writeHeaderRow reuse this
    // path.
    if (!validCell(row, 0))
        return;
    m_cells[size_t(row)] = cells;
    emit dataChanged(index(row, 0), index(row, kMeasurementColumnCount - 1), {Qt::DisplayRole});
}

void SystemTableModel::writeHeaderRow()
{
    setRow(0, measurementHeaderTexts());
}

void SystemTableModel::setAlarmColour(int row, AlarmColour colour)
{
    if (!validCell(row, kAlarmColumn))
        return;
    m_alarmColours[size_t(row)] = colour;
    const QModelIndex changed = index(row, kAlarmColumn);
    emit dataChanged(changed, changed, {Qt::ForegroundRole});
}

void SystemTableModel::moveFlagTo(int row)
{
    const int previous = m_flagRow;
    m_flagRow = row;
    // The old row is repainted only if it existed and differs. Moving from 3 to 5 signals rows 3
    // and 5, moving 5 to 5 signals once, and moveFlagTo(-1) clears the old row alone.
    if (previous >= 0 && previous != row)
        emit dataChanged(index(previous, 0), index(previous, 0), {MeasurementRole::Flag});
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, 0), {MeasurementRole::Flag});
}
