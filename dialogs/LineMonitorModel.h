#pragma once

#include <QAbstractListModel>
#include <QByteArray>

#include <limits>
#include <vector>

// A list that grows for as long as the line monitor records. Appends are collected and shown
// together once per event-loop pass, in one insertion: the views then do their work once per
// pass, not once per byte or frame. Rows are visible to rowCount() and data() only from that
// pass on. An owner that has a pace of its own shows them itself instead (showPendingRows), and
// the model then asks for no pass of its own.
class BatchedListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The row numbers a list model can address; lines beyond are not listed.
    static constexpr qsizetype kMaxRows = std::numeric_limits<int>::max();

    explicit BatchedListModel(QObject* parent = nullptr, qsizetype maxRows = kMaxRows);

    int rowCount(const QModelIndex& parent = {}) const override;

    // Shows the rows collected so far now, instead of at the next pass.
    void showPendingRows();
    // Off: rows wait for showPendingRows() alone.
    void setShowsRowsItself(bool on) { m_showsRowsItself = on; }
    qsizetype pendingRows() const { return storedRows() - m_shownRows; }

protected:
    // How many rows the storage holds, shown or not.
    virtual qsizetype storedRows() const = 0;
    // Room for more rows below the limit.
    qsizetype roomForRows() const { return m_maxRows - storedRows(); }
    // Call after storing rows: they are shown at the next pass.
    void rowsStored();
    // Call around emptying the storage.
    void beginClear();
    void endClear();

private:
    const qsizetype m_maxRows;
    int m_shownRows = 0;
    bool m_showScheduled = false;
    bool m_showsRowsItself = true;
};

// The line monitor's raw-byte list: one row per received byte, shown as two upper-case hex
// digits. One byte of storage per row.
class RawByteListModel : public BatchedListModel
{
    Q_OBJECT
public:
    using BatchedListModel::BatchedListModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void append(const QByteArray& bytes);
    void clear();
    quint8 byteAt(int row) const { return quint8(m_bytes.at(row)); }

protected:
    qsizetype storedRows() const override { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// The line monitor's frame list: one row per complete frame, its text as received without the
// closing CR LF. All texts share one byte arena. The list opens with one empty line;
// clearing it leaves none.
class FrameListModel : public BatchedListModel
{
    Q_OBJECT
public:
    explicit FrameListModel(QObject* parent = nullptr, qsizetype maxRows = kMaxRows);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void append(const QByteArray& frameText);
    void clear();
    QByteArray frameAt(int row) const;

protected:
    qsizetype storedRows() const override { return qsizetype(m_ends.size()); }

private:
    QByteArray m_text;
    std::vector<qint64> m_ends; // end offset of each row's text in m_text
};

// The address and function code shown for the latest frame: its characters 1-2 and 3-4
// read as hex bytes, whether or not the frame is intact.
struct FrameHeading
{
    int address = 0;
    int functionCode = 0;
};
FrameHeading frameHeading(const QByteArray& frameText);
