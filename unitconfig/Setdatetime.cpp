#include "unitconfig/Setdatetime.h"

#include "dialogs/PlainLabel.h"
#include "dialogs/ProgramPresenter.h"
#include "link/FunctionCodes.h"
#include "link/LineLink.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>

namespace {
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// The widest label an answer within the calendar can bring, so the window keeps its size.
int widestClockLabel(const QFontMetrics& metrics)
{
    int widest = metrics.horizontalAdvance(kUnitClockUnknownText);
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, metrics.horizontalAdvance(
                                      QStringLiteral("28 %1 2000  00:00:00").arg(genitiveMonthName(month))));
    return widest;
}
// A disabled calendar greys its weekdays but keeps the weekends bright red, which reads as if those
// days could still be picked: every day is greyed alike.
void showAsDisplay(QCalendarWidget* calendar)
{
    QTextCharFormat weekend = calendar->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(calendar->palette().color(QPalette::Disabled, QPalette::Text));
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(day, weekend);
}
} // namespace

TSetDateTimeForm::TSetDateTimeForm(LineLink& link, QWidget* mainWindow, PcClock now)
    : ToolDialog(mainWindow), m_link(link), m_mainWindow(mainWindow), m_now(std::move(now))
{
    setWindowTitle(QStringLiteral("Настройка даты и времени"));
    buildControls();
    buildLayout();

    // Runs whether the window is shown or not, so the PC side is current whenever it opens.
    ClockTimer.setInterval(kClockPeriodMs);
    connect(&ClockTimer, &QTimer::timeout, this, &TSetDateTimeForm::ClockTimerTimer);
    ClockTimer.start();
    showPcClock(m_now());
}

TSetDateTimeForm::~TSetDateTimeForm() = default;

void TSetDateTimeForm::buildControls()
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    lblPCTime = plainLabel(QStringLiteral("Текущие дата и время (ПЭВМ)"), this);
    PCDate = new QCalendarWidget(this);
    PCDate->setLocale(russian);
    PCDate->setEnabled(false); // shows the PC's date; nothing to pick
    showAsDisplay(PCDate);
    PCTime = new QTimeEdit(this);
    PCTime->setDisplayFormat(kTimeFormat);
    // The clock timer rewrites it every second and "Синхронизировать" sends the PC's own time:
    // typing into it would be lost.
    PCTime->setReadOnly(true);
    PCTime->setFocusPolicy(Qt::NoFocus);
    PCTime->setButtonSymbols(QAbstractSpinBox::NoButtons);
    CheckBOTime = new QCheckBox(QStringLiteral("Текущие дата и время в БО"), this);
    lblBOTime = plainLabel(kUnitClockUnknownText, this);
    lblBOTime->setMinimumWidth(widestClockLabel(lblBOTime->fontMetrics()));
    BtnReadBOTime = new QPushButton(QStringLiteral("Прочитать настройки"), this);
    BtnSync = new QPushButton(QStringLiteral("Синхронизировать"), this);
    BtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    keepFromEnter({BtnReadBOTime, BtnSync, BtnClose});

    connect(BtnReadBOTime, &QPushButton::clicked, this, &TSetDateTimeForm::BtnReadBOTimeClick);
    connect(BtnSync, &QPushButton::clicked, this, &TSetDateTimeForm::BtnSyncClick);
    connect(BtnClose, &QPushButton::clicked, this, &TSetDateTimeForm::BtnCloseClick);
}

void TSetDateTimeForm::buildLayout()
{
    auto* pcSide = new QVBoxLayout;
    pcSide->addWidget(lblPCTime);
    pcSide->addWidget(PCDate);
    pcSide->addWidget(PCTime);
    auto* unitSide = new QVBoxLayout;
    unitSide->addWidget(CheckBOTime);
    unitSide->addWidget(lblBOTime);
    unitSide->addWidget(BtnReadBOTime);
    unitSide->addWidget(BtnSync);
    unitSide->addStretch();
    auto* sides = new QHBoxLayout;
    sides->addLayout(pcSide);
    sides->addLayout(unitSide);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(BtnClose);
    auto* window = new QVBoxLayout(this);
    window->addLayout(sides);
    window->addLayout(closeRow);
    window->setSizeConstraint(QLayout::SetFixedSize);
}

void TSetDateTimeForm::showPcClock(const QDateTime& now)
{
    PCTime->setTime(now.time());
    PCDate->setSelectedDate(now.date());
}

void TSetDateTimeForm::ShowAndPoll()
{
    CheckBOTime->setChecked(true);
    showInFront();
}

void TSetDateTimeForm::ClockTimerTimer()
{
    if (CheckBOTime->isChecked()) {
        // A unit address that is no number is reported once, not every second: polling stops
        // before the report and resumes only when the request went out.
        CheckBOTime->setChecked(false);
        if (m_link.SendFrame(FunctionCode::kClockRead))
            CheckBOTime->setChecked(true);
    }
    showPcClock(m_now());
}

void TSetDateTimeForm::BtnReadBOTimeClick()
{
    m_link.SendFrame(FunctionCode::kClockRead);
}

void TSetDateTimeForm::BtnSyncClick()
{
    const QDateTime now = m_now();
    PCTime->setTime(now.time());
    m_link.SendFrame(FunctionCode::kClockWrite, clockWriteData(now));
}

void TSetDateTimeForm::BtnCloseClick()
{
    close();
}

void TSetDateTimeForm::onClockWritten(const ResponseFrame&)
{
    programPresenter().showMessage(QStringLiteral("Синхронизация завершена"), kCaptionMessage,
                                   kMessageInformation, m_mainWindow, this);
}

void TSetDateTimeForm::onClockRead(const ResponseFrame& answer)
{
    // A short answer leaves the last reading in place.
    if (const std::optional<QString> text = unitClockText(answer))
        lblBOTime->setText(*text);
}

void TSetDateTimeForm::hideEvent(QHideEvent* event)
{
    // Closed in any way, the window stops asking the unit. Minimising is not closing.
    if (!event->spontaneous())
        CheckBOTime->setChecked(false);
    ToolDialog::hideEvent(event);
}
