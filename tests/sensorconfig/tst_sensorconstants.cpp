// The window "Константы датчиков" in the real program, where the test plays the unit at address 1
// (its frames recorded as they are sent, its answers handed to the receive path): opening with
// its questions, the tabs of the eight channels, and the set-point and sensor constant exchanges
// of the active tab.
#include "app/Maindebugmega.h"
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "sensorconfig/Writereadsensorconst.h"
#include "support/GridInput.h"
#include "support/ProgramFixture.h"
#include "support/SmallDisk.h"
#include "unitconfig/BlockGrid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {
// The address the program is started with; every frame in this file is addressed to it and every
// answer comes from it.
constexpr quint8 kUnit = 1;
// Both folders are relative to the program's working folder.
const QString kUnitFolder = QStringLiteral("Служебные/Константы БО/");
const QString kSensorFolder = QStringLiteral("Служебные/Константы датчиков/");
// Each line is a sensor address and then a channel number; an address of 0 leaves that channel's
// tab without a sensor, as tabsFollowTheConnectionTable shows.
const QByteArray kDefaultConnectionFile =
    "1; 1;\r\n2; 2;\r\n3; 3;\r\n4; 4;\r\n5; 5;\r\n6; 6;\r\n7; 7;\r\n8; 8;\r\n";
// Nine lines: the three set-points, then six zeros.
const QByteArray kDefaultChannelFile = "5;\r\n20;\r\n30;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n";
// 28 lines: 13 written out, then 15 zero lines.
const QByteArray kDefaultSensorFile =
    "65;\r\n104.2;\r\n130.5;\r\n0;\r\n0;\r\n0;\r\n0.2003;\r\n0;\r\n0;\r\n3701;\r\n"
    "0;\r\n0;\r\n235.8;\r\n" +
    QByteArray("0;\r\n").repeated(15);
// The texts the grids show after loading the default files in the Russian locale.
const QStringList kDefaultChannelCells{"5", "20", "30"};
const QStringList kDefaultSensorCells{"104,2", "130,5", "0,2003", "3701", "235,8"};
// The refusal the program shows when the store cannot be used; the tests match it character for
// character.
const QString kRefusal =
    QStringLiteral("Место хранения констант не определено. Работа с константами не возможна");
const QString kSaveQuestion = QStringLiteral("Сохранить константы в файле?");

// The exact question asked about a missing file, wrapped as the recorder logs a question.
QString fileQuestion(const QString& file)
{
    return questionEntry(
        QStringLiteral("Файл %1 отсутствует. Создать файл со значениями по умолчпнию?").arg(file));
}
const QString kSensorFolderQuestion =
    questionEntry(QStringLiteral("Папка Константы датчиков отстутвует. Создать ее?"));

// Every store path is taken relative to the program's own working folder.
QString storePath(const ProgramFixture& program, const QString& relative)
{
    return QDir(program.workingFolder()).filePath(relative);
}

// Creates any missing folders first, so a sensor file can be written before the program has ever
// made the sensor folder.
void writeStoreFile(const ProgramFixture& program, const QString& relative, const QByteArray& content)
{
    QVERIFY(QDir(program.workingFolder()).mkpath(QFileInfo(relative).path()));
    QFile out(storePath(program, relative));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
}

// A missing file reads as empty, so a comparison with the default content fails instead of
// stopping the test.
QByteArray readStoreFile(const ProgramFixture& program, const QString& relative)
{
    QFile in(storePath(program, relative));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The program with a connection table and the default files of the sensors it names already in
// the store, so the window opens without a question.
struct SensorConstantsProgram : ProgramFixture
{
    // The store files are written before startWithRecorder, so the program finds them at start. By
    // default every address 1 to 8 has both of its files.
    explicit SensorConstantsProgram(const QByteArray& connectionTable = kDefaultConnectionFile,
                                    const QList<int>& sensorsWithFiles = {1, 2, 3, 4, 5, 6, 7, 8})
    {
        writeStoreFile(*this, kUnitFolder + QStringLiteral("ConnectionTable.txt"), connectionTable);
        for (int address : sensorsWithFiles) {
            writeStoreFile(*this, kSensorFolder + QStringLiteral("ChannelConst_%1.txt").arg(address),
                           kDefaultChannelFile);
            writeStoreFile(*this, kSensorFolder + QStringLiteral("SensorConst_%1.txt").arg(address),
                           kDefaultSensorFile);
        }
        startWithRecorder(QString::number(kUnit));
    }
    // The sensor constants window belongs to the program; the fixture only reaches it.
    TSensorConstForm& window() { return *windows().m_sensorConst; }
    // Opening goes through the main menu action, the same path a user takes.
    void open() { mainForm().MMConstSens->trigger(); }
    // Opens the window and asserts that no message of any kind came up, so the store was complete.
    void openQuietly()
    {
        open();
        QVERIFY(window().isVisible());
        QCOMPARE(answers().texts(), QStringList());
    }
    // Each tab has its own channel grid and sensor grid, indexed by tab.
    BlockGrid* channelGrid(int tab) { return window().ConstChannelGrid[size_t(tab)]; }
    BlockGrid* sensorGrid(int tab) { return window().ConstSensorGrid[size_t(tab)]; }
    QStringList tabCaptions()
    {
        QStringList captions;
        for (int tab = 0; tab < window().PageControlSens->count(); ++tab)
            captions << window().PageControlSens->tabText(tab);
        return captions;
    }
    QStringList addressLabels()
    {
        QStringList texts;
        for (QLabel* label : window().SensAdr)
            texts << label->text();
        return texts;
    }
};

// An empty address stands for a tab with no sensor and gets the undefined caption; any other gets
// "Адрес " and the address.
QStringList addressCaptions(const QStringList& addresses)
{
    QStringList captions;
    for (const QString& address : addresses)
        captions << (address.isEmpty() ? TSensorConstForm::undefinedCaption()
                                       : QStringLiteral("Адрес ") + address);
    return captions;
}

QByteArray zeros(int count)
{
    return QByteArray(count, '\0');
}

// The 59 data bytes of a sensor constants write: address, word 0 low byte first, words 1 .. 27.
QByteArray sensorWriteData(quint8 address, const QMap<int, quint16>& words)
{
    // 1 address byte + 2 bytes of word 0 + 27 × 2 word bytes + 2 zero bytes = 59.
    QByteArray data;
    data.append(char(address));
    // Word 0 is 65 and is sent low byte first, unlike words 1 to 27.
    data.append("\x41\x00", 2);
    for (int k = 1; k < 28; ++k) {
        data.append(char(words.value(k) >> 8));
        data.append(char(words.value(k) & 0xFF));
    }
    return data + zeros(2);
}
} // namespace

class SensorConstantsTest : public QObject
{
    Q_OBJECT
private slots:
    // Sets the comma as the decimal separator for the grids, matching the cell texts used
    // throughout.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void firstOpeningWithTheDefaultConnectionTable();
    void openingThatCannotGoOn_data();
    void openingThatCannotGoOn();
    void tabsFollowTheConnectionTable_data();
    void tabsFollowTheConnectionTable();
    void channelsSharingAnAddressShareItsFiles();
    void writeAndSignatureRequests_data();
    void writeAndSignatureRequests();
    void cellThatDoesNotConvertStopsEverything_data();
    void cellThatDoesNotConvertStopsEverything();
    void invalidUnitAddressStopsBeforeTheQuestion_data();
    void invalidUnitAddressStopsBeforeTheQuestion();
    void fileThatCannotBeWrittenSendsNothing_data();
    void fileThatCannotBeWrittenSendsNothing();
    void readRequests_data();
    void readRequests();
    void readAnswersGoToTheActiveTab_data();
    void readAnswersGoToTheActiveTab();
    void readAnswerGoesToTheTabThatAsked_data();
    void readAnswerGoesToTheTabThatAsked();
    void answerMessagesLockTheirWindows_data();
    void answerMessagesLockTheirWindows();
    void typedValueIsUsedWithoutLeavingTheCell();
    void enterConfirmsTheCellOnly();
    void closingKeepsTheTypedTextUntilTheNextOpening_data();
    void closingKeepsTheTypedTextUntilTheNextOpening();
    void everyTextShowsWhole();
};

void SensorConstantsTest::firstOpeningWithTheDefaultConnectionTable()
{
    // Only the connection table exists, so every sensor file and the sensor folder itself are
    // missing when the window opens.
    SensorConstantsProgram program(kDefaultConnectionFile, {});
    TSensorConstForm& window = program.window();
    // Before the first opening, every tab is captioned undefined and the grids are empty, but the
    // grid row titles are already there.
    QCOMPARE(program.tabCaptions(), QStringList(8, TSensorConstForm::undefinedCaption()));
    QCOMPARE(program.addressLabels(), QStringList(8, TSensorConstForm::undefinedAddressText()));
    QCOMPARE(program.channelGrid(0)->values(), QStringList(3, QString()));
    QCOMPARE(program.sensorGrid(7)->text(2, 0), QStringLiteral("Передаточный коэффициент (К)"));
    QCOMPARE(program.channelGrid(7)->text(2, 0), QStringLiteral("Уставка авар. максимум"));

    // Seventeen answers: one for the sensor folder, plus one for each of the 8 sensor files and
    // the 8 channel files.
    for (int answer = 0; answer < 17; ++answer)
        program.answers().answerNext(kAnswerYes);
    program.open();
    // The folder comes first, then all sensor files, then all channel files, rather than the two
    // files of one sensor in turn.
    QStringList expected{kSensorFolderQuestion};
    for (int address = 1; address <= 8; ++address)
        expected << fileQuestion(QStringLiteral("SensorConst_%1.txt").arg(address));
    for (int address = 1; address <= 8; ++address)
        expected << fileQuestion(QStringLiteral("ChannelConst_%1.txt").arg(address));
    QCOMPARE(program.answers().dialogue(), expected);

    QVERIFY(window.isVisible());
    // The first tab and its first page, the set-points, are selected on opening.
    QCOMPARE(window.selectedChannel(), 0);
    QCOMPARE(window.SensPages[0]->currentIndex(), 0);
    QCOMPARE(program.tabCaptions(), addressCaptions({"1", "2", "3", "4", "5", "6", "7", "8"}));
    for (int tab = 0; tab < 8; ++tab) {
        QCOMPARE(window.SensAdr[size_t(tab)]->text(), QStringLiteral("Адрес датчика %1").arg(tab + 1));
        QCOMPARE(program.channelGrid(tab)->values(), kDefaultChannelCells);
        QCOMPARE(program.sensorGrid(tab)->values(), kDefaultSensorCells);
    }
    // Files made by answering yes hold the same bytes the fixture writes as defaults.
    QCOMPARE(readStoreFile(program, kSensorFolder + QStringLiteral("SensorConst_8.txt")), kDefaultSensorFile);
    QCOMPARE(readStoreFile(program, kSensorFolder + QStringLiteral("ChannelConst_1.txt")),
             kDefaultChannelFile);
}

void SensorConstantsTest::openingThatCannotGoOn_data()
{
    QTest::addColumn<bool>("withConnectionTable");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("shown");

    // The two entries that follow any failed opening: the form's closing notice and the error
    // warning.
    const QStringList closing{informationEntry(QStringLiteral("Закрытие формы"), kCaptionQuestion),
                              warningEntry(QStringLiteral("Ошибка. Работа с константами невозможна"))};
    // Without a connection table the Служебные folder is missing, and refusing to create it ends
    // the opening there.
    QTest::newRow("Нет to Служебные")
        << false << QList<int>{kAnswerNo}
        << (QStringList{questionEntry(QStringLiteral("Папка Служебные отстутвует. Создать ее?")),
                        informationEntry(kRefusal, QStringLiteral("Информация"))} +
            closing)
        << false;
    // Both folders are created, but refusing the connection table file ends the opening with a
    // warning, not an information box.
    QTest::newRow("Нет to the connection table file")
        << false << QList<int>{kAnswerYes, kAnswerYes, kAnswerNo}
        << (QStringList{questionEntry(QStringLiteral("Папка Служебные отстутвует. Создать ее?")),
                        questionEntry(QStringLiteral("Папка Константы БО отстутвует. Создать ее?")),
                        fileQuestion(QStringLiteral("ConnectionTable.txt")), warningEntry(kRefusal)} +
            closing)
        << false;
    // Asked again for each sensor, in each pass; the window opens with its captions unchanged.
    QTest::newRow("Нет to Константы датчиков")
        << true << QList<int>{}
        << QStringList{kSensorFolderQuestion,  warningEntry(kRefusal), kSensorFolderQuestion,
                       warningEntry(kRefusal), kSensorFolderQuestion,  warningEntry(kRefusal),
                       kSensorFolderQuestion,  warningEntry(kRefusal)}
        << true;
}

void SensorConstantsTest::openingThatCannotGoOn()
{
    QFETCH(bool, withConnectionTable);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, expected);
    QFETCH(bool, shown);
    // A bare fixture: nothing is in the store unless the row asks for a connection table.
    ProgramFixture program;
    if (withConnectionTable)
        writeStoreFile(program, kUnitFolder + QStringLiteral("ConnectionTable.txt"),
                       "5; 1;\r\n0; 2;\r\n7; 3;\r\n");
    program.startWithRecorder(QString::number(kUnit));
    TSensorConstForm& window = *program.windows().m_sensorConst;
    for (int answer : answers)
        program.answers().answerNext(answer);
    program.mainForm().MMConstSens->trigger();
    QCOMPARE(program.answers().dialogue(), expected);
    QCOMPARE(window.isVisible(), shown);
    // On every path the first tab keeps its undefined caption.
    QCOMPARE(window.PageControlSens->tabText(0), TSensorConstForm::undefinedCaption());
    // Neither window is left disabled after the refusals and the closing.
    QVERIFY(window.isEnabled() && program.mainForm().isEnabled());
}

void SensorConstantsTest::tabsFollowTheConnectionTable_data()
{
    QTest::addColumn<QByteArray>("connectionTable");
    QTest::addColumn<QStringList>("addresses"); // per tab; empty: no sensor
    QTest::addColumn<QStringList>("questions");

    // Tab 0 gets no sensor, and the fixture wrote files for addresses 2 to 8, so no question is
    // asked.
    QTest::newRow("first line 0")
        << QByteArray("0; 1;\r\n2; 2;\r\n3; 3;\r\n4; 4;\r\n5; 5;\r\n6; 6;\r\n7; 7;\r\n8; 8;\r\n")
        << QStringList{"", "2", "3", "4", "5", "6", "7", "8"} << QStringList();
    // Channel 2 finds the files that channel 1 has just made.
    QTest::newRow("two channels on 12")
        << QByteArray("12; 1;\r\n12; 2;\r\n0; 3;\r\n0; 4;\r\n0; 5;\r\n0; 6;\r\n0; 7;\r\n0; 8;\r\n")
        << QStringList{"12", "12", "", "", "", "", "", ""}
        << QStringList{fileQuestion(QStringLiteral("SensorConst_12.txt")),
                       fileQuestion(QStringLiteral("ChannelConst_12.txt"))};
}

void SensorConstantsTest::tabsFollowTheConnectionTable()
{
    QFETCH(QByteArray, connectionTable);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, questions);
    // Address 1 has no files; it only matters when the table names it, and both rows leave it out.
    SensorConstantsProgram program(connectionTable, {2, 3, 4, 5, 6, 7, 8});
    for (int answer = 0; answer < questions.size(); ++answer)
        program.answers().answerNext(kAnswerYes);
    program.open();
    QCOMPARE(program.answers().dialogue(), questions);
    QCOMPARE(program.tabCaptions(), addressCaptions(addresses));
    for (int tab = 0; tab < 8; ++tab) {
        const bool sensor = !addresses.at(tab).isEmpty();
        QCOMPARE(program.window().SensAdr[size_t(tab)]->text(),
                 sensor ? QStringLiteral("Адрес датчика ") + addresses.at(tab)
                        : TSensorConstForm::undefinedAddressText());
        QCOMPARE(program.channelGrid(tab)->values(),
                 sensor ? kDefaultChannelCells : QStringList(3, QString()));
        QCOMPARE(program.sensorGrid(tab)->values(), sensor ? kDefaultSensorCells : QStringList(5, QString()));
    }
}

void SensorConstantsTest::channelsSharingAnAddressShareItsFiles()
{
    // Only two lines: tabs 2 to 8 stay without a sensor, and both filled tabs use sensor 12's
    // files.
    SensorConstantsProgram program("12; 1;\r\n12; 2;\r\n", {12});
    program.openQuietly();
    TSensorConstForm& window = program.window();
    window.PageControlSens->setCurrentIndex(1);
    // Changes CD1 on the second tab only.
    program.sensorGrid(1)->setValues({"99,9", "130,5", "0,2003", "3701", "235,8"});
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(window.WriteConstSensBtn[1], Qt::LeftButton);
    // The hex text after ':' holds the unit address 01, the function code, and the first data byte
    // 0C, which is sensor 12.
    QCOMPARE(program.takeSent().mid(1, 6), QByteArray("01380C"));
    // The file takes the cell text as typed, comma included.
    QVERIFY(readStoreFile(program, kSensorFolder + QStringLiteral("SensorConst_12.txt"))
                .startsWith("65;\r\n99,9;\r\n130,5;\r\n"));
    // The next opening shows sensor 12's file on both its channels.
    program.open();
    QCOMPARE(program.sensorGrid(0)->text(0, 1), QStringLiteral("99,9"));
    // Both tabs of address 12 read the one file, so the first tab also shows the value written
    // from the second.
    QCOMPARE(program.sensorGrid(1)->text(0, 1), QStringLiteral("99,9"));
}

void SensorConstantsTest::writeAndSignatureRequests_data()
{
    QTest::addColumn<bool>("sensorPage"); // otherwise the set-points
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QByteArray>("writeData");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("fileStart");
    QTest::addColumn<QByteArray>("signature");

    // The set-point write data is the sensor address, then three words high byte first (5, 20,
    // 30), then 13 zero bytes: 20 bytes in all.
    QTest::newRow("53: 5, 20, 30 for sensor 12")
        << false << 1 << kDefaultChannelCells << (QByteArray::fromHex("0C00050014001E") + zeros(13))
        << QStringLiteral("ChannelConst_12.txt") << kDefaultChannelFile << QByteArray::fromHex("DC01");
    // Tab 2 is sensor 3. -1 gives FFFF, and 70000 gives 0x11170, whose low 16 bits are 1170.
    QTest::newRow("53: -1 and 70000 keep their low 16 bits")
        << false << 2 << QStringList{"-1", "70000", "30"}
        << (QByteArray::fromHex("03FFFF1170001E") + zeros(13)) << QStringLiteral("ChannelConst_3.txt")
        << QByteArray("-1;\r\n70000;\r\n30;\r\n0;\r\n") << QByteArray::fromHex("8B43");
    // Tab 4 is sensor 5; its words are the same as the defaults in tst_sensorblocks.
    QTest::newRow("56: defaults for sensor 5")
        << true << 4 << kDefaultSensorCells
        << sensorWriteData(5, {{1, 0x0412}, {2, 0x0519}, {6, 0x07D3}, {9, 0x0E75}, {12, 0x0936}})
        << QStringLiteral("SensorConst_5.txt")
        << QByteArray("65;\r\n104,2;\r\n130,5;\r\n0;\r\n0;\r\n0;\r\n0,2003;\r\n")
        << QByteArray::fromHex("3A6C");
    QTest::newRow("56: K 0,0029 is 29, T01 3701,9 is 3701, CD1 -1,5 is -15")
        << true << 7 << QStringList{"-1,5", "130,5", "0,0029", "3701,9", "235,8"}
        << sensorWriteData(8, {{1, 0xFFF1}, {2, 0x0519}, {6, 0x001D}, {9, 0x0E75}, {12, 0x0936}})
        << QStringLiteral("SensorConst_8.txt")
        << QByteArray("65;\r\n-1,5;\r\n130,5;\r\n0;\r\n0;\r\n0;\r\n0,0029;\r\n")
        << QByteArray::fromHex("4CCD");
}

void SensorConstantsTest::writeAndSignatureRequests()
{
    QFETCH(bool, sensorPage);
    QFETCH(int, tab);
    QFETCH(QStringList, cells);
    QFETCH(QByteArray, writeData);
    QFETCH(QString, file);
    QFETCH(QByteArray, fileStart);
    QFETCH(QByteArray, signature);
    // Tab 1 is sensor 12, so a file name or address taken from the tab index instead of the table
    // would show.
    SensorConstantsProgram program(
        "1; 1;\r\n12; 2;\r\n3; 3;\r\n4; 4;\r\n5; 5;\r\n6; 6;\r\n7; 7;\r\n8; 8;\r\n",
        {1, 12, 3, 4, 5, 6, 7, 8});
    program.openQuietly();
    TSensorConstForm& window = program.window();
    window.PageControlSens->setCurrentIndex(tab);
    // The window's arrays are indexed by size_t.
    const size_t k = size_t(tab);
    (sensorPage ? program.sensorGrid(tab) : program.channelGrid(tab))->setValues(cells);
    const quint8 writeCode = sensorPage ? FunctionCode::kSensorConstWrite : FunctionCode::kChannelConstWrite;
    const quint8 signatureCode =
        sensorPage ? FunctionCode::kSensorConstSignature : FunctionCode::kChannelConstSignature;

    // One yes for the question that each write asks before anything is sent.
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(sensorPage ? window.WriteConstSensBtn[k] : window.BtnWriteConstChannel[k],
                      Qt::LeftButton);
    QCOMPARE(program.answers().texts(),
             QStringList{sensorPage ? QStringLiteral("Записать константы датчика в БО?")
                                    : QStringLiteral("Записать константы канала в БО?")});
    // The whole frame is compared, so the unit address, the code and all data bytes must match.
    QCOMPARE(program.takeSent(), encodeFrame(kUnit, writeCode, writeData));
    // The file is written in the same click as the frame, using the cell texts.
    QVERIFY(readStoreFile(program, kSensorFolder + file).startsWith(fileStart));

    // The signature is asked for by the channel index, whatever the sensor address.
    QTest::mouseClick(sensorPage ? window.SegnaturesConstSensBtn[k] : window.BtnSignaturesConstChannel[k],
                      Qt::LeftButton);
    // The request's only data byte is the tab index, for example 01 for tab 1 even though its
    // sensor is 12.
    QCOMPARE(program.takeSent(), encodeFrame(kUnit, signatureCode, QByteArray(1, char(tab))));
    // The window already holds the signature it expects, and the two answer bytes form it high
    // byte first.
    QCOMPARE(sensorPage ? window.SensorConstSignature() : window.ChannelConstSignature(),
             quint16(quint8(signature.at(0)) << 8 | quint8(signature.at(1))));
    // Answers arrive through the receive path and the event loop, hence the retrying comparisons.
    program.sendFromUnit(kUnit, signatureCode, signature);
    QTRY_COMPARE(program.answers().texts().last(), QStringLiteral("Сигнатура совпадает"));
    program.sendFromUnit(kUnit, signatureCode, QByteArray::fromHex("0000"));
    QTRY_COMPARE(program.answers().texts().last(), QStringLiteral("Сигнатура не совпадает"));
}

void SensorConstantsTest::cellThatDoesNotConvertStopsEverything_data()
{
    QTest::addColumn<bool>("sensorPage");
    QTest::addColumn<bool>("signature"); // otherwise the write
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("error");
    // Set-point cells must be integers, while sensor cells are floating point values in the
    // locale's format.
    const QString notInteger = QStringLiteral("'5,5' is not a valid integer value");
    QTest::newRow("53 with 5,5") << false << false << QStringLiteral("5,5") << notInteger;
    QTest::newRow("55 with 5,5") << false << true << QStringLiteral("5,5") << notInteger;
    QTest::newRow("56 with a decimal point in the Russian locale")
        << true << false << QStringLiteral("104.2")
        << QStringLiteral("'104.2' is not a valid floating point value");
    QTest::newRow("58 with letters") << true << true << QStringLiteral("abc")
                                     << QStringLiteral("'abc' is not a valid floating point value");
}

void SensorConstantsTest::cellThatDoesNotConvertStopsEverything()
{
    QFETCH(bool, sensorPage);
    QFETCH(bool, signature);
    QFETCH(QString, cell);
    QFETCH(QString, error);
    SensorConstantsProgram program;
    program.openQuietly();
    TSensorConstForm& window = program.window();
    (sensorPage ? program.sensorGrid(0) : program.channelGrid(0))->item(0, 1)->setText(cell);
    // Both the write button and the signature button go through the same conversion.
    QPushButton* button =
        sensorPage ? (signature ? window.SegnaturesConstSensBtn[0] : window.WriteConstSensBtn[0])
                   : (signature ? window.BtnSignaturesConstChannel[0] : window.BtnWriteConstChannel[0]);
    // A yes is queued in case the write question comes first; the error must still be the last
    // message shown.
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(button, Qt::LeftButton);

    const ShownMessage last = program.answers().shown().last();
    QCOMPARE(last.text, error);
    // The error appears in the platform's error box, not in one of the program's own message
    // windows.
    QCOMPARE(last.kind, int(kPlatformErrorBox));
    // A failed conversion stops everything: nothing is sent, neither file changes, and neither
    // signature is computed.
    QCOMPARE(program.takeSent(), QByteArray());
    QCOMPARE(readStoreFile(program, kSensorFolder + QStringLiteral("ChannelConst_1.txt")),
             kDefaultChannelFile);
    QCOMPARE(readStoreFile(program, kSensorFolder + QStringLiteral("SensorConst_1.txt")), kDefaultSensorFile);
    QCOMPARE(window.ChannelConstSignature(), quint16(0));
    QCOMPARE(window.SensorConstSignature(), quint16(0));
}

void SensorConstantsTest::invalidUnitAddressStopsBeforeTheQuestion_data()
{
    QTest::addColumn<bool>("sensorPage");
    QTest::newRow("53") << false;
    QTest::newRow("56") << true;
}

void SensorConstantsTest::invalidUnitAddressStopsBeforeTheQuestion()
{
    QFETCH(bool, sensorPage);
    SensorConstantsProgram program;
    program.openQuietly();
    // The unit address is converted before the write question, so the only message is the
    // conversion error and no yes is needed.
    program.mainForm().setUnitAddress(QStringLiteral("1x"));
    TSensorConstForm& window = program.window();
    QTest::mouseClick(sensorPage ? window.WriteConstSensBtn[0] : window.BtnWriteConstChannel[0],
                      Qt::LeftButton);
    QCOMPARE(program.answers().texts(), QStringList{QStringLiteral("'1x' is not a valid integer value")});
    QCOMPARE(program.takeSent(), QByteArray());
}

void SensorConstantsTest::fileThatCannotBeWrittenSendsNothing_data()
{
    QTest::addColumn<bool>("sensorPage");
    QTest::addColumn<bool>("fullDisk"); // otherwise the folder has gone
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("file");
    const QString channel = QStringLiteral("Записать константы канала в БО?");
    const QString sensor = QStringLiteral("Записать константы датчика в БО?");
    QTest::newRow("53") << false << false << channel << QStringLiteral("ChannelConst_1.txt");
    QTest::newRow("56") << true << false << sensor << QStringLiteral("SensorConst_1.txt");
    QTest::newRow("53 on a full disk") << false << true << channel << QStringLiteral("ChannelConst_1.txt");
    QTest::newRow("56 on a full disk") << true << true << sensor << QStringLiteral("SensorConst_1.txt");
}

void SensorConstantsTest::fileThatCannotBeWrittenSendsNothing()
{
    QFETCH(bool, sensorPage);
    QFETCH(bool, fullDisk);
    QFETCH(QString, question);
    QFETCH(QString, file);
    SensorConstantsProgram program;
    program.openQuietly();
    std::unique_ptr<SmallDisk> disk;
    if (fullDisk) {
        // Mounts a full file system over the sensor folder. If it cannot be mounted, the case is
        // skipped rather than failed.
        disk = SmallDisk::fullOver(storePath(program, kSensorFolder));
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->whyNotMounted()));
        QCOMPARE(disk->whyNotMounted(), QString());
    } else {
        // The folder goes away while the window is open.
        QVERIFY(QDir(storePath(program, kSensorFolder)).removeRecursively());
    }
    // The write question is answered yes, so the failure comes from writing the file, not from the
    // user.
    program.answers().answerNext(kAnswerYes);
    TSensorConstForm& window = program.window();
    QTest::mouseClick(sensorPage ? window.WriteConstSensBtn[0] : window.BtnWriteConstChannel[0],
                      Qt::LeftButton);
    // The warning names the file that could not be written, and it comes before any frame is sent.
    QCOMPARE(
        program.answers().dialogue(),
        (QStringList{
            questionEntry(question),
            warningEntry(
                QStringLiteral("Невозможно создать файл %1. Работа с константами не возможна").arg(file))}));
    QCOMPARE(program.takeSent(), QByteArray());
    // With the folder removed there is no file left to read; on a full disk the file must still
    // hold the defaults it had before the click.
    if (fullDisk)
        QCOMPARE(readStoreFile(program, kSensorFolder + file),
                 sensorPage ? kDefaultSensorFile : kDefaultChannelFile);
}

void SensorConstantsTest::readRequests_data()
{
    QTest::addColumn<bool>("sensorPage");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QByteArray>("request"); // empty: nothing is sent
    QTest::addColumn<QStringList>("expected");

    const QString refusal =
        QStringLiteral("Используется недопустимый адрес датчика '0'. Запись констант отменена.");
    // A set-point read for sensor address 0 is refused twice, first in a message box under the
    // question caption and then in a warning, and nothing is sent.
    QTest::newRow("54 for sensor 0 is refused twice")
        << false << 0 << QByteArray()
        << QStringList{dialogueEntry(kPlatformMessageBox, kCaptionQuestion, refusal), warningEntry(refusal)};
    QTest::newRow("54 for sensor 12") << false << 1 << QByteArray("\x0C") << QStringList();
    // The sensor constants read sends address 0 as it stands.
    QTest::newRow("57 for sensor 0 is sent") << true << 0 << QByteArray(1, '\0') << QStringList();
    QTest::newRow("57 for sensor 12") << true << 1 << QByteArray("\x0C") << QStringList();
}

void SensorConstantsTest::readRequests()
{
    QFETCH(bool, sensorPage);
    QFETCH(int, tab);
    QFETCH(QByteArray, request);
    QFETCH(QStringList, expected);
    // Tab 0 has address 0 and tab 1 has address 12; the read request's only data byte is the
    // sensor address.
    SensorConstantsProgram program("0; 1;\r\n12; 2;\r\n", {12});
    program.openQuietly();
    TSensorConstForm& window = program.window();
    window.PageControlSens->setCurrentIndex(tab);
    QTest::mouseClick(sensorPage ? window.ReadConstSensBtn[size_t(tab)]
                                 : window.BtnReadConstChannel[size_t(tab)],
                      Qt::LeftButton);
    QCOMPARE(program.answers().dialogue(), expected);
    const quint8 code = sensorPage ? FunctionCode::kSensorConstRead : FunctionCode::kChannelConstRead;
    QCOMPARE(program.takeSent(), request.isEmpty() ? QByteArray() : encodeFrame(kUnit, code, request));
}

void SensorConstantsTest::readAnswersGoToTheActiveTab_data()
{
    QTest::addColumn<bool>("sensorPage");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("keep"); // the answer to "Сохранить константы в файле?"
    QTest::addColumn<QByteArray>("fileStart");

    // The answer's first byte is the sensor address 0C, followed by the words high byte first.
    // FFFF is shown unsigned, as 65535.
    QTest::newRow("54: FF FF is 65535, kept")
        << false << QByteArray::fromHex("0CFFFF0014001E") << QStringList{"65535", "20", "30"}
        << int(kAnswerYes) << QByteArray("65535;\r\n20;\r\n30;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n");
    QTest::newRow("54: not kept") << false << QByteArray::fromHex("0C000100020003")
                                  << QStringList{"1", "2", "3"} << int(kAnswerNo) << kDefaultChannelFile;
    // Words 1, 2, 6, 9, 12 at D3 D4, D5 D6, D13 D14, D19 D20, D25 D26.
    QByteArray sensor = QByteArray::fromHex("0C41000412") + zeros(22);
    // K is word 6 at data bytes 13 and 14; 0001 is shown as 0,0001.
    sensor.replace(13, 2, QByteArray::fromHex("0001"));
    // T01 is word 9 at bytes 19 and 20.
    sensor.replace(19, 2, QByteArray::fromHex("FFFF"));
    // The answer holds 27 bytes: the address 0C, word 0 as 41 00, CD1 as 0412, and zeros except
    // for the two words set here.
    QTest::newRow("57: 104,2, 0,0001 and 65535, kept")
        << true << sensor << QStringList{"104,2", "0", "0,0001", "65535", "0"} << int(kAnswerYes)
        << QByteArray("65;\r\n104,2;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0,0001;\r\n0;\r\n0;\r\n65535;\r\n");
    QTest::newRow("57: not kept") << true << sensor << QStringList{"104,2", "0", "0,0001", "65535", "0"}
                                  << int(kAnswerNo) << kDefaultSensorFile;
}

void SensorConstantsTest::readAnswersGoToTheActiveTab()
{
    QFETCH(bool, sensorPage);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, cells);
    QFETCH(int, keep);
    QFETCH(QByteArray, fileStart);
    SensorConstantsProgram program("1; 1;\r\n2; 2;\r\n12; 3;\r\n", {1, 2, 12});
    program.openQuietly();
    program.window().hide(); // answers reach the grids whether the window is shown or not
    // Tab 2 is sensor 12, whose files the checks below read.
    program.window().PageControlSens->setCurrentIndex(2);
    // Answers are consumed in the order the dialogs appear: first the notice, then the save
    // question.
    program.answers().answerNext(kAnswerOk); // the message that the block was read
    program.answers().answerNext(keep);
    program.sendFromUnit(kUnit, sensorPage ? FunctionCode::kSensorConstRead : FunctionCode::kChannelConstRead,
                         data);
    const QString read = sensorPage ? QStringLiteral("Блок констант датчика получен от БО")
                                    : QStringLiteral("Блок констант канала получен от БО");
    QTRY_COMPARE(program.answers().dialogue(),
                 (QStringList{informationEntry(read), questionEntry(kSaveQuestion)}));
    BlockGrid* grid = sensorPage ? program.sensorGrid(2) : program.channelGrid(2);
    QCOMPARE(grid->values(), cells);
    // The answer changes only the active tab; tab 0 keeps the defaults.
    QCOMPARE(sensorPage ? program.sensorGrid(0)->values() : program.channelGrid(0)->values(),
             sensorPage ? kDefaultSensorCells : kDefaultChannelCells);
    const QString file =
        (sensorPage ? QStringLiteral("SensorConst_12.txt") : QStringLiteral("ChannelConst_12.txt"));
    // Keeping the values rewrites sensor 12's file from the cell texts, comma included; refusing
    // leaves the defaults.
    QVERIFY(readStoreFile(program, kSensorFolder + file).startsWith(fileStart));
}

void SensorConstantsTest::readAnswerGoesToTheTabThatAsked_data()
{
    QTest::addColumn<bool>("sensorPage");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QByteArray>("fileStart");

    // The answer's first byte is 01, the address of the sensor on tab 0 that asked.
    QTest::newRow("54") << false << QByteArray::fromHex("01000700080009") << QStringList{"7", "8", "9"}
                        << QByteArray("7;\r\n8;\r\n9;\r\n");
    QByteArray sensor = QByteArray::fromHex("0141000412") + zeros(22);
    // T01 at bytes 19 and 20 is 0x0010 = 16.
    sensor.replace(19, 2, QByteArray::fromHex("0010"));
    QTest::newRow("57") << true << sensor << QStringList{"104,2", "0", "0", "16", "0"}
                        << QByteArray("65;\r\n104,2;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n16;\r\n");
}

void SensorConstantsTest::readAnswerGoesToTheTabThatAsked()
{
    QFETCH(bool, sensorPage);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, cells);
    QFETCH(QByteArray, fileStart);
    SensorConstantsProgram program("1; 1;\r\n2; 2;\r\n12; 3;\r\n", {1, 2, 12});
    program.openQuietly();
    TSensorConstForm& window = program.window();
    // Asked on the tab of sensor 1, answered after the user moved on to the tab of sensor 12.
    window.PageControlSens->setCurrentIndex(0);
    QTest::mouseClick(sensorPage ? window.ReadConstSensBtn[0] : window.BtnReadConstChannel[0],
                      Qt::LeftButton);
    window.PageControlSens->setCurrentIndex(2);
    program.answers().answerNext(kAnswerOk);
    program.answers().answerNext(kAnswerYes);
    program.sendFromUnit(kUnit, sensorPage ? FunctionCode::kSensorConstRead : FunctionCode::kChannelConstRead,
                         data);
    // Waits until both the notice and the save question have appeared.
    QTRY_COMPARE(program.answers().texts().size(), 2);
    QCOMPARE(sensorPage ? program.sensorGrid(0)->values() : program.channelGrid(0)->values(), cells);
    QCOMPARE(sensorPage ? program.sensorGrid(2)->values() : program.channelGrid(2)->values(),
             sensorPage ? kDefaultSensorCells : kDefaultChannelCells);
    const QString prefix = sensorPage ? QStringLiteral("SensorConst_") : QStringLiteral("ChannelConst_");
    // Sensor 1's file takes the values, while sensor 12's, on the now active tab, stays at its
    // defaults.
    QVERIFY(readStoreFile(program, kSensorFolder + prefix + QStringLiteral("1.txt")).startsWith(fileStart));
    QCOMPARE(readStoreFile(program, kSensorFolder + prefix + QStringLiteral("12.txt")),
             sensorPage ? kDefaultSensorFile : kDefaultChannelFile);
    // The answer does not switch the tab back to the one that asked.
    QCOMPARE(window.PageControlSens->currentIndex(), 2);
}

void SensorConstantsTest::answerMessagesLockTheirWindows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // For the write completions and "sensor not found" the sensor window is locked along with the
    // main window; for the signature answers only the main window is.
    QTest::addColumn<bool>("windowLocked");
    QTest::newRow("53") << int(FunctionCode::kChannelConstWrite)
                        << QStringLiteral("Запись констант канала завершена") << true;
    QTest::newRow("56") << int(FunctionCode::kSensorConstWrite)
                        << QStringLiteral("Запись констант датчика завершена") << true;
    QTest::newRow("55: the main window only")
        << int(FunctionCode::kChannelConstSignature) << QStringLiteral("Сигнатура совпадает") << false;
    QTest::newRow("58: the main window only")
        << int(FunctionCode::kSensorConstSignature) << QStringLiteral("Сигнатура совпадает") << false;
    QTest::newRow("75: sensor not found")
        << int(FunctionCode::kSensorNotFound) << QStringLiteral("Датчик не найден") << true;
}

void SensorConstantsTest::answerMessagesLockTheirWindows()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, windowLocked);
    SensorConstantsProgram program;
    program.openQuietly();
    // A signature of 0 matches the grids before any signature request.
    program.checkAnswerMessage(kUnit, quint8(code), zeros(2), text, &program.window(), windowLocked);
}

void SensorConstantsTest::typedValueIsUsedWithoutLeavingTheCell()
{
    SensorConstantsProgram program;
    program.openQuietly();
    TSensorConstForm& window = program.window();
    // Page 1 of the first tab holds the sensor grid.
    window.SensPages[0]->setCurrentIndex(1);
    // The text stays in the open cell editor, not yet committed to the item.
    typeIntoCell(program.sensorGrid(0), 2, 1, QStringLiteral("0,0029"));
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(window.WriteConstSensBtn[0], Qt::LeftButton);
    const QByteArray frame = program.takeSent();
    // The text after ':' is 1 + 2 + 2 characters; data byte 13 starts 26 characters later. Its
    // 001D is 0,0029 scaled to 29.
    QCOMPARE(frame.mid(5 + 2 * 13, 4), QByteArray("001D")); // D13 D14 after ':', address and code
    // Writing leaves the typed text in the cell as it was.
    QCOMPARE(program.sensorGrid(0)->text(2, 1), QStringLiteral("0,0029"));
    QVERIFY(readStoreFile(program, kSensorFolder + QStringLiteral("SensorConst_1.txt"))
                .startsWith("65;\r\n104,2;\r\n130,5;\r\n0;\r\n0;\r\n0;\r\n0,0029;\r\n"));
}

void SensorConstantsTest::enterConfirmsTheCellOnly()
{
    SensorConstantsProgram program;
    program.openQuietly();
    program.window().activateWindow();
    // Keys go to the focus widget, so the window must really be active first.
    QVERIFY(QTest::qWaitForWindowActive(&program.window()));
    typeIntoCell(program.channelGrid(0), 2, 1, QStringLiteral("42"));
    // The first Return commits the edit to the cell.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(program.channelGrid(0)->text(2, 1), QStringLiteral("42"));
    // A second Return on the committed grid must start no write, read or question, so nothing is
    // shown and nothing is sent.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(program.answers().shown().isEmpty());
    QCOMPARE(program.takeSent(), QByteArray());
}

void SensorConstantsTest::closingKeepsTheTypedTextUntilTheNextOpening_data()
{
    QTest::addColumn<int>("how"); // 0 the button "Закрыть", 1 Escape, 2 the close box
    QTest::newRow("Закрыть") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
}

void SensorConstantsTest::closingKeepsTheTypedTextUntilTheNextOpening()
{
    QFETCH(int, how);
    SensorConstantsProgram program;
    program.openQuietly();
    TSensorConstForm& window = program.window();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Row 1 is the second set-point, shown as 20 by default.
    typeIntoCell(program.channelGrid(0), 1, 1, QStringLiteral("25"));
    if (how == 0)
        QTest::mouseClick(window.CloseBtn, Qt::LeftButton);
    else if (how == 1)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        window.close();
    // Escape first ends the edit; a second one closes the window.
    if (window.isVisible() && how == 1)
        QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QVERIFY(program.mainForm().isEnabled());
    // Escape cancels the edit, so only the other ways of closing keep "25" in the cell.
    if (how != 1)
        QCOMPARE(program.channelGrid(0)->text(1, 1), QStringLiteral("25"));
    // Opening again reloads the grids from the files, which were never written, so the typed value
    // is gone.
    program.open();
    QCOMPARE(program.channelGrid(0)->values(), kDefaultChannelCells);
}

void SensorConstantsTest::everyTextShowsWhole()
{
    SensorConstantsProgram program;
    TSensorConstForm& window = program.window();
    // The layout is checked both before the first opening, with undefined captions, and after it,
    // with sensor addresses.
    for (bool opened : {false, true}) {
        if (opened)
            program.openQuietly();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTabBar* tabs = window.PageControlSens->tabBar();
        // Every page as the user turns to it.
        for (int tab = 0; tab < tabs->count(); ++tab) {
            // Each caption must be strictly narrower than its tab, so no caption is cut off.
            QVERIFY2(tabs->fontMetrics().horizontalAdvance(tabs->tabText(tab)) < tabs->tabRect(tab).width(),
                     qPrintable(tabs->tabText(tab)));
            // The tab's bottom-right corner must lie inside the window.
            QVERIFY(window.rect().contains(tabs->mapTo(&window, tabs->tabRect(tab).bottomRight())));
            window.PageControlSens->setCurrentIndex(tab);
            QLabel* label = window.SensAdr[size_t(tab)];
            // Each address label must be at least as wide as its text needs.
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            QTabWidget* pages = window.SensPages[size_t(tab)];
            for (int page = 0; page < pages->count(); ++page) {
                QVERIFY(pages->tabBar()->fontMetrics().horizontalAdvance(pages->tabText(page)) <
                        pages->tabBar()->tabRect(page).width());
                pages->setCurrentIndex(page);
                QWidget* shown = pages->currentWidget();
                for (QPushButton* button : shown->findChildren<QPushButton*>())
                    QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
                BlockGrid* grid = shown->findChild<BlockGrid*>();
                QVERIFY(grid);
                for (int row = 0; row < grid->rowCount(); ++row) {
                    // Each row must fit in the viewport with nothing scrolled, so every row of a
                    // grid is in view at once.
                    QVERIFY(grid->rowViewportPosition(row) + grid->rowHeight(row) <=
                            grid->viewport()->height());
                    for (int column = 0; column < 2; ++column) {
                        const QString text = grid->text(row, column);
                        const QFontMetrics metrics(grid->item(row, column)->font());
                        // Both the title column and the value column must hold their text without
                        // cutting it.
                        QVERIFY2(metrics.horizontalAdvance(text) < grid->columnWidth(column),
                                 qPrintable(text));
                    }
                }
                // The value column ends inside the viewport, so no horizontal scrolling is needed.
                QVERIFY(grid->columnViewportPosition(1) + grid->columnWidth(1) <= grid->viewport()->width());
                QVERIFY(window.rect().contains(grid->mapTo(&window, grid->rect().bottomRight())));
            }
            pages->setCurrentIndex(0);
        }
        window.PageControlSens->setCurrentIndex(0);
        // The close button stays inside the window after all the switching of tabs and pages.
        QVERIFY(window.rect().contains(window.CloseBtn->geometry()));
    }
}

QTEST_MAIN(SensorConstantsTest)
#include "tst_sensorconstants.moc"
