#pragma once

#include "dialogs/ToolDialog.h"
#include "plantlink/PlantLinkSettings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Передача данных": where the plant link publishes the measurements, and how it is doing.
class PlantLinkDialog : public ToolDialog
{
    Q_OBJECT
public:
    explicit PlantLinkDialog(QWidget* anchor);

    void setSettings(const PlantLinkSettings& settings);
    PlantLinkSettings settings() const;
    void setPassword(const QString& password);
    QString password() const;
    // Where no keyring can be used, the user is told that the password is not kept.
    void setKeyringProblem(const QString& error);
    void setStatus(const QString& text);

    QCheckBox* chkEnabled = nullptr;
    QLineEdit* edtHost = nullptr;
    QSpinBox* edtPort = nullptr;
    QLineEdit* edtPrefix = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPassword = nullptr;
    QCheckBox* chkTls = nullptr;
    QLineEdit* edtCaFile = nullptr;
    QPushButton* btnCaFile = nullptr;
    QLabel* lblKeyring = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // "ОК" with settings that can be used.
    void settingsAccepted();

private:
    void chooseCaFile();
    void tlsToggled(bool on);
    void okClicked();
    void updateEnabledFields();
};
