#include "monitor/ArchiveDays.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <map>

namespace ArchiveDays {

bool hasFiles(const MeasurementArchive& archive, const QDate& day)
{
    if (!day.isValid() || !QFileInfo(archive.dayFolderPath(day)).isDir())
        return false;
    for (int k = 0; k < kChannelCount; ++k) {
        if (QFileInfo(archive.filePath(day, k)).isFile())
            return true;
    }
    return false;
}

QList<QDate> daysWithFiles(const MeasurementArchive& archive, int year, int month)
{
    QList<QDate> days;
    const QDate first(year, month, 1);
    // A month without its folder is answered with one look, not thirty.
    if (!first.isValid() || !QFileInfo(QFileInfo(archive.dayFolderPath(first)).path()).isDir())
        return days;
    for (QDate day = first; day.month() == month; day = day.addDays(1)) {
        if (hasFiles(archive, day))
            days.append(day);
    }
    return days;
}

bool fileLooksDamaged(const MeasurementArchive& archive, const QDate& day, int channelIndex, int rowsRead)
{
    const QFileInfo info(archive.filePath(day, channelIndex));
    if (!info.exists() && !info.isSymLink())
        return false;
    QFile file(info.filePath());
    if (!info.isFile() || info.size() < 2 || !file.open(QIODevice::ReadOnly))
        return true;
    char end[2] = {};
    if (!file.seek(info.size() - 2) || file.read(end, 2) != 2 || end[0] != '\r' || end[1] != '\n')
        return true;
    // A file with more than its header line but no row read holds no rows of this program.
    return rowsRead == 0 && info.size() > MeasurementArchive::headerLine().size();
}

QString problemsText(const QList<FileProblem>& problems)
{
    // Days named whole, a few of them: the message has one line of the status bar.
    constexpr int kDaysNamed = 3;
    std::map<QDate, QStringList> channelsByDay;
    for (const FileProblem& problem : problems)
        channelsByDay[problem.day].append(QString::number(problem.channelIndex + 1));
    if (channelsByDay.empty())
        return {};
    QStringList named;
    for (const auto& [day, channels] : channelsByDay) {
        if (named.size() == kDaysNamed)
            break;
        named.append(day.toString(QStringLiteral("dd.MM.yyyy")) +
                     (channels.size() == 1 ? QStringLiteral(" канал ") : QStringLiteral(" каналы ")) +
                     channels.join(QStringLiteral(", ")));
    }
    QString text = QStringLiteral("Не прочитан архив: ") + named.join(QStringLiteral("; "));
    const int rest = int(channelsByDay.size()) - int(named.size());
    if (rest > 0)
        text += QStringLiteral(" и ещё дней: %1").arg(rest);
    return text;
}

} // namespace ArchiveDays
