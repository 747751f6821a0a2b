// Reading a channel's archive forward from a position, and keeping the position across runs.
#include "link/Windows1251.h"
#include "plantlink/ArchiveBacklog.h"
#include "plantlink/PositionFile.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A fixed day passed to every read as today, so which days count as past does not depend on the
// clock.
const QDate kToday(2026, 12, 13);

// Row cells for record n: the second cell is n itself and the seconds are n modulo 60 padded to
// two digits, so cells(7) begins "10:00:07\t7". humidities() reads n back from them.
QByteArray cells(int n)
{
    return toWindows1251(
        QStringLiteral("10:00:%1\t%2\t1\t1\t1\t1\t1\t-\t5").arg(n % 60, 2, 10, QLatin1Char('0')).arg(n));
}

// Takes the second tab-separated cell of each row as a number, in read order; a row with fewer
// cells gives 0.
QList<int> humidities(const std::vector<BacklogRow>& rows)
{
    QList<int> list;
    for (const BacklogRow& row : rows)
        list << row.cells.split('\t').value(1).toInt();
    return list;
}

// Writes bytes straight into channel 0's file for that day, without appendRow, so a line can be
// left without its end.
void appendRaw(const MeasurementArchive& archive, const QDate& date, const QByteArray& bytes)
{
    QFile file(archive.filePath(date, 0));
    QVERIFY(file.open(QIODevice::Append));
    file.write(bytes);
}
} // namespace

class ArchiveBacklogTest : public QObject
{
    Q_OBJECT
private slots:
    void readsForwardInSlicesAcrossDays()
    {
        QTemporaryDir folder;
        const MeasurementArchive archive(folder.path());
        const QDate yesterday = kToday.addDays(-1);
        // Channel 0 has rows 0 to 2 three days back, no file two days back, rows 3 and 4
        // yesterday, and rows 5 to 8 today.
        for (int n = 0; n < 3; ++n)
            QVERIFY(archive.appendRow(yesterday.addDays(-2), 0, cells(n)));
        // No file the day before yesterday: a day without records.
        for (int n = 3; n < 5; ++n)
            QVERIFY(archive.appendRow(yesterday, 0, cells(n)));
        for (int n = 5; n < 9; ++n)
            QVERIFY(archive.appendRow(kToday, 0, cells(n)));

        ArchiveBacklog backlog(archive, 0);
        // A position counts the rows already read in its day, so {three days back, 1} passes over
        // row 0 and reading starts with record 1.
        backlog.reset({yesterday.addDays(-2), 1});
        // At most three rows: 1 and 2 from the oldest day, then 3 from yesterday. The day without
        // a file is stepped over, and after row 3 the position is one row into yesterday.
        const auto first = backlog.read(3, kToday);
        QCOMPARE(humidities(first), (QList<int>{1, 2, 3}));
        QCOMPARE(first.back().after, (BacklogPosition{yesterday, 1}));
        QVERIFY(!backlog.atEnd());
        // The limit of 100 is more than the five rows left, so one read returns them all. The
        // position then stands after today's four rows.
        QCOMPARE(humidities(backlog.read(100, kToday)), (QList<int>{4, 5, 6, 7, 8}));
        QVERIFY(backlog.atEnd());
        QCOMPARE(backlog.position(), (BacklogPosition{kToday, 4}));

        // Rows appended after the end are read on from where the last read stopped.
        const qint64 sizeBefore = QFileInfo(archive.filePath(kToday, 0)).size();
        QVERIFY(archive.appendRow(kToday, 0, cells(9)));
        QVERIFY(archive.appendRow(kToday, 0, cells(10)));
        // Only the new rows come back, because the read goes on from the position {kToday, 4} kept
        // by the previous read.
        QCOMPARE(humidities(backlog.read(100, kToday)), (QList<int>{9, 10}));
        QVERIFY(backlog.atEnd());
        // endOfDay counts the day's rows: the four rows plus the two just appended make six. Given
        // sizeBefore, it counts only the bytes up to that size, which gives four.
        QCOMPARE(ArchiveBacklog::endOfDay(archive, 0, kToday), (BacklogPosition{kToday, 6}));
        // The end as the file stood before those rows: a link started then sends them.
        QCOMPARE(ArchiveBacklog::endOfDay(archive, 0, kToday, sizeBefore), (BacklogPosition{kToday, 4}));
    }

    // A line still being written is read once it is whole; a past day's cut line is passed over.
    void incompleteLastLine()
    {
        QTemporaryDir folder;
        const MeasurementArchive archive(folder.path());
        QVERIFY(archive.appendRow(kToday, 0, cells(1)));
        // This is the whole line appendRow would write for record 2; only its first ten bytes go
        // into the file at first.
        const QByteArray line = MeasurementArchive::rowLine(cells(2));
        appendRaw(archive, kToday, line.left(10));
        ArchiveBacklog backlog(archive, 0);
        backlog.reset({kToday, 0});
        // A cut line in today's file is not returned, and atEnd stays false while the line waits
        // to be completed.
        QCOMPARE(humidities(backlog.read(100, kToday)), (QList<int>{1}));
        QVERIFY(!backlog.atEnd());
        appendRaw(archive, kToday, line.mid(10));
        // Once the rest of the line is appended, the same read position yields it as a whole row.
        QCOMPARE(humidities(backlog.read(100, kToday)), (QList<int>{2}));
        QVERIFY(backlog.atEnd());

        backlog.reset({kToday, 0});
        // With the next day passed as today, kToday is a past day: both rows are read, and the
        // position moves to the start of the next day, {kToday + 1, 0}.
        QCOMPARE(humidities(backlog.read(100, kToday.addDays(1))), (QList<int>{1, 2}));
        QVERIFY(backlog.atEnd());
        QCOMPARE(backlog.position(), (BacklogPosition{kToday.addDays(1), 0}));
    }

    void positionFileRoundTripAndDamage()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("position.txt"));
        ChannelPositions positions;
        // Two channels are set and the rest are left empty; reading the file must give back
        // exactly this map.
        positions[0] = BacklogPosition{kToday, 12};
        positions[7] = BacklogPosition{kToday.addDays(-3), 0};
        QVERIFY(writePositionFile(path, positions));
        QCOMPARE(readPositionFile(path), positions);

        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Channel numbers in the file start at 1, so line "1" fills index 0. The lines with a date
        // that does not parse, with channel 9 and with a negative row count leave their channels
        // empty.
        file.write("1\t2026-12-13\t5\r\n2\tyesterday\t5\r\n9\t2026-12-13\t5\r\n3\t2026-12-13\t-1\r\n");
        file.close();
        const ChannelPositions read = readPositionFile(path);
        QCOMPARE(read[0], (std::optional<BacklogPosition>(BacklogPosition{kToday, 5})));
        for (int k = 1; k < kChannelCount; ++k)
            QVERIFY(!read[size_t(k)]);
        // A missing file yields no positions rather than a failure.
        QVERIFY(!readPositionFile(folder.filePath(QStringLiteral("none")))[0]);

        // Where it cannot be written, the old file stays.
        QVERIFY(
            !writePositionFile(folder.filePath(QStringLiteral("no/such/folder/position.txt")), positions));
    }

    // A full disk keeps the old position whole and leaves nothing beside it.
    void positionFileOnAFullDisk()
    {
        QTemporaryDir folder;
        // The folder's name is not ASCII, so the position file's path contains Cyrillic
        // characters.
        const QString disk = folder.filePath(QStringLiteral("Данные"));
        const QString path = disk + QStringLiteral("/position.txt");
        const QByteArray old("2\t2026-12-12\t40\r\n");
        writeFileBytes(path, old);
        // When the full disk cannot be set up over the folder, the test is skipped with the reason
        // given.
        const std::unique_ptr<SmallDisk> full = SmallDisk::fullOver(disk);
        if (!full->isMounted())
            QSKIP(qPrintable(full->whyNotMounted()));
        ChannelPositions positions;
        // Row counts above 100000 for every channel make the new file larger than the old one-line
        // file.
        for (int k = 0; k < kChannelCount; ++k)
            positions[size_t(k)] = BacklogPosition{kToday, 100000 + k};
        QVERIFY(!writePositionFile(path, positions));
        // After the failed write, the old bytes are unchanged and the folder holds no file other
        // than position.txt.
        QCOMPARE(fileBytes(path), old);
        QCOMPARE(QDir(disk).entryList(QDir::Files), QStringList{QStringLiteral("position.txt")});
    }
};

// No widgets are used, so the test needs no display.
QTEST_GUILESS_MAIN(ArchiveBacklogTest)
#include "tst_archivebacklog.moc"
