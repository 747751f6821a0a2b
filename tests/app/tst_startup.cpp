/*
 * Tests that start the whole program through ProgramFixture and check what follows: the port
 * question or error for each stored port, bytes read from a pseudo-terminal in order and while
 * reception is paused, closing after a hang-up, the data time-out from settings and from the port
 * dialog, the menus and status bar, debug mode, and when the line lights are repainted. The
 * fixture holds the settings, records every shown message in answers() and can answer it, and its
 * unit() is the far end of a pseudo-terminal that writes bytes for the program to read. Settings
 * are changed before start() so that start-up sees them. The last test runs the built binary
 * itself to see where it writes its configuration.
 */
#include "app/Maindebugmega.h"
#include "app/ProgramStart.h"
#include "dialogs/LineMonitorModel.h"
#include "dialogs/RefreshTick.h"
#include "dialogs/Rsmonitor.h"
#include "link/Adrbo.h"
#include "link/Changeadrbo.h"
#include "link/Commportset.h"
#include "sensorconfig/Writereadsensorconst.h"
#include "support/PaintCounter.h"
#include "support/ProgramFixture.h"
#include "unitconfig/Constbo.h"
#include "unitconfig/Relaysettings.h"
#include "unitconfig/Setdatetime.h"
#include "unitconfig/Setregimebo.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {
// The question shown at start-up when no port is stored; several tests wait for it among the
// recorded messages.
const QString kAskForPort = QStringLiteral("СОМ порт не выбран. Выбрать?");

// The texts of a menu in order, "-" for a separator.
QStringList menuTexts(const QMenu* menu)
{
    // Separators become "-" so that the expected lists show where the dividers stand; all other
    // texts are taken as they are, mnemonics included.
    QStringList out;
    for (const QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}
} // namespace

class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { prepareApplication(); } // as the program starts: its name and fonts
    void emptySettingsStartAndAskForAPort();
    void portChoices_data();
    void portChoices();
    void opensPseudoTerminalAndQueuesBytesInOrder();
    void pausedReceptionKeepsBytes();
    void hangUpClosesThePortOnce();
    void comPortDialogAppliesTimeout();
    void dataTimeout_data();
    void dataTimeout();
    void menuAndStatusBarAsDesigned();
    void debugModeToggledTwice();
    void lineLightsPaintWithTheWindow();
    void lightLitAgainBeforeTheTickIsNotRepainted();
    void realProgramStoresSettingsInUserConfigFolder_data();
    void realProgramStoresSettingsInUserConfigFolder();
};

void StartupTest::emptySettingsStartAndAskForAPort()
{
    ProgramFixture program;
    program.start();
    TMainForm& main = program.mainForm();
    // Status panel 4 is empty straight after start.
    QCOMPARE(main.statusPanel(4)->text(), QString());
    // With nothing stored, the time-out reads "60" and the form uses 60 × 1000 = 60000 ms.
    QCOMPARE(program.settings().mainTableClearTimeOut(), QStringLiteral("60"));
    QCOMPARE(main.noDataTimeoutMs(), 60000);
    // Nothing has been shown yet at this point: the question only comes later, after start() has
    // returned.
    QVERIFY(program.answers().shown().isEmpty());
    // One second after start the program asks for a port; "Нет" leaves it without one.
    QTRY_VERIFY_WITH_TIMEOUT(program.answers().wasShown(kAskForPort), 3000);
    QCOMPARE(program.answers().shown().first().caption, QStringLiteral("Диалог системы"));
    // Panel 2 shows "n/a" while no port is open.
    QCOMPARE(main.statusPanel(2)->text(), QStringLiteral("n/a"));
    QVERIFY(!main.link().port().isOpen());
}

void StartupTest::portChoices_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("storedAfter");
    // "n/a" is the value that means no port, so the question is asked and the value is kept.
    QTest::newRow("n/a asks") << QStringLiteral("n/a") << kAskForPort << QStringLiteral("n/a");
    // The match is case-sensitive: "N/A" is tried as a device, the open fails with "Порт занят",
    // and "n/a" is stored in its place.
    QTest::newRow("N/A is a port name")
        << QStringLiteral("N/A") << QStringLiteral("Порт занят") << QStringLiteral("n/a");
    // A device path that does not exist fails the same way and is also replaced by "n/a".
    QTest::newRow("missing device") << QStringLiteral("/dev/no-such-port") << QStringLiteral("Порт занят")
                                    << QStringLiteral("n/a");
    // Every row stores the time-out "abc"; this row repeats the first one to show that start-up
    // goes on regardless.
    QTest::newRow("garbage time-out still starts")
        << QStringLiteral("n/a") << kAskForPort << QStringLiteral("n/a");
}

void StartupTest::portChoices()
{
    QFETCH(QString, stored);
    QFETCH(QString, dialog);
    QFETCH(QString, storedAfter);
    ProgramFixture program;
    program.settings().setCurrCOMM(stored);
    // A time-out that is not an integer is replaced by "60" in the settings, as checked further
    // down.
    program.settings().setMainTableClearTimeOut(QStringLiteral("abc"));
    program.start();
    QTRY_VERIFY_WITH_TIMEOUT(program.answers().wasShown(dialog), 3000);
    // Polled until panel 2 shows "n/a", whichever dialog came up.
    QTRY_COMPARE(program.mainForm().statusPanel(2)->text(), QStringLiteral("n/a"));
    QCOMPARE(program.settings().currCOMM(), storedAfter);
    QCOMPARE(program.settings().mainTableClearTimeOut(), QStringLiteral("60"));
    // Only the rows where opening failed check that the first message was shown as an error.
    if (dialog == QStringLiteral("Порт занят"))
        QCOMPARE(program.answers().shown().first().kind, int(kMessageError));
}

void StartupTest::opensPseudoTerminalAndQueuesBytesInOrder()
{
    ProgramFixture program;
    // startOnPty opens the slave end of a pseudo-terminal as the port, so both panel 2 and the
    // stored setting hold its path.
    program.startOnPty();
    TMainForm& main = program.mainForm();
    QCOMPARE(main.statusPanel(2)->text(), program.unit().slavePath());
    QCOMPARE(program.settings().currCOMM(), program.unit().slavePath());

    TDataRSForm& monitor = *program.windows().m_dataRS;
    // Switches the line monitor to receiving, so the bytes that arrive are listed in rawBytes.
    monitor.RSDataRecivClick();
    QByteArray sent;
    // Forty pieces "0-" to "39-", written 2 ms apart: 10 × 2 + 30 × 3 = 110 bytes in all.
    for (int i = 0; i < 40; ++i) {
        const QByteArray piece = QByteArray::number(i) + "-";
        sent += piece;
        program.unit().write(piece);
        QTest::qWait(2);
    }
    // One row per byte, so the count must reach 110.
    QTRY_COMPARE(monitor.rawBytes().rowCount(), int(sent.size()));
    QByteArray listed;
    // Rebuilding the bytes row by row shows that the order was kept across all the reads.
    for (int row = 0; row < monitor.rawBytes().rowCount(); ++row)
        listed += char(monitor.rawBytes().byteAt(row));
    QCOMPARE(listed, sent);
    QVERIFY(program.answers().shown().isEmpty());
}

void StartupTest::pausedReceptionKeepsBytes()
{
    ProgramFixture program;
    program.startOnPty();
    TDataRSForm& monitor = *program.windows().m_dataRS;
    monitor.RSDataRecivClick();
    LineLink& link = program.mainForm().link();
    // pauseReception returns the state that resumeReception needs; bytes written in the meantime
    // stay unread for the 100 ms wait.
    const LineLink::ReceptionState state = link.pauseReception();
    program.unit().write("ABCDEF");
    QTest::qWait(100);
    QCOMPARE(monitor.rawBytes().rowCount(), 0);
    link.resumeReception(state);
    // After resuming, all six bytes arrive, so none were lost while paused.
    QTRY_COMPARE(monitor.rawBytes().rowCount(), 6);
}

void StartupTest::hangUpClosesThePortOnce()
{
    ProgramFixture program;
    program.startOnPty();
    TMainForm& main = program.mainForm();
    const QString path = program.unit().slavePath();
    // Closing both ends of the pseudo-terminal acts as a hang-up; the test polls until the program
    // has closed its port.
    program.unit().closeSlave();
    program.unit().closeMaster();
    QTRY_VERIFY(!main.link().port().isOpen());
    QCOMPARE(main.statusPanel(2)->text(), QStringLiteral("n/a"));
    // The next start opens the same port again once it is back.
    QCOMPARE(program.settings().currCOMM(), path);
    // The hang-up shows no message.
    QVERIFY(program.answers().shown().isEmpty());
}

void StartupTest::comPortDialogAppliesTimeout()
{
    ProgramFixture program;
    program.settings().setCurrCOMM(QStringLiteral("n/a"));
    program.settings().setMainTableClearTimeOut(QStringLiteral("45"));
    // The next message is answered yes, so the port question opens the port dialog.
    program.answers().answerNext(kAnswerYes);
    program.start();
    TCOMMPortForm& dialog = *program.windows().m_commPort;
    // The dialog's field already holds the stored "45" before the dialog is visible.
    QCOMPARE(dialog.TimeOutMesData->text(), QStringLiteral("45"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 3000);

    // A time-out that is no integer: the port is opened first, then the error, and the dialog stays.
    dialog.COMMText->setCurrentText(program.unit().slavePath());
    // "1,5" is not an integer, so reading the time-out fails after the port has already been
    // opened.
    dialog.TimeOutMesData->setText(QStringLiteral("1,5"));
    dialog.BtnOkClick();
    QVERIFY(program.answers().wasShown(QStringLiteral("'1,5' is not a valid integer value")));
    QVERIFY(program.mainForm().link().port().isOpen());
    QVERIFY(dialog.isVisible());
    // After the failed read the form keeps 45 × 1000 = 45000 ms.
    QCOMPARE(program.mainForm().noDataTimeoutMs(), 45000);

    // A port that cannot be opened: "Порт занят", and still the time-out is applied.
    dialog.COMMText->setCurrentText(QStringLiteral("COM15"));
    dialog.TimeOutMesData->setText(QStringLiteral("30"));
    dialog.BtnOkClick();
    QVERIFY(program.answers().wasShown(QStringLiteral("Порт занят")));
    // "30" becomes 30 × 1000 = 30000 ms and is stored, even though the open failed; the stored
    // port goes back to "n/a" and the dialog closes.
    QCOMPARE(program.mainForm().noDataTimeoutMs(), 30000);
    QCOMPARE(program.settings().mainTableClearTimeOut(), QStringLiteral("30"));
    QCOMPARE(program.settings().currCOMM(), QStringLiteral("n/a"));
    QVERIFY(!dialog.isVisible());
}

void StartupTest::dataTimeout_data()
{
    QTest::addColumn<int>("seconds");
    QTest::newRow("60") << 60;
    // For 0 only the stored value and 0 ms are checked here.
    QTest::newRow("0 never fires") << 0;
}

void StartupTest::dataTimeout()
{
    QFETCH(int, seconds);
    ProgramFixture program;
    program.start();
    // SetDataTimeout takes seconds, keeps milliseconds and stores the seconds as text: 60 gives
    // 60000 and "60".
    program.mainForm().SetDataTimeout(seconds);
    QCOMPARE(program.mainForm().noDataTimeoutMs(), seconds * 1000);
    QCOMPARE(program.settings().mainTableClearTimeOut(), QString::number(seconds));
}

void StartupTest::menuAndStatusBarAsDesigned()
{
    ProgramFixture program;
    program.start();
    TMainForm& main = program.mainForm();
    QCOMPARE(main.windowTitle(), QStringLiteral("ВТ-2М Влагомеры"));
    // The window has not been shown yet, so this is its size before any showing.
    QCOMPARE(main.size(), QSize(875, 684));
    QCOMPARE(menuTexts(main.MMSystem),
             (QStringList{QStringLiteral("Режим отладки"), QStringLiteral("-"),
                          QStringLiteral("Мониторинг линии связи"), QStringLiteral("Передача данных…"),
                          QStringLiteral("-"), QStringLiteral("БО активен"),
                          QStringLiteral("Режим запроса информации"), QStringLiteral("-"),
                          QStringLiteral("Автоматическое определение адреса БО"), QStringLiteral("-"),
                          QStringLiteral("Выход")}));
    QCOMPARE(
        menuTexts(main.MMSettings),
        (QStringList{QStringLiteral("Терминал"), QStringLiteral("-"), QStringLiteral("Команды"),
                     QStringLiteral("-"), QStringLiteral("Адрес БО (для ПЭВМ)"),
                     QStringLiteral("Смена адреса БО "), QStringLiteral("Натройка выходов РЕЛЕ"),
                     QStringLiteral("Константы БО"), QStringLiteral("Дата и время"), QStringLiteral("-"),
                     QStringLiteral("Константы датчиков"), QStringLiteral("Конфигурация БО (все блоки)")}));
    QCOMPARE(menuTexts(main.MMCommands),
             (QStringList{QStringLiteral("#51 Начать измерения"), QStringLiteral("#51 Прекратить измерения"),
                          QStringLiteral("#76 Вкл активный режим"), QStringLiteral("#76 Выкл активный режим"),
                          QStringLiteral("#81 Информация о БО")}));
    // At start BO active and automatic address detection are checked, while request mode and debug
    // mode are not.
    QVERIFY(main.MMBOActive->isChecked() && !main.MMQerryReg->isChecked());
    QVERIFY(main.MMAutoDefineAdrBO->isChecked() && !main.MMDebugReg->isChecked());
    // The Settings menu stays hidden until debug mode is switched on.
    QVERIFY(!main.MMSettings->menuAction()->isVisible());

    // Every tool window already carries its caption and is hidden at start.
    for (const auto& [window, caption] : program.toolWindowCaptions()) {
        QCOMPARE(window->windowTitle(), caption);
        QVERIFY(!window->isVisible());
    }

    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Twelve panels; the labels and widths are checked only after the window is exposed, so the
    // widths are the ones of the shown window.
    const QStringList labels{QString(), QStringLiteral("Терминал"),   QString(), QStringLiteral("Адрес БО"),
                             QString(), QStringLiteral("RX"),         QString(), QStringLiteral("TX"),
                             QString(), QStringLiteral("Ошибка CRC"), QString(), QString()};
    const int widths[] = {300, 65, 50, 60, 50, 20, 20, 20, 20, 75, 21, 50};
    for (int i = 0; i < 12; ++i) {
        // Panels for which statusPanel returns null are skipped.
        if (QLabel* label = main.statusPanel(i)) {
            QCOMPARE(label->text(), labels.at(i));
            QCOMPARE(label->width(), widths[i]);
        }
    }
    // All three lights are progress bars with a maximum of 10: lit they show 10, out they show 0,
    // as the tests below check.
    for (QProgressBar* bar : {main.RXBar, main.TXBar, main.CRCFailedInicator}) {
        QVERIFY(bar);
        QCOMPARE(bar->maximum(), 10);
    }
}

void StartupTest::debugModeToggledTwice()
{
    ProgramFixture program;
    program.start();
    TMainForm& main = program.mainForm();
    // Each trigger toggles debug mode: the first shows the Settings menu and the debug caption,
    // the second brings back the normal state.
    main.MMDebugReg->trigger();
    QVERIFY(main.MMSettings->menuAction()->isVisible());
    QCOMPARE(main.windowTitle(), TMainForm::debugCaption());
    main.MMDebugReg->trigger();
    QVERIFY(!main.MMSettings->menuAction()->isVisible());
    QVERIFY(!main.MMDebugReg->isChecked());
    QCOMPARE(main.windowTitle(), TMainForm::normalCaption());
}

// A light goes on while a frame is handled; it is painted on the next refresh tick, together with
// whatever the frame changed, not at once on its own. It goes out by itself.
void StartupTest::lineLightsPaintWithTheWindow()
{
    ProgramFixture program;
    program.start();
    TMainForm& main = program.mainForm();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Each indicator is paired with the bar that shows it on the main window.
    const struct
    {
        LineIndicator& indicator;
        QProgressBar* bar;
    } lights[] = {{main.link().rxIndicator(), main.RXBar},
                  {main.link().txIndicator(), main.TXBar},
                  {main.link().lrcFailedIndicator(), main.CRCFailedInicator}};
    for (const auto& light : lights) {
        // The paint count starts anew for each light.
        PaintCounter paints(main);
        int paintsWhenLit = -1;
        // Connected after the window's own handler: runs once the bar has its new value.
        const QMetaObject::Connection watch =
            connect(&light.indicator, &LineIndicator::litChanged, this, [&](bool lit) {
                if (lit)
                    paintsWhenLit = paints.of(light.bar);
            });
        light.indicator.light();
        // Zero paints at the moment of lighting shows that the bar was not painted at once but
        // left for the next tick.
        QCOMPARE(paintsWhenLit, 0);
        QTRY_COMPARE(light.bar->value(), 10);
        QTRY_VERIFY(paints.of(light.bar) > 0);
        // Without any further call the bar goes back to 0.
        QTRY_COMPARE(light.bar->value(), 0);
        // Disconnected before the loop moves on, because the lambda refers to paints and
        // paintsWhenLit, which are destroyed at the end of each pass.
        disconnect(watch);
    }
}

// At line pace a light goes out and is lit again by the next frame a few milliseconds later,
// between two ticks. It stays lit on screen and costs no paint; it shows out once it stays out.
void StartupTest::lightLitAgainBeforeTheTickIsNotRepainted()
{
    ProgramFixture program;
    program.start();
    TMainForm& main = program.mainForm();
    main.CheckRSConnectOnStartProg.stop(); // no port question in the middle
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    LineIndicator& light = main.link().lrcFailedIndicator();
    QProgressBar* bar = main.CRCFailedInicator;
    // One shared tick drives the refreshes that these tests wait for.
    RefreshTick& tick = RefreshTick::shared();
    light.light();
    QTRY_COMPARE(bar->value(), 10);
    // Waiting until no tick is pending makes sure the lit bar has been painted before counting
    // starts.
    QTRY_VERIFY(!tick.isPending());
    QCoreApplication::processEvents(); // the lit bar's paint lands

    PaintCounter paints(main);
    bool relit = false;
    // The first time the light goes out, it is lit again straight away in the same handler, before
    // any tick; relit keeps this to one time, or the light could never go out.
    const QMetaObject::Connection relight = connect(&light, &LineIndicator::litChanged, this, [&](bool lit) {
        if (!lit && !relit) {
            relit = true;
            light.light();
        }
    });
    QTRY_VERIFY(relit);
    // Emitting the tick by hand forces a refresh at once: the bar still shows 10 and costs no
    // paint, since its value never changed on screen.
    emit tick.ticked();
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 10);
    QCOMPARE(paints.of(bar), 0);
    // Disconnected so that the next time the light goes out it stays out.
    disconnect(relight);

    // Left alone, it goes out on screen.
    QTRY_COMPARE(bar->value(), 0);
    QTRY_VERIFY(paints.of(bar) > 0);
}

void StartupTest::realProgramStoresSettingsInUserConfigFolder_data()
{
    QTest::addColumn<bool>("lockFolder");
    QTest::newRow("an empty configuration folder") << false;
    // Where the settings lock can never be taken, the settings are still written.
    QTest::newRow("a folder in the settings lock's place") << true;
}

void StartupTest::realProgramStoresSettingsInUserConfigFolder()
{
    QFETCH(bool, lockFolder);
    // The path comes from VT2M_BINARY_DIR, and the test is skipped when the binary is not there.
    const QString binary = qEnvironmentVariable("VT2M_BINARY_DIR") + QStringLiteral("/app/vt2m");
    if (!QFile::exists(binary))
        QSKIP("the program is not built next to the tests");
    // The temporary folder serves as both the configuration home and the working folder, and is
    // removed when the test ends.
    QTemporaryDir home;
    if (lockFolder)
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("ConfigVT2M.conf.lock")));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_CONFIG_HOME sends the settings into the temporary folder; offscreen lets the program
    // start without a display.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.start(binary, {});
    QVERIFY(process.waitForStarted());
    const QString conf = home.filePath(QStringLiteral("ConfigVT2M.conf"));
    // Waits up to 5 s for the file to appear; the program does not exit on its own, so it is
    // killed afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(conf), 5000);
    process.kill();
    process.waitForFinished();
    QSettings stored(conf, QSettings::IniFormat);
    // The stored time-out is the default "60".
    QCOMPARE(stored.value(QStringLiteral("MainTableClearTimeOut")).toString(), QStringLiteral("60"));
    QFile raw(conf);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The file begins with the [General] section, as QSettings writes keys that are not in any
    // group in IniFormat.
    QVERIFY(raw.readAll().startsWith("[General]"));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
