/*
 * Keeps each channel's acknowledged archive position in a small tab-separated text file.
 * readPositionFile accepts only lines it can fully parse and ignores the rest. writePositionFile
 * builds the whole text first, then replaces the file through QSaveFile, so a failed write keeps
 * the old contents.
 */
#include "plantlink/PositionFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// The file is a few dozen bytes; anything much larger is not ours.
constexpr qint64 kMaxFileBytes = 4096;
} // namespace

ChannelPositions readPositionFile(const QString& path)
{
    ChannelPositions positions;
    QFile file(path);
    // A missing path or a directory reads as no positions at all.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return positions;
    // Only the first kMaxFileBytes are read; a line cut off at that limit fails to parse and is
    // skipped.
    const QList<QByteArray> lines = file.read(kMaxFileBytes).split('\n');
    for (const QByteArray& line : lines) {
        // trimmed() also strips the "\r" that writePositionFile puts before each "\n".
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() != 3)
            continue;
        bool channelOk = false;
        bool rowsOk = false;
        const int channel = fields[0].toInt(&channelOk);
        const QDate date = QDate::fromString(QString::fromLatin1(fields[1]), Qt::ISODate);
        const qint64 rows = fields[2].toLongLong(&rowsOk);
        // Channel text "2" fills index 1; a later valid line for the same channel replaces an
        // earlier one.
        if (channelOk && rowsOk && channel >= 1 && channel <= kChannelCount && date.isValid() && rows >= 0)
            positions[size_t(channel - 1)] = BacklogPosition{date, rows};
    }
    return positions;
}

bool writePositionFile(const QString& path, const ChannelPositions& positions)
{
    QByteArray text;
    for (int k = 0; k < kChannelCount; ++k) {
        const auto& position = positions[size_t(k)];
        // Channels without a position are left out and read back as nothing.
        if (!position)
            continue;
        text += QByteArray::number(k + 1) + '\t' + position->date.toString(Qt::ISODate).toLatin1() + '\t' +
                QByteArray::number(position->rows) + "\r\n";
    }
    // Unbuffered: a full disk shows in write(), and commit() then keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(text) != text.size()) {
        // Discards the temporary file, so the previous file stays in place.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
