#include "fuzz/FuzzTargets.h"

#include "monitor/ChannelTableModel.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementRoles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <utility>

namespace {
// Any day will do: the loader reads the files of the day it is given.
const QDate kDay(2010, 3, 5);
constexpr int kChannelIndex = 2;

// Every role a channel table's view asks of a cell.
constexpr int kRoles[] = {Qt::DisplayRole,    Qt::TextAlignmentRole, Qt::ForegroundRole,
                          Qt::BackgroundRole, MeasurementRole::Flag, MeasurementRole::FixedCell};

class ArchiveFolder
{
public:
    ArchiveFolder() : m_archive(m_folder.path())
    {
        // Numbers as a Russian user sees them, whatever this machine's locale.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        if (!m_folder.isValid() || !QDir().mkpath(m_archive.dayFolderPath(kDay)))
            qFatal("fuzz: no archive folder");
    }
    const MeasurementArchive& archive() const { return m_archive; }
    QString filePath() const { return m_archive.filePath(kDay, kChannelIndex); }

private:
    QTemporaryDir m_folder;
    MeasurementArchive m_archive;
};

// The rows the file holds, worked out plainly: after the header line, every line ended by CR LF
// and no longer than the loader takes, with nine TAB-ended fields, gives those nine fields.
QList<QByteArray> rowsOfTheFile(const QByteArray& content)
{
    QList<QByteArray> rows;
    bool header = true;
    qsizetype start = 0;
    for (qsizetype crlf = content.indexOf("\r\n"); crlf >= 0; crlf = content.indexOf("\r\n", start)) {
        const QByteArray line = content.mid(start, crlf - start);
        start = crlf + 2;
        if (std::exchange(header, false) || line.size() > MeasurementArchive::kMaxLineBytes)
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > kMeasurementColumnCount)
            rows.append(fields.mid(0, kMeasurementColumnCount).join('\t'));
    }
    return rows;
}
} // namespace

int fuzzArchiveDay(const uint8_t* data, size_t size)
{
    static ArchiveFolder folder;
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(folder.filePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("fuzz: cannot write the day file");
    }

    // As at start: the day's file into the channel's table. (The start reads the eight files on
    // threads of their own, each with this same loader; one file is all an input gives.)
    ChannelTableModel table;
    table.appendRows(folder.archive().loadDay(kDay, kChannelIndex));

    // Every row comes back exactly as the file has it, however it is kept.
    const QList<QByteArray> expected = rowsOfTheFile(content);
    const ChannelRowStore& rows = table.rows();
    if (rows.rowCount() != expected.size())
        qFatal("fuzz: %d rows loaded of the %lld in the file", rows.rowCount(), qlonglong(expected.size()));
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.rowBytes(row) != expected.at(row))
            qFatal("fuzz: row %d loads as \"%s\", not \"%s\"", row, rows.rowBytes(row).toHex().constData(),
                   expected.at(row).toHex().constData());
        rows.reading(row);
    }

    // Then every cell as its view reads it.
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            const QModelIndex index = table.index(row, column);
            for (int role : kRoles)
                table.data(index, role);
        }
    }
    return 0;
}
