/*
 * A dialog that asks the unit to take a new address. On each click, "Записать" reads the current
 * address through the caller's function and the new one from the field. If either is not an
 * integer, it shows an error box and stays open; otherwise it sends the change-address request and
 * closes.
 */
#include "link/Changeadrbo.h"

#include "dialogs/PlainLabel.h"
#include "dialogs/ProgramPresenter.h"
#include "link/FunctionCodes.h"
#include "link/IntegerText.h"
#include "link/LineLink.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

TChangeAdrBOForm::TChangeAdrBOForm(LineLink& link, std::function<QString()> currentAddressText,
                                   QWidget* anchor)
    : ToolDialog(anchor), m_link(link), m_currentAddressText(std::move(currentAddressText))
{
    setWindowTitle(QStringLiteral("Смена адреса БО"));
    txtNewAdr = new QLineEdit(this);
    btnWriteBOAdr = new QPushButton(QStringLiteral("Записать"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(plainLabel(QStringLiteral("Новый адрес БО"), this), 0, 0, 1, 2);
    grid->addWidget(txtNewAdr, 1, 0, 1, 2);
    grid->addWidget(btnWriteBOAdr, 2, 0);
    grid->addWidget(btnCancel, 2, 1);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnWriteBOAdr, &QPushButton::clicked, this, &TChangeAdrBOForm::btnWriteBOAdrClick);
    connect(btnCancel, &QPushButton::clicked, this, &TChangeAdrBOForm::btnCancelClick);
}

void TChangeAdrBOForm::btnWriteBOAdrClick()
{
    const QString current = m_currentAddressText ? m_currentAddressText() : QString();
    // The current address is checked first, so a bad one is reported here, before the new address
    // is looked at, and the dialog stays open.
    if (!parseInteger(current)) {
        programPresenter().showErrorBox(notAnIntegerMessage(current));
        return;
    }
    const std::optional<int> newAddress = parseInteger(txtNewAdr->text());
    if (!newAddress) {
        programPresenter().showErrorBox(notAnIntegerMessage(txtNewAdr->text()));
        return;
    }
    // Only the low 8 bits fit in the one data byte: 300 (0x12C) goes out as 0x2C = 44, and -1 as
    // 0xFF. SendFrame's result is not looked at, so the dialog closes either way.
    m_link.SendFrame(FunctionCode::kChangeUnitAddress, QByteArray(1, char(*newAddress & 0xFF)));
    close();
}

void TChangeAdrBOForm::btnCancelClick()
{
    close();
}
