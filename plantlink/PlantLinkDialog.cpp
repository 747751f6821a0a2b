/*
 * Builds the plant link settings window in code, with its widgets kept as public members.
 * setSettings fills the fields and settings() reads them back; the password is set and read
 * separately, and keyring problems and link status have labels of their own. The TLS box moves the
 * port between the two default ports when it holds the other kind's default, and enables the CA
 * file field and button. OK refuses an enabled link with no host; otherwise it emits
 * settingsAccepted and then closes the dialog.
 */
#include "plantlink/PlantLinkDialog.h"

#include "dialogs/SkyBlue.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Highest TCP port; the spin box starts at 1, so 0 cannot be entered.
constexpr int kMaxPort = 65535;
// Shown in the status label when OK is pressed with the link on and no host.
const QString kNoHostText = QStringLiteral("Укажите сервер");
} // namespace

PlantLinkDialog::PlantLinkDialog(QWidget* anchor) : ToolDialog(anchor)
{
    setWindowTitle(QStringLiteral("Передача данных"));
    paintSkyBlue(this);

    chkEnabled = new QCheckBox(QStringLiteral("Передавать измерения по MQTT"), this);
    edtHost = new QLineEdit(this);
    edtPort = new QSpinBox(this);
    // The range must come before the value, because a QSpinBox's default range tops out at 99 and
    // would clamp the default port.
    edtPort->setRange(1, kMaxPort);
    edtPort->setValue(PlantLinkSettings::kDefaultPort);
    edtPrefix = new QLineEdit(this);
    edtUser = new QLineEdit(this);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    chkTls = new QCheckBox(QStringLiteral("TLS"), this);
    edtCaFile = new QLineEdit(this);
    btnCaFile = new QPushButton(QStringLiteral("Сертификат ЦС…"), this);
    lblKeyring = new QLabel(this);
    lblKeyring->setWordWrap(true);
    // Stays hidden until setKeyringProblem reports an error.
    lblKeyring->hide();
    lblStatus = new QLabel(this);
    lblStatus->setWordWrap(true);
    BtnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Сервер"), edtHost);
    form->addRow(QStringLiteral("Порт"), edtPort);
    form->addRow(QStringLiteral("Префикс тем"), edtPrefix);
    form->addRow(QStringLiteral("Пользователь"), edtUser);
    form->addRow(QStringLiteral("Пароль"), edtPassword);
    auto* tlsRow = new QHBoxLayout;
    tlsRow->addWidget(chkTls);
    tlsRow->addWidget(edtCaFile, 1);
    tlsRow->addWidget(btnCaFile);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chkEnabled);
    layout->addLayout(form);
    layout->addLayout(tlsRow);
    layout->addWidget(lblKeyring);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(chkEnabled, &QCheckBox::toggled, this, &PlantLinkDialog::updateEnabledFields);
    connect(chkTls, &QCheckBox::toggled, this, &PlantLinkDialog::tlsToggled);
    connect(btnCaFile, &QPushButton::clicked, this, &PlantLinkDialog::chooseCaFile);
    connect(BtnOk, &QPushButton::clicked, this, &PlantLinkDialog::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills every field from default-constructed settings, so a new dialog shows the defaults.
    setSettings({});
}

void PlantLinkDialog::setSettings(const PlantLinkSettings& settings)
{
    chkEnabled->setChecked(settings.enabled);
    edtHost->setText(settings.host);
    // The port first: the TLS box moves a default port along with it.
    chkTls->blockSignals(true);
    chkTls->setChecked(settings.tls);
    chkTls->blockSignals(false);
    edtPort->setValue(settings.port);
    edtPrefix->setText(settings.prefix);
    edtUser->setText(settings.user);
    edtCaFile->setText(settings.caFile);
    // Needed because the blocked signal did not update the CA file controls.
    updateEnabledFields();
}

PlantLinkSettings PlantLinkDialog::settings() const
{
    PlantLinkSettings settings;
    settings.enabled = chkEnabled->isChecked();
    // Host, prefix and CA file are trimmed; the user name is taken as typed.
    settings.host = edtHost->text().trimmed();
    settings.port = edtPort->value();
    const QString prefix = edtPrefix->text().trimmed();
    // An empty prefix leaves the default that PlantLinkSettings was constructed with.
    if (!prefix.isEmpty())
        settings.prefix = prefix;
    settings.user = edtUser->text();
    settings.tls = chkTls->isChecked();
    settings.caFile = edtCaFile->text().trimmed();
    return settings;
}

void PlantLinkDialog::setPassword(const QString& password)
{
    edtPassword->setText(password);
}

QString PlantLinkDialog::password() const
{
    return edtPassword->text();
}

void PlantLinkDialog::setKeyringProblem(const QString& error)
{
    lblKeyring->setVisible(!error.isEmpty());
    // The text is set even with an empty error, but the label is only visible when there is an
    // error.
    lblKeyring->setText(QStringLiteral("Хранилище паролей недоступно (%1): пароль не сохраняется, "
                                       "его можно оставить пустым")
                            .arg(error));
}

void PlantLinkDialog::setStatus(const QString& text)
{
    lblStatus->setText(text);
}

void PlantLinkDialog::chooseCaFile()
{
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Сертификат ЦС"), edtCaFile->text(),
                                     QStringLiteral("Сертификаты (*.pem *.crt);;Все файлы (*)"));
    // A cancelled file dialog returns an empty name and leaves the current path.
    if (!file.isEmpty())
        edtCaFile->setText(file);
}

void PlantLinkDialog::tlsToggled(bool on)
{
    // The usual ports of the two kinds of connection follow the box; another port stays.
    if (on && edtPort->value() == PlantLinkSettings::kDefaultPort)
        edtPort->setValue(PlantLinkSettings::kDefaultTlsPort);
    else if (!on && edtPort->value() == PlantLinkSettings::kDefaultTlsPort)
        edtPort->setValue(PlantLinkSettings::kDefaultPort);
    // Enables or disables the CA file field and button to match the box.
    updateEnabledFields();
}

void PlantLinkDialog::updateEnabledFields()
{
    const bool tls = chkTls->isChecked();
    edtCaFile->setEnabled(tls);
    btnCaFile->setEnabled(tls);
}

void PlantLinkDialog::okClicked()
{
    // A host is required only when the link is on; switching it off with an empty host is
    // accepted.
    if (chkEnabled->isChecked() && edtHost->text().trimmed().isEmpty()) {
        setStatus(kNoHostText);
        edtHost->setFocus();
        return;
    }
    // Emitted before accept(), so a receiver reads the fields while the dialog is still open.
    emit settingsAccepted();
    accept();
}
