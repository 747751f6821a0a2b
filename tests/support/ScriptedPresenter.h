#pragma once

#include "dialogs/DialogPresenter.h"
#include "dialogs/MessageKinds.h"

#include <QQueue>
#include <QStringList>
#include <QVector>

// A question or message as it was put to the presenter, with the windows it would disable.
struct PresentedDialog
{
    QString text;
    QString caption;
    int kind = kMessageInformation;
    QObject* owner = nullptr;
    QObject* second = nullptr;
};

// Stands for the user in widget-free tests: questions take the next scripted answer ("Нет" when
// the script is empty), messages and boxes are acknowledged, and every one is recorded.
class ScriptedPresenter : public DialogPresenter
{
public:
    void answerNext(int answer) { m_script.enqueue(answer); }

    int showMessage(const QString& text, const QString& caption, int kind, QObject* owner,
                    QObject* second = nullptr) override;
    void showErrorBox(const QString& text) override;
    void showPlainMessageBox(const QString& caption, const QString& text) override;

    const QVector<PresentedDialog>& shown() const { return m_shown; }
    // Every dialog so far as dialogueEntry() writes it.
    QStringList dialogue() const;
    void clear() { m_shown.clear(); }

private:
    QQueue<int> m_script;
    QVector<PresentedDialog> m_shown;
};
