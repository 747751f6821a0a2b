#include "support/ScriptedAnswers.h"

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

ScriptedAnswers::ScriptedAnswers()
{
    TMessagesForm::clearShownMessages();
    TMessagesForm::setAnswerer([this](const ShownMessage& message) {
        if (!m_script.isEmpty())
            return m_script.dequeue();
        return message.kind == kMessageQuestion ? int(kAnswerNo) : int(kAnswerOk);
    });
}

ScriptedAnswers::~ScriptedAnswers()
{
    TMessagesForm::setAnswerer({});
}

QStringList ScriptedAnswers::texts() const
{
    QStringList out;
    for (const ShownMessage& m : TMessagesForm::shownMessages())
        out << m.text;
    return out;
}

QStringList ScriptedAnswers::dialogue() const
{
    QStringList out;
    for (const ShownMessage& m : TMessagesForm::shownMessages())
        out << dialogueEntry(m.kind, m.caption, m.text);
    return out;
}

void ScriptedAnswers::watchLocks(LocksSeen& seen, QWidget* mainWindow, QWidget* tool)
{
    TMessagesForm::setAnswerer([&seen, mainWindow, tool](const ShownMessage&) {
        seen.mainWindow = !mainWindow->isEnabled();
        seen.tool = !tool->isEnabled();
        return int(kAnswerOk);
    });
}
