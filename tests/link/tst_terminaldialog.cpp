// "Терминал": it shows the port in effect, and "ОК" with that port unchanged keeps the line.
#include "app/Maindebugmega.h"
#include "link/Commportset.h"
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "monitor/MeasurementMonitor.h"
#include "support/MonitorHarness.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
void sendRecord(ProgramFixture& program)
{
    RecordFields fields;
    fields.address = 225;
    program.unit().write(encodeFrame(225, FunctionCode::kMeasurementRecord, recordData(fields)));
}
} // namespace

class TerminalDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void okOpensOnlyAnotherPort_data();
    void okOpensOnlyAnotherPort();
    void confirmedUnchangedKeepsTheLine();
    void showsThePortInEffect();
};

void TerminalDialogTest::okOpensOnlyAnotherPort_data()
{
    QTest::addColumn<QString>("inEffect");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("same port") << "/dev/pts/7"
                               << "/dev/pts/7" << QStringList{};
    QTest::newRow("another port") << "/dev/pts/7"
                                  << "COM3" << QStringList{"COM3"};
    QTest::newRow("none open, same name as the lost one") << ""
                                                          << "/dev/pts/7" << QStringList{"/dev/pts/7"};
    QTest::newRow("none open, empty name") << ""
                                           << "" << QStringList{""};
    QTest::newRow("case matters") << "COM3"
                                  << "com3" << QStringList{"com3"};
}

void TerminalDialogTest::okOpensOnlyAnotherPort()
{
    QFETCH(QString, inEffect);
    QFETCH(QString, chosen);
    QFETCH(QStringList, opened);
    QStringList opens;
    int timeoutSet = -1;
    TCOMMPortForm dialog({[&opens](const QString& name) { opens << name; },
                          [&timeoutSet](int seconds) { timeoutSet = seconds; },
                          [&inEffect] { return inEffect; }},
                         60);
    dialog.show();
    dialog.COMMText->setCurrentText(chosen);
    dialog.TimeOutMesData->setText(QStringLiteral("45"));
    dialog.BtnOkClick();
    QCOMPARE(opens, opened);
    // The time-out is applied whether or not a port was opened.
    QCOMPARE(timeoutSet, 45);
    QVERIFY(!dialog.isVisible());
}

void TerminalDialogTest::confirmedUnchangedKeepsTheLine()
{
    ProgramFixture program;
    program.startOnPty();
    TMainForm& main = program.mainForm();
    const QString port = program.unit().slavePath();
    const MeasurementMonitor& monitor = main.monitor();
    sendRecord(program);
    QTRY_COMPARE(monitor.channelTable(0).rowCount(), 1);
    // The program's own open sets 9600 baud: another speed stays only while it does not reopen.
    program.unit().setBaudRate(4800);
    QCOMPARE(program.unit().baudRate(), 4800);

    // The user opens "Терминал" only to change the time-out.
    main.MMDebugReg->trigger();
    main.MMTerminal->trigger();
    TCOMMPortForm& dialog = *program.windows().m_commPort;
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.COMMText->currentText(), port);
    dialog.TimeOutMesData->setText(QStringLiteral("30"));
    QTest::mouseClick(dialog.BtnOk, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());

    QVERIFY2(program.answers().shown().isEmpty(), qPrintable(program.answers().texts().join(", ")));
    QVERIFY(main.link().port().isOpen());
    QCOMPARE(program.unit().baudRate(), 4800);
    QCOMPARE(main.statusPanel(2)->text(), port);
    QCOMPARE(program.settings().currCOMM(), port);
    QCOMPARE(main.noDataTimeoutMs(), 30000);
    // Records keep arriving on the same line.
    sendRecord(program);
    QTRY_COMPARE(monitor.channelTable(0).rowCount(), 2);
}

void TerminalDialogTest::showsThePortInEffect()
{
    // No port yet: the start-up question is answered "Нет", and the dialog offers "COM3".
    ProgramFixture program;
    program.settings().setCurrCOMM(QStringLiteral("n/a"));
    program.start();
    TMainForm& main = program.mainForm();
    QTRY_VERIFY_WITH_TIMEOUT(program.answers().wasShown(QStringLiteral("СОМ порт не выбран. Выбрать?")),
                             3000);
    main.MMTerminal->trigger();
    TCOMMPortForm& dialog = *program.windows().m_commPort;
    QCOMPARE(dialog.COMMText->currentText(), QStringLiteral("COM3"));

    // A port opened from the dialog is what it shows next time, whatever was typed and cancelled.
    const QString port = program.unit().slavePath();
    dialog.COMMText->setCurrentText(port);
    dialog.BtnOkClick();
    QVERIFY(main.link().port().isOpen());
    main.MMTerminal->trigger();
    dialog.COMMText->setCurrentText(QStringLiteral("COM7"));
    dialog.BtnCancelClick();
    main.MMTerminal->trigger();
    QCOMPARE(dialog.COMMText->currentText(), port);
    dialog.BtnCancelClick();

    // The line lost, nothing is in effect: the dialog keeps the name, so "ОК" opens it again.
    program.unit().closeSlave();
    program.unit().closeMaster();
    QTRY_VERIFY(!main.link().port().isOpen());
    main.MMTerminal->trigger();
    QCOMPARE(dialog.COMMText->currentText(), port);
}

QTEST_MAIN(TerminalDialogTest)
#include "tst_terminaldialog.moc"
