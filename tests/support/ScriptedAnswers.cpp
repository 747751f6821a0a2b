#include "support/ScriptedAnswers.h"

#include "dialogs/Messageform.h"
#include "dialogs/ProgramPresenter.h"

#include <QTimer>
#include <QWidget>

QString dialogueEntry(int kind, const QString& caption, const QString& text)
{
    return QStringLiteral("%1|%2|%3").arg(kind).arg(caption, text);
}

QString questionEntry(const QString& text)
{
    return dialogueEntry(kMessageQuestion, kCaptionQuestion, text);
}

QString warningEntry(const QString& text)
{
    return dialogueEntry(kMessageWarning, kCaptionMessage, text);
}

QString informationEntry(const QString& text, const QString& caption)
{
    return dialogueEntry(kMessageInformation, caption, text);
}

ScriptedAnswers::ScriptedAnswers() : m_replaced(standInForTheUser(this)) {}

ScriptedAnswers::~ScriptedAnswers()
{
    if (m_standingIn)
        standInForTheUser(m_replaced);
}

void ScriptedAnswers::letTheUserAnswer()
{
    if (m_standingIn)
        standInForTheUser(m_replaced);
    m_standingIn = false;
}

int ScriptedAnswers::answerFor(const ShownMessage& message)
{
    if (m_answerer)
        return m_answerer(message);
    if (!m_script.isEmpty())
        return m_script.dequeue();
    return message.kind == kMessageQuestion ? int(kAnswerNo) : int(kAnswerOk);
}

int ScriptedAnswers::showMessage(const QString& text, const QString& caption, int kind, QObject* owner,
                                 QObject* second)
{
    const ShownMessage message{text, caption, kind};
    m_shown.append(message);
    // The form the call is about to appear in, and how deep in it: the answer comes from inside
    // the wait, so that the nested loop really runs, and only while this call is on top.
    DialogPresenter& form = messageFormPresenter();
    TMessagesForm* const shownIn = TMessagesForm::instance();
    const int depth = shownIn ? shownIn->waitingCalls() + 1 : 1;
    auto* const pending = new QObject;
    QTimer::singleShot(0, pending, [this, message, depth] {
        TMessagesForm* const dialog = TMessagesForm::instance();
        if (!dialog || dialog->waitingCalls() != depth)
            return;
        switch (answerFor(message)) {
        case kAnswerOk:
            dialog->BtnOkClick();
            break;
        case kAnswerYes:
            dialog->BtnYesClick();
            break;
        case kAnswerNo:
            dialog->BtnNoClick();
            break;
        default: // left for the test to click
            break;
        }
    });
    const int answer = form.showMessage(text, caption, kind, owner, second);
    delete pending;
    return answer;
}

void ScriptedAnswers::showErrorBox(const QString& text)
{
    const ShownMessage message{text, QString(), kPlatformErrorBox};
    m_shown.append(message);
    answerFor(message);
}

void ScriptedAnswers::showPlainMessageBox(const QString& caption, const QString& text)
{
    const ShownMessage message{text, caption, kPlatformMessageBox};
    m_shown.append(message);
    answerFor(message);
}

QStringList ScriptedAnswers::texts() const
{
    QStringList out;
    for (const ShownMessage& m : m_shown)
        out << m.text;
    return out;
}

QStringList ScriptedAnswers::dialogue() const
{
    QStringList out;
    for (const ShownMessage& m : m_shown)
        out << dialogueEntry(m.kind, m.caption, m.text);
    return out;
}

void ScriptedAnswers::watchLocks(LocksSeen& seen, QWidget* mainWindow, QWidget* tool)
{
    answerWith([&seen, mainWindow, tool](const ShownMessage&) {
        seen.mainWindow = !mainWindow->isEnabled();
        seen.tool = !tool->isEnabled();
        return int(kAnswerOk);
    });
}
