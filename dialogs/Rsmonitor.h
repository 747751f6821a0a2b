#pragma once

#include "dialogs/LineMonitorModel.h"
#include "dialogs/ToolDialog.h"

class LineLink;
class LineListView;
class QLineEdit;
class QPushButton;

// Window "Данные на линии RS": every received byte in hex, every complete frame as text, and
// the address and function code of the latest frame. It records only while receiving is on.
class TDataRSForm : public ToolDialog
{
    Q_OBJECT
public:
    explicit TDataRSForm(LineLink& link, QWidget* anchor = nullptr);

    void RSDataRecivClick();
    void ClearButtonClick();
    // However the window is closed: recording stops; the lists keep what they hold.
    void FormClose();

    RawByteListModel& rawBytes() { return *m_rawBytes; }
    FrameListModel& frames() { return *m_frames; }

    LineListView* LineRSMemo = nullptr;
    LineListView* DataRS = nullptr;
    QLineEdit* AdrBO = nullptr;
    QLineEdit* MsgNum = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* RSDataReciv = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setReceiving(bool on);
    void showFrame(const QByteArray& frameText);
    void showLatestHeading();

    LineLink& m_link;
    RawByteListModel* m_rawBytes = nullptr;
    FrameListModel* m_frames = nullptr;
    // The latest frame's address and code reach the edits on the lists' ticks, not per frame.
    FrameHeading m_latestHeading;
    bool m_headingShown = true;
};
