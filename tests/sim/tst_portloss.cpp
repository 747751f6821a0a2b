#include "app/Maindebugmega.h"
#include "link/Commportset.h"
#include "monitor/MeasurementMonitor.h"
#include "support/ProgramFixture.h"
#include "support/SimProcess.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kPortBusy = QStringLiteral("Порт занят");

int rowsOfAllChannels(MeasurementMonitor& monitor)
{
    int rows = 0;
    for (int k = 0; k < 8; ++k)
        rows += monitor.channelTable(k).rowCount();
    return rows;
}

// Reopens the line as a user does: "Терминал", the port's name typed into its edit, "ОК".
void reopenThroughTerminal(ProgramFixture& program, const QString& port)
{
    program.mainForm().MMTerminal->trigger();
    TCOMMPortForm& dialog = *program.windows().m_commPort;
    QVERIFY(dialog.isVisible());
    QLineEdit* edit = dialog.COMMText->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, port);
    QCOMPARE(dialog.COMMText->currentText(), port);
    QTest::mouseClick(dialog.BtnOk, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}
} // namespace

// The line to the unit going away while the program runs (the adapter unplugged, the far end of
// a pseudo-terminal closed) and coming back on the same link.
class PortLossTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lineLostAndReopenedFromTerminal();
};

void PortLossTest::initTestCase()
{
    if (!QFile::exists(SimProcess::binary()))
        QSKIP("vt2m-sim is not built next to the tests");
}

void PortLossTest::lineLostAndReopenedFromTerminal()
{
    QTemporaryDir linkFolder;
    const QString link = linkFolder.filePath(QStringLiteral("bo-unit"));
    const QStringList fastRecords{QStringLiteral("--period"), QStringLiteral("0.2")};
    auto unit = std::make_unique<SimProcess>(link, fastRecords);
    QVERIFY2(unit->isReady(), qPrintable(unit->log()));

    ProgramFixture program;
    program.startOnPort(link);
    TMainForm& main = program.mainForm();
    main.MMDebugReg->trigger();
    MeasurementMonitor& monitor = main.monitor();
    QTRY_VERIFY_WITH_TIMEOUT(rowsOfAllChannels(monitor) >= 2, 5000);
    QSignalSpy failures(&main.link().port(), &SerialLink::portFailed);

    unit->killAbruptly();
    // An unplugged adapter's device node goes away with it. The killed simulator leaves its link
    // behind, and the pseudo-terminal it named may already serve another test running alongside.
    QFile::remove(link);
    QTRY_VERIFY(!main.link().port().isOpen());
    QCOMPARE(main.statusPanel(2)->text(), QStringLiteral("n/a"));
    const QString lostText = main.statusPanel(0)->text();
    QVERIFY2(lostText.contains(link), qPrintable(lostText));
    // Told once, in the status bar, and then quiet: the closed port reports nothing more.
    QTest::qWait(500);
    QCOMPARE(failures.size(), 1);
    QVERIFY(program.answers().shown().isEmpty());
    QVERIFY(main.isEnabled());
    const int rowsWhileLost = rowsOfAllChannels(monitor);

    // Not back yet: the open fails as any missing port does.
    reopenThroughTerminal(program, link);
    QCOMPARE(program.answers().texts(), QStringList{kPortBusy});
    QCOMPARE(main.statusPanel(2)->text(), QStringLiteral("n/a"));

    unit = std::make_unique<SimProcess>(link, fastRecords);
    QVERIFY2(unit->isReady(), qPrintable(unit->log()));
    reopenThroughTerminal(program, link);
    QVERIFY(main.link().port().isOpen());
    QCOMPARE(main.statusPanel(2)->text(), link);
    QCOMPARE(main.statusPanel(0)->text(), QString());
    QCOMPARE(program.settings().currCOMM(), link);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOfAllChannels(monitor) >= rowsWhileLost + 2, 5000);
    QCOMPARE(program.answers().texts(), QStringList{kPortBusy});
    QCOMPARE(failures.size(), 1);
}

QTEST_MAIN(PortLossTest)
#include "tst_portloss.moc"
