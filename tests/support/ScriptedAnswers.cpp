/*
 * Replaces the program's message presenter with a scripted user. The constructor installs this
 * object through standInForTheUser and keeps the presenter it returns; the destructor or
 * letTheUserAnswer puts that presenter back. Every message shown is recorded, and answerFor picks
 * its answer.
 */
#include "support/ScriptedAnswers.h"

#include "dialogs/Messageform.h"
#include "dialogs/ProgramPresenter.h"

#include <QWidget>

QString dialogueEntry(int kind, const QString& caption, const QString& text)
{
    // For example, kind 3, caption A and text B give "3|A|B".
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
    // An answerer comes first, then the next scripted answer. With neither, a question gets No and
    // any other message gets Ok.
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
    // The answer is registered against pending, which lives only until this call returns, and the
    // real message form is then shown.
    QObject pending;
    TMessagesForm::answerNextCallFromInside(&pending, [this, message] { return answerFor(message); });
    return messageFormPresenter().showMessage(text, caption, kind, owner, second);
}

void ScriptedAnswers::showErrorBox(const QString& text)
{
    const ShownMessage message{text, QString(), kPlatformErrorBox};
    m_shown.append(message);
    // Nothing is shown, but answerFor still runs, so a scripted answer is used up and the answerer
    // sees the message.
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
    // seen is held by reference and must outlive the messages answered. Each answer records
    // whether the main window and the tool were disabled at that moment, then answers Ok.
    answerWith([&seen, mainWindow, tool](const ShownMessage&) {
        seen.mainWindow = !mainWindow->isEnabled();
        seen.tool = !tool->isEnabled();
        return int(kAnswerOk);
    });
}
