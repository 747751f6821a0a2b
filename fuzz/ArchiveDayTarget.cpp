#include "fuzz/FuzzTargets.h"

#include "monitor/ChannelTableModel.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementRoles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Any day will do: the loader reads the file of the day it is given.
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
        if (!m_folder.isValid() || !QDir().mkpath(m_archive.dayFolderPath(kDay)))
            qFatal("fuzz: no archive folder");
    }
    const MeasurementArchive& archive() const { return m_archive; }
    QString filePath() const { return m_archive.filePath(kDay, kChannelIndex); }

private:
    QTemporaryDir m_folder;
    MeasurementArchive m_archive;
};
} // namespace

int fuzzArchiveDay(const uint8_t* data, size_t size)
{
    static ArchiveFolder folder;
    {
        QFile file(folder.filePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            qFatal("fuzz: cannot write the day file");
    }

    // As at start: the day's file into the channel's table, then every cell as its view reads it.
    ChannelTableModel table;
    table.appendRows(folder.archive().loadDay(kDay, kChannelIndex));
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            const QModelIndex index = table.index(row, column);
            for (int role : kRoles)
                table.data(index, role);
        }
    }
    return 0;
}
