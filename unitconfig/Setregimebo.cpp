#include "unitconfig/Setregimebo.h"

#include "dialogs/NestedWait.h"
#include "dialogs/SkyBlue.h"
#include "dialogs/WindowLock.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QPushButton>

namespace {
const QString kActiveModeText = QStringLiteral("256");
const QString kOtherModeText = QStringLiteral("0");
} // namespace

TFormSetRegimeBO::TFormSetRegimeBO(QWidget* constantsWindow)
    // No title-bar buttons: only "ОК" and "Отмена" end the wait.
    : ToolDialog(constantsWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_constantsWindow(constantsWindow)
{
    setWindowTitle(QStringLiteral("Значение"));
    paintSkyBlue(this);
    CheckActiveMode = new QCheckBox(QStringLiteral("БО в активном режиме"), this);
    BtnOk = new QPushButton(QStringLiteral("ОК"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(CheckActiveMode, 0, 0, 1, 2);
    grid->addWidget(BtnOk, 1, 0);
    grid->addWidget(BtnCancel, 1, 1);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnOk, &QPushButton::clicked, this, &TFormSetRegimeBO::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormSetRegimeBO::BtnCancelClick);
}

QString TFormSetRegimeBO::EditOperatingMode(const QString& currentText)
{
    // One wait at a time: the constants window, the only caller, is disabled while it lasts.
    if (m_wait)
        return currentText;
    CheckActiveMode->setChecked(currentText != kOtherModeText);
    m_choice = Choice::kWaiting;
    showInFront();
    {
        m_lock.emplace(m_constantsWindow);
        NestedWait wait;
        m_wait = &wait;
        // A wait that ends without a button (the program closing down) is a cancel.
        wait.wait();
        m_wait = nullptr;
        m_lock.reset();
    }
    hide();
    if (m_choice != Choice::kOk)
        return currentText;
    return CheckActiveMode->isChecked() ? kActiveModeText : kOtherModeText;
}

void TFormSetRegimeBO::choose(Choice choice)
{
    m_choice = choice;
    // The answer frees the constants window and takes the dialog away at once, even when its
    // call can return only after a later wait has.
    m_lock.reset();
    hide();
    if (m_wait)
        m_wait->finish();
}

void TFormSetRegimeBO::BtnOkClick()
{
    choose(Choice::kOk);
}

void TFormSetRegimeBO::BtnCancelClick()
{
    choose(Choice::kCancel);
}

void TFormSetRegimeBO::reject()
{
    BtnCancelClick();
}

void TFormSetRegimeBO::closeEvent(QCloseEvent* event)
{
    BtnCancelClick();
    event->accept();
}
