// The day's archive files: where they go, their bytes, reloading them at start, and failures.
#include "link/FunctionCodes.h"
#include "monitor/MeasurementMonitor.h"
#include "support/MonitorHarness.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <algorithm>

namespace {
const QDateTime kFifthOfMarch(QDate(2010, 3, 5), QTime(14, 7, 3));

QByteArray cp1251(const QString& text)
{
    return QTextCodec::codecForName("windows-1251")->fromUnicode(text);
}

// A record with readings for `channel`: humidity 66.6, T1 25, T2 -10, period 1234, CS1 0.7,
// CS2 1, address `address`, alarm bits `alarms`.
ResponseFrame archivedRecord(quint8 channel, quint8 address, quint8 alarms = 0)
{
    RecordFields f;
    f.channel = channel;
    f.address = address;
    f.alarms = alarms;
    f.t1Low = 0x91;
    f.t1High = 0x01;
    f.t2Low = 0x5E;
    f.t2High = 0xFF;
    f.cs1Tenths = 7;
    f.cs2Tenths = 10;
    return record(f);
}

// A monitor on a working folder with the PC clock fixed, today's archive loaded.
struct Program : MonitorHarness
{
    Program(const QString& folder, const QDateTime& now) : MonitorHarness(folder, now)
    {
        monitor.loadArchiveDay();
    }
};

QString filePath(const QString& folder, const QString& relative)
{
    return QDir(folder).filePath(relative);
}

QString dayFile(const QString& folder, int channel)
{
    return filePath(folder, QStringLiteral("Данные/2010/Март/5/Измерения по каналу %1.mes").arg(channel));
}

// The line archivedRecord(0, 5) gives at 14:07:03.
QByteArray recordLine()
{
    return "14:07:03\t66,6\t25\t-10\t1234\t0,7\t1\t-\t5\t" + QByteArray(14, '\t') + "\r\n";
}

// Content the archive could have written: complete lines only, each of 23 fields.
bool onlyWholeLines(const QByteArray& content)
{
    if (!content.endsWith("\r\n"))
        return false;
    QList<QByteArray> lines = content.split('\n');
    lines.removeLast(); // what follows the last LF: nothing
    return std::all_of(lines.begin(), lines.end(),
                       [](const QByteArray& line) { return line.endsWith('\r') && line.count('\t') == 23; });
}

// Appends go to the file through `writer`, which stands for the disk.
void writeThrough(Program& program, MeasurementArchive::FileWriter writer)
{
    program.monitor.archive().setFileWriter(std::move(writer));
}

// A disk that takes only half of what is written to it.
qint64 halfWrite(QFile& file, QByteArrayView bytes)
{
    return file.write(bytes.data(), bytes.size() / 2);
}
} // namespace

class MeasurementArchiveTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void firstRecordCreatesFileWithHeader()
    {
        QTemporaryDir work;
        Program program(work.path(), kFifthOfMarch);
        program.receive(archivedRecord(2, 17));

        const QString path =
            filePath(work.path(), QStringLiteral("Данные/2010/Март/5/Измерения по каналу 3.mes"));
        const QByteArray tabs14(14, '\t');
        const QByteArray expected =
            cp1251(QStringLiteral("Время\tВлажность, %\tТ1,град С\tТ2,град С\tПериод, уе\tCS1\tCS2\t"
                                  "Сигнализация\tАдрес датчика\t")) +
            tabs14 + "\r\n" + QByteArray("14:07:03\t66,6\t25\t-10\t1234\t0,7\t1\t-\t17\t") + tabs14 + "\r\n";
        QCOMPARE(fileBytes(path), expected);
        QVERIFY(program.messages.isEmpty());

        // A second record of the same day adds one line and no second header.
        program.clock = program.clock.addSecs(1);
        program.receive(archivedRecord(2, 17, 0x04));
        const QByteArray second = fileBytes(path).mid(expected.size());
        QCOMPARE(second,
                 cp1251(QStringLiteral("14:07:04\t66,6\t25\t-10\t1234\t0,7\t1\tАвар. максимум\t17\t")) +
                     tabs14 + "\r\n");
        for (const QByteArray& line : fileBytes(path).split('\n').mid(0, 3))
            QCOMPARE(line.count('\t'), 23);
    }

    void afterMidnightGoesToNextDay()
    {
        QTemporaryDir work;
        Program program(work.path(), QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59)));
        program.receive(archivedRecord(0, 1));
        program.clock = QDateTime(QDate(2010, 1, 1), QTime(0, 0, 0));
        program.receive(archivedRecord(0, 1));
        program.clock = program.clock.addSecs(1);
        program.receive(archivedRecord(0, 1));
        const auto row = [](const char* time) {
            return QByteArray(time) + "\t66,6\t25\t-10\t1234\t0,7\t1\t-\t1\t" + QByteArray(14, '\t') + "\r\n";
        };
        // The old day's file ends with its last row; the new day's starts with its header.
        QCOMPARE(fileBytes(filePath(work.path(),
                                    QStringLiteral("Данные/2009/Декабрь/31/Измерения по каналу 1.mes"))),
                 MeasurementArchive::headerLine() + row("23:59:59"));
        QCOMPARE(fileBytes(
                     filePath(work.path(), QStringLiteral("Данные/2010/Январь/1/Измерения по каналу 1.mes"))),
                 MeasurementArchive::headerLine() + row("00:00:00") + row("00:00:01"));
    }

    void restartShowsTheDaysRows()
    {
        QTemporaryDir work;
        {
            Program first(work.path(), kFifthOfMarch);
            first.receive(archivedRecord(4, 33, 0x01));
            first.clock = first.clock.addSecs(5);
            first.receive(archivedRecord(4, 34, 0x05));
            first.receive(archivedRecord(6, 8));
        }
        Program sameDay(work.path(), kFifthOfMarch.addSecs(3600));
        const ChannelTableModel& table = sameDay.monitor.channelTable(4);
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.cellText(0, 7), QStringLiteral("Минимум"));
        // The whole field comes back, not only its first word.
        QCOMPARE(table.cellText(1, 7), QStringLiteral("Авар. максимум"));
        QCOMPARE(table.cellText(1, 0), QStringLiteral("14:07:08"));
        QCOMPARE(table.cellText(1, 8), QStringLiteral("34"));
        QCOMPARE(sameDay.monitor.channelTable(6).rowCount(), 1);
        QCOMPARE(sameDay.monitor.channelTable(0).rowCount(), 0);

        // Live rows continue below the loaded ones and go to the same file once.
        sameDay.receive(archivedRecord(4, 35));
        QCOMPARE(table.rowCount(), 3);
        const QString path =
            filePath(work.path(), QStringLiteral("Данные/2010/Март/5/Измерения по каналу 5.mes"));
        QCOMPARE(fileBytes(path).count("\r\n"), 4);

        const QByteArray before = fileBytes(path);
        Program nextDay(work.path(), kFifthOfMarch.addDays(1));
        for (int k = 0; k < kChannelCount; ++k)
            QCOMPARE(nextDay.monitor.channelTable(k).rowCount(), 0);
        QCOMPARE(fileBytes(path), before);
    }

    void loadSkipsWhatIsNotARow()
    {
        const QByteArray tabs14(14, '\t');
        const QByteArray good = "10:00:00\t1\t2\t3\t4\t5\t6\t-\t7\t" + tabs14 + "\r\n";
        const QByteArray content = "header\r\n" + good + "short\tline\t\r\n" +        // too few fields
                                   QByteArray(2000, 'x') + "\t\t\t\t\t\t\t\t\t\r\n" + // far too long
                                   "\r\n" +                                           // empty
                                   "a\rb\t\t\t\t\t\t\t\tz\t\r\n" +                    // lone CR kept
                                   "11:00:00\t1\t2\t3\t4\t5\t6\t-\t7";                // no CR LF
        const ChannelRowStore rows = MeasurementArchive::parseContent(content);
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(QByteArray(rows.rowBytes(0).data(), rows.rowBytes(0).size()),
                 QByteArray("10:00:00\t1\t2\t3\t4\t5\t6\t-\t7"));
        QCOMPARE(QByteArray(rows.cellBytes(1, 0).data(), rows.cellBytes(1, 0).size()), QByteArray("a\rb"));
        QCOMPARE(QByteArray(rows.cellBytes(1, 8).data(), rows.cellBytes(1, 8).size()), QByteArray("z"));

        QCOMPARE(MeasurementArchive::parseContent("only a header without its end").rowCount(), 0);
        QCOMPARE(MeasurementArchive::parseContent({}).rowCount(), 0);
    }

    // A power loss or a full disk can leave a day file without its header: its first line is then
    // a row and is kept. Only a first line that is the header (whole or cut) is skipped.
    void firstLineIsSkippedOnlyWhenItIsTheHeader_data()
    {
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<QStringList>("times");
        const QStringList three{"01:00:00", "02:00:00", "03:00:00"};
        QTest::newRow("no header") << QByteArray() << three;
        QTest::newRow("header") << MeasurementArchive::headerLine() << three;
        QTest::newRow("header cut short") << cp1251(QStringLiteral("Время\tВлаж\r\n")) << three;
        QTest::newRow("header alone") << cp1251(QStringLiteral("Время\r\n")) << three;
        QTest::newRow("empty first line") << QByteArray("\r\n") << three;
    }

    void firstLineIsSkippedOnlyWhenItIsTheHeader()
    {
        QFETCH(QByteArray, firstLine);
        QFETCH(QStringList, times);
        const QByteArray tabs14(14, '\t');
        QByteArray content = firstLine;
        for (const char* time : {"01:00:00", "02:00:00", "03:00:00"})
            content += QByteArray(time) + "\t50\t20\t21\t1000\t0\t0\t-\t7\t" + tabs14 + "\r\n";

        QTemporaryDir work;
        const QString path =
            filePath(work.path(), QStringLiteral("Данные/2010/Март/5/Измерения по каналу 2.mes"));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        writeFileBytes(path, content);

        Program program(work.path(), kFifthOfMarch);
        const ChannelTableModel& table = program.monitor.channelTable(1);
        QStringList loaded;
        for (int row = 0; row < table.rowCount(); ++row)
            loaded << table.cellText(row, 0);
        QCOMPARE(loaded, times);

        // The next row goes below the others; no header is put into the existing file.
        program.receive(archivedRecord(1, 7));
        const QByteArray after = fileBytes(path);
        QVERIFY(after.startsWith(content));
        QCOMPARE(after.mid(content.size()),
                 QByteArray("14:07:03\t66,6\t25\t-10\t1234\t0,7\t1\t-\t7\t") + tabs14 + "\r\n");
    }

    // A day file is read in pieces of 256 KiB: a line may end in a later piece than it starts in,
    // and its CR LF may be split between two. Whatever the pieces, the rows are those of the
    // content read whole.
    void fileReadInPiecesGivesTheSameRows()
    {
        constexpr qsizetype kPieceBytes = 256 * 1024;
        const QByteArray tabs14(14, '\t');
        const auto row = [&](int n) {
            return QByteArray::number(10 + n % 14) + ":00:0" + QByteArray::number(n % 10) + "\t" +
                   QByteArray::number(n % 1000) + "\t2\t3\t4\t5\t6\t-\t" + QByteArray::number(n % 256) +
                   "\t" + tabs14 + "\r\n";
        };
        QByteArray content = "header\t\r\n";
        int n = 0;
        while (content.size() < kPieceBytes - 200)
            content += row(n++);
        // The first piece ends between a row's CR and its LF.
        QByteArray filler = "x\t";
        filler += QByteArray(kPieceBytes - 1 - content.size() - 2, 'y');
        content += filler + "\r\n";
        QCOMPARE(content.indexOf("\r\n", kPieceBytes - 2), kPieceBytes - 1);
        std::uint32_t seed = 7;
        const auto random = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % std::uint32_t(range));
        };
        const auto randomLines = [&](qsizetype until) {
            while (content.size() < until) {
                switch (random(8)) {
                case 0: // far too long for a row, across a piece's end as often as not
                    content += QByteArray(1000 + random(4000), 'z') + "\t\t\t\t\t\t\t\t\t\r\n";
                    break;
                case 1: // a lone CR inside a field
                    content += "a\rb\t\t\t\t\t\t\t\tz\t\r\n";
                    break;
                default:
                    content += row(n++);
                }
            }
        };
        randomLines(2 * kPieceBytes - 9000);
        // The second piece ends between the CR and LF of a line too long for a row.
        content += QByteArray(2 * kPieceBytes - 1 - content.size(), 'w') + "\r\n";
        randomLines(5 * kPieceBytes);
        content += row(n) + "no end";

        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("Данные/2010/Март/5")));
        writeFileBytes(dayFile(work.path(), 1), content);
        const ChannelRowStore read = MeasurementArchive(work.path()).loadDay(kFifthOfMarch.date(), 0);
        const ChannelRowStore whole = MeasurementArchive::parseContent(content);
        QVERIFY(whole.rowCount() > 4000);
        QCOMPARE(read.rowCount(), whole.rowCount());
        for (int r = 0; r < whole.rowCount(); ++r)
            QCOMPARE(read.rowBytes(r), whole.rowBytes(r));
    }

    // Tests may run as root, where permissions stop nothing: a plain file where a folder must be
    // makes the failure instead.
    void blockedFolderWarnsOnce_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("day folder") << QStringLiteral("Данные/2010/Март/5");
        QTest::newRow("archive root") << QStringLiteral("Данные");
    }
    void blockedFolderWarnsOnce()
    {
        QFETCH(QString, blocker);
        QTemporaryDir work;
        const QString blockerPath = filePath(work.path(), blocker);
        QVERIFY(QDir().mkpath(QFileInfo(blockerPath).path()));
        QFile plain(blockerPath);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();

        Program program(work.path(), kFifthOfMarch);
        program.receive(archivedRecord(1, 5));
        program.receive(archivedRecord(1, 5));
        QCOMPARE(program.messages.size(), 1);
        QCOMPARE(program.messages[0].text, QStringLiteral("Невозможно создать файл архива"));
        QCOMPARE(program.messages[0].caption, QStringLiteral("Сообщение системы"));
        QCOMPARE(program.messages[0].kind, int(kMessageWarning));
        // The tables keep updating.
        QCOMPARE(program.monitor.channelTable(1).rowCount(), 2);
        QCOMPARE(program.monitor.systemTable().cell(2, 8), QStringLiteral("5"));
    }

    // A file whose last line was left without its end (cut off, edited by hand) gets the end
    // first: the new row never joins that line.
    void rowStartsOnALineOfItsOwn_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("glue"); // written between the old content and the row
        const QByteArray header = MeasurementArchive::headerLine();
        QTest::newRow("complete lines") << header << QByteArray();
        QTest::newRow("last row cut") << header + "14:00:00\t66,6\t25" << QByteArray("\r\n");
        QTest::newRow("cut after its CR") << header + "14:00:00\t66\r" << QByteArray("\r\n");
        QTest::newRow("header cut") << QByteArray("Время\tВлаж") << QByteArray("\r\n");
        QTest::newRow("empty file gets its header") << QByteArray() << header;
    }
    void rowStartsOnALineOfItsOwn()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, glue);
        QTemporaryDir work;
        writeFileBytes(dayFile(work.path(), 1), before);
        {
            Program program(work.path(), kFifthOfMarch);
            program.receive(archivedRecord(0, 5));
            QVERIFY(program.messages.isEmpty());
        }
        QCOMPARE(fileBytes(dayFile(work.path(), 1)), before + glue + recordLine());
        // The row is the last row a restart shows.
        Program restarted(work.path(), kFifthOfMarch);
        const ChannelTableModel& table = restarted.monitor.channelTable(0);
        QVERIFY(table.rowCount() >= 1);
        QCOMPARE(table.cellText(table.rowCount() - 1, 0), QStringLiteral("14:07:03"));
    }

    // Between two rows of a running program the files and folders may change under it: a line
    // appended by hand is ended before the next row, a file cut back gets its line end, and a
    // day folder removed is made anew.
    void filesChangedBetweenRowsStayWhole_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("between"); // what stands between the two rows afterwards
        QTest::newRow("a cut line appended") << "append" << QByteArray("14:00:00\t66,6\r\n");
        QTest::newRow("the last row's line end cut off") << "cut" << QByteArray("\r\n");
        QTest::newRow("the day folder removed") << "remove" << QByteArray();
        QTest::newRow("the file removed") << "remove file" << QByteArray();
        QTest::newRow("the file replaced") << "replace" << QByteArray();
    }
    void filesChangedBetweenRowsStayWhole()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, between);
        QTemporaryDir work;
        const QString path = dayFile(work.path(), 1);
        Program program(work.path(), kFifthOfMarch);
        program.receive(archivedRecord(0, 5));
        QByteArray expected = MeasurementArchive::headerLine() + recordLine();
        QCOMPARE(fileBytes(path), expected);
        if (change == QLatin1String("append")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.write("14:00:00\t66,6") > 0);
        } else if (change == QLatin1String("cut")) {
            QVERIFY(QFile::resize(path, QFileInfo(path).size() - 2));
            expected.chop(2);
        } else if (change == QLatin1String("remove file")) {
            QVERIFY(QFile::remove(path));
            expected = MeasurementArchive::headerLine();
        } else if (change == QLatin1String("replace")) {
            // Another file of the same size put in its place, as an editor saves, some time after
            // the row (file times are kept to the millisecond at best).
            QTest::qSleep(20);
            expected = MeasurementArchive::headerLine() + recordLine().replace("66,6", "77,7");
            writeFileBytes(path + ".new", expected);
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(path + ".new", path));
        } else {
            QVERIFY(QDir(QFileInfo(path).path()).removeRecursively());
            expected = MeasurementArchive::headerLine();
        }
        program.receive(archivedRecord(0, 5));
        QCOMPARE(fileBytes(path), expected + between + recordLine());
        QVERIFY(program.messages.isEmpty());
    }

    // A write that stops part-way (a disk that fills) leaves the file as it was before the row.
    void shortWriteLeavesNoPartOfTheRow_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("writtenBefore"); // the row before came from the program itself
        QTest::newRow("existing file") << true << false;
        QTest::newRow("file the program holds open") << true << true;
        QTest::newRow("new file with its header") << false << false;
    }
    void shortWriteLeavesNoPartOfTheRow()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, writtenBefore);
        QTemporaryDir work;
        const QString path = dayFile(work.path(), 1);
        const QByteArray before = fileExists ? MeasurementArchive::headerLine() + recordLine() : QByteArray();
        if (fileExists && !writtenBefore)
            writeFileBytes(path, before);
        Program program(work.path(), kFifthOfMarch);
        if (writtenBefore) {
            program.receive(archivedRecord(0, 5));
            QCOMPARE(fileBytes(path), before);
        }
        writeThrough(program, &halfWrite);
        program.receive(archivedRecord(0, 5));
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(program.messages.size(), 1);
        QCOMPARE(program.monitor.channelTable(0).rowCount(), fileExists ? 2 : 1);

        // The disk takes writes again: the next row follows the old content directly.
        writeThrough(program, {});
        program.receive(archivedRecord(0, 5));
        QCOMPARE(fileBytes(path), MeasurementArchive::headerLine() + recordLine() +
                                      (fileExists ? recordLine() : QByteArray()));
    }

    // The warning comes when archiving starts to fail, and again only once a channel that had
    // failed has been written again: a full disk warns once, not once per record of each channel.
    void warnedOncePerFailureRun_data()
    {
        QTest::addColumn<QString>("writes"); // channel index and + (written) or - (failed), in turn
        QTest::addColumn<int>("warnings");
        QTest::newRow("one channel failing") << "0- 0- 0- 0-" << 1;
        QTest::newRow("a write between two runs") << "0- 0- 0+ 0- 0-" << 2;
        QTest::newRow("every channel failing") << "0- 1- 2- 0- 1- 2-" << 1;
        QTest::newRow("one channel failing while others write") << "2- 0+ 2- 1+ 2- 0+" << 1;
        QTest::newRow("room made, then full again") << "0- 1- 0+ 0- 1-" << 2;
        QTest::newRow("another channel failing before any recovered") << "2- 0+ 1- 0+ 1-" << 1;
        QTest::newRow("recovered, then another failing") << "2- 2+ 1-" << 2;
    }
    void warnedOncePerFailureRun()
    {
        QFETCH(QString, writes);
        QFETCH(int, warnings);
        QTemporaryDir work;
        Program program(work.path(), kFifthOfMarch);
        bool fail = false;
        writeThrough(program, [&fail](QFile& file, QByteArrayView bytes) {
            return fail ? qint64(-1) : file.write(bytes.data(), bytes.size());
        });
        for (const QString& write : writes.split(QLatin1Char(' '))) {
            fail = write.endsWith(QLatin1Char('-'));
            program.receive(archivedRecord(quint8(write.left(1).toInt()), 5));
        }
        QCOMPARE(program.messages.size(), warnings);
    }

    // A real disk filling up: rows go on while the last block has room, then stop whole; what was
    // archived stays intact, the user is told once, and archiving resumes when there is room.
    void fullDiskKeepsEveryFileIntact()
    {
        QTemporaryDir work;
        SmallDisk disk(filePath(work.path(), QStringLiteral("Данные")), 64);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNotMounted()));
        Program program(work.path(), kFifthOfMarch);
        // The real disk, watched for a write it stops part-way.
        int cutShort = 0;
        writeThrough(program, [&cutShort](QFile& file, QByteArrayView bytes) {
            const qint64 written = file.write(bytes.data(), bytes.size());
            cutShort += written > 0 && written < bytes.size();
            return written;
        });
        for (quint8 channel : {0, 1})
            program.receive(archivedRecord(channel, 5));
        const QByteArray channel2Before = fileBytes(dayFile(work.path(), 2));
        QVERIFY(disk.fill());

        int records = 0;
        while (program.messages.isEmpty() && records < 1000) {
            program.receive(archivedRecord(0, 5));
            ++records;
        }
        QCOMPARE(program.messages.size(), 1);
        QCOMPARE(cutShort, 1);
        for (int more = 0; more < 20; ++more)
            program.receive(archivedRecord(0, 5));
        QCOMPARE(program.messages.size(), 1);
        const QByteArray channel1Full = fileBytes(dayFile(work.path(), 1));
        QVERIFY(onlyWholeLines(channel1Full));
        // The header, the row before the disk filled and every row that fitted after.
        QCOMPARE(channel1Full.count("\r\n"), records + 1);
        QCOMPARE(fileBytes(dayFile(work.path(), 2)), channel2Before);

        disk.makeRoom();
        program.receive(archivedRecord(0, 5));
        QCOMPARE(fileBytes(dayFile(work.path(), 1)), channel1Full + recordLine());
        QVERIFY(disk.fill());
        while (program.messages.size() < 2 && records < 2000) {
            program.receive(archivedRecord(0, 5));
            ++records;
        }
        QCOMPARE(program.messages.size(), 2);
        QVERIFY(onlyWholeLines(fileBytes(dayFile(work.path(), 1))));
    }

    void readOnlyDiskLeavesFilesAsTheyWere()
    {
        QTemporaryDir work;
        SmallDisk disk(filePath(work.path(), QStringLiteral("Данные")), 64);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNotMounted()));
        Program program(work.path(), kFifthOfMarch);
        program.receive(archivedRecord(0, 5));
        const QByteArray before = fileBytes(dayFile(work.path(), 1));
        program.monitor.archive().releaseFiles();
        QVERIFY(disk.setReadOnly(true));
        for (quint8 channel : {0, 0, 1, 0})
            program.receive(archivedRecord(channel, 5));
        QCOMPARE(program.messages.size(), 1);
        QCOMPARE(fileBytes(dayFile(work.path(), 1)), before);
        QCOMPARE(program.monitor.channelTable(0).rowCount(), 4);
        QVERIFY(disk.setReadOnly(false));
        program.receive(archivedRecord(0, 5));
        QCOMPARE(fileBytes(dayFile(work.path(), 1)), before + recordLine());
    }

    void unopenableExistingFileIsNotRecreated()
    {
        QTemporaryDir work;
        // A folder with the file's name: it exists, but cannot be opened for appending.
        const QString path =
            filePath(work.path(), QStringLiteral("Данные/2010/Март/5/Измерения по каналу 1.mes"));
        QVERIFY(QDir().mkpath(path));
        Program program(work.path(), kFifthOfMarch);
        program.receive(archivedRecord(0, 5));
        QCOMPARE(program.messages.size(), 1);
        QVERIFY(QFileInfo(path).isDir());
    }
};

QTEST_MAIN(MeasurementArchiveTest)
#include "tst_measurementarchive.moc"
