// The window "Конфигурация БО" in the real program against the unit simulator: compared, written,
// units that leave codes unanswered, two units on one line, a stop in the middle of a write, a
// file that does not convert, and every block read into a folder as the blocks' own windows save
// them.
#include "app/Maindebugmega.h"
#include "link/FunctionCodes.h"
#include "link/Windows1251.h"
#include "monitor/MeasurementMonitor.h"
#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorConstBlock.h"
#include "sensorconfig/Writereadsensorconst.h"
#include "support/DefaultStore.h"
#include "support/ProgramFixture.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/ConstantsTextFile.h"
#include "unitconfig/Constbo.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/Relaysettings.h"
#include "unitconfig/UnitConfigurationWindow.h"
#include "unitconfig/UnitConstantsBlocks.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Column of the state text each row shows, such as "совпадает", "отличается", "нет ответа",
// "прочитан" or "ошибка в файле"; every test reads the states from here.
constexpr int kStateColumn = 5;
// Column of the signature read from the unit. It is empty while the unit gave no answer, and it is
// filled after a comparison even when that row's file is in error.
constexpr int kUnitSignatureColumn = 4;
// A sequence that answers everything takes well under this; one with unanswered codes two
// seconds more per code.
constexpr int kSequenceLimitMs = 15000;

// Gathers the state column of every row, top to bottom, so a whole table is checked in one
// comparison. Each row must carry an item in that column.
QStringList shownStates(const QTableWidget& table)
{
    QStringList states;
    for (int row = 0; row < table.rowCount(); ++row)
        states << table.item(row, kStateColumn)->text();
    return states;
}

// Overwrites the store's unit constants file with the listed values, `timeout` second. The tests
// pass 6000 or 7000, which makes row 1 ("Константы БО") show "отличается" against the simulator.
void writeUnitConstants(const QString& folder, const QString& timeout)
{
    writeFileBytes(storeFile(folder, kUnitConstantsFolder, kUnitConstantsFile),
                   constantsFileContent(unitConstantsBlock().fileLines(
                       {"256", timeout, "0", "0", "0", "45", "45", "45", "0", "0"})));
}
} // namespace

// Each test builds its own simulator and program fixture, so no link, store or window state passes
// from one test to the next.
class UnitConfigurationSimTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void unitThatMatchesItsFiles();
    void twoDifferingBlocksAreWrittenThenMatch();
    void unansweredCodesWithoutAnyDialog();
    void twoUnitAddressesOnOneLine();
    void stopInTheMiddleOfAWrite();
    void fileThatDoesNotConvert();
    void readAllGivesTheWindowsOwnFiles();
    void badAddressListIsRefusedPlainly();
    void partsWindowsWaitWhileASequenceRuns();
    void noSequenceWhileAQuestionWaits();
    void closingStopsAtOnce();

private:
    // Starts the program against the simulator with a default store and opens the window.
    UnitConfigurationWindow& open(ProgramFixture& program, const SimProcess& sim,
                                  const QString& addresses = {});
    static bool runToEnd(UnitConfigurationWindow& window, const std::function<void()>& press);
};

void UnitConfigurationSimTest::initTestCase()
{
    // Without the simulator binary the whole case is skipped rather than failed.
    if (!QFile::exists(SimProcess::binary()))
        QSKIP("vt2m-sim is not built next to the tests");
    // Set once before any test, so every window the fixtures open formats under the Russian
    // locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

UnitConfigurationWindow& UnitConfigurationSimTest::open(ProgramFixture& program, const SimProcess& sim,
                                                        const QString& addresses)
{
    // The store is written before the program starts, so the window finds files that match the
    // simulator's blocks when it first reads them.
    writeDefaultStore(program.workingFolder());
    program.startOnPort(sim.linkPath());
    TMainForm& main = program.mainForm();
    main.MMDebugReg->trigger();
    // Reaches the window through the main form's actions. The tests that write their own store
    // call PrepareAndShow directly instead.
    main.MMUnitConfiguration->trigger();
    UnitConfigurationWindow& window = main.unitConfiguration();
    // An empty list keeps the window's own address, which the first test shows to be "225".
    if (!addresses.isEmpty())
        window.addressEdit()->setText(addresses);
    return window;
}

// Presses, then polls every 20 ms until the window's sequence stops or kSequenceLimitMs passes. A
// press that starts no sequence (a refused address list, or a question still open) gives false at
// once, as does a sequence still running at the limit. It gives true only when a started sequence
// ended in time.
bool UnitConfigurationSimTest::runToEnd(UnitConfigurationWindow& window, const std::function<void()>& press)
{
    press();
    if (!window.sequence().running())
        return false;
    QElapsedTimer clock;
    clock.start();
    // qWait runs the event loop, so the link's answers and the sequence's timers are handled while
    // the test waits.
    while (window.sequence().running() && clock.elapsed() < kSequenceLimitMs)
        QTest::qWait(20);
    return !window.sequence().running();
}

void UnitConfigurationSimTest::unitThatMatchesItsFiles()
{
    // The simulator gets its --period option here; the monitor's record count is checked below to
    // grow while the window works.
    SimProcess sim({QStringLiteral("--period"), QStringLiteral("0.3")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    UnitConfigurationWindow& window = open(program, sim);
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Конфигурация БО"));
    QCOMPARE(window.addressEdit()->text(), QStringLiteral("225"));
    // The default store has eight sensors: three rows for the unit's own blocks and two per
    // sensor, so 3 + 2 × 8 = 19.
    QCOMPARE(window.table()->rowCount(), 19);
    // Column 3 is filled from the store before any exchange; a file that does not convert leaves
    // it empty.
    QCOMPARE(window.table()->item(0, 3)->text(), QStringLiteral("AFD7"));

    MeasurementMonitor& monitor = program.mainForm().monitor();
    // Counted before the comparison, so the check below proves the monitor still took records
    // around the sequence.
    const int recordsBefore = monitor.channelTable(0).rowCount();
    QVERIFY(runToEnd(window, [&] { window.BtnCompareClick(); }));
    QCOMPARE(shownStates(*window.table()), QStringList(19, QStringLiteral("совпадает")));
    QCOMPARE(window.table()->item(2, kUnitSignatureColumn)->text(), QStringLiteral("FEDF"));
    // The firmware text is kept per unit address.
    QVERIFY(window.sequence().firmware().value(225).contains(QStringLiteral("VT2-M00-SIM-BO0-V03")));
    QCOMPARE(window.progressLabel()->text(), QStringLiteral("Готово"));
    // No dialog per answer, and the records kept coming meanwhile.
    QVERIFY(program.answers().shown().isEmpty());
    QTRY_VERIFY(monitor.channelTable(0).rowCount() > recordsBefore);

    // The record holds the unit's identity and every row as shown.
    QTemporaryDir reports;
    // One call writes the PDF and, beside it, a CSV with the same base name.
    QVERIFY(window.saveReport(reports.filePath(QStringLiteral("пуск.pdf"))));
    QVERIFY(fileBytes(reports.filePath(QStringLiteral("пуск.pdf"))).startsWith("%PDF"));
    // The CSV is in Windows-1251, so it is decoded before searching for Russian text.
    const QString csv = fromWindows1251(fileBytes(reports.filePath(QStringLiteral("пуск.csv"))));
    QVERIFY(csv.contains(QStringLiteral("Адрес БО 225;")));
    QVERIFY(csv.contains(QStringLiteral("VT2-M00-SIM-BO0-V03")));
    // One ";совпадает" line end per row: 19 rows, each ending in its state and CRLF.
    QCOMPARE(csv.count(QStringLiteral(";совпадает\r\n")), 19);
}

void UnitConfigurationSimTest::twoDifferingBlocksAreWrittenThenMatch()
{
    SimProcess sim;
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    writeDefaultStore(program.workingFolder());
    // Timeout 6000 makes row 1 differ. The channel file for 8, with values 1, 2, 3, makes row 3 +
    // 2 × (8 − 1) = 17 differ.
    writeUnitConstants(program.workingFolder(), QStringLiteral("6000"));
    writeFileBytes(storeFile(program.workingFolder(), kSensorConstantsFolder, channelConstFileName(8)),
                   constantsFileContent(channelConstBlock().fileLines({"1", "2", "3"})));
    program.startOnPort(sim.linkPath());
    UnitConfigurationWindow& window = program.mainForm().unitConfiguration();
    // Opened directly after the files are in place, so the window reads these instead of the
    // defaults.
    window.PrepareAndShow();
    QVERIFY(runToEnd(window, [&] { window.BtnCompareClick(); }));
    QStringList expected(19, QStringLiteral("совпадает"));
    expected[1] = expected[17] = QStringLiteral("отличается");
    QCOMPARE(shownStates(*window.table()), expected);

    // The write asks first. The Yes is queued before the press, and the dialogue check shows that
    // exactly this one question was asked.
    program.answers().answerNext(kAnswerYes);
    QVERIFY(runToEnd(window, [&] { window.BtnWriteDifferingClick(); }));
    QCOMPARE(program.answers().dialogue(),
             QStringList{questionEntry(UnitConfigurationWindow::writeQuestion())});
    // The written rows turn to "совпадает" at the end of the write itself, before any new
    // comparison.
    QCOMPARE(shownStates(*window.table()), QStringList(19, QStringLiteral("совпадает")));
    // A new comparison finds the unit holding the files.
    QVERIFY(runToEnd(window, [&] { window.BtnCompareClick(); }));
    QCOMPARE(shownStates(*window.table()), QStringList(19, QStringLiteral("совпадает")));
}

void UnitConfigurationSimTest::unansweredCodesWithoutAnyDialog()
{
    // The simulator leaves codes 64 and 70 unanswered; rows 0 and 2 are the ones that depend on
    // them here.
    SimProcess sim({QStringLiteral("--no-answer"), QStringLiteral("64,70")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    UnitConfigurationWindow& window = open(program, sim);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runToEnd(window, [&] { window.BtnCompareClick(); }));
    QStringList expected(19, QStringLiteral("совпадает"));
    expected[0] = expected[2] = QStringLiteral("нет ответа");
    QCOMPARE(shownStates(*window.table()), expected);
    QCOMPARE(window.table()->item(0, kUnitSignatureColumn)->text(), QString());
    // Each unanswered request waited its second twice.
    QVERIFY(clock.elapsed() >= 4 * UnitConfigurationSequence::kAnswerTimeoutMs - 50);
    // The missing answers show only in the table, never as a message.
    QVERIFY(program.answers().shown().isEmpty());
}

void UnitConfigurationSimTest::twoUnitAddressesOnOneLine()
{
    // One simulated line carries units at 5 and 7.
    SimProcess sim({QStringLiteral("--address"), QStringLiteral("5"), QStringLiteral("--more-units"),
                    QStringLiteral("7")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    // The list is taken in the order typed, not sorted. With 7 first, rows 0–18 belong to 7 and
    // rows 19–37 to 5.
    UnitConfigurationWindow& window = open(program, sim, QStringLiteral("7, 5"));
    QVERIFY(runToEnd(window, [&] { window.BtnCompareClick(); }));
    QCOMPARE(window.table()->rowCount(), 2 * 19);
    QCOMPARE(shownStates(*window.table()), QStringList(2 * 19, QStringLiteral("совпадает")));
    // All rows of the first address come first.
    QCOMPARE(window.table()->item(18, 0)->text(), QStringLiteral("7"));
    QCOMPARE(window.table()->item(19, 0)->text(), QStringLiteral("5"));
    QVERIFY(window.sequence().firmware().value(5).contains(QStringLiteral("VT2-M00")));
    QVERIFY(window.sequence().firmware().value(7).contains(QStringLiteral("VT2-M00")));
}

void UnitConfigurationSimTest::stopInTheMiddleOfAWrite()
{
    SimProcess sim;
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    writeDefaultStore(program.workingFolder());
    // Timeout 7000 makes row 1 differ, so the write below has something to send.
    writeUnitConstants(program.workingFolder(), QStringLiteral("7000"));
    program.startOnPort(sim.linkPath());
    UnitConfigurationWindow& window = program.mainForm().unitConfiguration();
    window.PrepareAndShow();
    QVERIFY(runToEnd(window, [&] { window.BtnCompareClick(); }));
    QCOMPARE(window.table()->item(1, kStateColumn)->text(), QStringLiteral("отличается"));

    // The write has gone out; its answer has not been handled yet.
    program.answers().answerNext(kAnswerYes);
    // Pressed without runToEnd so that the stop comes while the write is still out.
    window.BtnWriteDifferingClick();
    QVERIFY(window.sequence().running());
    // The stop takes effect within the call: no event loop runs between it and the checks below.
    window.BtnStopClick();
    QVERIFY(!window.sequence().running());
    // A stopped write leaves the row's state as it was and says so in the tooltip.
    QCOMPARE(window.table()->item(1, kStateColumn)->text(), QStringLiteral("отличается"));
    QCOMPARE(window.table()->item(1, kStateColumn)->toolTip(), UnitConfigurationSequence::writeStoppedTip());
    QVERIFY(window.progressLabel()->text().contains(QStringLiteral("\"Константы БО\" (адрес 225) прервана")));
    // The unit's late answer goes where it always goes: the unit constants window tells it.
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Таблица основных констант записана в БО")));
}

void UnitConfigurationSimTest::fileThatDoesNotConvert()
{
    SimProcess sim;
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    writeDefaultStore(program.workingFolder());
    // Sensor 3's constants file, with one value replaced by text that does not convert.
    writeFileBytes(storeFile(program.workingFolder(), kSensorConstantsFolder, sensorConstFileName(3)),
                   constantsFileContent(sensorConstBlock().defaultFileLines()).replace("3701", "T01"));
    program.startOnPort(sim.linkPath());
    UnitConfigurationWindow& window = program.mainForm().unitConfiguration();
    window.PrepareAndShow();
    // Row 3 + 2 × (3 − 1) + 1 = 8 is the second of sensor 3's two rows, its sensor constants.
    QTableWidgetItem* state = window.table()->item(3 + 2 * 2 + 1, kStateColumn);
    // The error is shown on opening, before any exchange, with the line named in the tooltip.
    QCOMPARE(state->text(), QStringLiteral("ошибка в файле"));
    QVERIFY2(state->toolTip().contains(QStringLiteral("строке: ")), qPrintable(state->toolTip()));
    QCOMPARE(window.table()->item(3 + 2 * 2 + 1, 3)->text(), QString());
    // A comparison keeps the file error but still fills in the unit's signature for that row.
    QVERIFY(runToEnd(window, [&] { window.BtnCompareClick(); }));
    QCOMPARE(state->text(), QStringLiteral("ошибка в файле"));
    QVERIFY(!window.table()->item(3 + 2 * 2 + 1, kUnitSignatureColumn)->text().isEmpty());
}

void UnitConfigurationSimTest::readAllGivesTheWindowsOwnFiles()
{
    SimProcess sim;
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    UnitConfigurationWindow& window = open(program, sim);
    QTemporaryDir folder;
    // Reads every block into a temporary folder instead of the store; each row then shows
    // "прочитан".
    QVERIFY(runToEnd(window, [&] { window.readAllInto(folder.path()); }));
    QCOMPARE(shownStates(*window.table()), QStringList(19, QStringLiteral("прочитан")));

    // Each block's own window reads it and saves it into the working store.
    ProgramWindows& windows = program.windows();
    // Every question is answered Yes, so each window goes on to save what it read.
    program.answers().answerWith([](const ShownMessage&) { return int(kAnswerYes); });
    // The three unit files are removed first, so the files compared below for them can only be
    // those the windows wrote now.
    for (const QString& file : {kConnectionTableFile, kUnitConstantsFile, kRelaySettingsFile})
        QFile::remove(storeFile(program.workingFolder(), kUnitConstantsFolder, file));
    windows.m_constBO->PrepareAndShow();
    windows.m_constBO->BtnReadConnectionTableClick();
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Таблица подключений прочитана из БО")));
    windows.m_constBO->BtnReadConstBOClick();
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Таблица основных констант прочитана БО")));
    windows.m_relaySettings->PrepareAndShow();
    windows.m_relaySettings->BtnReadClick();
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Настройки выходов РЕЛЕ прочитаны из БО")));
    windows.m_sensorConst->PrepareAndShow();
    // Page 4, counting from 0; the files compared below for this page are those named for 5.
    windows.m_sensorConst->PageControlSens->setCurrentIndex(4);
    windows.m_sensorConst->ReadConstSens1BtnClick();
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Блок констант датчика получен от БО")));
    windows.m_sensorConst->BtnReadConstChannel1Click();
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Блок констант канала получен от БО")));
    QTest::qWait(200);

    const QString work = program.workingFolder();
    const QList<QPair<QString, QString>> files = {{kUnitConstantsFolder, kConnectionTableFile},
                                                  {kUnitConstantsFolder, kUnitConstantsFile},
                                                  {kUnitConstantsFolder, kRelaySettingsFile},
                                                  {kSensorConstantsFolder, sensorConstFileName(5)},
                                                  {kSensorConstantsFolder, channelConstFileName(5)}};
    // Each file read by readAllInto must exist with content and match, byte for byte, what the
    // block's own window saved.
    for (const auto& [subfolder, file] : files) {
        const QByteArray read = fileBytes(storeFile(folder.path(), subfolder, file));
        QVERIFY2(!read.isEmpty(), qPrintable(file));
        QCOMPARE(read, fileBytes(storeFile(work, subfolder, file)));
    }
}

void UnitConfigurationSimTest::badAddressListIsRefusedPlainly()
{
    SimProcess sim;
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    // 'abc' is no address. The list is refused before any sequence starts, with one warning that
    // quotes the bad entry.
    UnitConfigurationWindow& window = open(program, sim, QStringLiteral("5, abc"));
    window.BtnCompareClick();
    QVERIFY(!window.sequence().running());
    QCOMPARE(program.answers().shown().size(), 1);
    QCOMPARE(program.answers().shown().at(0).kind, int(kMessageWarning));
    QVERIFY(program.answers().shown().at(0).text.contains(QStringLiteral("'abc'")));
}

void UnitConfigurationSimTest::partsWindowsWaitWhileASequenceRuns()
{
    // Code 64 goes unanswered, which keeps the sequence running long enough for the presses below.
    SimProcess sim({QStringLiteral("--no-answer"), QStringLiteral("64")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    UnitConfigurationWindow& window = open(program, sim);
    TConstBOForm& constBO = *program.windows().m_constBO;
    // Any question while the window opens is answered Yes. The messages are then cleared so that
    // only those below count.
    program.answers().answerWith([](const ShownMessage&) { return int(kAnswerYes); });
    constBO.PrepareAndShow();
    program.answers().clear();

    window.BtnCompareClick();
    QVERIFY(window.sequence().running());
    // The window's own exchange is refused with the line-busy text instead of going out.
    constBO.BtnConnectionTableSignatureClick();
    QCOMPARE(program.answers().texts(), QStringList{GridBlockExchange::lineBusyText()});
    // The unit's identity is among the codes the sequence holds.
    program.mainForm().MMBOInfo->trigger();
    QCOMPARE(program.answers().texts(), QStringList(2, GridBlockExchange::lineBusyText()));
    // Waits up to the sequence limit for the unanswered code's timeouts to run out.
    QTRY_VERIFY_WITH_TIMEOUT(!window.sequence().running(), kSequenceLimitMs);

    // With the sequence over, the window's own exchange runs as before.
    program.answers().clear();
    constBO.BtnConstBOSignatureClick();
    QTRY_COMPARE(program.answers().texts(), QStringList{QStringLiteral("Сигнатура совпадает")});
}

void UnitConfigurationSimTest::noSequenceWhileAQuestionWaits()
{
    SimProcess sim;
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    UnitConfigurationWindow& window = open(program, sim);
    TConstBOForm& constBO = *program.windows().m_constBO;
    constBO.PrepareAndShow();
    // "Сверить все" pressed while the unit constants window asks whether to write.
    bool startedMeanwhile = true;
    // The callback runs while the unit constants window's question is open, so this press happens
    // inside it and must not start a sequence.
    program.answers().answerWith([&](const ShownMessage&) {
        window.BtnCompareClick();
        startedMeanwhile = window.sequence().running();
        return int(kAnswerNo);
    });
    constBO.BtnWriteConstBOClick();
    QVERIFY(!startedMeanwhile);
    // The refusal is told in the progress label, not by another message.
    QCOMPARE(window.progressLabel()->text(), QStringLiteral("Сначала ответьте на вопрос другого окна"));
    // Once the question is answered No, the same press runs a full comparison.
    QVERIFY(runToEnd(window, [&] { window.BtnCompareClick(); }));
}

void UnitConfigurationSimTest::closingStopsAtOnce()
{
    SimProcess sim;
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    UnitConfigurationWindow& window = open(program, sim);
    LineLink& line = program.mainForm().link();
    // Starting a comparison takes the line dispatcher's claim at once.
    window.BtnCompareClick();
    QVERIFY(line.dispatcher().claimHeld());
    // Closing stops the sequence and gives up the claim within the call, not at some later event.
    window.BtnCloseClick();
    QVERIFY(!window.sequence().running());
    QVERIFY(!line.dispatcher().claimHeld());

    // Ending the program stops it too.
    window.PrepareAndShow();
    window.BtnCompareClick();
    QVERIFY(window.sequence().running());
    program.mainForm().close();
    QVERIFY(!window.sequence().running());
    QVERIFY(!line.dispatcher().claimHeld());
}

// Creates the application the window tests need and runs initTestCase, then every other slot in
// order.
QTEST_MAIN(UnitConfigurationSimTest)
#include "tst_unitconfigurationsim.moc"
