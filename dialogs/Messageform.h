#pragma once

#include "dialogs/MessageKinds.h"

#include <QDialog>
#include <QVector>

#include <functional>

class QLabel;
class QPushButton;

// The system's one message and question dialog. A call shows it, disables the windows it is
// given, and waits in a nested event loop, so timers, the port and every other window keep
// working until a button is pressed. A call made while another waits stacks on top of it;
// each call returns the button pressed in its own dialog, and the outer dialog comes back
// when the inner one is answered.
//
// A button is the only way out for the user: Escape and the window manager's close command are
// ignored while a call waits. When the program closes the dialog itself (it is ending), the
// waiting calls return unwoundAnswer() of their kind.
class TMessagesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMessagesForm(QWidget* parent = nullptr);
    ~TMessagesForm() override;

    int ShowMessageDialog(const QString& text, const QString& caption, int kind, QWidget* owner,
                          QWidget* second = nullptr);

    void BtnOkClick();
    void BtnYesClick();
    void BtnNoClick();

    void reject() override;

    // The instance every call goes to; the program creates it with its other windows.
    static TMessagesForm* instance();

    // Calls waiting for their answer, the latest shown on top.
    int waitingCalls() const { return int(m_calls.size()); }

    // For stand-ins that answer in the user's place: once the event loop turns, presses the button
    // that `pick` names in the call about to be made, from inside its wait (so the nested loop
    // really runs), and only while that call is on top. Any value but kAnswerOk, kAnswerYes and
    // kAnswerNo presses nothing. Dropped with `context`.
    static void answerNextCallFromInside(QObject* context, std::function<int()> pick);

    QLabel* MsgText = nullptr;
    QLabel* ImgErrorIcon = nullptr;
    QLabel* ImgInfoIcon = nullptr;
    QLabel* ImgQestionIcon = nullptr;
    QLabel* ImgWarningIcon = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnYes = nullptr;
    QPushButton* BtnNo = nullptr;

    static constexpr int kMinimumWidth = 220;
    static constexpr int kHeight = 94;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct PendingCall;

    void present(const PendingCall& call);
    void showWaitingCall();
    void press(int answer);
    void abandonCalls();
    void hideControls();
    QLabel* iconFor(int kind) const;

    QVector<PendingCall*> m_calls;
};
