#include "fuzz/FuzzAnswers.h"

#include "dialogs/Messageform.h"
#include "dialogs/ProgramPresenter.h"

#include <QTimer>

FuzzAnswers::FuzzAnswers(std::function<int(int kind)> answerTo)
    : m_answerTo(std::move(answerTo)), m_replaced(standInForTheUser(this))
{}

FuzzAnswers::~FuzzAnswers()
{
    standInForTheUser(m_replaced);
}

int FuzzAnswers::showMessage(const QString& text, const QString& caption, int kind, QObject* owner,
                             QObject* second)
{
    const TMessagesForm* shownIn = TMessagesForm::instance();
    const int depth = shownIn ? shownIn->waitingCalls() + 1 : 1;
    QObject pending;
    QTimer::singleShot(0, &pending, [this, kind, depth] {
        TMessagesForm* const dialog = TMessagesForm::instance();
        if (!dialog || dialog->waitingCalls() != depth)
            return;
        switch (m_answerTo(kind)) {
        case kAnswerYes:
            dialog->BtnYesClick();
            break;
        case kAnswerNo:
            dialog->BtnNoClick();
            break;
        default:
            dialog->BtnOkClick();
            break;
        }
    });
    return messageFormPresenter().showMessage(text, caption, kind, owner, second);
}
