// The window "Передача данных": its menu entry, what it stores where, and the keyring.
#include "app/Maindebugmega.h"
#include "app/ProgramStart.h"
#include "link/LineLink.h"
#include "monitor/MeasurementMonitor.h"
#include "plantlink/PlantLinkController.h"
#include "plantlink/PlantLinkDialog.h"
#include "sensorconfig/SensorAddressTable.h"
#include "support/ProgramFixture.h"
#include "support/WholeTexts.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The link's controller over a monitor of its own, with a keyring of the test's choosing.
struct ControllerRig
{
    // Members are built in declaration order, so folder exists before settings and monitor take
    // paths from it. An empty keyringError gives a working keyring; a text makes the keyring fail
    // with that text.
    explicit ControllerRig(const QString& keyringError = {})
        : settings(folder.filePath(QStringLiteral("ConfigVT2M.conf"))), monitor(line, sensors, folder.path())
    {
        auto store = std::make_unique<MemorySecretStore>(keyringError);
        // A raw pointer is kept before ownership moves to the controller, so the test can look
        // into the stored secrets; it stays valid while controller lives.
        secrets = store.get();
        controller =
            std::make_unique<PlantLinkController>(monitor, settings, folder.path(), std::move(store));
    }
    // Reads the settings file as it stands on disk; when the file cannot be opened, an empty array
    // comes back.
    QByteArray settingsFile() const
    {
        QFile file(folder.filePath(QStringLiteral("ConfigVT2M.conf")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Shows the window with no parent and returns the window the controller holds.
    PlantLinkDialog& openDialog()
    {
        controller->showDialog(nullptr);
        return *controller->dialog();
    }

    // Declared first, so it is built before every member that uses its path.
    QTemporaryDir folder;
    Settings settings;
    LineLink line;
    SensorAddressTable sensors;
    MeasurementMonitor monitor;
    // Not owned: the store belongs to controller.
    MemorySecretStore* secrets = nullptr;
    // Declared last, so it is destroyed first, before the monitor and settings it was given.
    std::unique_ptr<PlantLinkController> controller;
};

void fillIn(PlantLinkDialog& dialog, const QString& host, const QString& user, const QString& password)
{
    dialog.chkEnabled->setChecked(true);
    dialog.edtHost->setText(host);
    dialog.edtPort->setValue(1); // nothing listens there: the link only tries
    dialog.edtUser->setText(user);
    dialog.edtPassword->setText(password);
}
} // namespace

class PlantLinkDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { prepareApplication(); } // the program's face and texts

    void menuEntryOpensTheWindowInsideTheScreen()
    {
        ProgramFixture program;
        program.start();
        TMainForm& main = program.mainForm();
        // The entry must sit in the System menu, and triggering it must create and show the
        // controller's window.
        QVERIFY(main.MMSystem->actions().contains(main.MMPlantLink));
        QCOMPARE(main.MMPlantLink->text(), QStringLiteral("Передача данных…"));
        main.show();
        main.MMPlantLink->trigger();
        PlantLinkDialog* dialog = main.plantLink().dialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Передача данных"));
        QCOMPARE(dialog->lblStatus->text(), QStringLiteral("Выключено"));
        QVERIFY(!dialog->chkEnabled->isChecked());
        // These are the defaults for a link never set up: off, port 1883 and prefix vt2m.
        QCOMPARE(dialog->edtPort->value(), 1883);
        QCOMPARE(dialog->edtPrefix->text(), QStringLiteral("vt2m"));
        // The whole frame, title bar included, must lie inside the screen's available area.
        QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
    }

    void settingsInTheirGroupAndThePasswordInTheKeyring()
    {
        ControllerRig rig;
        PlantLinkDialog& dialog = rig.openDialog();
        fillIn(dialog, QStringLiteral("broker.plant"), QStringLiteral("dryer"), QStringLiteral("pa55word"));
        dialog.edtPrefix->setText(QStringLiteral("plant/dryers"));
        dialog.BtnOk->click();
        QVERIFY(!dialog.isVisible());

        // Values are read back through PlantLinkSettings::read, then the raw file is checked: the
        // group is [MQTT] and the password never appears there.
        const PlantLinkSettings stored = PlantLinkSettings::read(rig.settings);
        QVERIFY(stored.enabled);
        QCOMPARE(stored.host, QStringLiteral("broker.plant"));
        QCOMPARE(stored.port, 1);
        QCOMPARE(stored.prefix, QStringLiteral("plant/dryers"));
        QCOMPARE(stored.user, QStringLiteral("dryer"));
        QVERIFY(rig.settingsFile().contains("[MQTT]"));
        QVERIFY(!rig.settingsFile().contains("pa55word"));
        // The keyring entry is waited for with QTRY, under the key plantLinkPasswordKey gives for
        // the stored settings.
        QTRY_COMPARE(rig.secrets->secrets.value(plantLinkPasswordKey(stored)), QStringLiteral("pa55word"));
        // Pressing OK with the link switched on also starts it.
        QVERIFY(rig.controller->link().isRunning());

        // Opened again, the window shows the password from the keyring.
        PlantLinkDialog& again = rig.openDialog();
        // The password reaches the field from the keyring, so it is waited for; with a working
        // keyring the note stays hidden.
        QTRY_COMPARE(again.edtPassword->text(), QStringLiteral("pa55word"));
        QVERIFY(again.lblKeyring->isHidden());
    }

    // Without a keyring the user is told, and the password typed serves this run only.
    void noKeyring()
    {
        // This text makes the memory keyring fail, as a system without a keychain service would.
        ControllerRig rig(QStringLiteral("No keychain service available"));
        PlantLinkDialog& dialog = rig.openDialog();
        QTRY_VERIFY(!dialog.lblKeyring->isHidden());
        QVERIFY(dialog.lblKeyring->text().startsWith(QStringLiteral("Хранилище паролей недоступно")));
        fillIn(dialog, QStringLiteral("127.0.0.1"), QStringLiteral("dryer"), QStringLiteral("pa55word"));
        dialog.BtnOk->click();
        // The link still starts with the typed password, yet neither the keyring nor the settings
        // file holds it.
        QVERIFY(rig.controller->link().isRunning());
        QVERIFY(rig.secrets->secrets.isEmpty());
        QVERIFY(!rig.settingsFile().contains("pa55word"));
    }

    // The keyring note and a long reason for a failed connection show whole at the start size.
    void textsShowWhole()
    {
        ControllerRig rig(QStringLiteral("No keychain service available"));
        PlantLinkDialog& dialog = rig.openDialog();
        QTRY_VERIFY(!dialog.lblKeyring->isHidden());
        // The keyring note and a long status are both shown before the window is exposed and
        // measured.
        dialog.setStatus(QStringLiteral("Нет связи: сервер не принял имя пользователя или пароль"));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // clippedTexts lists each text that does not fit its widget; the list is joined into the
        // failure message.
        const QStringList clipped = clippedTexts(&dialog);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }

    void switchedOnWithoutAServerStaysOpen()
    {
        ControllerRig rig;
        PlantLinkDialog& dialog = rig.openDialog();
        // Switched on with no host: OK is refused, the window stays open, the status asks for a
        // server, nothing is saved and the link does not start.
        dialog.chkEnabled->setChecked(true);
        dialog.BtnOk->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.lblStatus->text(), QStringLiteral("Укажите сервер"));
        QVERIFY(!rig.settingsFile().contains("Enabled"));
        QVERIFY(!rig.controller->link().isRunning());
    }

    void tlsMovesTheUsualPort_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("withTls");
        // Port 1883 is swapped for 8883 when TLS is ticked; any other port, such as 11883, is
        // kept.
        QTest::newRow("1883 becomes 8883") << 1883 << 8883;
        QTest::newRow("a port of the plant's own stays") << 11883 << 11883;
    }
    void tlsMovesTheUsualPort()
    {
        QFETCH(int, port);
        QFETCH(int, withTls);
        ControllerRig rig;
        PlantLinkDialog& dialog = rig.openDialog();
        // The CA file button follows the TLS box and is disabled while TLS is off.
        QVERIFY(!dialog.btnCaFile->isEnabled());
        dialog.edtPort->setValue(port);
        dialog.chkTls->setChecked(true);
        QCOMPARE(dialog.edtPort->value(), withTls);
        QVERIFY(dialog.btnCaFile->isEnabled());
        // Unticking TLS puts back the port as it was: 8883 returns to 1883, and 11883 is
        // untouched.
        dialog.chkTls->setChecked(false);
        QCOMPARE(dialog.edtPort->value(), port);
    }
};

// The dialog tests use widgets, so they need a full application object rather than a GUI-less one.
QTEST_MAIN(PlantLinkDialogTest)
#include "tst_plantlinkdialog.moc"
