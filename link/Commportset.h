#pragma once

#include "dialogs/ToolDialog.h"
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

// Dialog "Терминал": the port to use and the channels' no-data time-out. It opens showing the
// port in effect, and "ОК" leaves that port open as it is unless another one is chosen, so a user
// who only changes the time-out keeps the line.
class TCOMMPortForm : public ToolDialog
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString&)> openCommPort;
        std::function<void(int)> setDataTimeout;
        // The name of the open port; empty while none is open.
        std::function<QString()> portInEffect;
    };

    TCOMMPortForm(Actions actions, int currentTimeoutSeconds, QWidget* anchor = nullptr);

    void BtnOkClick();
    void BtnCancelClick();

    QComboBox* COMMText = nullptr;
    QLineEdit* TimeOutMesData = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString portInEffect() const;

    Actions m_actions;
};
