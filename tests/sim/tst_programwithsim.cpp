/*
 * Runs the whole program against the vt2m-sim unit simulator, started as a separate process on a
 * pseudo-terminal link. Each test starts a SimProcess with its own options, starts a
 * ProgramFixture on the simulator's link path, then triggers menu actions or clicks buttons. It
 * then checks the monitor tables, the message texts the fixture records and the files under the
 * working folder. Answers to message boxes are queued with answerNext before the click that raises
 * them and are used up in order, so the queue must match the order of the questions. Without the
 * simulator binary, initTestCase skips every test.
 */
#include "app/Maindebugmega.h"
#include "link/Changeadrbo.h"
#include "link/FunctionCodes.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementMonitor.h"
#include "sensorconfig/Writereadsensorconst.h"
#include "support/ProgramFixture.h"
#include "support/SimProcess.h"
#include "unitconfig/BlockGrid.h"
#include "unitconfig/ClockPayloads.h"
#include "unitconfig/Constbo.h"
#include "unitconfig/GridBlockExchange.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/Relaysettings.h"
#include "unitconfig/Setdatetime.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

namespace {
// Counts the data rows in today's archive file for one channel; a file that cannot be opened
// counts as 0.
int archivedRows(const QString& workingFolder, int channelIndex)
{
    MeasurementArchive archive(workingFolder);
    // The date is taken at call time, so a run that crosses midnight reads the new day's file.
    QFile file(archive.filePath(QDate::currentDate(), channelIndex));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Counts CRLF line ends and drops one for the header: a header plus three records gives 4 - 1
    // = 3, and a header alone gives 0.
    return int(file.readAll().count("\r\n")) - 1; // the first line is the header
}

// Writes the connection table file raw into the working folder; queryModeAsksEachConnectedSensor
// calls it before the program starts.
void writeConnectionTable(const QString& workingFolder, const QByteArray& content)
{
    // mkpath creates every missing level of the folder path in one call.
    QDir(workingFolder).mkpath(QStringLiteral("Служебные/Константы БО"));
    QFile file(workingFolder + QStringLiteral("/Служебные/Константы БО/ConnectionTable.txt"));
    // A failing QVERIFY returns from this helper only, so the calling test goes on after the
    // failure is recorded.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

// The real program against the unit simulator.
class ProgramWithSimTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void activeModeFillsTablesAndArchive();
    void queryModeAsksEachConnectedSensor();
    void measurementCommands();
    void unitAddressChange();
    void faultyLineLosesNoIntactRecord();
    // QtTest pairs this slot with unitBlockRoundTrip by name and runs that test once per row added
    // here.
    void unitBlockRoundTrip_data();
    void unitBlockRoundTrip();
    void relaySettingsRoundTrip();
    void unitClockRoundTrip();
    void sensorBlocksRoundTrip();
};

void ProgramWithSimTest::initTestCase()
{
    // QSKIP in initTestCase skips every test in the class.
    if (!QFile::exists(SimProcess::binary()))
        QSKIP("vt2m-sim is not built next to the tests");
    // The expected texts below use this locale's forms, such as a decimal comma ("99,9") and
    // Russian month names.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void ProgramWithSimTest::activeModeFillsTablesAndArchive()
{
    // A record every 0.2 s, and channel 8 reports no signal.
    SimProcess sim({QStringLiteral("--period"), QStringLiteral("0.2"), QStringLiteral("--no-signal"),
                    QStringLiteral("8")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    program.startOnPort(sim.linkPath());
    MeasurementMonitor& monitor = program.mainForm().monitor();
    // Waits for at least two rows in each of the first seven tables; channel 8 is checked
    // separately below.
    for (int k = 0; k < 7; ++k)
        QTRY_VERIFY_WITH_TIMEOUT(monitor.channelTable(k).rowCount() >= 2, 5000);
    QCOMPARE(monitor.tabCaption(0), QStringLiteral("Адрес 1"));
    // Column 8 of the first row holds the one-based channel number: table 0 shows 1 and table 6
    // shows 7.
    QCOMPARE(monitor.channelTable(0).cellText(0, 8), QStringLiteral("1"));
    QCOMPARE(monitor.channelTable(6).cellText(0, 8), QStringLiteral("7"));
    // Channel 8 gives no signal: its system row says so and its table stays empty.
    QTRY_COMPARE(monitor.systemTable().data(monitor.systemTable().index(8, 8)).toString(),
                 QStringLiteral("Нет сигнала (8)"));
    QCOMPARE(monitor.channelTable(7).rowCount(), 0);
    // Allows the archive to be one row behind the table.
    for (int k = 0; k < 7; ++k)
        QVERIFY(archivedRows(program.workingFolder(), k) >= monitor.channelTable(k).rowCount() - 1);
    // A normal active-mode run raises no message box at all.
    QVERIFY(program.answers().shown().isEmpty());
}

void ProgramWithSimTest::queryModeAsksEachConnectedSensor()
{
    // A passive simulator sends nothing unasked, so every row below comes from a query.
    SimProcess sim({QStringLiteral("--passive")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    // Each line is "sensor; channel;". The entry with sensor 0 is not asked, so three ticks ask 3,
    // 5 and then 3 again.
    writeConnectionTable(program.workingFolder(), "3; 1;\r\n5; 2;\r\n0; 3;\r\n");
    program.startOnPort(sim.linkPath());
    MeasurementMonitor& monitor = program.mainForm().monitor();
    program.mainForm().MMQerryReg->trigger();
    QVERIFY(monitor.queryMode());
    QVERIFY(monitor.queryTimer().isActive());
    // Tick by hand rather than every 4.5 s: sensors 3, 5, 3 are asked in turn.
    for (int tick = 0; tick < 3; ++tick) {
        monitor.QerryTimerTimer();
        // Gives each answer time to arrive before the next tick sends another request.
        QTest::qWait(150);
    }
    // The sim has sensor 3 on channel 3 and sensor 5 on channel 5.
    QTRY_COMPARE(monitor.channelTable(2).rowCount(), 2);
    // Sensor 3 was asked twice and sensor 5 once, hence 2 rows and 1 row.
    QTRY_COMPARE(monitor.channelTable(4).rowCount(), 1);
    for (int k : {0, 1, 3, 5, 6, 7})
        QCOMPARE(monitor.channelTable(k).rowCount(), 0);
}

void ProgramWithSimTest::measurementCommands()
{
    SimProcess sim({QStringLiteral("--passive")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    program.startOnPort(sim.linkPath());
    TMainForm& main = program.mainForm();
    // Debug mode is switched on before the commands are sent.
    main.MMDebugReg->trigger();
    for (QAction* command : {main.MMStartMes, main.MMStopMes, main.MMActiveRegOn, main.MMActiveRegOff}) {
        // Each command must add exactly one message, and that message must be the success text.
        const int before = program.answers().shown().size();
        command->trigger();
        QTRY_COMPARE(program.answers().shown().size(), before + 1);
        QCOMPARE(program.answers().shown().last().text, QStringLiteral("Команда выполнена"));
    }
    main.MMBOInfo->trigger();
    // The unit info answer is shown as one message; only its fixed parts are checked, not the
    // values.
    QTRY_VERIFY(program.answers().shown().last().text.startsWith(QStringLiteral("Дата прошивки: ")));
    const QString info = program.answers().shown().last().text;
    QVERIFY2(info.contains(QStringLiteral("  | Версия ПО: ")) &&
                 info.contains(QStringLiteral("  | ID прошивки: ")) && info.endsWith(QStringLiteral(".a90")),
             qPrintable(info));
}

void ProgramWithSimTest::unitAddressChange()
{
    SimProcess sim({QStringLiteral("--passive")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    program.startOnPort(sim.linkPath());
    TChangeAdrBOForm& window = *program.windows().m_changeAdrBO;
    window.show();
    window.txtNewAdr->setText(QStringLiteral("230"));
    // Calls the click handler directly instead of clicking the button.
    window.btnWriteBOAdrClick();
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Адрес БО изменен на 230")));
    // The main form's address follows the change, so later requests go to 230.
    QCOMPARE(program.mainForm().currentUnitAddress(), QStringLiteral("230"));
    // The unit now answers under its new address only, and the program follows it there.
    program.mainForm().monitor().sendUnitInfoRequest();
    QTRY_VERIFY(program.answers().shown().last().text.startsWith(QStringLiteral("Дата прошивки: ")));
}

void ProgramWithSimTest::faultyLineLosesNoIntactRecord()
{
    // Short period with bad LRCs, noise, dropped bytes and chunked output; the fixed seed makes
    // the same faults repeat on every run.
    SimProcess sim({QStringLiteral("--period"), QStringLiteral("0.1"), QStringLiteral("--bad-lrc-rate"),
                    QStringLiteral("0.2"), QStringLiteral("--noise-rate"), QStringLiteral("0.5"),
                    QStringLiteral("--drop-rate"), QStringLiteral("0.1"), QStringLiteral("--chunked"),
                    QStringLiteral("--seed"), QStringLiteral("42")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    int intactRecords = 0;
    int failedFrames = 0;
    program.startOnPort(sim.linkPath());
    LineLink& link = program.mainForm().link();
    QObject::connect(&link.receive(), &ReceivePath::frameAccepted,
                     [&](quint8, quint8 code) { intactRecords += code == FunctionCode::kMeasurementRecord; });
    QObject::connect(&link.receive(), &ReceivePath::lrcFailed, [&] { ++failedFrames; });
    // At one record every 0.1 s this gives roughly fifty chances, and at least ten must get
    // through intact.
    QTest::qWait(5000);
    // Stop listening before counting, so that nothing arrives in between.
    program.mainForm().link().pauseReception();
    MeasurementMonitor& monitor = program.mainForm().monitor();
    int tableRows = 0;
    int archived = 0;
    // Sums every table and every archive file, because the faults do not spare any channel.
    for (int k = 0; k < 8; ++k) {
        tableRows += monitor.channelTable(k).rowCount();
        archived += archivedRows(program.workingFolder(), k);
    }
    QVERIFY2(intactRecords >= 10, qPrintable(QStringLiteral("%1 records, %2 failed, %3 rows")
                                                 .arg(intactRecords)
                                                 .arg(failedFrames)
                                                 .arg(tableRows)));
    // Proves that the faults really struck, so the equalities below were tested against damaged
    // input.
    QVERIFY(failedFrames > 0);
    // Each intact record gives exactly one table row and one archive row; damaged frames add none.
    QCOMPARE(tableRows, intactRecords);
    QCOMPARE(archived, intactRecords);
    // Bad frames do not make the program close the port.
    QVERIFY(link.port().isOpen());
}

void ProgramWithSimTest::unitBlockRoundTrip_data()
{
    // True selects the connection table widgets, false the unit constants widgets.
    QTest::addColumn<bool>("connectionTable"); // otherwise the unit constants
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("readBack");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("fileAfterRead");
    QTest::addColumn<QStringList>("messages"); // written, read, save question

    // Eight sensor numbers, one per channel, come back unchanged; the file stores each as "value;
    // row;".
    QTest::newRow("connection table")
        << true << QStringList{"8", "7", "12", "0", "5", "255", "3", "1"}
        << QStringList{"8", "7", "12", "0", "5", "255", "3", "1"} << QStringLiteral("ConnectionTable.txt")
        << QByteArray("8; 1;\r\n7; 2;\r\n12; 3;\r\n0; 4;\r\n5; 5;\r\n255; 6;\r\n3; 7;\r\n1; 8;\r\n")
        << QStringList{QStringLiteral("Таблица подключений успешно записана в БО"),
                       QStringLiteral("Таблица подключений прочитана из БО"),
                       QStringLiteral("Сохранить таблицу подключений в файле?")};
    // -1 goes to the unit as FF FF and comes back as 65535, with the same signature.
    QTest::newRow("unit constants")
        << false << QStringList{"0", "3000", "1", "2", "-1", "40", "41", "42", "7", "65535"}
        << QStringList{"0", "3000", "1", "2", "65535", "40", "41", "42", "7", "65535"}
        << QStringLiteral("ConstBO.txt")
        << QByteArray("0;\r\n3000;\r\n1;\r\n2;\r\n65535;\r\n40;\r\n41;\r\n42;\r\n7;\r\n65535;\r\n")
        << QStringList{QStringLiteral("Таблица основных констант записана в БО"),
                       QStringLiteral("Таблица основных констант прочитана БО"),
                       QStringLiteral("Сохранить таблицу основных в файле?")};
}

void ProgramWithSimTest::unitBlockRoundTrip()
{
    QFETCH(bool, connectionTable);
    QFETCH(QStringList, written);
    QFETCH(QStringList, readBack);
    QFETCH(QString, file);
    QFETCH(QByteArray, fileAfterRead);
    QFETCH(QStringList, messages);
    SimProcess sim({QStringLiteral("--passive")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    program.startOnPort(sim.linkPath());
    // Queued before the window opens; each question asked up to the write click takes the next
    // answer in order.
    for (int question = 0; question < 4; ++question)
        program.answers().answerNext(kAnswerYes);
    program.mainForm().MMConnstBO->trigger();
    TConstBOForm& window = *program.windows().m_constBO;
    QVERIFY(window.isVisible());
    BlockGrid* grid = connectionTable ? window.ConnectionTableGrid : window.ConstBOGrid;
    QPushButton* writeButton = connectionTable ? window.BtnWriteConnectionTable : window.BtnWriteConstBO;
    QPushButton* readButton = connectionTable ? window.BtnReadConnectionTable : window.BtnReadConstBO;
    QPushButton* signatureButton =
        connectionTable ? window.BtnConnectionTableSignature : window.BtnConstBOSignature;
    // Counts how often a text has appeared across all shown messages, so the checks below compare
    // running totals.
    const auto shownCount = [&](const QString& text) { return program.answers().texts().count(text); };

    grid->setValues(written);
    // Confirms the write.
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(writeButton, Qt::LeftButton);
    QTRY_COMPARE(shownCount(messages.at(0)), 1);
    QTest::mouseClick(signatureButton, Qt::LeftButton);
    // Right after the write, the screen and the unit agree.
    QTRY_COMPARE(shownCount(GridBlockExchange::signatureMatchText()), 1);

    // What is on screen now differs from the unit, until the unit's block is read back.
    grid->setValues(QStringList(written.size(), QStringLiteral("99")));
    QTest::mouseClick(signatureButton, Qt::LeftButton);
    QTRY_COMPARE(shownCount(GridBlockExchange::signatureMismatchText()), 1);
    program.answers().answerNext(kAnswerYes); // read it?
    program.answers().answerNext(kAnswerOk);  // it was read
    program.answers().answerNext(kAnswerYes); // keep it in the file
    // The read asks, reports and then offers to save, which uses up the three answers queued above
    // in that order.
    QTest::mouseClick(readButton, Qt::LeftButton);
    // Waits for the save question, the last of the read's messages, and then checks that the read
    // message came before it.
    QTRY_COMPARE(shownCount(messages.at(2)), 1);
    QVERIFY(program.answers().wasShown(messages.at(1)));
    // For the unit constants, this is where -1 comes back as 65535.
    QCOMPARE(grid->values(), readBack);
    QFile stored(QDir(program.workingFolder()).filePath(QStringLiteral("Служебные/Константы БО/") + file));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), fileAfterRead);

    QTest::mouseClick(signatureButton, Qt::LeftButton);
    // Matches now total two and mismatches stay at one, so the read-back grid agrees with the unit
    // again.
    QTRY_COMPARE(shownCount(GridBlockExchange::signatureMatchText()), 2);
    QCOMPARE(shownCount(GridBlockExchange::signatureMismatchText()), 1);
}

void ProgramWithSimTest::relaySettingsRoundTrip()
{
    SimProcess sim({QStringLiteral("--passive")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    program.startOnPort(sim.linkPath());
    for (int question = 0; question < 3; ++question) // two folders and the file
        program.answers().answerNext(kAnswerYes);
    program.mainForm().MMRelaySettings->trigger();
    TRelaySettingsForm& window = *program.windows().m_relaySettings;
    QVERIFY(window.isVisible());
    // The window's starting values are kept to serve as the screen that differs from the unit.
    const QStringList defaults = window.RelayGrid->values();
    const auto shownCount = [&](const QString& text) { return program.answers().texts().count(text); };

    // Every relay differs from the sim's defaults of 0x80.
    const QStringList written{"Канал 1 \"Авар. максимум\"", "Лог 0", "Канал 8 \"Пар\"",     "Лог 1",
                              "Канал 3 \"Минимум\"",        "Лог 0", "Не используется.",    "Лог 0",
                              "Канал 5 \"Максимум\"",       "Лог 1", "Канал 2 \"Пар\"",     "Лог 0",
                              "Канал 7 \"Авар. максимум\"", "Лог 1", "Канал 4 \"Минимум\"", "Лог 1"};
    window.RelayGrid->setValues(written);
    // Confirms the write.
    program.answers().answerNext(kAnswerYes);
    QTest::mouseClick(window.BtnWrite, Qt::LeftButton);
    QTRY_COMPARE(shownCount(QStringLiteral("Настройки выходов РЕЛЕ записаны в БО")), 1);
    QTest::mouseClick(window.BtnSignature, Qt::LeftButton);
    QTRY_COMPARE(shownCount(GridBlockExchange::signatureMatchText()), 1);

    // The screen back at the defaults differs from the unit until its block is read back.
    window.RelayGrid->setValues(defaults);
    QTest::mouseClick(window.BtnSignature, Qt::LeftButton);
    QTRY_COMPARE(shownCount(GridBlockExchange::signatureMismatchText()), 1);
    program.answers().answerNext(kAnswerYes); // read them?
    program.answers().answerNext(kAnswerOk);  // they were read
    program.answers().answerNext(kAnswerYes); // keep them in the file
    // Uses the three answers just queued: read them, they were read, keep them.
    QTest::mouseClick(window.BtnRead, Qt::LeftButton);
    QTRY_COMPARE(shownCount(QStringLiteral("Сохранить настройки в файле?")), 1);
    QVERIFY(program.answers().wasShown(QStringLiteral("Настройки выходов РЕЛЕ прочитаны из БО")));
    // The grid shows exactly what was written, because every text the relay grid offers survives
    // the unit's codes.
    QCOMPARE(window.RelayGrid->values(), written);
    QFile stored(
        QDir(program.workingFolder()).filePath(QStringLiteral("Служебные/Константы БО/RelaySettings.tbl")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // Parses the saved file into the same grid template the window uses, so it can be compared
    // cell by cell.
    GridTexts fromFile = relayGridTemplate();
    QVERIFY(applyGridFile(stored.readAll(), fromFile));
    // Relay r's assignment is at 2(r-1) and its level at 2(r-1)+1: relay 3 gives indices 4 and 5,
    // "Канал 3 \"Минимум\"" and "Лог 0".
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        QCOMPARE(fromFile.text(kRelayAssignmentColumn, relay), written.at(2 * (relay - 1)));
        QCOMPARE(fromFile.text(kRelayLevelColumn, relay), written.at(2 * (relay - 1) + 1));
    }

    QTest::mouseClick(window.BtnSignature, Qt::LeftButton);
    QTRY_COMPARE(shownCount(GridBlockExchange::signatureMatchText()), 2);
}

void ProgramWithSimTest::unitClockRoundTrip()
{
    SimProcess sim({QStringLiteral("--passive")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    program.startOnPort(sim.linkPath());
    TSetDateTimeForm& window = *program.windows().m_setDateTime;
    // Gives the window a fixed PC time, so that the unit's clock after the sync can be predicted.
    window.setClock([] { return QDateTime(QDate(2011, 9, 3), QTime(9, 7, 5)); });

    // Polling shows the unit's own clock first.
    program.mainForm().MMDateTime->trigger();
    // Waits until polling has replaced the unknown text with the unit's own time.
    QTRY_VERIFY_WITH_TIMEOUT(window.lblBOTime->text() != kUnitClockUnknownText, 3000);
    // Sync sends the injected PC time to the unit.
    QTest::mouseClick(window.BtnSync, Qt::LeftButton);
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Синхронизация завершена")));

    // Read back on demand, with polling off: the unit's clock runs on from the time it was set.
    window.CheckBOTime->setChecked(false);
    QTest::qWait(300); // a poll answer still on its way
    // Seconds from 05 to 19 allow up to 14 s between the sync and the read-back.
    const QRegularExpression setAndRunning(QStringLiteral("^3 Сентября 2011  09:07:(0[5-9]|1[0-9])$"));
    // Clearing the label first means that a match can come only from this read.
    window.lblBOTime->clear();
    QTest::mouseClick(window.BtnReadBOTime, Qt::LeftButton);
    QTRY_VERIFY2(setAndRunning.match(window.lblBOTime->text()).hasMatch(),
                 qPrintable(window.lblBOTime->text()));
    window.close();
    // Closing the window leaves polling off.
    QVERIFY(!window.CheckBOTime->isChecked());
}

void ProgramWithSimTest::sensorBlocksRoundTrip()
{
    SimProcess sim({QStringLiteral("--passive")});
    QVERIFY2(sim.isReady(), qPrintable(sim.log()));
    ProgramFixture program;
    program.startOnPort(sim.linkPath());
    // Every folder and file is made on the way: three for the connection table, then the
    // sensor folder and sixteen files.
    for (int question = 0; question < 20; ++question)
        program.answers().answerNext(kAnswerYes);
    program.mainForm().MMConstSens->trigger();
    TSensorConstForm& window = *program.windows().m_sensorConst;
    QVERIFY(window.isVisible());
    const auto shownCount = [&](const QString& text) { return program.answers().texts().count(text); };

    // tab is the page index and also indexes the window's per-channel arrays.
    struct Channel
    {
        int tab;
        QStringList setPoints, setPointsBack, sensor, sensorBack;
    };
    // Values outside 16 bits come back as their low bits, with the signature still agreeing.
    const QList<Channel> channels{
        {1,
         {"-1", "70000", "12"},
         {"65535", "4464", "12"},
         {"99,9", "0,5", "0,0029", "4000,7", "-1,5"},
         {"99,9", "0,5", "0,0029", "4000", "6552,1"}},
        {5,
         {"1", "2", "3"},
         {"1", "2", "3"},
         {"50", "60,1", "1", "1", "0,1"},
         {"50", "60,1", "1", "1", "0,1"}},
    };
    for (const Channel& channel : channels) {
        const size_t k = size_t(channel.tab);
        window.PageControlSens->setCurrentIndex(channel.tab);
        window.ConstChannelGrid[k]->setValues(channel.setPoints);
        window.ConstSensorGrid[k]->setValues(channel.sensor);
        program.answers().answerNext(kAnswerYes);
        QTest::mouseClick(window.BtnWriteConstChannel[k], Qt::LeftButton);
        // Tab 1 is written first, so each success message totals 1 after it and 2 after tab 5.
        QTRY_COMPARE(shownCount(QStringLiteral("Запись констант канала завершена")),
                     channel.tab == 1 ? 1 : 2);
        program.answers().answerNext(kAnswerYes);
        QTest::mouseClick(window.WriteConstSensBtn[k], Qt::LeftButton);
        QTRY_COMPARE(shownCount(QStringLiteral("Запись констант датчика завершена")),
                     channel.tab == 1 ? 1 : 2);
    }

    for (const Channel& channel : channels) {
        const size_t k = size_t(channel.tab);
        window.PageControlSens->setCurrentIndex(channel.tab);
        // Totals are taken before each channel, because the messages pile up across both channels.
        const int matchesBefore = shownCount(GridBlockExchange::signatureMatchText());
        QTest::mouseClick(window.BtnSignaturesConstChannel[k], Qt::LeftButton);
        QTRY_COMPARE(shownCount(GridBlockExchange::signatureMatchText()), matchesBefore + 1);
        QTest::mouseClick(window.SegnaturesConstSensBtn[k], Qt::LeftButton);
        QTRY_COMPARE(shownCount(GridBlockExchange::signatureMatchText()), matchesBefore + 2);

        // What is on screen differs from the unit until its blocks are read back.
        window.ConstChannelGrid[k]->setValues(QStringList(3, QStringLiteral("7")));
        window.ConstSensorGrid[k]->setValues(QStringList(5, QStringLiteral("7")));
        const int mismatchesBefore = shownCount(GridBlockExchange::signatureMismatchText());
        // Only the sensor signature is checked while the grids differ, so one mismatch is added
        // per channel.
        QTest::mouseClick(window.SegnaturesConstSensBtn[k], Qt::LeftButton);
        QTRY_COMPARE(shownCount(GridBlockExchange::signatureMismatchText()), mismatchesBefore + 1);

        const int savesBefore = shownCount(QStringLiteral("Сохранить константы в файле?"));
        // Here the read asks nothing first: it reports that the block was read (OK) and then
        // offers the file (Yes).
        program.answers().answerNext(kAnswerOk);  // the block was read
        program.answers().answerNext(kAnswerYes); // keep it in the file
        QTest::mouseClick(window.BtnReadConstChannel[k], Qt::LeftButton);
        QTRY_COMPARE(shownCount(QStringLiteral("Сохранить константы в файле?")), savesBefore + 1);
        program.answers().answerNext(kAnswerOk);
        program.answers().answerNext(kAnswerYes);
        QTest::mouseClick(window.ReadConstSensBtn[k], Qt::LeftButton);
        QTRY_COMPARE(shownCount(QStringLiteral("Сохранить константы в файле?")), savesBefore + 2);
        // The second field shows the wrapping: 70000 - 65536 = 4464. For the sensor values, -1,5
        // is -15 tenths, which as 16 bits is 65521 and is shown as 6552,1.
        QCOMPARE(window.ConstChannelGrid[k]->values(), channel.setPointsBack);
        QCOMPARE(window.ConstSensorGrid[k]->values(), channel.sensorBack);

        QTest::mouseClick(window.BtnSignaturesConstChannel[k], Qt::LeftButton);
        QTRY_COMPARE(shownCount(GridBlockExchange::signatureMatchText()), matchesBefore + 3);
        QTest::mouseClick(window.SegnaturesConstSensBtn[k], Qt::LeftButton);
        QTRY_COMPARE(shownCount(GridBlockExchange::signatureMatchText()), matchesBefore + 4);
    }
    // The two mismatches are the ones checked deliberately, one for each channel.
    QCOMPARE(shownCount(GridBlockExchange::signatureMismatchText()), 2);

    // The files hold what was read back, as the grids show it.
    QFile stored(QDir(program.workingFolder())
                     .filePath(QStringLiteral("Служебные/Константы датчиков/SensorConst_2.txt")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QVERIFY(stored.readAll().startsWith(
        "65;\r\n99,9;\r\n0,5;\r\n0;\r\n0;\r\n0;\r\n0,0029;\r\n0;\r\n0;\r\n4000;\r\n"));
}

QTEST_MAIN(ProgramWithSimTest)
#include "tst_programwithsim.moc"
