#pragma once

#include "dialogs/Messageform.h"

#include <QQueue>

class QWidget;

// A dialog as "kind|caption|text", so a whole dialogue compares as one list.
QString dialogueEntry(int kind, const QString& caption, const QString& text);
QString questionEntry(const QString& text);
QString warningEntry(const QString& text);
QString informationEntry(const QString& text, const QString& caption = kCaptionMessage);

// Whether the main window and a tool window were disabled while a dialog was up.
struct LocksSeen
{
    bool mainWindow = false;
    bool tool = false;
};

// Answers the program's dialogs from a script and records every dialog asked. Questions take
// the next scripted answer ("Нет" when the script is empty); messages are acknowledged.
class ScriptedAnswers
{
public:
    ScriptedAnswers();
    ~ScriptedAnswers();

    void answerNext(int answer) { m_script.enqueue(answer); }
    // Leave the next dialog up, for a test that clicks it itself.
    void leaveNextForUser() { m_script.enqueue(kLeaveForUser); }

    const QVector<ShownMessage>& shown() const { return TMessagesForm::shownMessages(); }
    QStringList texts() const;
    bool wasShown(const QString& text) const { return texts().contains(text); }
    // Every dialog so far as dialogueEntry() writes it.
    QStringList dialogue() const;
    // From now on acknowledges every dialog instead of following the script, noting in `seen`
    // which windows it held.
    void watchLocks(LocksSeen& seen, QWidget* mainWindow, QWidget* tool);
    void clear() { TMessagesForm::clearShownMessages(); }

private:
    QQueue<int> m_script;
};
