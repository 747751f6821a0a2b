#include "link/Commportset.h"

#include "dialogs/PlainLabel.h"
#include "dialogs/ProgramPresenter.h"
#include "link/IntegerText.h"
#include "link/PortNames.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TCOMMPortForm::TCOMMPortForm(Actions actions, int currentTimeoutSeconds, QWidget* anchor)
    : ToolDialog(anchor), m_actions(std::move(actions))
{
    setWindowTitle(QStringLiteral("Терминал"));

    COMMText = new QComboBox(this);
    COMMText->setEditable(true);
    COMMText->addItems(standardPortNames());
    // Shown while no port is open; the port in effect replaces it whenever the dialog opens.
    COMMText->setCurrentText(QStringLiteral("COM3"));
    TimeOutMesData = new QLineEdit(QString::number(currentTimeoutSeconds), this);
    BtnOk = new QPushButton(QStringLiteral("ОК"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(plainLabel(QStringLiteral("Выберите СОМ порт"), this), 0, 0, 1, 2);
    grid->addWidget(COMMText, 1, 0, 1, 2);
    grid->addWidget(plainLabel(QStringLiteral("Таймаут ожидания данных по каналам"), this), 2, 0, 1, 2);
    grid->addWidget(TimeOutMesData, 3, 0);
    grid->addWidget(plainLabel(QStringLiteral("сек"), this), 3, 1);
    grid->addWidget(BtnOk, 4, 0);
    grid->addWidget(BtnCancel, 4, 1);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnOk, &QPushButton::clicked, this, &TCOMMPortForm::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TCOMMPortForm::BtnCancelClick);
}

QString TCOMMPortForm::portInEffect() const
{
    return m_actions.portInEffect ? m_actions.portInEffect() : QString();
}

void TCOMMPortForm::showEvent(QShowEvent* event)
{
    // Restored from the task bar, the dialog keeps what the user has typed meanwhile.
    if (!event->spontaneous()) {
        const QString open = portInEffect();
        if (!open.isEmpty())
            COMMText->setCurrentText(open);
    }
    ToolDialog::showEvent(event);
}

void TCOMMPortForm::BtnOkClick()
{
    // Reopening the port in effect would only drop what is on its way; a port that is not open
    // (a failed or lost one) is opened again even under the same name.
    const QString chosen = COMMText->currentText();
    if (m_actions.openCommPort && (chosen.isEmpty() || chosen != portInEffect()))
        m_actions.openCommPort(chosen);
    const std::optional<int> seconds = parseInteger(TimeOutMesData->text());
    if (!seconds) {
        programPresenter().showErrorBox(notAnIntegerMessage(TimeOutMesData->text()));
        return;
    }
    if (m_actions.setDataTimeout)
        m_actions.setDataTimeout(*seconds);
    close();
}

void TCOMMPortForm::BtnCancelClick()
{
    close();
}
