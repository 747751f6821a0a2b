#pragma once

#include "dialogs/DialogPresenter.h"
#include "dialogs/MessageKinds.h"

#include <QQueue>
#include <QStringList>
#include <QVector>
#include <functional>

class QWidget;

// A dialog as it was put to the user.
struct ShownMessage
{
    QString text;
    QString caption;
    int kind = kMessageInformation;
};

// Returned by an answerer that leaves the dialog up for the test to click itself.
constexpr int kLeaveForUser = -1;
using MessageAnswerer = std::function<int(const ShownMessage&)>;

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

// Stands in for the user of the whole program while it lives: every dialog is recorded and
// shown in the real message form, and answered from inside its wait, so the program waits as it
// would for the user. Questions take the next scripted answer ("Нет" when the script is empty);
// messages are acknowledged. The platform's boxes are recorded and not shown.
class ScriptedAnswers : public DialogPresenter
{
public:
    ScriptedAnswers();
    ~ScriptedAnswers() override;
    ScriptedAnswers(const ScriptedAnswers&) = delete;
    ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

    void answerNext(int answer) { m_script.enqueue(answer); }
    // Leave the next dialog up, for a test that clicks it itself.
    void leaveNextForUser() { m_script.enqueue(kLeaveForUser); }
    // From now on `answerer` picks every answer instead of the script.
    void answerWith(MessageAnswerer answerer) { m_answerer = std::move(answerer); }
    // From now on the user answers: the dialogs and the platform's boxes come up for real and
    // nothing is recorded.
    void letTheUserAnswer();

    const QVector<ShownMessage>& shown() const { return m_shown; }
    QStringList texts() const;
    bool wasShown(const QString& text) const { return texts().contains(text); }
    // Every dialog so far as dialogueEntry() writes it.
    QStringList dialogue() const;
    // From now on acknowledges every dialog instead of following the script, noting in `seen`
    // which windows it held.
    void watchLocks(LocksSeen& seen, QWidget* mainWindow, QWidget* tool);
    void clear() { m_shown.clear(); }

    int showMessage(const QString& text, const QString& caption, int kind, QObject* owner,
                    QObject* second = nullptr) override;
    void showErrorBox(const QString& text) override;
    void showPlainMessageBox(const QString& caption, const QString& text) override;

private:
    int answerFor(const ShownMessage& message);

    QQueue<int> m_script;
    MessageAnswerer m_answerer;
    QVector<ShownMessage> m_shown;
    bool m_standingIn = true;
    DialogPresenter* m_replaced = nullptr;
};
