// The constants store: its folder and file checks with every question and warning (in both
// wordings), creating files with their defaults, and writing files.
#include "dialogs/MessageKinds.h"
#include "support/ScriptedAnswers.h"
#include "support/SmallDisk.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/ConstantsTextFile.h"
#include "unitconfig/UnitConstantsBlocks.h"

#include <QDir>
#include <QFile>
#include <QQueue>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Expected warning text for every refusal: a Нет to any question, and also a file that cannot be
// created after Да, as the loadFile and full-disk rows show.
const QString kRefusal =
    QStringLiteral("Место хранения констант не определено. Работа с константами не возможна");

// The storage root's own messages of the sensor dialog come as information boxes.
QString information(const QString& text)
{
    // Builds the expected entry for an information box captioned Информация, so the sensor-dialog
    // rows can expect that in place of a warning.
    return informationEntry(text, QStringLiteral("Информация"));
}

// A working folder and a user who answers from a script ("Нет" once it runs out).
struct StoreUser
{
    // Declared before store on purpose: members are initialised in declaration order, and store is
    // built from work.path().
    QTemporaryDir work;
    // Scripted answers, taken one per question in the order they are queued.
    QQueue<int> answers;
    // Every message the store shows, in order, questions and warnings alike, as built by
    // dialogueEntry.
    QStringList dialogue;
    // The callback records each message, answers kAnswerOk to anything that is not a question, and
    // answers a question from the queue. With an empty queue it answers kAnswerNo, so a row that
    // queues too few answers sees a refusal. The lambda captures this, so a copy of StoreUser
    // would still report into the original.
    ConstantsStore store{work.path(), [this](const QString& text, const QString& caption, int kind) {
                             dialogue << dialogueEntry(kind, caption, text);
                             if (kind != kMessageQuestion)
                                 return int(kAnswerOk);
                             return answers.isEmpty() ? int(kAnswerNo) : answers.dequeue();
                         }};

    QString path(const QString& relative) const { return QDir(work.path()).filePath(relative); }
    // False both for a missing path and for a plain file standing there, which is how the blocked
    // rows expect prepared to be false.
    bool isDir(const QString& relative) const { return QFileInfo(path(relative)).isDir(); }
    // A plain file where a folder or file of the store is expected, so it cannot be made.
    void block(const QString& relative) const
    {
        // Opening for writing creates an empty file. QVERIFY inside this void helper returns only
        // from the helper, and the calling test goes on.
        QFile file(path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QByteArray read(const QString& relative) const
    {
        QFile file(path(relative));
        // Returns an empty array when the path cannot be opened, as for a missing file or for a
        // folder in the file's place.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

const QString kRoot = QStringLiteral("Служебные");
const QString kUnitFolder = QStringLiteral("Служебные/Константы БО");
const QString kConstBO = kUnitFolder + QStringLiteral("/ConstBO.txt");
// Earlier content with CR LF line ends, written before a failing save so that the test can check
// it survives byte for byte.
const QByteArray kOldConstBO = "256;\r\n5000;\r\n";
// Warning expected when a save cannot write ConstBO.txt; the same text is expected when the unit
// folder is missing.
const QString kNotSaved =
    QStringLiteral("Невозможно создать файл ConstBO.txt. Работа с константами не возможна");

// Checks that every byte was written. The file is closed when it leaves scope, so the content is
// on disk before the caller fills or binds the disk.
void writeBytes(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}
} // namespace

class ConstantsStoreTest : public QObject
{
    Q_OBJECT
private slots:
    void prepareFolder_data();
    void prepareFolder();
    void loadFile_data();
    void loadFile();
    void saveWritesWindows1251WithCrLf();
    void saveIntoVanishedFolderFails();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void readOnlyFolderStillLetsItsFilesBeWritten();
    void savedFileKeepsOwnerAndMode_data();
    void savedFileKeepsOwnerAndMode();
};

void ConstantsStoreTest::prepareFolder_data()
{
    QTest::addColumn<int>("messageSet");
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<QString>("present"); // "", "root", "root+sub", "root is a file", "sub is a file"
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("dialogue");
    QTest::addColumn<bool>("prepared");

    // The enum is stored as an int so it fits a data column; prepareFolder casts it back.
    const int standard = int(FolderMessageSet::kStandard);
    const int sensorDialog = int(FolderMessageSet::kSensorDialogConnectionTable);
    const QString unit = QStringLiteral("Константы БО");
    // The root is asked about before the subfolder, so a row with both missing expects askRoot
    // first.
    const QString askRoot = questionEntry(QStringLiteral("Папка Служебные отстутвует. Создать ее?"));
    const QString askUnit = questionEntry(QStringLiteral("Папка Константы БО отстутвует. Создать ее?"));

    // Both folders missing and two Да answers: both questions are shown and nothing else.
    QTest::newRow("nothing there, Да twice")
        << standard << unit << QString() << QList<int>{kAnswerYes, kAnswerYes}
        << QStringList{askRoot, askUnit} << true;
    QTest::newRow("all there: no question")
        << standard << unit << QStringLiteral("root+sub") << QList<int>{} << QStringList{} << true;
    // After Нет to the root, the subfolder question is never reached, so one answer is enough.
    QTest::newRow("Нет to Служебные") << standard << unit << QString() << QList<int>{kAnswerNo}
                                      << QStringList{askRoot, warningEntry(kRefusal)} << false;
    QTest::newRow("Нет to the subfolder")
        << standard << unit << QStringLiteral("root") << QList<int>{kAnswerNo}
        << QStringList{askUnit, warningEntry(kRefusal)} << false;
    // A plain file named Служебные makes creation fail after Да, with its own text and not
    // kRefusal.
    QTest::newRow("Служебные cannot be made")
        << standard << unit << QStringLiteral("root is a file") << QList<int>{kAnswerYes}
        << QStringList{askRoot, warningEntry(QStringLiteral(
                                    "Не удается создать папку Служебные. Работа с константами не возможна"))}
        << false;
    QTest::newRow("subfolder cannot be made")
        << standard << unit << QStringLiteral("sub is a file") << QList<int>{kAnswerYes}
        << QStringList{askUnit,
                       warningEntry(QStringLiteral(
                           "Не удается создать папку Константы БО. Работа с константами не возможна"))}
        << false;
    // The question text is built from whichever subfolder name is passed; only the root exists
    // here.
    QTest::newRow("sensor constants folder")
        << standard << QStringLiteral("Константы датчиков") << QStringLiteral("root")
        << QList<int>{kAnswerYes}
        << QStringList{questionEntry(QStringLiteral("Папка Константы датчиков отстутвует. Создать ее?"))}
        << true;

    // The sensor constants dialog's wording for its copy of the connection table.
    QTest::newRow("sensor dialog: Нет to Служебные")
        << sensorDialog << unit << QString() << QList<int>{kAnswerNo}
        << QStringList{askRoot, information(kRefusal)} << false;
    // In this wording the root's failure text ends in "невозможна" as one word and comes as
    // information.
    QTest::newRow("sensor dialog: Служебные cannot be made")
        << sensorDialog << unit << QStringLiteral("root is a file") << QList<int>{kAnswerYes}
        << QStringList{askRoot, information(QStringLiteral(
                                    "Не удается создать папку Служебные. Работа с константами невозможна"))}
        << false;
    // Only the root's messages change in the sensor-dialog set; the subfolder rows still expect
    // the standard warnings.
    QTest::newRow("sensor dialog: Нет to Константы БО")
        << sensorDialog << unit << QStringLiteral("root") << QList<int>{kAnswerNo}
        << QStringList{askUnit, warningEntry(kRefusal)} << false;
    QTest::newRow("sensor dialog: Константы БО cannot be made")
        << sensorDialog << unit << QStringLiteral("sub is a file") << QList<int>{kAnswerYes}
        << QStringList{askUnit,
                       warningEntry(QStringLiteral(
                           "Не удается создать папку Константы БО. Работа с константами невозможна"))}
        << false;
}

void ConstantsStoreTest::prepareFolder()
{
    QFETCH(int, messageSet);
    QFETCH(QString, subfolder);
    QFETCH(QString, present);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, dialogue);
    QFETCH(bool, prepared);

    StoreUser user;
    const QString sub = kRoot + QLatin1Char('/') + subfolder;
    // Sets up what present names: "root is a file" blocks the root, any other non-empty value
    // creates the root, "root+sub" also creates the subfolder, and "sub is a file" blocks the
    // subfolder inside the created root.
    if (present == QStringLiteral("root is a file"))
        user.block(kRoot);
    else if (!present.isEmpty())
        QVERIFY(QDir(user.work.path()).mkdir(kRoot));
    if (present == QStringLiteral("root+sub"))
        QVERIFY(QDir(user.work.path()).mkdir(sub));
    if (present == QStringLiteral("sub is a file"))
        user.block(sub);
    // Answers a row does not use stay in the queue and are ignored.
    for (int answer : answers)
        user.answers.enqueue(answer);
    // Kept so that the final check can prove the store leaves the process's current folder as it
    // found it, on success and failure alike.
    const QString currentBefore = QDir::currentPath();

    QCOMPARE(user.store.PrepareConstantsFolder(subfolder, FolderMessageSet(messageSet)), prepared);
    QCOMPARE(user.dialogue, dialogue);
    // The subfolder is a real folder exactly when preparation succeeded; on the blocked rows the
    // plain file is still there but is no folder.
    QCOMPARE(user.isDir(sub), prepared);
    // A refusal creates nothing.
    if (present.isEmpty() && !prepared)
        QVERIFY(!QFileInfo::exists(user.path(kRoot)));
    QCOMPARE(QDir::currentPath(), currentBefore);
}

void ConstantsStoreTest::loadFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content"); // what is on disk before; null: no file
    QTest::addColumn<bool>("fileIsAFolder");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("dialogue");
    QTest::addColumn<QList<QByteArray>>("lines"); // empty and no file afterwards: the load failed
    QTest::addColumn<QByteArray>("contentAfter");

    // Eight lines "n; n;" for n from 1 to 8, each ended by CR LF: the bytes expected on disk after
    // the connection table's defaults are created.
    const QByteArray defaults = "1; 1;\r\n2; 2;\r\n3; 3;\r\n4; 4;\r\n5; 5;\r\n6; 6;\r\n7; 7;\r\n8; 8;\r\n";
    const QString askConnection = questionEntry(
        QStringLiteral("Файл ConnectionTable.txt отсутствует. Создать файл со значениями по умолчпнию?"));
    // Да writes the defaults and returns the same lines without their CR LF.
    QTest::newRow("missing, Да: defaults written and read")
        << kConnectionTableFile << QByteArray() << false << int(kAnswerYes) << QStringList{askConnection}
        << QList<QByteArray>{"1; 1;", "2; 2;", "3; 3;", "4; 4;", "5; 5;", "6; 6;", "7; 7;", "8; 8;"}
        << defaults;
    QTest::newRow("missing, Нет") << kConnectionTableFile << QByteArray() << false << int(kAnswerNo)
                                  << QStringList{askConnection, warningEntry(kRefusal)} << QList<QByteArray>{}
                                  << QByteArray();
    // A folder in the file's place makes creation fail after Да; this is reported with kRefusal,
    // and the folder stays.
    QTest::newRow("cannot be made after Да: reported as refused")
        << kConnectionTableFile << QByteArray() << true << int(kAnswerYes)
        << QStringList{askConnection, warningEntry(kRefusal)} << QList<QByteArray>{} << QByteArray();
    QTest::newRow("question built from any file name")
        << QStringLiteral("SensorConst_12.txt") << QByteArray() << false << int(kAnswerNo)
        << QStringList{questionEntry(QStringLiteral(
                           "Файл SensorConst_12.txt отсутствует. Создать файл со значениями по умолчпнию?")),
                       warningEntry(kRefusal)}
        << QList<QByteArray>{} << QByteArray();
    // Traced: "7;\r\n" gives "7;", the next "\r\n" gives "", "8\n" gives "8", "9;\r" gives "9;",
    // "11;\r\n" gives "11;", and the unclosed "10;" still counts as a line. No question is asked,
    // and the file is left unchanged.
    QTest::newRow("present: read as it is, cut at CR LF, LF or CR, the last line unclosed")
        << kUnitConstantsFile << QByteArray("7;\r\n\r\n8\n9;\r11;\r\n10;") << false << int(kAnswerNo)
        << QStringList{} << QList<QByteArray>{"7;", "", "8", "9;", "11;", "10;"}
        << QByteArray("7;\r\n\r\n8\n9;\r11;\r\n10;");
}

void ConstantsStoreTest::loadFile()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, fileIsAFolder);
    QFETCH(int, answer);
    QFETCH(QStringList, dialogue);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, contentAfter);

    StoreUser user;
    // Both folders exist beforehand, so only the file's own question can appear.
    QVERIFY(QDir(user.work.path()).mkpath(kUnitFolder));
    const QString file = kUnitFolder + QLatin1Char('/') + fileName;
    // A null content column means no file is written at all.
    if (!content.isNull()) {
        QFile out(user.path(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    if (fileIsAFolder)
        QVERIFY(QDir(user.work.path()).mkdir(file));
    // One answer is queued even where no question comes; it then goes unused.
    user.answers.enqueue(answer);

    // The connection table's defaults are passed for every row, whatever the file name; they only
    // matter when the file is created.
    const std::optional<QList<QByteArray>> loaded = user.store.LoadConstantsFile(
        kUnitConstantsFolder, fileName, connectionTableBlock().defaultFileLines());
    QCOMPARE(user.dialogue, dialogue);
    // A load succeeds exactly when lines is non-empty, so no row expects a successful load of zero
    // lines.
    QCOMPARE(loaded.has_value(), !lines.isEmpty());
    if (loaded)
        QCOMPARE(*loaded, lines);
    QCOMPARE(user.read(file), contentAfter);
    // The existence check is skipped for the folder row, where something always exists at the
    // path.
    if (!fileIsAFolder)
        QCOMPARE(QFileInfo::exists(user.path(file)), !contentAfter.isNull());
}

void ConstantsStoreTest::saveWritesWindows1251WithCrLf()
{
    StoreUser user;
    QVERIFY(QDir(user.work.path()).mkpath(kUnitFolder));
    const QString file = kUnitFolder + QStringLiteral("/ConstBO.txt");
    // The old file is longer than the new content, so stale bytes would remain at the end unless
    // the save replaces the content whole.
    QFile old(user.path(file));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("a much longer file that the new content replaces whole\r\n");
    old.close();

    // Every line, including the last and the empty one, is ended by CR LF, which is why the
    // expected bytes end in "\r\n\r\n".
    QVERIFY(user.store.SaveConstantsFile(kUnitConstantsFolder, kUnitConstantsFile,
                                         {QStringLiteral("300; 3;"), QStringLiteral("Ёлка;"), QString()}));
    // "Ёлка" in Windows-1251 is A8 EB EA E0.
    QCOMPARE(user.read(file), QByteArray("300; 3;\r\n\xA8\xEB\xEA\xE0;\r\n\r\n"));
    QVERIFY(user.dialogue.isEmpty());
}

void ConstantsStoreTest::saveIntoVanishedFolderFails()
{
    StoreUser user;
    // Only the root exists; the unit folder that the save needs is missing.
    QVERIFY(QDir(user.work.path()).mkpath(kRoot));
    QVERIFY(!user.store.SaveConstantsFile(kUnitConstantsFolder, kUnitConstantsFile, {QStringLiteral("1;")}));
    QCOMPARE(user.dialogue, QStringList{warningEntry(QStringLiteral(
                                "Невозможно создать файл ConstBO.txt. Работа с константами не возможна"))});
    // Not written anywhere else, and the folder is not made behind the user's back.
    QVERIFY(!user.isDir(kUnitFolder));
    // The root stays empty: neither the unit folder nor a stray file appears in it.
    QCOMPARE(QDir(user.path(kRoot)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    QVERIFY(!QFileInfo::exists(QDir(user.work.path()).filePath(kUnitConstantsFile)));
}

void ConstantsStoreTest::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("load"); // create the missing file with its defaults, not save
    QTest::addColumn<QStringList>("dialogue");
    QTest::newRow("save over a file") << true << false << QStringList{warningEntry(kNotSaved)};
    QTest::newRow("save a new file") << false << false << QStringList{warningEntry(kNotSaved)};
    // Loading asks first; Да is queued, and when creation then fails the failure is reported with
    // kRefusal, not kNotSaved.
    QTest::newRow("create the defaults")
        << false << true
        << QStringList{questionEntry(QStringLiteral(
                           "Файл ConstBO.txt отсутствует. Создать файл со значениями по умолчпнию?")),
                       warningEntry(kRefusal)};
}

void ConstantsStoreTest::fullDiskKeepsTheOldFile()
{
    QFETCH(bool, fileExists);
    QFETCH(bool, load);
    QFETCH(QStringList, dialogue);
    StoreUser user;
    // The test skips, giving the disk's reason, wherever this disk cannot be mounted over the
    // root.
    SmallDisk disk(user.path(kRoot), 64);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNotMounted()));
    // The folders and any old file are made before the fill, while there is still room.
    QVERIFY(QDir(user.work.path()).mkpath(kUnitFolder));
    if (fileExists)
        writeBytes(user.path(kConstBO), kOldConstBO);
    QVERIFY(disk.fill());

    // Only the load row asks a question; in the save rows this answer is left unused.
    user.answers.enqueue(kAnswerYes);
    if (load)
        QVERIFY(!user.store.LoadConstantsFile(kUnitConstantsFolder, kUnitConstantsFile,
                                              unitConstantsBlock().defaultFileLines()));
    else
        QVERIFY(!user.store.SaveConstantsFile(kUnitConstantsFolder, kUnitConstantsFile,
                                              unitConstantsBlock().defaultFileLines()));
    QCOMPARE(user.dialogue, dialogue);
    // Old content whole, or no file at all; and no temporary file left beside it.
    QCOMPARE(QFileInfo::exists(user.path(kConstBO)), fileExists);
    if (fileExists)
        QCOMPARE(user.read(kConstBO), kOldConstBO);
    // Hidden files are counted too, so a leftover temporary file would show up. The expected count
    // is 1 when ConstBO.txt exists and 0 otherwise.
    QCOMPARE(QDir(user.path(kUnitFolder)).entryList(QDir::Files | QDir::Hidden).size(), fileExists ? 1 : 0);

    // With room again the same save goes through whole.
    disk.makeRoom();
    // Clearing the dialogue lets any message from the retried save stand out.
    user.dialogue.clear();
    QVERIFY(user.store.SaveConstantsFile(kUnitConstantsFolder, kUnitConstantsFile,
                                         unitConstantsBlock().defaultFileLines()));
    // constantsFileContent gives the bytes expected for those lines once they are written.
    QCOMPARE(user.read(kConstBO), constantsFileContent(unitConstantsBlock().defaultFileLines()));
}

void ConstantsStoreTest::readOnlyFolderStillLetsItsFilesBeWritten()
{
    StoreUser user;
    SmallDisk disk(user.path(kRoot), 64);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNotMounted()));
    QVERIFY(QDir(user.work.path()).mkpath(kUnitFolder));
    // The file as an administrator prepared it, in a folder nobody can add files to.
    const QString prepared = user.path(QStringLiteral("prepared.txt"));
    writeBytes(prepared, kOldConstBO);
    // An empty file must exist at the target before the prepared file can be bound onto it.
    writeBytes(user.path(kConstBO), QByteArray());
    QVERIFY(disk.bindFile(prepared, user.path(kConstBO)));
    QVERIFY(disk.setReadOnly(true));
    // The probe proves that no new file can be created in the unit folder after it is made
    // read-only.
    QVERIFY(!QFile(user.path(kUnitFolder + QStringLiteral("/probe"))).open(QIODevice::WriteOnly));

    const QStringList longer = unitConstantsBlock().defaultFileLines();
    // The save still succeeds although no new file can be created beside the old one, so it has to
    // go through the existing file.
    QVERIFY(user.store.SaveConstantsFile(kUnitConstantsFolder, kUnitConstantsFile, longer));
    QCOMPARE(user.read(kConstBO), constantsFileContent(longer));
    // A shorter save follows a longer one; the file must hold only "1;\r\n", with no tail left
    // from before.
    QVERIFY(user.store.SaveConstantsFile(kUnitConstantsFolder, kUnitConstantsFile, {QStringLiteral("1;")}));
    QCOMPARE(user.read(kConstBO), QByteArray("1;\r\n"));
    QCOMPARE(user.dialogue, QStringList());
    // A file that is not there yet cannot be made there.
    QVERIFY(!user.store.SaveConstantsFile(kUnitConstantsFolder, QStringLiteral("ConnectionTable.txt"),
                                          {QStringLiteral("1; 1;")}));
}

void ConstantsStoreTest::savedFileKeepsOwnerAndMode_data()
{
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<int>("mode");
    // Octal modes: 0600 lets only the owner read and write; 0640 also lets the group read.
    QTest::newRow("own file, owner only") << false << 0600;
    QTest::newRow("file of another user, group may read") << true << 0640;
}

void ConstantsStoreTest::savedFileKeepsOwnerAndMode()
{
    QFETCH(bool, otherOwner);
    QFETCH(int, mode);
    StoreUser user;
    QVERIFY(QDir(user.work.path()).mkpath(kUnitFolder));
    const QByteArray path = QFile::encodeName(user.path(kConstBO));
    writeBytes(user.path(kConstBO), kOldConstBO);
    // 4321 serves as another user's id. chown to it needs privilege, so the test skips where chown
    // fails.
    const uid_t owner = otherOwner ? 4321 : ::geteuid();
    const gid_t group = otherOwner ? 4321 : ::getegid();
    if (otherOwner && ::chown(path.constData(), owner, group) != 0)
        QSKIP("files cannot be given to another user here");
    // The mode is set only after the owner has changed, so the save starts from exactly the mode
    // under test.
    QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);

    QVERIFY(user.store.SaveConstantsFile(kUnitConstantsFolder, kUnitConstantsFile,
                                         unitConstantsBlock().defaultFileLines()));
    QCOMPARE(user.read(kConstBO), constantsFileContent(unitConstantsBlock().defaultFileLines()));
    struct stat after = {};
    QCOMPARE(::stat(path.constData(), &after), 0);
    // The save must leave the owner, the group and the mode as they were.
    QCOMPARE(after.st_uid, owner);
    QCOMPARE(after.st_gid, group);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    QCOMPARE(int(after.st_mode & 07777), mode);
}

// Runs without a GUI application; the moc output is included because the test class is declared in
// this file.
QTEST_GUILESS_MAIN(ConstantsStoreTest)
#include "tst_constantsstore.moc"
