// How the program ends: "Выход" and the main window's close command end it in every state,
// close what is open, free the port and act for nobody.
#include "app/Maindebugmega.h"
#include "dialogs/Messageform.h"
#include "dialogs/Rsmonitor.h"
#include "link/Commportset.h"
#include "link/FunctionCodes.h"
#include "support/ApplicationRun.h"
#include "support/ProgramFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>

namespace {
// The next start of the program may open the port: nobody holds it any more.
bool portIsFree(const QString& path)
{
    QSerialPort probe(path);
    return probe.open(QIODevice::ReadWrite);
}

bool messageDialogUp()
{
    const TMessagesForm* form = TMessagesForm::instance();
    return form && form->isVisible();
}

// Closes the main window the way the user does, or tells the application to end.
void endProgram(TMainForm& main, bool quit)
{
    if (quit)
        QCoreApplication::quit();
    else
        sendCloseCommand(main);
}
} // namespace

class ProgramExitTest : public QObject
{
    Q_OBJECT
private slots:
    void exitFromTheMenu();
    void closingWithTheLineMonitorOpen();
    void endingWhileADialogWaits_data();
    void endingWhileADialogWaits();
};

void ProgramExitTest::exitFromTheMenu()
{
    ProgramFixture program;
    program.startOnPty();
    TMainForm& main = program.mainForm();
    main.show();
    QVERIFY(runApplicationUntilItEnds([&main] { main.MMExit->trigger(); }));
    QVERIFY(!main.isVisible());
    QVERIFY(portIsFree(program.unit().slavePath()));
}

void ProgramExitTest::closingWithTheLineMonitorOpen()
{
    ProgramFixture program;
    program.startOnPty();
    TMainForm& main = program.mainForm();
    main.show();
    main.MMRSMonitor->trigger();
    TDataRSForm& monitor = *program.windows().m_dataRS;
    QTest::mouseClick(monitor.RSDataReciv, Qt::LeftButton);
    QVERIFY(main.link().monitorReceiving());

    QVERIFY(runApplicationUntilItEnds([&main] { sendCloseCommand(main); }));
    QVERIFY(!monitor.isVisible());
    QVERIFY(!main.link().monitorReceiving());
    QVERIFY(portIsFree(program.unit().slavePath()));
}

void ProgramExitTest::endingWhileADialogWaits_data()
{
    QTest::addColumn<bool>("portOpen"); // a message from a frame handler; else the start-up question
    QTest::addColumn<bool>("quit");     // the application is told to quit; else the main window closes
    QTest::newRow("start-up question, close command") << false << false;
    QTest::newRow("start-up question, quit") << false << true;
    QTest::newRow("message of an answer, close command") << true << false;
    QTest::newRow("message of an answer, quit") << true << true;
}

void ProgramExitTest::endingWhileADialogWaits()
{
    QFETCH(bool, portOpen);
    QFETCH(bool, quit);
    ProgramFixture program;
    program.answers().leaveNextForUser();
    if (portOpen) {
        program.startOnPty();
    } else {
        program.settings().setCurrCOMM(QStringLiteral("n/a"));
        program.start();
    }
    TMainForm& main = program.mainForm();
    main.show();

    QVERIFY(runApplicationUntilItEnds([&] {
        if (portOpen)
            program.sendFromUnit(225, FunctionCode::kStartStopMeasurements, QByteArray(1, char(0xFF)));
        whenReady(&main, messageDialogUp, [&main, quit] { endProgram(main, quit); });
    }));
    QVERIFY(!messageDialogUp());
    QVERIFY(!main.isVisible());
    if (portOpen) {
        QVERIFY(program.answers().wasShown(QStringLiteral("Команда выполнена")));
        QVERIFY(portIsFree(program.unit().slavePath()));
        QCOMPARE(program.unit().read(50), QByteArray()); // nothing was sent for the user
    } else {
        // The question came back with "Нет", as if the user had declined.
        QCOMPARE(main.statusPanel(2)->text(), QStringLiteral("n/a"));
        QVERIFY(!program.windows().m_commPort->isVisible());
    }
}

QTEST_MAIN(ProgramExitTest)
#include "tst_programexit.moc"
