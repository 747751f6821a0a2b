/*
 * Starts the program under a ProgramFixture against settings and files put into odd shapes
 * beforehand, then checks what the main window shows and what is left on disk. The odd shapes
 * include a blocked settings lock, a settings or archive entry replaced by a FIFO or folder,
 * archive day files with overlong lines, garbage or a cut header, full or read-only disks, odd
 * settings values and oversized constants files. Each test builds its own fixture, stores settings
 * or writes files first, starts the program, usually waits for its port to open, and only then
 * sends records or changes settings. The helpers use the fixture's working folder to find today's
 * day file per channel, and they send a record and wait until it reaches a channel table. Messages
 * are checked through the fixture's answers, mostly expecting the archive failure text exactly
 * once.
 */
#include "app/Maindebugmega.h"
#include "link/FunctionCodes.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementTexts.h"
#include "support/ApplicationRun.h"
#include "support/MonitorHarness.h"
#include "support/ProgramFixture.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "unitconfig/BlockGrid.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/Constbo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>

namespace {
// The message expected when an archive file cannot be written; several tests compare the whole
// list of shown texts against a list holding only this text, so it must match exactly.
const QString kArchiveFailed = QStringLiteral("Невозможно создать файл архива");

// Path of today's day file for a zero-based channel index in the working folder, taken from the
// current date on each call.
QString archiveFile(const ProgramFixture& program, int channelIndex)
{
    return MeasurementArchive(program.workingFolder()).filePath(QDate::currentDate(), channelIndex);
}

// Creates a named pipe at the path, making missing parent folders first; mkfifo fails if anything
// already stands there, and a failed check records the failure but returns only from this helper.
void makeFifo(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // Mode 0644 is further reduced by the process umask.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
}

// A row as the archive holds it.
QByteArray archivedRow(const QString& time, int address)
{
    // Nine tab-separated fields with a decimal comma, converted to Windows-1251 before rowLine
    // frames them; the address is the ninth field, read back later as column 8.
    return MeasurementArchive::rowLine(
        toWindows1251(QStringLiteral("%1\t66,6\t25\t-10\t1234\t0\t0\t-\t%2").arg(time).arg(address)));
}

// Sends a measurement record of a channel from sensor `address` and waits until it is in the
// channel's table.
void sendRecord(ProgramFixture& program, int channelIndex, int address)
{
    // The count is taken before sending so the wait below tells the new row apart from rows loaded
    // from the archive at start.
    const ChannelTableModel& table = program.mainForm().monitor().channelTable(channelIndex);
    const int rowsBefore = table.rowCount();
    RecordFields fields;
    fields.channel = quint8(channelIndex);
    fields.address = quint8(address);
    // 225 is the same unit address storeUsualSettings stores; only channel and address are set,
    // other fields keep their RecordFields defaults.
    program.sendFromUnit(225, FunctionCode::kMeasurementRecord, recordData(fields));
    // Polls with Qt Test's default time-out; on failure only this helper returns, the calling test
    // goes on.
    QTRY_COMPARE(table.rowCount(), rowsBefore + 1);
}

// The settings the program is normally started with, on its pseudo-terminal.
void storeUsualSettings(ProgramFixture& program)
{
    // The port is the slave path of the fixture's unit, so the program opens the line the unit
    // writes to.
    program.settings().setCurrCOMM(program.unit().slavePath());
    program.settings().setAdrBO(QStringLiteral("225"));
    // Stored in seconds: 60 comes back from noDataTimeoutMs as 60000.
    program.settings().setMainTableClearTimeOut(QStringLiteral("60"));
}

// Records can arrive only once the port is open, so this waits up to 5 seconds for it after the
// window shows.
void startOnItsLine(ProgramFixture& program)
{
    program.startAndShowWithin();
    QTRY_VERIFY_WITH_TIMEOUT(program.mainForm().link().port().isOpen(), 5000);
}
} // namespace

// The program meets files and settings it did not write the way it writes them: it starts, its
// main window shows within a few seconds, it shows what it can, tells the user once, and loses or
// spoils nothing that was valid.
class BadStartTest : public QObject
{
    Q_OBJECT
private slots:
    // Set once, before any fixture starts the program.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void settingsLockThatCannotBeTaken_data();
    void settingsLockThatCannotBeTaken();
    void settingsFileThatIsNoFile_data();
    void settingsFileThatIsNoFile();
    void settingsFileOnAFullDisk();
    void todaysArchiveFileIsAFifo();
    void archiveDayFileNotAsWritten_data();
    void archiveDayFileNotAsWritten();
    void archiveFolderIsAFile();
    void settingsValuesOutOfTheOrdinary_data();
    void settingsValuesOutOfTheOrdinary();
    void constantsFilesOutOfTheOrdinary_data();
    void constantsFilesOutOfTheOrdinary();
    void archiveDiskFullOrReadOnly_data();
    void archiveDiskFullOrReadOnly();
};

void BadStartTest::settingsLockThatCannotBeTaken_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("a folder in the lock's place") << "folder";
    QTest::newRow("a FIFO in the lock's place") << "fifo";
    QTest::newRow("a lock held by a program that hangs") << "held";
}

// Whatever stands in place of ConfigVT2M.conf.lock, stored settings must still be read and new
// ones written.
void BadStartTest::settingsLockThatCannotBeTaken()
{
    QFETCH(QString, blocker);
    ProgramFixture program;
    storeUsualSettings(program);
    // 45 instead of the usual 60, so reading back 45000 proves the stored value was read despite
    // the blocked lock.
    program.settings().setMainTableClearTimeOut(QStringLiteral("45"));
    const QString lock = QDir(program.workingFolder()).filePath(QStringLiteral("ConfigVT2M.conf.lock"));
    // Declared outside the branches so a held lock lives until the test ends; in the folder and
    // FIFO cases it is never locked.
    QLockFile heldLock(lock);
    if (blocker == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(lock));
    else if (blocker == QLatin1String("fifo"))
        makeFifo(lock);
    else
        QVERIFY(heldLock.tryLock(0)); // and never given back while the program runs
    startOnItsLine(program);
    QCOMPARE(program.mainForm().noDataTimeoutMs(), 45000);

    // Settings are still stored, the others kept, the blocker left as it stands.
    program.mainForm().setUnitAddress(QStringLiteral("226"));
    // A new address set through the window reaches the settings although the lock could not be
    // taken, and the two other values stay.
    QCOMPARE(program.settings().adrBO(), QStringLiteral("226"));
    QCOMPARE(program.settings().mainTableClearTimeOut(), QStringLiteral("45"));
    QCOMPARE(program.settings().currCOMM(), program.unit().slavePath());
    // The blocker is left in place; in the held case this test's QLockFile still holds it.
    QVERIFY(QFileInfo::exists(lock));
}

void BadStartTest::settingsFileThatIsNoFile_data()
{
    QTest::addColumn<bool>("fifo"); // otherwise a folder
    QTest::newRow("a FIFO") << true;
    QTest::newRow("a folder") << false;
}

void BadStartTest::settingsFileThatIsNoFile()
{
    QFETCH(bool, fifo);
    ProgramFixture program;
    // The settings file's own name is taken by a FIFO or a folder.
    const QString settingsFile = QDir(program.workingFolder()).filePath(QStringLiteral("ConfigVT2M.conf"));
    if (fifo)
        makeFifo(settingsFile);
    else
        QVERIFY(QDir().mkpath(settingsFile));
    // Not startOnItsLine: no port is stored, so the port never opens and the test waits for the
    // question instead.
    program.startAndShowWithin();
    // Nothing stored can be read: the program starts as on a fresh installation and asks for a port.
    QCOMPARE(program.mainForm().noDataTimeoutMs(), 60000);
    // Panel 4 shows the unit address; empty means none was read.
    QCOMPARE(program.mainForm().statusPanel(4)->text(), QString());
    // Exactly one question within 3 seconds, saying no COM port is chosen and offering to choose
    // one.
    QTRY_COMPARE_WITH_TIMEOUT(program.answers().texts(),
                              QStringList{QStringLiteral("СОМ порт не выбран. Выбрать?")}, 3000);
    const QFileInfo after(settingsFile);
    // A FIFO is neither file nor folder, so it was not replaced by a regular file; a folder must
    // still be a folder.
    QVERIFY(fifo ? !after.isFile() && !after.isDir() : after.isDir());
}

void BadStartTest::settingsFileOnAFullDisk()
{
    ProgramFixture program;
    storeUsualSettings(program);
    const QString settingsFile = QDir(program.workingFolder()).filePath(QStringLiteral("ConfigVT2M.conf"));
    // Snapshot taken before the disk is filled, compared byte for byte after the failed writes.
    const QByteArray before = fileBytes(settingsFile);
    QVERIFY(before.contains("AdrBO=225"));
    // When the small disk cannot be mounted the test is skipped, not failed.
    const std::unique_ptr<SmallDisk> disk = SmallDisk::fullOver(program.workingFolder());
    if (!disk->isMounted())
        QSKIP(qPrintable(disk->whyNotMounted()));
    // Past the skip, an empty reason confirms the mount.
    QCOMPARE(disk->whyNotMounted(), QString());
    // The start stores the time-out again, and a new unit address is stored: neither fits.
    startOnItsLine(program);
    QCOMPARE(program.mainForm().noDataTimeoutMs(), 60000);
    program.mainForm().setUnitAddress(QStringLiteral("226"));
    // Neither the start nor the new address changed the file: a write that does not fit leaves the
    // old bytes, not a cut file.
    QCOMPARE(fileBytes(settingsFile), before);
    // write reports failure with false, and adrBO still reads the earlier 225.
    QVERIFY(!program.settings().write(Settings::kAdrBO, QStringLiteral("227")));
    QCOMPARE(program.settings().adrBO(), QStringLiteral("225"));
    // Once room is made the same write succeeds, so a failed write leaves nothing that blocks
    // later ones.
    disk->makeRoom();
    QVERIFY(program.settings().write(Settings::kAdrBO, QStringLiteral("227")));
    QCOMPARE(program.settings().adrBO(), QStringLiteral("227"));
    QCOMPARE(program.settings().currCOMM(), program.unit().slavePath());
}

void BadStartTest::todaysArchiveFileIsAFifo()
{
    ProgramFixture program;
    storeUsualSettings(program);
    // Channel 0's file holds a header and one row, so its table starts with exactly one row.
    const QByteArray channel1 = MeasurementArchive::headerLine() + archivedRow(QStringLiteral("09:00:00"), 4);
    writeFileBytes(archiveFile(program, 0), channel1);
    // Channel 2's day file is a FIFO; reading it at start yields no rows and does not stop the
    // start.
    makeFifo(archiveFile(program, 2));
    startOnItsLine(program);
    MeasurementMonitor& monitor = program.mainForm().monitor();
    QCOMPARE(monitor.channelTable(0).rowCount(), 1);
    QCOMPARE(monitor.channelTable(2).rowCount(), 0);

    // Nothing is written into the FIFO either: the user is told once, the rows are still shown.
    sendRecord(program, 2, 7);
    // A second record on the same channel must not bring a second message.
    sendRecord(program, 2, 7);
    QCOMPARE(program.answers().texts(), QStringList{kArchiveFailed});
    // Still no regular file where the FIFO stands.
    QVERIFY(!QFileInfo(archiveFile(program, 2)).isFile());
    // Channel 0 still archives: its file keeps the original bytes as prefix.
    sendRecord(program, 0, 4);
    QVERIFY(fileBytes(archiveFile(program, 0)).startsWith(channel1));
}

void BadStartTest::archiveDayFileNotAsWritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rowsShown");
    const QByteArray header = MeasurementArchive::headerLine();
    const QByteArray row = archivedRow(QStringLiteral("09:00:00"), 4);
    // 64 KiB from a generator seeded with 14, so every run writes the same garbage.
    QByteArray garbage(64 * 1024, '\0');
    QRandomGenerator bytes(14);
    for (char& byte : garbage)
        byte = char(bytes.bounded(256));
    // No CR at all, so the garbage never makes a line of its own.
    std::replace(garbage.begin(), garbage.end(), '\r', '\n');

    // A row, a 1 MiB line, then another row: two rows are expected, so reading goes on after the
    // overlong line.
    QTest::newRow("a 1 MB line") << header + row + QByteArray(1024 * 1024, 'x') + "\r\n" + row << 2;
    // The garbage holds no CR, so it never ends a line and only the first row counts.
    QTest::newRow("binary garbage after a row") << header + row + garbage << 1;
    // The length 21 is given so the embedded NULs are kept: 8 time bytes, one NUL, then 12 bytes
    // of tabs, a NUL and CR LF; the expected 2 counts this line as well as the row after it.
    QTest::newRow("NUL bytes in a row")
        << header + QByteArray("09:00:00\0\t\0\t\t\t\t\t\t\t\t\r\n", 21) + row << 2;
    // 100 KiB without any line end: not even a header is read.
    QTest::newRow("no CR LF at all") << QByteArray(100 * 1024, 'y') << 0;
    // Only the first 20 bytes of the header.
    QTest::newRow("a header cut short") << header.left(20) << 0;
}

void BadStartTest::archiveDayFileNotAsWritten()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rowsShown);
    ProgramFixture program;
    storeUsualSettings(program);
    writeFileBytes(archiveFile(program, 0), content);
    startOnItsLine(program);
    const ChannelTableModel& table = program.mainForm().monitor().channelTable(0);
    // The rows shown at start, per the data row.
    QCOMPARE(table.rowCount(), rowsShown);

    // A live row goes on a line of its own after everything that was there.
    sendRecord(program, 0, 9);
    const QByteArray after = fileBytes(archiveFile(program, 0));
    // The bytes that were there, broken or not, stay as the file's start.
    QVERIFY(after.startsWith(content));
    // The new row ends with address 9, fourteen empty tab-separated fields and CR LF.
    QVERIFY(after.endsWith("\t9\t" + QByteArray(14, '\t') + "\r\n"));
    ChannelTableModel reread;
    // Parsing the whole file again must give the live row as its last row, address in column 8.
    reread.appendRows(MeasurementArchive::parseContent(after));
    QCOMPARE(reread.cellText(reread.rowCount() - 1, 8), QStringLiteral("9"));
    // No message at all: a damaged day file is no write failure.
    QVERIFY(program.answers().shown().isEmpty());
}

void BadStartTest::archiveFolderIsAFile()
{
    ProgramFixture program;
    storeUsualSettings(program);
    const QString folder = QDir(program.workingFolder()).filePath(QStringLiteral("Данные"));
    // A regular file takes the archive folder's name, so no day file can be made under it.
    writeFileBytes(folder, "not a folder");
    startOnItsLine(program);
    // Three records on channel 1 give one message only.
    for (int record = 0; record < 3; ++record)
        sendRecord(program, 1, 5);
    QCOMPARE(program.answers().texts(), QStringList{kArchiveFailed});
    // The file in the folder's place keeps its bytes.
    QCOMPARE(fileBytes(folder), QByteArray("not a folder"));
}

void BadStartTest::settingsValuesOutOfTheOrdinary_data()
{
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("timeoutMs"); // in effect after the start
    QTest::addColumn<QString>("portShown");
    // Every row expects n/a on the port panel: none of these port names opens.
    const QString noPort = QStringLiteral("n/a");
    QTest::newRow("letters") << "sixty"
                             << "БО"
                             << "порт" << 60000 << noPort;
    // -5 seconds becomes 0 ms, not the 60 s default.
    QTest::newRow("negative numbers") << "-5"
                                      << "-1"
                                      << "-3" << 0 << noPort;
    QTest::newRow("huge numbers") << "99999999999999999999"
                                  << "99999999999999999999"
                                  << "COM99999999999" << 60000 << noPort;
    // 2147483647 milliseconds rounded down to whole seconds gives 2147483000.
    QTest::newRow("largest integer") << "2147483647"
                                     << "2147483647"
                                     << "COM2147483647" << (2147483647 / 1000) * 1000 << noPort;
    // Leading space and plus sign are accepted: " +30" becomes 30000 ms; the port name is empty.
    QTest::newRow("spaces and signs") << " +30"
                                      << " 225"
                                      << "" << 30000 << noPort;
}

void BadStartTest::settingsValuesOutOfTheOrdinary()
{
    QFETCH(QString, timeout);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(int, timeoutMs);
    QFETCH(QString, portShown);
    ProgramFixture program;
    program.settings().setMainTableClearTimeOut(timeout);
    program.settings().setAdrBO(address);
    program.settings().setCurrCOMM(port);
    program.startAndShowWithin();
    TMainForm& main = program.mainForm();
    QCOMPARE(main.noDataTimeoutMs(), timeoutMs);
    // The address is shown as stored, whatever it holds.
    QCOMPARE(main.statusPanel(4)->text(), address);
    // One second on, the port is tried (or asked for) once.
    QTRY_COMPARE_WITH_TIMEOUT(program.answers().shown().size(), 1, 3000);
    QTest::qWait(200);
    QCOMPARE(program.answers().shown().size(), 1);
    QCOMPARE(main.statusPanel(2)->text(), portShown);
}

void BadStartTest::constantsFilesOutOfTheOrdinary_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a FIFO
    QTest::addColumn<int>("firstSensor");    // read from the connection table at start
    QTest::addColumn<QString>("firstConstant");
    QByteArray manyLines;
    for (int line = 0; line < 10000; ++line)
        manyLines += QByteArray::number(line + 3) + "; 1;\r\n";
    QByteArray garbage(8 * 1024, '\0');
    // Seeded with 7 for the same garbage on every run.
    QRandomGenerator bytes(7);
    for (char& byte : garbage)
        byte = char(bytes.bounded(256));
    QTest::newRow("10,000 lines") << manyLines << 3 << "3";
    QTest::newRow("garbage") << garbage << 0 << "0";
    QTest::newRow("one line of 1 MB") << QByteArray(1024 * 1024, '7') + "\r\n" << 0 << "0";
    QTest::newRow("a FIFO") << QByteArray() << 0 << "0";
}

void BadStartTest::constantsFilesOutOfTheOrdinary()
{
    QFETCH(QByteArray, content);
    QFETCH(int, firstSensor);
    QFETCH(QString, firstConstant);
    ProgramFixture program;
    storeUsualSettings(program);
    // Both constants files get the same content, or both become FIFOs.
    for (const QString& file : {QStringLiteral("ConnectionTable.txt"), QStringLiteral("ConstBO.txt")}) {
        const QString path = constantsFilePath(program.workingFolder(), kUnitConstantsFolder, file);
        if (content.isEmpty())
            makeFifo(path);
        else
            writeFileBytes(path, content);
    }
    startOnItsLine(program);
    // Garbage, an overlong line or a FIFO all give 0 here.
    QCOMPARE(program.mainForm().sensorAddresses().entry(0), firstSensor);

    // The unit constants window opens on the same files and shows what they give.
    const Watchdog guard(5000, "The unit constants window did not open: reading its files blocks");
    program.answers().answerNext(kAnswerNo); // a FIFO is no file: not made anew
    program.mainForm().MMConnstBO->trigger();
    TConstBOForm& window = *program.windows().m_constBO;
    // In the FIFO case the window stays hidden after the No answer, and the connection table path
    // still exists.
    if (content.isEmpty()) {
        QVERIFY(!window.isVisible());
        QVERIFY(QFileInfo(constantsFilePath(program.workingFolder(), kUnitConstantsFolder,
                                            QStringLiteral("ConnectionTable.txt")))
                    .exists());
        return;
    }
    QVERIFY(window.isVisible());
    // The grid's first value comes from the first value of ConstBO.txt.
    QCOMPARE(window.ConstBOGrid->values().value(0), firstConstant);
}

void BadStartTest::archiveDiskFullOrReadOnly_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("full") << false;
    QTest::newRow("read-only") << true;
}

void BadStartTest::archiveDiskFullOrReadOnly()
{
    QFETCH(bool, readOnly);
    ProgramFixture program;
    storeUsualSettings(program);
    // A small disk at the archive folder; the test is skipped when it cannot be mounted.
    SmallDisk disk(QDir(program.workingFolder()).filePath(QStringLiteral("Данные")), 64);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNotMounted()));
    QByteArray written = MeasurementArchive::headerLine();
    // Sixty rows from 09:00:00 to 09:00:59, seconds zero-padded to two digits.
    for (int second = 0; second < 60; ++second)
        written += archivedRow(QStringLiteral("09:00:%1").arg(second, 2, 10, QLatin1Char('0')), 4);
    writeFileBytes(archiveFile(program, 0), written);
    // Written before the disk is filled or made read-only, so the file exists with its 60 rows.
    QVERIFY(readOnly ? disk.setReadOnly(true) : disk.fill());

    startOnItsLine(program);
    QCOMPARE(program.mainForm().monitor().channelTable(0).rowCount(), 60);
    for (int record = 0; record < 100; ++record)
        sendRecord(program, record % 3, 4);
    // One message for all failures on all channels.
    QCOMPARE(program.answers().texts(), QStringList{kArchiveFailed});
    const QByteArray after = fileBytes(archiveFile(program, 0));
    QVERIFY(after.startsWith(written));
    // Whatever part of the new rows was written, the file ends on a line boundary.
    QVERIFY(after.endsWith("\r\n"));
    // Every CR LF but the header's ends a row that parses, so no half-written row is left.
    QCOMPARE(MeasurementArchive::parseContent(after).rowCount(), after.count("\r\n") - 1);
}

QTEST_MAIN(BadStartTest)
#include "tst_badstart.moc"
