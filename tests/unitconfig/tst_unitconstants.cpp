// The window "Константы блока обработки" and its dialog "Значение" in the real program, where the
// test plays the unit at address 1: its frames are recorded as they are sent, and its answers
// handed to the receive path.
#include "app/Maindebugmega.h"
#include "dialogs/Messageform.h"
#include "dialogs/WindowLock.h"
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "monitor/MeasurementMonitor.h"
#include "support/GridInput.h"
#include "support/MonitorHarness.h"
#include "support/ProgramFixture.h"
#include "support/SmallDisk.h"
#include "unitconfig/BlockGrid.h"
#include "unitconfig/Constbo.h"
#include "unitconfig/EllipsisCellDelegate.h"
#include "unitconfig/GridBlockExchange.h"
#include "unitconfig/Setregimebo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// The unit the test plays; every frame is sent to and answered from this address.
constexpr quint8 kUnit = 1;
// The default files that the first opening writes. The connection table has one line per row,
// "<sensor address>; <poll number>;", as typedAddress300IsSavedAsTypedAndSentAs44 shows. The
// constants file has one value per line. Each line ends in CR LF.
const QByteArray kDefaultConnectionFile =
    "1; 1;\r\n2; 2;\r\n3; 3;\r\n4; 4;\r\n5; 5;\r\n6; 6;\r\n7; 7;\r\n8; 8;\r\n";
const QByteArray kDefaultConstantsFile =
    "256;\r\n5000;\r\n0;\r\n0;\r\n0;\r\n45;\r\n45;\r\n45;\r\n0;\r\n0;\r\n";
// The defaults as values() gives them: the value column of each data row.
const QStringList kDefaultConnection{"1", "2", "3", "4", "5", "6", "7", "8"};
const QStringList kDefaultConstants{"256", "5000", "0", "0", "0", "45", "45", "45", "0", "0"};

// Where the program keeps its constants files, under the working folder.
QString storePath(const ProgramFixture& program, const QString& file)
{
    return QDir(program.workingFolder()).filePath(QStringLiteral("Служебные/Константы БО/") + file);
}

// A file that cannot be opened reads as empty.
QByteArray readStoreFile(const ProgramFixture& program, const QString& file)
{
    QFile in(storePath(program, file));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Makes the folder first, so a test can lay its files down before the program ever opens the
// window.
void writeStoreFile(const ProgramFixture& program, const QString& file, const QByteArray& content)
{
    QVERIFY(QDir(program.workingFolder()).mkpath(QStringLiteral("Служебные/Константы БО")));
    QFile out(storePath(program, file));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
}

// The program with the window opened from the menu on the default files.
struct UnitConstantsProgram : ProgramFixture
{
    // Yes is queued for up to four questions that the first opening may ask, such as creating the
    // service folder. The log is then cleared, so each test sees only its own messages.
    UnitConstantsProgram()
    {
        startWithRecorder(QString::number(kUnit));
        for (int question = 0; question < 4; ++question)
            answers().answerNext(kAnswerYes);
        mainForm().MMConnstBO->trigger();
        answers().clear();
    }
    TConstBOForm& window() { return *windows().m_constBO; }
    TFormSetRegimeBO& modeDialog() { return *windows().m_setRegimeBO; }
    BlockGrid* connection() { return window().ConnectionTableGrid; }
    BlockGrid* constants() { return window().ConstBOGrid; }
};

// Runs `act` once `window` is up, from inside whatever wait has shown it.
void whenShown(QWidget* window, std::function<void()> act)
{
    // The timer has no parent and is deleted once it has done its work. It polls every 5 ms, and
    // since a timer fires in whichever event loop is running, act runs from inside the dialog's or
    // message's own wait. The timer is stopped before act, so act runs once even if act itself
    // waits.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, window, act] {
        if (!window->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start();
}

// The check box as the user ticks it: a click on its box.
void clickCheckBox(QCheckBox* box)
{
    // The point lies half the widget's height in from its left and top edges, inside the square at
    // the left end rather than on the label.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

QByteArray wordsAndZeros(const QByteArray& first, int size)
{
    // Pads `first` with zero bytes up to `size`; for example, the 4 bytes 01 00 13 88 become the
    // 20 bytes of ten 16-bit words. `size` must not be less than first.size().
    return first + QByteArray(size - first.size(), '\0');
}
} // namespace

class UnitConstantsTest : public QObject
{
    Q_OBJECT
private slots:
    void firstOpeningCreatesTheDefaultFiles();
    void refusingTheServiceFolderOpensNothing();
    void fileLinesIntoTheGrids_data();
    void fileLinesIntoTheGrids();
    void lineWithoutIntegerKeepsTheRowValue();
    void everyTextShowsWhole();
    void requestsOfTheDefaultTables_data();
    void requestsOfTheDefaultTables();
    void typedAddress300IsSavedAsTypedAndSentAs44();
    void paddedCellIsSavedAsSentAndReadBackTheSame();
    void cellThatIsNoIntegerStopsBeforeSaveAndSend_data();
    void cellThatIsNoIntegerStopsBeforeSaveAndSend();
    void saveFailureBeforeWriteSendsNothing();
    void fullDiskKeepsTheFilesAndSendsNothing();
    void signatureFollowsTheScreen();
    void writeAnswers_data();
    void writeAnswers();
    void readAnswerFillsTheGridAndIsSaved_data();
    void readAnswerFillsTheGridAndIsSaved();
    void noAfterReadBringsBothFilesBack();
    void closingKeepsTheTypedTextUntilTheNextOpening();
    void enterConfirmsTheCellOnly();
    void operatingModeDialog_data();
    void operatingModeDialog();
    void operatingModeDialogEscapeAndClose_data();
    void operatingModeDialogEscapeAndClose();
    void answeredMessageUnderTheModeDialogFreesTheLine();
    // Ends the application's loop: stays last.
    void operatingModeDialogUnwindsWhenTheProgramEnds();
};

void UnitConstantsTest::firstOpeningCreatesTheDefaultFiles()
{
    // Built through the fixture, so the questions were answered Yes and the default files made.
    UnitConstantsProgram program;
    TConstBOForm& window = program.window();
    QVERIFY(window.isVisible());
    QCOMPARE(readStoreFile(program, QStringLiteral("ConnectionTable.txt")), kDefaultConnectionFile);
    QCOMPARE(readStoreFile(program, QStringLiteral("ConstBO.txt")), kDefaultConstantsFile);
    QCOMPARE(program.connection()->values(), kDefaultConnection);
    QCOMPARE(program.constants()->values(), kDefaultConstants);
    // Row 0 of each grid holds the column heads, so text(8, 0) is the eighth data row.
    QCOMPARE(program.connection()->text(0, 0), QStringLiteral("#опроса"));
    QCOMPARE(program.connection()->text(0, 1), QStringLiteral("Адрес датчика"));
    QCOMPARE(program.connection()->text(8, 0), QStringLiteral("8"));
    QCOMPARE(program.constants()->text(0, 0), QStringLiteral("Активный режим"));
    QCOMPARE(program.constants()->text(7, 0), QStringLiteral("Коэффициент температурной коррекции СD2"));
    const QList<QGroupBox*> groups = window.findChildren<QGroupBox*>();
    // Exactly two group boxes, with the connection table first.
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.at(0)->title(), QStringLiteral("Таблица подключений"));
    QCOMPARE(groups.at(1)->title(), QStringLiteral("Таблица констант БО"));
}

void UnitConstantsTest::refusingTheServiceFolderOpensNothing()
{
    // A bare fixture here, so the only answer queued is the No to the folder question.
    ProgramFixture program;
    program.startWithRecorder(QString::number(kUnit));
    program.answers().answerNext(kAnswerNo);
    program.mainForm().MMConnstBO->trigger();
    // The texts are compared exactly as the program shows them, letter for letter.
    QCOMPARE(program.answers().texts(),
             (QStringList{
                 QStringLiteral("Папка Служебные отстутвует. Создать ее?"),
                 QStringLiteral("Место хранения констант не определено. Работа с константами не возможна")}));
    QCOMPARE(program.answers().shown().last().kind, int(kMessageWarning));
    // After the refusal, neither the window nor the service folder exists.
    QVERIFY(!program.windows().m_constBO->isVisible());
    QVERIFY(!QFileInfo::exists(QDir(program.workingFolder()).filePath(QStringLiteral("Служебные"))));
}

void UnitConstantsTest::fileLinesIntoTheGrids_data()
{
    QTest::addColumn<QByteArray>("connectionFile");
    QTest::addColumn<QByteArray>("constantsFile");
    QTest::addColumn<QStringList>("connection");
    QTest::addColumn<QStringList>("constants");
    QTest::addColumn<QStringList>("warnings"); // the rows not read, once per file

    // One warning per file: the plural wording when the list of unread lines has a comma, the
    // singular when it names one line.
    const auto unread = [](const QString& file, const QString& lines) {
        return warningEntry(
            lines.contains(QLatin1Char(','))
                ? QStringLiteral("В файле %1 не прочитаны строки %2. Проверьте их значения в таблице")
                      .arg(file, lines)
                : QStringLiteral("В файле %1 не прочитана строка %2. Проверьте ее значение в таблице")
                      .arg(file, lines));
    };
    const QString connectionFile = QStringLiteral("ConnectionTable.txt");
    const QString constantsFile = QStringLiteral("ConstBO.txt");
    const QStringList zeros8(8, QStringLiteral("0"));
    // A last line without CR LF is still read. Only the rows with no line at all get 0 and are
    // listed: connection rows 3 to 8 and constants rows 4 to 10.
    QTest::newRow("last line without CR LF") << QByteArray("5; 1;\r\n6; 2;") << QByteArray("1;\r\n2;\r\n3;")
                                             << QStringList{"5", "6", "0", "0", "0", "0", "0", "0"}
                                             << QStringList{"1", "2", "3", "0", "0", "0", "0", "0", "0", "0"}
                                             << QStringList{unread(connectionFile, "3, 4, 5, 6, 7, 8"),
                                                            unread(constantsFile, "4, 5, 6, 7, 8, 9, 10")};
    // The byte-order mark is skipped, LF alone ends a line, and a Ctrl-Z at the end is ignored. A
    // line with one field still fills its row, so nothing is listed.
    QTest::newRow("LF-only line ends, a byte-order mark, a Ctrl-Z at the end")
        << QByteArray("\xEF\xBB\xBF"
                      "5; 1;\n6; 2;\n7;\n8;\n9;\n10;\n11;\n12;\n\x1A")
        << QByteArray("1;\n2;\n3;\n4;\n5;\n6;\n7;\n8;\n9;\n10;\n")
        << QStringList{"5", "6", "7", "8", "9", "10", "11", "12"}
        << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"} << QStringList();
    // The leading integer of a line is taken: letters after it and blanks before it are ignored,
    // and a minus sign is kept. "12abc" on its own still fills row 1.
    QTest::newRow("letters after, blanks before, a minus sign")
        << QByteArray("12abc\r\n 7; 2;\r\n-3; 3;\r\n") << QByteArray("12abc\r\n 7;\r\n-3;\r\n")
        << QStringList{"12", "7", "-3", "0", "0", "0", "0", "0"}
        << QStringList{"12", "7", "-3", "0", "0", "0", "0", "0", "0", "0"}
        << QStringList{unread(connectionFile, "4, 5, 6, 7, 8"),
                       unread(constantsFile, "4, 5, 6, 7, 8, 9, 10")};
    // An empty line and an empty first field are unread lines. On a first opening their rows show
    // 0 and are listed, while the lines after them still land in their own rows.
    QTest::newRow("empty line and empty cell: 0 on a first opening")
        << QByteArray("\r\n; 2;\r\n9; 3;\r\n4;\r\n5;\r\n6;\r\n7;\r\n8;\r\n")
        << QByteArray(";\r\n\r\n4;\r\n1;\r\n1;\r\n1;\r\n1;\r\n1;\r\n1;\r\n1;\r\n")
        << QStringList{"0", "0", "9", "4", "5", "6", "7", "8"}
        << QStringList{"0", "0", "4", "1", "1", "1", "1", "1", "1", "1"}
        << QStringList{unread(connectionFile, "1, 2"), unread(constantsFile, "1, 2")};
    // An empty file lists every row of both tables, and all of them show 0.
    QTest::newRow("empty file") << QByteArray() << QByteArray() << zeros8
                                << QStringList(10, QStringLiteral("0"))
                                << QStringList{unread(connectionFile, "1, 2, 3, 4, 5, 6, 7, 8"),
                                               unread(constantsFile, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10")};
    QTest::newRow("lines beyond the table, a long commented line, a number too big")
        << (QByteArray(52, '7') + "\r\n2; 2;\r\n3;\r\n4;\r\n5;\r\n6;\r\n7;\r\n8;\r\n99;\r\n")
        << QByteArray(
               "256;  // 256 = активный режим (наладчик, 01.02.2024)\r\n2;\r\n3;\r\n4;\r\n5;\r\n6;\r\n7;"
               "\r\n8;\r\n9;\r\n10;\r\n11;\r\n")
        << QStringList{"0", "2", "3", "4", "5", "6", "7", "8"}
        << QStringList{"256", "2", "3", "4", "5", "6", "7", "8", "9", "10"}
        << QStringList{unread(connectionFile, "1")};
}

// The files are written before the window first opens, and no answers are queued, so dialogue()
// holds just the unread-line warnings, in order.
void UnitConstantsTest::fileLinesIntoTheGrids()
{
    QFETCH(QByteArray, connectionFile);
    QFETCH(QByteArray, constantsFile);
    QFETCH(QStringList, connection);
    QFETCH(QStringList, constants);
    QFETCH(QStringList, warnings);
    ProgramFixture program;
    program.startWithRecorder(QString::number(kUnit));
    writeStoreFile(program, QStringLiteral("ConnectionTable.txt"), connectionFile);
    writeStoreFile(program, QStringLiteral("ConstBO.txt"), constantsFile);
    program.mainForm().MMConnstBO->trigger();
    TConstBOForm& window = *program.windows().m_constBO;
    QCOMPARE(program.answers().dialogue(), warnings);
    QVERIFY(window.isVisible());
    QCOMPARE(window.ConnectionTableGrid->values(), connection);
    QCOMPARE(window.ConstBOGrid->values(), constants);
    // Reading never rewrites a file.
    QCOMPARE(readStoreFile(program, QStringLiteral("ConnectionTable.txt")), connectionFile);
}

// On a reopening, an unread line keeps what its row already showed. Here ";", the empty line and
// "abc" leave 256, 5000 and 0; the 7 fills row 4; and rows 5 to 10, with no line, keep their
// defaults.
void UnitConstantsTest::lineWithoutIntegerKeepsTheRowValue()
{
    UnitConstantsProgram program;
    program.window().close();
    writeStoreFile(program, QStringLiteral("ConstBO.txt"), ";\r\n\r\nabc;\r\n7;\r\n");
    program.mainForm().MMConnstBO->trigger();
    QCOMPARE(program.constants()->values(),
             (QStringList{"256", "5000", "0", "7", "0", "45", "45", "45", "0", "0"}));
}

// Every row must end inside the viewport's height, every text must be narrower than its column,
// every column must end inside the viewport's width, and every button must be at least as wide as
// its size hint.
void UnitConstantsTest::everyTextShowsWhole()
{
    UnitConstantsProgram program;
    for (BlockGrid* grid : {program.connection(), program.constants()}) {
        const QFontMetrics metrics(grid->font());
        for (int row = 0; row < grid->rowCount(); ++row) {
            QVERIFY(grid->rowViewportPosition(row) + grid->rowHeight(row) <= grid->viewport()->height());
            for (int column = 0; column < grid->columnCount(); ++column) {
                const QString text = grid->text(row, column);
                QVERIFY2(metrics.horizontalAdvance(text) < grid->columnWidth(column), qPrintable(text));
                QVERIFY(grid->columnViewportPosition(column) + grid->columnWidth(column) <=
                        grid->viewport()->width());
            }
        }
    }
    for (QPushButton* button : program.window().findChildren<QPushButton*>())
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
}

// Each request line is ":", then the address, the function code and its data in hex, then a last
// byte that brings the sum of the bytes to zero mod 256: for #63, 01 + 3F + C0 = 0x100. The #65
// data are the ten defaults as big-endian words, where 0100 is 256 and 1388 is 5000.
void UnitConstantsTest::requestsOfTheDefaultTables_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("signature"); // -1: no signature request

    // Each row of the table goes out as two bytes, sensor address then poll number: 01 01 … 08 08.
    QTest::newRow("#62") << QStringLiteral("#62 Запись таблицы подключений") << true
                         << QByteArray(":013E0101020203030404050506060707080879\r\n") << -1;
    QTest::newRow("#63") << QStringLiteral("#63 Чтение таблицы подключений") << true
                         << QByteArray(":013FC0\r\n") << -1;
    QTest::newRow("#64") << QStringLiteral("#64 Чтение сигнатур таблицы подключений") << false
                         << QByteArray(":0140BF\r\n") << 0xAFD7;
    QTest::newRow("#65") << QStringLiteral("#65 Запись") << true
                         << QByteArray(":014101001388000000000000002D002D002D000000009B\r\n") << -1;
    QTest::newRow("#66") << QStringLiteral("#66 Чтение") << true << QByteArray(":0142BD\r\n") << -1;
    QTest::newRow("#67") << QStringLiteral("#67 Чтение сигнатур") << false << QByteArray(":0143BC\r\n")
                         << 0x2FBF;
}

void UnitConstantsTest::requestsOfTheDefaultTables()
{
    QFETCH(QString, button);
    QFETCH(bool, asks);
    QFETCH(QByteArray, line);
    QFETCH(int, signature);
    UnitConstantsProgram program;
    QPushButton* pressed = nullptr;
    // The button is found by its exact caption; if several match, the last one is taken.
    for (QPushButton* candidate : program.window().findChildren<QPushButton*>())
        if (candidate->text() == button)
            pressed = candidate;
    QVERIFY(pressed);

    // Yes is queued for the confirmation that writes and reads ask for; the signature requests ask
    // nothing.
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(pressed, Qt::LeftButton);
    QCOMPARE(program.takeSent(), line);
    QCOMPARE(program.answers().shown().size(), asks ? 1 : 0);
    // A write saves its table first: here the defaults, unchanged.
    QCOMPARE(readStoreFile(program, QStringLiteral("ConnectionTable.txt")), kDefaultConnectionFile);
    QCOMPARE(readStoreFile(program, QStringLiteral("ConstBO.txt")), kDefaultConstantsFile);
    if (signature < 0)
        return;
    // The function code is read back from the hex at positions 3 and 4 of the sent line, so
    // ":0140BF" gives 0x40. QByteArray::number(0xAFD7, 16) gives "afd7", which fromHex turns into
    // the two bytes AF D7.
    const quint8 code = quint8(hexPairValue(line.at(3), line.at(4)));
    program.sendFromUnit(kUnit, code, QByteArray::fromHex(QByteArray::number(signature, 16)));
    // The match message shows that the program's own signature of the default table equals the
    // value given.
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Сигнатура совпадает")));
}

void UnitConstantsTest::typedAddress300IsSavedAsTypedAndSentAs44()
{
    UnitConstantsProgram program;
    // Typed and not yet confirmed: the button takes what is on screen.
    typeIntoCell(program.connection(), 3, 1, QStringLiteral("300"));
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(program.window().BtnWriteConnectionTable, Qt::LeftButton);
    // The address goes out as one byte, so 300 is sent as its low byte 0x2C, that is 44 (300 −
    // 256), while the file and the screen keep 300 as typed.
    QCOMPARE(program.takeSent(), encodeFrame(kUnit, FunctionCode::kConnectionTableWrite,
                                             QByteArray::fromHex("010102022C0304040505060607070808")));
    QVERIFY(readStoreFile(program, QStringLiteral("ConnectionTable.txt"))
                .startsWith("1; 1;\r\n2; 2;\r\n300; 3;\r\n4; 4;\r\n"));
    QCOMPARE(program.connection()->text(3, 1), QStringLiteral("300"));
}

void UnitConstantsTest::paddedCellIsSavedAsSentAndReadBackTheSame()
{
    UnitConstantsProgram program;
    // Sixty blanks before 42: the cell is sent as 42, the third word 002A, and the saved line
    // reads back as 42 with no warning on the next opening.
    typeIntoCell(program.constants(), 2, 1, QString(60, QLatin1Char(' ')) + QStringLiteral("42"));
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(program.window().BtnWriteConstBO, Qt::LeftButton);
    QCOMPARE(program.takeSent(),
             encodeFrame(kUnit, FunctionCode::kUnitConstWrite,
                         wordsAndZeros(QByteArray::fromHex("01001388002A00000000002D002D002D"), 20)));
    program.window().close();
    program.answers().clear();
    program.mainForm().MMConnstBO->trigger();
    QCOMPARE(program.answers().texts(), QStringList());
    QCOMPARE(program.constants()->values(),
             (QStringList{"256", "5000", "42", "0", "0", "45", "45", "45", "0", "0"}));
}

// A typed cell must be a whole integer. "12abc" and a trailing blank are refused here, although
// reading a file takes the leading number. The signature buttons check the cell too.
void UnitConstantsTest::cellThatIsNoIntegerStopsBeforeSaveAndSend_data()
{
    QTest::addColumn<bool>("inConnectionTable");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::newRow("#62 with letters") << true << 2 << QStringLiteral("abc") << QStringLiteral("#62");
    QTest::newRow("#65 with a decimal comma") << false << 9 << QStringLiteral("1,5") << QStringLiteral("#65");
    QTest::newRow("#64 with 12abc") << true << 8 << QStringLiteral("12abc") << QStringLiteral("#64");
    QTest::newRow("#67 with a blank after") << false << 0 << QStringLiteral("7 ") << QStringLiteral("#67");
}

void UnitConstantsTest::cellThatIsNoIntegerStopsBeforeSaveAndSend()
{
    QFETCH(bool, inConnectionTable);
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    UnitConstantsProgram program;
    TConstBOForm& window = program.window();
    BlockGrid* grid = inConnectionTable ? program.connection() : program.constants();
    // The item's text is set directly, as a committed value rather than an open edit.
    grid->item(row, 1)->setText(typed);
    // The two write buttons and the two signature buttons, one of each per table.
    const QMap<QString, QPushButton*> buttons{{QStringLiteral("#62"), window.BtnWriteConnectionTable},
                                              {QStringLiteral("#64"), window.BtnConnectionTableSignature},
                                              {QStringLiteral("#65"), window.BtnWriteConstBO},
                                              {QStringLiteral("#67"), window.BtnConstBOSignature}};
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(buttons.value(button), Qt::LeftButton);

    // The refusal is the last message shown, in the platform's error box, and it stops the click
    // before anything is saved or sent.
    const ShownMessage error = program.answers().shown().last();
    QCOMPARE(error.text, QStringLiteral("'%1' is not a valid integer value").arg(typed));
    QCOMPARE(error.kind, int(kPlatformErrorBox));
    QCOMPARE(program.takeSent(), QByteArray());
    // The stored blocks stay whole and no signature was kept.
    QCOMPARE(readStoreFile(program, QStringLiteral("ConnectionTable.txt")), kDefaultConnectionFile);
    QCOMPARE(readStoreFile(program, QStringLiteral("ConstBO.txt")), kDefaultConstantsFile);
    QCOMPARE(window.connectionExchange().keptSignature(), quint16(0));
    QCOMPARE(window.constantsExchange().keptSignature(), quint16(0));
}

void UnitConstantsTest::saveFailureBeforeWriteSendsNothing()
{
    UnitConstantsProgram program;
    // The folder goes away while the window is open.
    QVERIFY(QDir(QDir(program.workingFolder()).filePath(QStringLiteral("Служебные/Константы БО")))
                .removeRecursively());
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(program.window().BtnWriteConstBO, Qt::LeftButton);
    // Three messages in turn: the confirmation, the failed save, and the notice that the table
    // cannot be written.
    QCOMPARE(
        program.answers().texts(),
        (QStringList{QStringLiteral("Записать основные константы в БО?"),
                     QStringLiteral("Невозможно создать файл ConstBO.txt. Работа с константами не возможна"),
                     QStringLiteral("Невозможно записть таблицу в БО.")}));
    QCOMPARE(program.answers().shown().last().kind, int(kMessageWarning));
    QCOMPARE(program.answers().shown().last().caption, QStringLiteral("Сообщение системы"));
    QCOMPARE(program.takeSent(), QByteArray());
    QVERIFY(!QFileInfo::exists(storePath(program, QStringLiteral("ConstBO.txt"))));
}

void UnitConstantsTest::fullDiskKeepsTheFilesAndSendsNothing()
{
    UnitConstantsProgram program;
    // The storage folder is covered by a full disk; if it cannot be mounted, the test is skipped
    // with the reason.
    const std::unique_ptr<SmallDisk> disk =
        SmallDisk::fullOver(QDir(program.workingFolder()).filePath(QStringLiteral("Служебные/Константы БО")));
    if (!disk->isMounted())
        QSKIP(qPrintable(disk->whyNotMounted()));
    QCOMPARE(disk->whyNotMounted(), QString());
    const QString notSaved =
        QStringLiteral("Невозможно создать файл ConstBO.txt. Работа с константами не возможна");

    // "#65 Запись": the file stays as it was and nothing goes out.
    typeIntoCell(program.constants(), 1, 1, QStringLiteral("0"));
    // The confirmation is answered Yes; the save then fails, and the frame is never sent.
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(program.window().BtnWriteConstBO, Qt::LeftButton);
    QCOMPARE(program.answers().dialogue(),
             (QStringList{questionEntry(QStringLiteral("Записать основные константы в БО?")),
                          warningEntry(notSaved),
                          warningEntry(QStringLiteral("Невозможно записть таблицу в БО."))}));
    QCOMPARE(program.takeSent(), QByteArray());
    QCOMPARE(readStoreFile(program, QStringLiteral("ConstBO.txt")), kDefaultConstantsFile);

    // "Да" to keeping what was read: told once, the file as it was.
    program.answers().clear();
    // OK goes to the message that the table was read and Yes to saving it. Three texts come, and
    // the last is the failed save.
    program.answers().answerNext(kAnswerOk);
    program.answers().answerNext(kAnswerYes);
    program.sendFromUnit(kUnit, FunctionCode::kUnitConstRead, QByteArray(20, '\x01'));
    QTRY_COMPARE(program.answers().texts().size(), 3);
    QCOMPARE(program.answers().dialogue().last(), warningEntry(notSaved));
    QCOMPARE(readStoreFile(program, QStringLiteral("ConstBO.txt")), kDefaultConstantsFile);
}

void UnitConstantsTest::signatureFollowsTheScreen()
{
    UnitConstantsProgram program;
    const QByteArray unitSignature = QByteArray::fromHex("AFD7");
    QTest::mouseClick(program.window().BtnConnectionTableSignature, Qt::LeftButton);
    // The request line is taken and dropped, so only the answer's message is checked.
    program.takeSent();
    // The unit gives AFD7, the default table's signature, both times.
    program.sendFromUnit(kUnit, FunctionCode::kConnectionTableSignature, unitSignature);
    QTRY_COMPARE(program.answers().texts(), QStringList{QStringLiteral("Сигнатура совпадает")});

    // An edit that is only on screen changes the signature; the file has not changed.
    typeIntoCell(program.connection(), 5, 1, QStringLiteral("15"));
    QTest::mouseClick(program.window().BtnConnectionTableSignature, Qt::LeftButton);
    program.takeSent();
    program.sendFromUnit(kUnit, FunctionCode::kConnectionTableSignature, unitSignature);
    // The second answer adds one message, the mismatch, under the system caption.
    QTRY_COMPARE(program.answers().shown().size(), 2);
    QCOMPARE(program.answers().shown().last().text, QStringLiteral("Сигнатура не совпадает"));
    QCOMPARE(program.answers().shown().last().caption, QStringLiteral("Сообщение системы"));
    QCOMPARE(readStoreFile(program, QStringLiteral("ConnectionTable.txt")), kDefaultConnectionFile);
}

// The flag is passed to checkAnswerMessage as its last argument, with the constants window as the
// window in question: false for 62, true for 65.
void UnitConstantsTest::writeAnswers_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("windowLocked");
    QTest::newRow("62 locks the main window only")
        << int(FunctionCode::kConnectionTableWrite)
        << QStringLiteral("Таблица подключений успешно записана в БО") << false;
    QTest::newRow("65") << int(FunctionCode::kUnitConstWrite)
                        << QStringLiteral("Таблица основных констант записана в БО") << true;
}

void UnitConstantsTest::writeAnswers()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, windowLocked);
    UnitConstantsProgram program;
    // The answer frame carries no data.
    program.checkAnswerMessage(kUnit, quint8(code), {}, text, &program.window(), windowLocked);
}

// Each row holds the read code, the data the unit sends, the grid values expected, and the file
// and bytes saved after Yes. In the 63 row the sensor addresses 05, 00 … 0C become 5, 0 … 12, and
// the file pairs them with poll numbers 1 to 8 taken from the rows, not from the bytes.
void UnitConstantsTest::readAnswerFillsTheGridAndIsSaved_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QStringList>("dialogue");

    // The odd bytes carry poll numbers the program does not read.
    QTest::newRow("63: sensor addresses from the even bytes")
        << int(FunctionCode::kConnectionTableRead) << QByteArray::fromHex("05AA00BB00CC00DD00EE00FF00110C77")
        << QStringList{"5", "0", "0", "0", "0", "0", "0", "12"} << QStringLiteral("ConnectionTable.txt")
        << QByteArray("5; 1;\r\n0; 2;\r\n0; 3;\r\n0; 4;\r\n0; 5;\r\n0; 6;\r\n0; 7;\r\n12; 8;\r\n")
        << QStringList{QStringLiteral("Таблица подключений прочитана из БО"),
                       QStringLiteral("Сохранить таблицу подключений в файле?")};
    QTest::newRow("66: words unsigned, FF FF is 65535")
        << int(FunctionCode::kUnitConstRead) << wordsAndZeros(QByteArray::fromHex("FFFF1388"), 20)
        << QStringList{"65535", "5000", "0", "0", "0", "0", "0", "0", "0", "0"}
        << QStringLiteral("ConstBO.txt")
        << QByteArray("65535;\r\n5000;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n")
        << QStringList{QStringLiteral("Таблица основных констант прочитана БО"),
                       QStringLiteral("Сохранить таблицу основных в файле?")};
    // The same two words as the defaults begin with, so the saved file differs from the default
    // file only in rows 6 to 8, which are now 0.
    QTest::newRow("66: 01 00 13 88 is 256 and 5000")
        << int(FunctionCode::kUnitConstRead) << wordsAndZeros(QByteArray::fromHex("01001388"), 20)
        << QStringList{"256", "5000", "0", "0", "0", "0", "0", "0", "0", "0"} << QStringLiteral("ConstBO.txt")
        << QByteArray("256;\r\n5000;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n")
        << QStringList{QStringLiteral("Таблица основных констант прочитана БО"),
                       QStringLiteral("Сохранить таблицу основных в файле?")};
}

void UnitConstantsTest::readAnswerFillsTheGridAndIsSaved()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, cells);
    QFETCH(QString, file);
    QFETCH(QByteArray, saved);
    QFETCH(QStringList, dialogue);
    UnitConstantsProgram program;
    program.window().hide();                 // answers reach the window whether it is shown or not
    program.answers().answerNext(kAnswerOk); // the message that the table was read
    program.answers().answerNext(kAnswerYes);
    // The answer arrives unasked, with no request sent first.
    program.sendFromUnit(kUnit, quint8(code), data);
    // QTRY waits until both messages, the read notice and the save question, have come and been
    // answered.
    QTRY_COMPARE(program.answers().texts(), dialogue);
    BlockGrid* grid = code == FunctionCode::kConnectionTableRead ? program.connection() : program.constants();
    QCOMPARE(grid->values(), cells);
    QCOMPARE(readStoreFile(program, file), saved);
}

void UnitConstantsTest::noAfterReadBringsBothFilesBack()
{
    UnitConstantsProgram program;
    // An edit in the other grid that was never saved goes too.
    program.connection()->item(2, 1)->setText(QStringLiteral("77"));
    program.answers().answerNext(kAnswerNo);
    program.sendFromUnit(kUnit, FunctionCode::kUnitConstRead,
                         wordsAndZeros(QByteArray::fromHex("0000FFFF"), 20));
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Сохранить таблицу основных в файле?")));
    // The read values 0 and 65535 give way to the defaults from the file.
    QTRY_COMPARE(program.constants()->values(), kDefaultConstants);
    QCOMPARE(program.connection()->values(), kDefaultConnection);
    QCOMPARE(readStoreFile(program, QStringLiteral("ConstBO.txt")), kDefaultConstantsFile);
}

// Closing only hides the window and keeps the grid's text. The next opening reads the files again,
// so the 3000 that was never saved turns back into 5000.
void UnitConstantsTest::closingKeepsTheTypedTextUntilTheNextOpening()
{
    UnitConstantsProgram program;
    typeIntoCell(program.constants(), 1, 1, QStringLiteral("3000"));
    QTest::mouseClick(program.window().BtnClose, Qt::LeftButton);
    QVERIFY(!program.window().isVisible());
    QCOMPARE(program.constants()->text(1, 1), QStringLiteral("3000"));
    program.mainForm().MMConnstBO->trigger();
    QCOMPARE(program.constants()->text(1, 1), QStringLiteral("5000"));
}

// The first Return commits the typed 42; a second Return, with no editor open, sends no frame and
// shows no message.
void UnitConstantsTest::enterConfirmsTheCellOnly()
{
    UnitConstantsProgram program;
    program.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&program.window()));
    typeIntoCell(program.connection(), 2, 1, QStringLiteral("42"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(program.connection()->text(2, 1), QStringLiteral("42"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(program.answers().shown().isEmpty());
    QCOMPARE(program.takeSent(), QByteArray());
}

// Each row holds the cell's text before, whether the check box is clicked, OK or Cancel, and the
// cell's text after.
void UnitConstantsTest::operatingModeDialog_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("clickBox");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");
    // The box starts ticked for every text but "0", and OK writes 256 when the box is ticked and 0
    // when it is not. So 1 becomes 256, 0 with a click becomes 256, and an empty cell unticked
    // becomes 0; Cancel leaves 5000 as it was.
    QTest::newRow("256, ОК") << QStringLiteral("256") << false << true << QStringLiteral("256");
    QTest::newRow("0, tick, ОК") << QStringLiteral("0") << true << true << QStringLiteral("256");
    QTest::newRow("1, ОК") << QStringLiteral("1") << false << true << QStringLiteral("256");
    QTest::newRow("5000, untick, Отмена")
        << QStringLiteral("5000") << true << false << QStringLiteral("5000");
    QTest::newRow("empty, untick, ОК") << QString() << true << true << QStringLiteral("0");
}

void UnitConstantsTest::operatingModeDialog()
{
    QFETCH(QString, cell);
    QFETCH(bool, clickBox);
    QFETCH(bool, ok);
    QFETCH(QString, result);
    UnitConstantsProgram program;
    TFormSetRegimeBO& dialog = program.modeDialog();
    // The text is set before the editor opens, so the dialog starts from it.
    program.constants()->item(0, 1)->setText(cell);
    QWidget* editor = clickCell(program.constants(), 0, 1);
    QVERIFY(editor);
    // The editor's button, found by the name the delegate gives it.
    auto* ellipsis = editor->findChild<QToolButton*>(EllipsisCellDelegate::buttonName());
    QVERIFY(ellipsis);

    bool windowLockedWhileWaiting = false;
    bool tickedAtStart = false;
    // Runs inside the dialog's wait. It notes that the constants window is disabled while the main
    // window is not, reads the box's starting state, then clicks the box or not and closes the
    // dialog.
    whenShown(&dialog, [&] {
        windowLockedWhileWaiting = !program.window().isEnabled() && program.mainForm().isEnabled();
        tickedAtStart = dialog.CheckActiveMode->isChecked();
        if (clickBox)
            clickCheckBox(dialog.CheckActiveMode);
        QTest::mouseClick(ok ? dialog.BtnOk : dialog.BtnCancel, Qt::LeftButton);
    });
    // The click opens the dialog; the QTRY checks below wait for the lambda's results.
    QTest::mouseClick(ellipsis, Qt::LeftButton);
    QTRY_VERIFY(windowLockedWhileWaiting);
    QTRY_COMPARE(program.constants()->text(0, 1), result);
    QCOMPARE(tickedAtStart, cell != QStringLiteral("0"));
    QVERIFY(!dialog.isVisible());
    QVERIFY(program.window().isEnabled());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Значение"));
    QCOMPARE(dialog.CheckActiveMode->text(), QStringLiteral("БО в активном режиме"));
}

void UnitConstantsTest::operatingModeDialogEscapeAndClose_data()
{
    QTest::addColumn<bool>("escape"); // otherwise the window's close command
    QTest::newRow("Escape") << true;
    QTest::newRow("close") << false;
}

// Escape and the close command both give back the text passed in, 256, even though the box was
// unticked, and leave no lock on the window.
void UnitConstantsTest::operatingModeDialogEscapeAndClose()
{
    QFETCH(bool, escape);
    UnitConstantsProgram program;
    TFormSetRegimeBO& dialog = program.modeDialog();
    QString result;
    whenShown(&dialog, [&] {
        clickCheckBox(dialog.CheckActiveMode);
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    // EditOperatingMode returns the cell text that the dialog ends with.
    result = dialog.EditOperatingMode(QStringLiteral("256"));
    QCOMPARE(result, QStringLiteral("256"));
    QVERIFY(!dialog.isVisible());
    QVERIFY(program.window().isEnabled());
    QCOMPARE(WindowLock::lockCount(&program.window()), 0);
}

// EditOperatingMode is entered from a zero timer inside the application's loop. Quitting while the
// dialog waits still lets the call return the text given, 5000, hide the dialog and enable the
// window again.
void UnitConstantsTest::operatingModeDialogUnwindsWhenTheProgramEnds()
{
    UnitConstantsProgram program;
    TFormSetRegimeBO& dialog = program.modeDialog();
    QString result;
    // The whole run inside the application's own loop, which the quit ends.
    QTimer::singleShot(0, &dialog, [&] { result = dialog.EditOperatingMode(QStringLiteral("5000")); });
    whenShown(&dialog, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    QCOMPARE(result, QStringLiteral("5000"));
    QVERIFY(!dialog.isVisible());
    QVERIFY(program.window().isEnabled());
}

// The answer to 62 shows its message from the handler; "Значение" is opened over it and the
// message answered. The message's call cannot return while "Значение" waits, yet the line is
// free again at once: records are handled as they come, each row with the time it arrived, and
// the main window is usable.
void UnitConstantsTest::answeredMessageUnderTheModeDialogFreesTheLine()
{
    UnitConstantsProgram program;
    TMainForm& main = program.mainForm();
    // Rows take their time from this clock through setClock, so the times read back below are
    // those that sendRecord sets.
    QDateTime clock(QDate(2024, 5, 14), QTime(10, 0, 0));
    main.monitor().setClock([&clock] { return clock; });
    TFormSetRegimeBO& dialog = program.modeDialog();
    TMessagesForm& message = *TMessagesForm::instance();
    // Each record is for channel 0 and is stamped with the given second of 10:00.
    const auto sendRecord = [&](int second) {
        clock.setTime(QTime(10, 0, second));
        RecordFields fields;
        fields.channel = 0;
        program.sendBytesFromUnit(encodeFrame(kUnit, FunctionCode::kMeasurementRecord, recordData(fields)));
    };
    // Channel 0's table, with its size before the test kept for counting.
    const ChannelTableModel& channel1 = main.monitor().channelTable(0);
    const int rowsBefore = channel1.rowCount();

    bool recordsFlowedUnderTheDialog = false;
    QStringList times;
    // The outer lambda runs while the 62 answer's message waits, and it opens "Значение" from
    // there, so the dialog's wait sits on top of the message's wait.
    whenShown(&message, [&] {
        // The record that came while the handler's message was up waits for the answer.
        sendRecord(1);
        QCoreApplication::processEvents();
        QCOMPARE(channel1.rowCount(), rowsBefore);
        QVERIFY(main.link().receive().queuedBytes() > 0);
        // Inside the dialog's wait, OK on the message lets the queued record through at once. Two
        // more records then come one at a time, each adding one row.
        whenShown(&dialog, [&] {
            QTest::mouseClick(message.BtnOk, Qt::LeftButton);
            QVERIFY(main.isEnabled());
            QTRY_COMPARE(channel1.rowCount(), rowsBefore + 1);
            sendRecord(7);
            QTRY_COMPARE(channel1.rowCount(), rowsBefore + 2);
            sendRecord(20);
            QTRY_COMPARE(channel1.rowCount(), rowsBefore + 3);
            for (int row = rowsBefore; row < channel1.rowCount(); ++row)
                times << channel1.cellText(row, 0);
            recordsFlowedUnderTheDialog = dialog.isVisible();
            // The clock moves on before the dialog closes, after the three times have been read.
            clock.setTime(QTime(10, 5, 0));
            QTest::mouseClick(dialog.BtnOk, Qt::LeftButton);
        });
        dialog.EditOperatingMode(QStringLiteral("256"));
    });
    // The next message is left for a click, so the 62 answer's message really waits.
    program.answers().leaveNextForUser();
    // The 62 answer, with no data, sets the whole chain off.
    program.sendFromUnit(kUnit, FunctionCode::kConnectionTableWrite);
    QTRY_VERIFY(recordsFlowedUnderTheDialog);
    // Each of the three rows shows the second it was sent with.
    QCOMPARE(times, (QStringList{"10:00:01", "10:00:07", "10:00:20"}));
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(main.isEnabled());
    QVERIFY(program.window().isEnabled());
}

QTEST_MAIN(UnitConstantsTest)
#include "tst_unitconstants.moc"
