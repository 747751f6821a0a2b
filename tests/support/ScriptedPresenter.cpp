/*
 * Records every dialog put to it, in order, and answers without any window: questions draw on the
 * scripted queue, everything else is acknowledged, and dialogue() turns the record into comparable
 * strings.
 */
#include "support/ScriptedPresenter.h"

#include "support/ScriptedAnswers.h"

int ScriptedPresenter::showMessage(const QString& text, const QString& caption, int kind, QObject* owner,
                                   QObject* second)
{
    m_shown.append(PresentedDialog{text, caption, kind, owner, second});
    // Only questions use up the script, so answers queued for questions stay lined up however many
    // messages come between them.
    if (kind != kMessageQuestion)
        return kAnswerOk;
    return m_script.isEmpty() ? int(kAnswerNo) : m_script.dequeue();
}

void ScriptedPresenter::showErrorBox(const QString& text)
{
    m_shown.append(PresentedDialog{text, QString(), kPlatformErrorBox});
}

void ScriptedPresenter::showPlainMessageBox(const QString& caption, const QString& text)
{
    m_shown.append(PresentedDialog{text, caption, kPlatformMessageBox});
}

QStringList ScriptedPresenter::dialogue() const
{
    QStringList out;
    for (const PresentedDialog& d : m_shown)
        out << dialogueEntry(d.kind, d.caption, d.text);
    return out;
}
