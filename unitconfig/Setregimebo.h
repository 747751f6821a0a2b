#pragma once

#include "dialogs/ToolDialog.h"
#include "dialogs/WindowLock.h"

#include <optional>

class QCheckBox;
class NestedWait;
class QPushButton;

// Window "Значение": the operating mode of the unit as one check box instead of a number. It
// waits for its own buttons only; Escape and closing it count as "Отмена".
class TFormSetRegimeBO : public ToolDialog
{
    Q_OBJECT
public:
    // The constants window is disabled while the dialog waits, and the dialog centres on it.
    explicit TFormSetRegimeBO(QWidget* constantsWindow = nullptr);

    // Returns "256" or "0" after "ОК", the text it was given after "Отмена" (also when the
    // program closes down while it waits). Other events keep running while it waits.
    QString EditOperatingMode(const QString& currentText);

    void BtnOkClick();
    void BtnCancelClick();

    QCheckBox* CheckActiveMode = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Choice
    {
        kWaiting,
        kOk,
        kCancel,
    };
    void choose(Choice choice);

    QWidget* m_constantsWindow = nullptr;
    NestedWait* m_wait = nullptr;
    std::optional<WindowLock> m_lock;
    Choice m_choice = Choice::kWaiting;
};
