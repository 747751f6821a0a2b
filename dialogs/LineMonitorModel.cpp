/*
 * Stores appended rows at once but reveals them to views in batches. append stores bytes or a
 * frame line and calls rowsStored, which schedules at most one queued showPendingRows, so many
 * appends reach a view as one row insertion. Until then rowCount reports only the shown rows.
 * Clearing goes through beginClear and endClear, which reset the model around the emptied storage.
 * Raw bytes show as two hex digits each; frames live in one text buffer with an end offset per
 * row.
 */
#include "dialogs/LineMonitorModel.h"

#include "link/FrameCodec.h"

#include <algorithm>

BatchedListModel::BatchedListModel(QObject* parent, qsizetype maxRows)
    : QAbstractListModel(parent), m_maxRows(std::clamp<qsizetype>(maxRows, 0, kMaxRows))
{}

int BatchedListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

void BatchedListModel::rowsStored()
{
    // Nothing is scheduled while a show is already queued or no row waits; without
    // m_showsRowsItself, the pending rows wait for an explicit showPendingRows.
    if (!m_showsRowsItself || m_showScheduled || pendingRows() == 0)
        return;
    m_showScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_showScheduled = false;
            showPendingRows();
        },
        Qt::QueuedConnection);
}

void BatchedListModel::showPendingRows()
{
    if (pendingRows() <= 0)
        return;
    // With 10 shown and 25 stored, rows 10 to 24 are inserted and 25 are shown.
    beginInsertRows({}, m_shownRows, int(storedRows() - 1));
    m_shownRows = int(storedRows());
    endInsertRows();
}

void BatchedListModel::beginClear()
{
    beginResetModel();
}

void BatchedListModel::endClear()
{
    m_shownRows = int(storedRows());
    endResetModel();
}

QVariant RawByteListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    const quint8 byte = byteAt(index.row());
    const char text[2] = {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
    return QString::fromLatin1(text, 2);
}

void RawByteListModel::append(const QByteArray& bytes)
{
    // Bytes past the row cap are dropped.
    const qsizetype taken = std::min(bytes.size(), roomForRows());
    if (taken <= 0)
        return;
    m_bytes.append(bytes.constData(), taken);
    rowsStored();
}

void RawByteListModel::clear()
{
    beginClear();
    m_bytes = QByteArray();
    endClear();
}

FrameListModel::FrameListModel(QObject* parent, qsizetype maxRows) : BatchedListModel(parent, maxRows)
{
    m_ends.push_back(0); // the list opens with one empty line
    showPendingRows();
}

QByteArray FrameListModel::frameAt(int row) const
{
    if (row < 0 || size_t(row) >= m_ends.size())
        return {};
    // With ends {0, 5, 12}, row 2 is the text from offset 5 up to 12.
    const qint64 begin = row == 0 ? 0 : m_ends[size_t(row) - 1];
    return m_text.mid(begin, m_ends[size_t(row)] - begin);
}

QVariant FrameListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return QString::fromLatin1(frameAt(index.row()));
}

void FrameListModel::append(const QByteArray& frameText)
{
    if (roomForRows() <= 0)
        return;
    QByteArrayView line = frameText;
    if (line.endsWith("\r\n"))
        line.chop(2);
    m_text.append(line);
    m_ends.push_back(m_text.size());
    rowsStored();
}

void FrameListModel::clear()
{
    beginClear();
    m_text = QByteArray();
    m_ends = {};
    endClear();
}

FrameHeading frameHeading(const QByteArray& frameText)
{
    // Characters past the end read as '0', so a short text still gives both pairs.
    const auto at = [&](int i) { return i < frameText.size() ? frameText.at(i) : '0'; };
    return FrameHeading{hexPairValue(at(1), at(2)), hexPairValue(at(3), at(4))};
}
