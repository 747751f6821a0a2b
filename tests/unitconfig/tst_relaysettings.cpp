// The window "Настройка РЕЛЕ" in the real program, where the test plays the unit at address 1:
// its frames are recorded as they are sent, and its answers handed to the receive path.
#include "app/Maindebugmega.h"
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "support/ProgramFixture.h"
#include "support/SmallDisk.h"
#include "support/WindowClosing.h"
#include "unitconfig/BlockGrid.h"
#include "unitconfig/ChoiceCellDelegate.h"
#include "unitconfig/GridBlockExchange.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/Relaysettings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace {
// The address the test plays as the unit; it is given to startWithRecorder as a string, and every
// expected frame begins with 01.
constexpr quint8 kUnit = 1;
// Relative to the program's working folder. When both folders are missing, the program asks about
// creating each one before asking about the file.
const QString kStoreFolder = QStringLiteral("Служебные/Константы БО");
// Shown messages are matched by exact text, so these must equal what the program shows character
// for character.
const QString kDefaultsQuestion =
    QStringLiteral("Файл настроек RelaySettings.tbl не найден. Загрузить значения по умолчанию?");
const QString kRefusal =
    QStringLiteral("Место хранения констнат не определено. Работа с константами не возможна");
const QString kFree = QStringLiteral("Не используется.");
const QString kHigh = QStringLiteral("Лог 1");
const QString kLow = QStringLiteral("Лог 0");
// Column 1 of the default file, for relays #1 to #8 in this order.
const QStringList kPins{"X4 pin 2", "X4 pin 3", "X4 pin 4", "X4 pin 5",
                        "X4 pin 7", "X4 pin 8", "X4 pin 6", "X4 pin 9"};
const QStringList kHeaders{"РЕЛЕ", "Описание", "Назанчение", "Активное состояние"};

QString relayFilePath(const ProgramFixture& program)
{
    // QDir::filePath takes the forward slash on every platform; checks against a shown message
    // convert the path with toNativeSeparators.
    return QDir(program.workingFolder()).filePath(kStoreFolder + QStringLiteral("/RelaySettings.tbl"));
}

QByteArray readRelayFile(const ProgramFixture& program)
{
    QFile in(relayFilePath(program));
    // A missing or unreadable file reads as empty, so a test that must tell a missing file from an
    // empty one also checks QFile::exists.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void writeRelayFile(const ProgramFixture& program, const QByteArray& content)
{
    // Creating the folders first means opening the window asks no folder questions. A failing
    // QVERIFY returns only from this helper; the failure is still recorded.
    QVERIFY(QDir(program.workingFolder()).mkpath(kStoreFolder));
    QFile out(relayFilePath(program));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
}

QByteArray defaultFile()
{
    // The bytes the window writes on first opening when the user accepts the defaults.
    return gridFileContent(relayGridDefaults());
}

// The file's bytes after the given relay rows changed from the defaults.
QByteArray fileWith(const QMap<int, QStringList>& rows)
{
    // Keys are relay numbers, which are also grid rows because row 0 holds the headers. Each value
    // is the assignment, then the level. All other cells keep their default text.
    GridTexts texts = relayGridDefaults();
    for (auto row = rows.begin(); row != rows.end(); ++row) {
        texts.setText(kRelayAssignmentColumn, row.key(), row.value().at(0));
        texts.setText(kRelayLevelColumn, row.key(), row.value().at(1));
    }
    return gridFileContent(texts);
}

// One column's texts of relays #1 to #8.
QStringList relayColumn(BlockGrid* grid, int column)
{
    QStringList texts;
    for (int relay = 1; relay <= kRelayCount; ++relay)
        texts << grid->text(relay, column);
    return texts;
}

QStringList headerRow(BlockGrid* grid)
{
    QStringList texts;
    for (int column = 0; column < grid->columnCount(); ++column)
        texts << grid->text(0, column);
    return texts;
}

bool receptionRunning(TMainForm& main)
{
    // Reception counts as running only when both the frame assembler and the port reader run. The
    // window stops them while its file question is up and starts them again afterwards.
    return main.link().receive().assemblerRunning() && main.link().port().readerRunning();
}

// The program with the window opened from the menu on the default file.
struct RelayProgram : ProgramFixture
{
    RelayProgram()
    {
        // Three Yes answers cover the two folder questions and the defaults question, in the order
        // they are asked. clear then empties the record so each test sees only its own messages.
        startWithRecorder(QString::number(kUnit));
        for (int question = 0; question < 3; ++question) // two folders and the file
            answers().answerNext(kAnswerYes);
        mainForm().MMRelaySettings->trigger();
        answers().clear();
    }
    // The window object exists before the menu is triggered; the menu only shows and fills it.
    TRelaySettingsForm& window() { return *windows().m_relaySettings; }
    BlockGrid* grid() { return window().RelayGrid; }
};

// Clicks a relay cell as the user does and picks an entry of its drop-down list.
void pickFromDropDown(BlockGrid* grid, int row, int column, const QString& text)
{
    const QModelIndex cell = grid->model()->index(row, column);
    // Clicking opens the cell's editor, which the delegate places as an index widget; QTRY_VERIFY
    // waits because the editor may only appear after events run.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QComboBox* list = nullptr;
    QTRY_VERIFY((list = qobject_cast<QComboBox*>(grid->indexWidget(cell))));
    // Only an exact match counts, so a text missing from the list fails here with its text printed
    // instead of picking a near entry.
    const int entry = list->findText(text, Qt::MatchExactly);
    QVERIFY2(entry >= 0, qPrintable(text));
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex item = view->model()->index(entry, 0);
    // Entries far down the 33 assignment choices would otherwise lie outside the popup's viewport,
    // and the click would miss them.
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    // Waiting for the grid's text shows the pick was committed to the grid, not only shown in the
    // list.
    QTRY_COMPARE(grid->text(row, column), text);
}

// The state of both windows while a dialog is up, seen by the answerer.
struct LockSeen
{
    // Both fields hold the negation of isEnabled, so true means that window was locked.
    bool main = false;
    bool window = false;
};
} // namespace

class RelaySettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void firstOpeningOffersTheDefaults();
    void refusingTheDefaultsClosesTheWindow_data();
    void refusingTheDefaultsClosesTheWindow();
    void defaultsThatCannotBeStoredAreShownAndNotSent();
    void fileSettingsIntoTheGrid();
    void windowWiderThanTheScreenIsCutToItAndScrolls();
    void answersWaitWhileTheFileIsLoaded();
    void everyTextShowsWhole();
    void requestsOfTheDefaultGrid_data();
    void requestsOfTheDefaultGrid();
    void pickingRowSevenChangesSignatureAndWrite();
    void readAnswerFillsTheGrid_data();
    void readAnswerFillsTheGrid();
    void codeThatNamesNoChoiceIsShownAndRefused();
    void answersWithAMessage_data();
    void answersWithAMessage();
    void fileThatCannotBeWrittenSendsNothing();
    void fullDiskKeepsTheFileAndSendsNothing();
    void oddLinesAreSkipped_data();
    void oddLinesAreSkipped();
    void closing_data();
    void closing();
};

void RelaySettingsTest::firstOpeningOffersTheDefaults()
{
    ProgramFixture program;
    program.startWithRecorder(QString::number(kUnit));
    TRelaySettingsForm& window = *program.windows().m_relaySettings;
    // A snapshot taken inside the answerer while the defaults question is up. Its starting values
    // are the opposite of those expected, so if the question never comes the check fails.
    struct
    {
        QString caption;
        bool waitCursor = false;
        bool editable = true;
        bool receiving = true;
        bool shown = false;
    } atQuestion;
    program.answers().answerWith([&](const ShownMessage& message) {
        if (message.text != kDefaultsQuestion)
            return int(kAnswerYes); // the folders
        atQuestion = {window.windowTitle(), window.cursor().shape() == Qt::WaitCursor,
                      window.RelayGrid->editTriggers() != QAbstractItemView::NoEditTriggers,
                      receptionRunning(program.mainForm()), window.isVisible()};
        return int(kAnswerYes);
    });
    program.mainForm().MMRelaySettings->trigger();

    QCOMPARE(program.answers().texts(),
             (QStringList{QStringLiteral("Папка Служебные отстутвует. Создать ее?"),
                          QStringLiteral("Папка Константы БО отстутвует. Создать ее?"), kDefaultsQuestion}));
    QCOMPARE(program.answers().shown().last().caption, QStringLiteral("Диалог системы"));
    // While loading, the title gains a suffix, the cursor waits, editing is off and reception is
    // stopped. All four are undone once the window opens.
    QCOMPARE(atQuestion.caption, QStringLiteral("Настройка РЕЛЕ загрузка данных..."));
    QVERIFY(atQuestion.shown && atQuestion.waitCursor && !atQuestion.editable && !atQuestion.receiving);

    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Настройка РЕЛЕ"));
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(window.RelayGrid->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(window.RelayGrid->editTriggers() != QAbstractItemView::NoEditTriggers);
    QVERIFY(receptionRunning(program.mainForm()));
    BlockGrid* grid = window.RelayGrid;
    QCOMPARE(headerRow(grid), kHeaders);
    QCOMPARE(relayColumn(grid, 0), (QStringList{"#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8"}));
    QCOMPARE(relayColumn(grid, 1), kPins);
    QCOMPARE(relayColumn(grid, 2), QStringList(kRelayCount, kFree));
    QCOMPARE(relayColumn(grid, 3), QStringList(kRelayCount, kHigh));
    // Accepting the defaults writes them to the file at once, byte for byte what gridFileContent
    // makes of relayGridDefaults.
    const QByteArray file = readRelayFile(program);
    QVERIFY(file.startsWith("4,9\r\ncw 0,64\r\n"));
    QCOMPARE(file, defaultFile());
}

void RelaySettingsTest::refusingTheDefaultsClosesTheWindow_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::newRow("no file") << QByteArray();
    // A file whose size line is not 4 by 9 is handled like a missing one: the defaults question is
    // asked.
    QTest::newRow("a file for three columns") << QByteArray("3,9\r\ncw 0,64\r\n0,0,Relay\r\n");
    QTest::newRow("a file for ten rows") << QByteArray("4,10\r\n0,9,#9\r\n");
    // A cell outside the grid is skipped (oddLinesAreSkipped); an empty file gives no grid at all.
    QTest::newRow("an empty file") << QByteArray("");
}

void RelaySettingsTest::refusingTheDefaultsClosesTheWindow()
{
    QFETCH(QByteArray, file);
    ProgramFixture program;
    program.startWithRecorder(QString::number(kUnit));
    QVERIFY(QDir(program.workingFolder()).mkpath(kStoreFolder));
    if (!file.isNull())
        writeRelayFile(program, file);
    TRelaySettingsForm& window = *program.windows().m_relaySettings;
    program.mainForm().MMRelaySettings->trigger(); // "Нет" to the question

    // With the defaults refused there is nothing to show, so the refusal warning follows and the
    // window stays hidden.
    QCOMPARE(program.answers().texts(), (QStringList{kDefaultsQuestion, kRefusal}));
    QCOMPARE(program.answers().shown().last().kind, int(kMessageWarning));
    QCOMPARE(program.answers().shown().last().caption, QStringLiteral("Сообщение системы"));
    QVERIFY(!window.isVisible());
    QVERIFY(receptionRunning(program.mainForm()));
    // The grid shows nothing it did not read, and the file stays as it was.
    QCOMPARE(relayColumn(window.RelayGrid, 2), QStringList(kRelayCount, QString()));
    // A file that was there, even an unusable one, is neither deleted nor rewritten.
    QCOMPARE(QFile::exists(relayFilePath(program)), !file.isNull());
    QCOMPARE(readRelayFile(program), file.isNull() ? QByteArray() : file);
}

void RelaySettingsTest::defaultsThatCannotBeStoredAreShownAndNotSent()
{
    ProgramFixture program;
    program.startWithRecorder(QString::number(kUnit));
    // A folder where the file belongs: it cannot be read, nor replaced by the defaults.
    QVERIFY(QDir(program.workingFolder()).mkpath(kStoreFolder + QStringLiteral("/RelaySettings.tbl")));
    TRelaySettingsForm& window = *program.windows().m_relaySettings;
    const QString cannotCreate =
        QStringLiteral("Cannot Create ") + QDir::toNativeSeparators(relayFilePath(program));
    // Only the defaults question takes this Yes. The failure to create the file is shown as a
    // platform error box, not as a system message.
    program.answers().answerNext(kAnswerYes);
    program.mainForm().MMRelaySettings->trigger();

    QCOMPARE(program.answers().texts(), (QStringList{kDefaultsQuestion, cannotCreate}));
    QCOMPARE(program.answers().shown().last().kind, int(kPlatformErrorBox));
    // The user agreed to the defaults: they are shown, although no file backs them.
    QVERIFY(window.isVisible());
    QCOMPARE(relayColumn(window.RelayGrid, 1), kPins);
    QCOMPARE(relayColumn(window.RelayGrid, 2), QStringList(kRelayCount, kFree));
    QVERIFY(receptionRunning(program.mainForm()));

    // A write saves first, so the unstored defaults never reach the unit.
    program.answers().clear();
    // Yes to the write question; the save that comes before sending fails again, so nothing is
    // sent.
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(window.BtnWrite, Qt::LeftButton);
    QCOMPARE(program.answers().texts(),
             (QStringList{QStringLiteral("Записать настройки РЕЛЕ в БО?"), cannotCreate}));
    QCOMPARE(program.takeSent(), QByteArray());
}

void RelaySettingsTest::fileSettingsIntoTheGrid()
{
    ProgramFixture program;
    program.startWithRecorder(QString::number(kUnit));
    // Headers of its own, a wide column, relay #3 with no lines and relay #6 with a code's text.
    const QByteArray file = "4,9\r\ncw 2,300\r\n0,0,Relay\r\n2,0,Assignment\r\n"
                            "0,1,#1\r\n1,1,X4 pin 2\r\n2,1,\xCA\xE0\xED\xE0\xEB 2 \"\xCF\xE0\xF0\"\r\n3,1,"
                            "\xCB\xEE\xE3 0\r\n2,6,0x57\r\n3,6,\xCB\xEE\xE3 1\r\n";
    writeRelayFile(program, file);
    TRelaySettingsForm& window = *program.windows().m_relaySettings;
    program.mainForm().MMRelaySettings->trigger();

    QVERIFY(program.answers().shown().isEmpty());
    QVERIFY(window.isVisible());
    BlockGrid* grid = window.RelayGrid;
    // The file's own headers are replaced by the program's, and column 0 lists every relay though
    // the file names only #1.
    QCOMPARE(headerRow(grid), kHeaders);
    QCOMPARE(relayColumn(grid, 0), (QStringList{"#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8"}));
    // Cells the file leaves out stay empty: a usable file is not merged with the defaults.
    QCOMPARE(relayColumn(grid, 1), (QStringList{"X4 pin 2", "", "", "", "", "", "", ""}));
    QCOMPARE(relayColumn(grid, 2), (QStringList{"Канал 2 \"Пар\"", "", "", "", "", "0x57", "", ""}));
    QCOMPARE(relayColumn(grid, 3), (QStringList{"Лог 0", "", "", "", "", "Лог 1", "", ""}));
    // The file's width is applied; the check allows the column to end up wider than 300.
    QVERIFY(grid->columnWidth(2) >= 300);
    // Opening a usable file does not rewrite it.
    QCOMPARE(readRelayFile(program), file);
}

// Column widths from the file make the window far wider than the screen (the offscreen screen is
// 800 x 600). It opens wholly inside the screen, centred once the file has set its size, with
// every button on it; the grid scrolls to what does not fit.
void RelaySettingsTest::windowWiderThanTheScreenIsCutToItAndScrolls()
{
    ProgramFixture program;
    program.startWithRecorder(QString::number(kUnit));
    // The three 5000 widths alone make the grid far wider than the screen.
    writeRelayFile(program, "4,9\r\ncw 1,5000\r\ncw 2,5000\r\ncw 3,5000\r\n0,1,#1\r\n");
    TRelaySettingsForm& window = *program.windows().m_relaySettings;
    program.mainForm().MMRelaySettings->trigger();
    QVERIFY(window.isVisible());

    const QRect screen = window.screen()->availableGeometry();
    QVERIFY2(screen.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                                     .arg(window.frameGeometry().x())
                                                                     .arg(window.frameGeometry().y())
                                                                     .arg(window.frameGeometry().width())
                                                                     .arg(window.frameGeometry().height())));
    for (QPushButton* button : {window.BtnWrite, window.BtnRead, window.BtnSignature, window.BtnClose}) {
        // mapToGlobal gives the button's top-left corner on screen, so each button is checked
        // where it is really drawn.
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(screen.contains(onScreen), qPrintable(button->text()));
    }
    BlockGrid* grid = window.RelayGrid;
    QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    // After scrolling fully right, column 3's right edge lies inside the viewport, so all of the
    // grid can be reached.
    QVERIFY(grid->columnViewportPosition(3) + grid->columnWidth(3) <= grid->viewport()->width());
}

void RelaySettingsTest::answersWaitWhileTheFileIsLoaded()
{
    ProgramFixture program;
    program.startWithRecorder(QString::number(kUnit));
    QVERIFY(QDir(program.workingFolder()).mkpath(kStoreFolder));
    QStringList seenDuringQuestion;
    qsizetype heldWhileAsked = 0;
    program.answers().answerWith([&](const ShownMessage& message) {
        if (message.text != kDefaultsQuestion)
            return int(kAnswerOk);
        // The unit answers while the question is up: nothing of it may be handled yet.
        program.sendFromUnit(kUnit, FunctionCode::kRelayWrite);
        QCoreApplication::processEvents();
        // Bytes still held in the receive path. This equals the whole frame's size, so nothing of
        // the frame was handled while the question was up.
        heldWhileAsked = program.mainForm().link().receive().queuedBytes();
        seenDuringQuestion = program.answers().texts();
        return int(kAnswerYes);
    });
    program.mainForm().MMRelaySettings->trigger();
    QCOMPARE(seenDuringQuestion, QStringList{kDefaultsQuestion});
    QCOMPARE(heldWhileAsked, encodeFrame(kUnit, FunctionCode::kRelayWrite, {}).size());
    // Once the question is answered, the held frame is handled and its confirmation follows; QTRY
    // waits for the event loop to get there.
    QTRY_COMPARE(program.answers().texts(),
                 (QStringList{kDefaultsQuestion, QStringLiteral("Настройки выходов РЕЛЕ записаны в БО")}));
}

void RelaySettingsTest::everyTextShowsWhole()
{
    RelayProgram program;
    BlockGrid* grid = program.grid();
    const QFontMetrics metrics(grid->font());
    // One list per column: relay numbers, pins, every assignment choice and both levels. Only #1
    // and #8 stand for column 0.
    QList<QStringList> columnTexts{{"#1", "#8"}, kPins, relayAssignmentChoices(), relayLevelChoices()};
    for (int column = 0; column < grid->columnCount(); ++column) {
        // In the default window no column may need horizontal scrolling.
        QVERIFY(grid->columnViewportPosition(column) + grid->columnWidth(column) <=
                grid->viewport()->width());
        for (const QString& text : columnTexts.at(column) + QStringList{kHeaders.at(column)})
            QVERIFY2(metrics.horizontalAdvance(text) < grid->columnWidth(column), qPrintable(text));
    }
    for (int row = 0; row < grid->rowCount(); ++row)
        QVERIFY(grid->rowViewportPosition(row) + grid->rowHeight(row) <= grid->viewport()->height());
    // The drop-down shows its longest entry whole inside the cell.
    QCOMPARE(program.window().assignmentDelegate().choices(), relayAssignmentChoices());
    // editorWidth is what the delegate's drop-down needs for its longest entry, and it must fit
    // the column.
    QVERIFY(program.window().assignmentDelegate().editorWidth(grid) <= grid->columnWidth(2));
    QVERIFY(program.window().levelDelegate().editorWidth(grid) <= grid->columnWidth(3));
    for (QPushButton* button : program.window().findChildren<QPushButton*>())
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
}

void RelaySettingsTest::requestsOfTheDefaultGrid_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QByteArray>("line"); // empty: nothing is sent

    QTest::newRow("write") << QStringLiteral("Записать в БО") << int(kAnswerYes)
                           << QStringList{QStringLiteral("Записать настройки РЕЛЕ в БО?")}
                           << QByteArray(":01448080808080808080BB\r\n");
    QTest::newRow("write, Нет") << QStringLiteral("Записать в БО") << int(kAnswerNo)
                                << QStringList{QStringLiteral("Записать настройки РЕЛЕ в БО?")}
                                << QByteArray();
    // A read request carries no data: address 01, function 45 and the check byte BA, which brings
    // 0x01 + 0x45 = 0x46 up to 0x100.
    QTest::newRow("read") << QStringLiteral("Прочитать из БО") << int(kAnswerYes)
                          << QStringList{QStringLiteral("Прочитать настройки РЕЛЕ из БО?")}
                          << QByteArray(":0145BA\r\n");
    QTest::newRow("read, Нет") << QStringLiteral("Прочитать из БО") << int(kAnswerNo)
                               << QStringList{QStringLiteral("Прочитать настройки РЕЛЕ из БО?")}
                               << QByteArray();
    // No question comes before a signature request, so asked is empty.
    QTest::newRow("signature") << QStringLiteral("Чтение сигнатур") << int(kAnswerYes) << QStringList()
                               << QByteArray(":0146B9\r\n");
}

void RelaySettingsTest::requestsOfTheDefaultGrid()
{
    QFETCH(QString, button);
    QFETCH(int, answer);
    QFETCH(QStringList, asked);
    QFETCH(QByteArray, line);
    RelayProgram program;
    QPushButton* pressed = nullptr;
    // Buttons are found by caption, so a changed caption fails at QVERIFY(pressed).
    for (QPushButton* candidate : program.window().findChildren<QPushButton*>())
        if (candidate->text() == button)
            pressed = candidate;
    QVERIFY(pressed);
    // With the file removed, readRelayFile afterwards shows whether the click saved the grid.
    QFile::remove(relayFilePath(program));

    program.answers().answerNext(answer);
    QTest::mouseClick(pressed, Qt::LeftButton);
    QCOMPARE(program.answers().texts(), asked);
    QCOMPARE(program.takeSent(), line);
    // Only a write that goes ahead saves the grid first.
    const bool wrote = button == QStringLiteral("Записать в БО") && !line.isEmpty();
    QCOMPARE(readRelayFile(program), wrote ? defaultFile() : QByteArray());
    if (button == QStringLiteral("Чтение сигнатур"))
        QCOMPARE(program.window().exchange().keptSignature(), quint16(0xFEDF));
}

void RelaySettingsTest::pickingRowSevenChangesSignatureAndWrite()
{
    RelayProgram program;
    // Row 7 is relay #7; column 2 is its assignment and column 3 its level.
    pickFromDropDown(program.grid(), 7, 2, QStringLiteral("Канал 4 \"Минимум\""));
    pickFromDropDown(program.grid(), 7, 3, kLow);
    // Only the seventh byte changes. Channel 4 minimum at Лог 0 is condition 3 in bits 4 to 6 with
    // channel 4 below, so 0x30 | 4 = 0x34.
    const QByteArray edited = QByteArray::fromHex("8080808080803480");

    QTest::mouseClick(program.window().BtnSignature, Qt::LeftButton);
    QCOMPARE(program.takeSent(), QByteArray(":0146B9\r\n"));
    // The kept signature follows the edited grid at once, before any answer arrives and without
    // saving the file.
    QCOMPARE(program.window().exchange().keptSignature(), CalcCRC16(edited));
    QVERIFY(program.window().exchange().keptSignature() != 0xFEDF);
    // The unit still holds the defaults.
    program.sendFromUnit(kUnit, FunctionCode::kRelaySignature, QByteArray::fromHex("FEDF"));
    QTRY_COMPARE(program.answers().texts(), QStringList{QStringLiteral("Сигнатура не совпадает")});
    // A signature request does not save the edited grid, so the file still holds the defaults.
    QCOMPARE(readRelayFile(program), defaultFile());

    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(program.window().BtnWrite, Qt::LeftButton);
    // The write sends exactly the edited block and saves it first, so the file then matches the
    // grid.
    QCOMPARE(program.takeSent(), encodeFrame(kUnit, FunctionCode::kRelayWrite, edited));
    QCOMPARE(readRelayFile(program), fileWith({{7, {QStringLiteral("Канал 4 \"Минимум\""), kLow}}}));
}

void RelaySettingsTest::readAnswerFillsTheGrid_data()
{
    // keep is the answer to the save question. closedFirst uses Закрыть, which empties the relay
    // columns, instead of a plain hide.
    QTest::addColumn<int>("keep");
    QTest::addColumn<bool>("closedFirst");
    QTest::newRow("Да keeps it in the file") << int(kAnswerYes) << false;
    QTest::newRow("Нет brings the file back") << int(kAnswerNo) << false;
    QTest::newRow("Да after Закрыть keeps the pins") << int(kAnswerYes) << true;
}

void RelaySettingsTest::readAnswerFillsTheGrid()
{
    QFETCH(int, keep);
    QFETCH(bool, closedFirst);
    RelayProgram program;
    // Answers reach the grid whether the window is shown or not, even after "Закрыть" emptied it.
    if (closedFirst)
        QTest::mouseClick(program.window().BtnClose, Qt::LeftButton);
    else
        program.window().hide();
    const QStringList assignments{"Канал 1 \"Авар. максимум\"",
                                  "Канал 2 \"Авар. максимум\"",
                                  kFree,
                                  kFree,
                                  "Канал 8 \"Пар\"",
                                  "Канал 3 \"Максимум\"",
                                  kFree,
                                  kFree};
    const QStringList levels{kLow, kHigh, kLow, kHigh, kLow, kLow, kLow, kLow};
    QStringList assignmentsAtQuestion;
    QStringList levelsAtQuestion;
    LockSeen locked;
    program.answers().answerWith([&](const ShownMessage& message) {
        // This is overwritten at each message, so the check afterwards covers the lock during the
        // last one, the write confirmation.
        locked = {!program.mainForm().isEnabled(), !program.window().isEnabled()};
        if (message.kind != kMessageQuestion)
            return int(kAnswerOk);
        // Captured at the save question: by then the grid already shows the unit's values,
        // whichever answer follows.
        assignmentsAtQuestion = relayColumn(program.grid(), 2);
        levelsAtQuestion = relayColumn(program.grid(), 3);
        return keep;
    });
    // The same eight bytes as in the relay block tests; 0x92 is channel 2 alarm maximum at Лог 1,
    // and 0x00 a free relay at Лог 0.
    program.sendFromUnit(kUnit, FunctionCode::kRelayRead, QByteArray::fromHex("1192008048230000"));
    // A frame behind it is handled once the answer has been dealt with, file work and all.
    program.sendFromUnit(kUnit, FunctionCode::kRelayWrite);
    QTRY_COMPARE(program.answers().texts(),
                 (QStringList{QStringLiteral("Настройки выходов РЕЛЕ прочитаны из БО"),
                              QStringLiteral("Сохранить настройки в файле?"),
                              QStringLiteral("Настройки выходов РЕЛЕ записаны в БО")}));
    // Only the first message, the read notice, is informational; the second is the save question.
    QCOMPARE(program.answers().shown().first().kind, int(kMessageInformation));
    QVERIFY(locked.main && locked.window);
    QCOMPARE(assignmentsAtQuestion, assignments);
    QCOMPARE(levelsAtQuestion, levels);
    QVERIFY(receptionRunning(program.mainForm()));

    if (keep == kAnswerYes) {
        // Да writes every relay's assignment and level over the defaults. Pins and headers in the
        // file come from the defaults, even when Закрыть had emptied them in the grid.
        QCOMPARE(relayColumn(program.grid(), 2), assignments);
        QMap<int, QStringList> rows;
        for (int relay = 1; relay <= kRelayCount; ++relay)
            rows[relay] = {assignments.at(relay - 1), levels.at(relay - 1)};
        QCOMPARE(readRelayFile(program), fileWith(rows));
    } else {
        // Нет reloads the file, so the grid returns to the default assignments and levels, and the
        // hidden window stays hidden.
        QCOMPARE(relayColumn(program.grid(), 2), QStringList(kRelayCount, kFree));
        QCOMPARE(relayColumn(program.grid(), 3), QStringList(kRelayCount, kHigh));
        QCOMPARE(readRelayFile(program), defaultFile());
        QVERIFY(!program.window().isVisible());
    }
}

void RelaySettingsTest::codeThatNamesNoChoiceIsShownAndRefused()
{
    RelayProgram program;
    program.answers().answerNext(kAnswerOk);  // read
    program.answers().answerNext(kAnswerYes); // keep it
    // Relay #5 gets 0x57, a condition no choice names; the other relays get 0x80.
    program.sendFromUnit(kUnit, FunctionCode::kRelayRead, QByteArray::fromHex("8080808057808080"));
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Сохранить настройки в файле?")));
    QCOMPARE(program.grid()->text(5, 2), QStringLiteral("0x57"));
    QCOMPARE(program.grid()->text(5, 3), kLow);
    const QByteArray kept = readRelayFile(program);
    // The unnamed code is saved as its hex text, so reopening the file shows it again.
    QVERIFY(kept.contains("2,5,0x57\r\n"));

    const QString warning = QStringLiteral("Назначение реле #5 не выбрано из списка");
    // Both the write and the signature button convert the grid first and stop at the warning:
    // nothing is sent and the file is not saved again.
    for (QPushButton* button : {program.window().BtnWrite, program.window().BtnSignature}) {
        program.answers().clear();
        program.answers().answerNext(kAnswerYes);
        QTest::mouseClick(button, Qt::LeftButton);
        const ShownMessage refusal = program.answers().shown().last();
        QCOMPARE(refusal.text, warning);
        QCOMPARE(refusal.kind, int(kMessageWarning));
        QCOMPARE(refusal.caption, QStringLiteral("Сообщение системы"));
        QCOMPARE(program.takeSent(), QByteArray());
        QCOMPARE(readRelayFile(program), kept);
    }
    // A refused signature request keeps no signature, so the kept signature stays 0.
    QCOMPARE(program.window().exchange().keptSignature(), quint16(0));
}

void RelaySettingsTest::answersWithAMessage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    // Nothing has been signed yet, so the kept signature is 0.
    QTest::newRow("68") << int(FunctionCode::kRelayWrite) << QByteArray()
                        << QStringLiteral("Настройки выходов РЕЛЕ записаны в БО");
    // The two data bytes of a signature answer are compared with the kept signature, 0 here, so
    // 0000 matches and FEDF does not.
    QTest::newRow("70, equal") << int(FunctionCode::kRelaySignature) << QByteArray::fromHex("0000")
                               << QStringLiteral("Сигнатура совпадает");
    QTest::newRow("70, different") << int(FunctionCode::kRelaySignature) << QByteArray::fromHex("FEDF")
                                   << QStringLiteral("Сигнатура не совпадает");
}

void RelaySettingsTest::answersWithAMessage()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    RelayProgram program;
    LockSeen locked;
    program.answers().answerWith([&](const ShownMessage&) {
        locked = {!program.mainForm().isEnabled(), !program.window().isEnabled()};
        return int(kAnswerOk);
    });
    program.sendFromUnit(kUnit, quint8(code), data);
    QTRY_COMPARE(program.answers().texts(), QStringList{text});
    QCOMPARE(program.answers().shown().last().kind, int(kMessageInformation));
    QCOMPARE(program.answers().shown().last().caption, QStringLiteral("Сообщение системы"));
    // Both windows are locked while the message is up and unlocked once it has been answered.
    QVERIFY(locked.main && locked.window);
    QVERIFY(program.mainForm().isEnabled() && program.window().isEnabled());
}

void RelaySettingsTest::fileThatCannotBeWrittenSendsNothing()
{
    RelayProgram program;
    // The folder goes away while the window is open.
    QVERIFY(QDir(QDir(program.workingFolder()).filePath(QStringLiteral("Служебные"))).removeRecursively());
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(program.window().BtnWrite, Qt::LeftButton);
    // Yes to the write question; the save then fails with a platform error box naming the file,
    // and sending is abandoned.
    QCOMPARE(program.answers().texts(), (QStringList{QStringLiteral("Записать настройки РЕЛЕ в БО?"),
                                                     QStringLiteral("Cannot Create ") +
                                                         QDir::toNativeSeparators(relayFilePath(program))}));
    QCOMPARE(program.answers().shown().last().kind, int(kPlatformErrorBox));
    QCOMPARE(program.takeSent(), QByteArray());
    QVERIFY(receptionRunning(program.mainForm()));
    // The save does not recreate the removed folders, unlike opening the window, which asks to
    // create them.
    QVERIFY(!QFileInfo::exists(QDir(program.workingFolder()).filePath(QStringLiteral("Служебные"))));
    // The line is still heard.
    program.sendFromUnit(kUnit, FunctionCode::kRelayWrite);
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Настройки выходов РЕЛЕ записаны в БО")));
}

void RelaySettingsTest::fullDiskKeepsTheFileAndSendsNothing()
{
    RelayProgram program;
    // The full file system is mounted over the folder holding the file, so a save there runs out
    // of space.
    const std::unique_ptr<SmallDisk> disk = SmallDisk::fullOver(QFileInfo(relayFilePath(program)).path());
    if (!disk->isMounted())
        QSKIP(qPrintable(disk->whyNotMounted()));
    QCOMPARE(disk->whyNotMounted(), QString());
    // A changed relay gives the save new content, so a partly written file would differ from the
    // defaults.
    pickFromDropDown(program.grid(), 7, kRelayAssignmentColumn, QStringLiteral("Канал 1 \"Пар\""));
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(program.window().BtnWrite, Qt::LeftButton);
    QCOMPARE(program.answers().texts(), (QStringList{QStringLiteral("Записать настройки РЕЛЕ в БО?"),
                                                     QStringLiteral("Cannot Create ") +
                                                         QDir::toNativeSeparators(relayFilePath(program))}));
    QCOMPARE(program.takeSent(), QByteArray());
    // The failed save leaves the old file whole rather than truncated.
    QCOMPARE(readRelayFile(program), defaultFile());
    QVERIFY(receptionRunning(program.mainForm()));
}

void RelaySettingsTest::oddLinesAreSkipped_data()
{
    QTest::addColumn<QByteArray>("file");
    // Every variant adds something odd to the same valid file, whose only change from the defaults
    // is relay #3.
    const QByteArray assigned = fileWith({{3, {QStringLiteral("Канал 2 \"Пар\""), kLow}}});
    QTest::newRow("a cell outside the grid") << assigned + "0,9,#9\r\n4,1,x\r\n";
    QTest::newRow("a line of one space") << assigned + " \r\n";
    QTest::newRow("a byte-order mark") << "\xEF\xBB\xBF" + assigned;
    QTest::newRow("a Ctrl-Z at the end") << assigned + "\x1A";
    // Neither of these width lines may stop the rest of the file from being read.
    QTest::newRow("a negative width and one beyond reason") << assigned + "cw 3,-1\r\ncw 1,99999999999\r\n";
    QTest::newRow("LF-only line ends") << QByteArray(assigned).replace("\r\n", "\n");
    QTest::newRow("a line that is neither a width nor a cell") << assigned + "comment\r\n7\r\n";
    // The huge line names the pin cell of relay #2; column 1 still showing kPins afterwards shows
    // it was not applied.
    QTest::newRow("a cell of 3 MB beyond what is read")
        << assigned + "1,2," + QByteArray(3 << 20, 'x') + "\r\n";
}

void RelaySettingsTest::oddLinesAreSkipped()
{
    QFETCH(QByteArray, file);
    ProgramFixture program;
    program.startWithRecorder(QString::number(kUnit));
    writeRelayFile(program, file);
    program.mainForm().MMRelaySettings->trigger();
    // None of the variants makes the file unusable: no question and no warning is shown.
    QCOMPARE(program.answers().texts(), QStringList());
    QVERIFY(program.windows().m_relaySettings->isVisible());
    BlockGrid* grid = program.windows().m_relaySettings->RelayGrid;
    QCOMPARE(
        relayColumn(grid, kRelayAssignmentColumn),
        (QStringList{kFree, kFree, QStringLiteral("Канал 2 \"Пар\""), kFree, kFree, kFree, kFree, kFree}));
    QCOMPARE(relayColumn(grid, kRelayLevelColumn),
             (QStringList{kHigh, kHigh, kLow, kHigh, kHigh, kHigh, kHigh, kHigh}));
    QCOMPARE(relayColumn(grid, 1), kPins);
    QCOMPARE(headerRow(grid), kHeaders);
    // The window does not rewrite a file it could read, whatever odd lines it holds.
    QCOMPARE(readRelayFile(program), file);
}

void RelaySettingsTest::closing_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("emptied");
    // emptied says whether closing clears relay columns 1 to 3; the close box only hides the
    // window.
    QTest::newRow("Закрыть") << int(CloseWay::kCloseButton) << true;
    QTest::newRow("Escape") << int(CloseWay::kEscape) << true;
    QTest::newRow("close box") << int(CloseWay::kCloseBox) << false;
}

void RelaySettingsTest::closing()
{
    QFETCH(int, way);
    QFETCH(bool, emptied);
    RelayProgram program;
    TRelaySettingsForm& window = program.window();
    pickFromDropDown(program.grid(), 2, 2, QStringLiteral("Канал 6 \"Пар\""));
    // The way is kept as an int in the data table and cast back to CloseWay here.
    closeWindow(&window, window.BtnClose, CloseWay(way));

    QVERIFY(!window.isVisible());
    QCOMPARE(headerRow(program.grid()), kHeaders);
    // The header row and relay numbers survive every way of closing.
    QCOMPARE(program.grid()->text(8, 0), QStringLiteral("#8"));
    if (emptied) {
        for (int column = 1; column <= 3; ++column)
            QCOMPARE(relayColumn(program.grid(), column), QStringList(kRelayCount, QString()));
    } else {
        QCOMPARE(program.grid()->text(2, 2), QStringLiteral("Канал 6 \"Пар\""));
    }

    // Reopening reloads the file without questions, so in all three cases the unsaved pick on
    // relay #2 is gone.
    program.mainForm().MMRelaySettings->trigger();
    QVERIFY(window.isVisible());
    QVERIFY(program.answers().shown().isEmpty());
    QCOMPARE(headerRow(program.grid()), kHeaders);
    QCOMPARE(relayColumn(program.grid(), 1), kPins);
    QCOMPARE(relayColumn(program.grid(), 2), QStringList(kRelayCount, kFree));
    QCOMPARE(relayColumn(program.grid(), 3), QStringList(kRelayCount, kHigh));
}

QTEST_MAIN(RelaySettingsTest)
#include "tst_relaysettings.moc"
