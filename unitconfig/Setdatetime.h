#pragma once

#include "dialogs/ToolDialog.h"
#include "link/ResponseFrame.h"
#include "unitconfig/ClockPayloads.h"

#include <QTimer>

class LineLink;
class QCalendarWidget;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimeEdit;

// Window "Настройка даты и времени": the PC's date and time beside the unit's. Its clock timer
// runs from start to end of the program and keeps the PC side current; while "Текущие дата и
// время в БО" is ticked, each tick also asks the unit for its clock (code 78). "Синхронизировать"
// sets the unit's clock from the PC's (code 77).
class TSetDateTimeForm : public ToolDialog
{
    Q_OBJECT
public:
    static constexpr int kClockPeriodMs = 1000;

    TSetDateTimeForm(LineLink& link, QWidget* mainWindow, PcClock now = systemClock());
    ~TSetDateTimeForm() override;

    // Where "now" comes from; tests fix it.
    void setClock(PcClock now) { m_now = std::move(now); }

    // The menu entry "Дата и время": ticks the polling box and shows the window, so the unit is
    // asked from the next tick on.
    void ShowAndPoll();

    void ClockTimerTimer();
    void BtnReadBOTimeClick();
    void BtnSyncClick();
    void BtnCloseClick();

    // The unit's answers.
    void onClockWritten(const ResponseFrame& answer);
    void onClockRead(const ResponseFrame& answer);

    QLabel* lblPCTime = nullptr;
    QCalendarWidget* PCDate = nullptr;
    QTimeEdit* PCTime = nullptr;
    QCheckBox* CheckBOTime = nullptr;
    QLabel* lblBOTime = nullptr;
    QPushButton* BtnReadBOTime = nullptr;
    QPushButton* BtnSync = nullptr;
    QPushButton* BtnClose = nullptr;
    QTimer ClockTimer;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void buildLayout();
    void showPcClock(const QDateTime& now);

    LineLink& m_link;
    QWidget* m_mainWindow = nullptr;
    PcClock m_now;
};
