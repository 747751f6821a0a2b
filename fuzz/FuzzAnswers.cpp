/*
 * Takes the dialog presenter's place for as long as it lives, and puts back the one it replaced
 * when destroyed.
 */
#include "fuzz/FuzzAnswers.h"

#include "dialogs/Messageform.h"
#include "dialogs/ProgramPresenter.h"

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
    QObject pending;
    // Arms the form to answer its next wait with m_answerTo(kind), passing a local object that
    // lives only until this call returns.
    TMessagesForm::answerNextCallFromInside(&pending, [this, kind] { return m_answerTo(kind); });
    return messageFormPresenter().showMessage(text, caption, kind, owner, second);
}
