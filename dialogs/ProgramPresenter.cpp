#include "dialogs/ProgramPresenter.h"

#include "dialogs/Messageform.h"
#include "link/HandlerWaits.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {
// Runs a platform box. Opened by a frame handler, it holds the receive path until it is
// answered, not until its call returns.
void execPlatformBox(QMessageBox& box)
{
    HandlerWaits::Wait hold;
    const QMetaObject::Connection answered =
        QObject::connect(&box, &QDialog::finished, &box, [&hold] { hold.answered(); });
    box.exec();
    QObject::disconnect(answered);
}

class MessageFormPresenter : public DialogPresenter
{
public:
    int showMessage(const QString& text, const QString& caption, int kind, QObject* owner,
                    QObject* second) override
    {
        TMessagesForm* form = TMessagesForm::instance();
        if (!form)
            form = new TMessagesForm; // lives as long as the program; the first one becomes the instance
        return form->ShowMessageDialog(text, caption, kind, qobject_cast<QWidget*>(owner),
                                       qobject_cast<QWidget*>(second));
    }

    void showErrorBox(const QString& text) override
    {
        // The text quotes what the user or the settings gave, which must not be taken for markup.
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        execPlatformBox(box);
    }

    void showPlainMessageBox(const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        execPlatformBox(box);
    }
};

// Counts a call for as long as it waits for its answer.
class WaitCount
{
public:
    explicit WaitCount(int& count) : m_count(count) { ++m_count; }
    ~WaitCount() { --m_count; }
    WaitCount(const WaitCount&) = delete;
    WaitCount& operator=(const WaitCount&) = delete;

private:
    int& m_count;
};

// Hands each call to whoever answers at the moment of the call, so that a window may keep the
// presenter it was given when it was made.
class CurrentPresenter : public DialogPresenter
{
public:
    int showMessage(const QString& text, const QString& caption, int kind, QObject* owner,
                    QObject* second) override
    {
        const WaitCount count(m_waiting);
        return current().showMessage(text, caption, kind, owner, second);
    }
    void showErrorBox(const QString& text) override
    {
        const WaitCount count(m_waiting);
        current().showErrorBox(text);
    }
    void showPlainMessageBox(const QString& caption, const QString& text) override
    {
        const WaitCount count(m_waiting);
        current().showPlainMessageBox(caption, text);
    }

    DialogPresenter* m_standIn = nullptr;
    int m_waiting = 0;

private:
    DialogPresenter& current() { return m_standIn ? *m_standIn : messageFormPresenter(); }
};

CurrentPresenter& currentPresenter()
{
    static CurrentPresenter presenter;
    return presenter;
}
} // namespace

DialogPresenter& messageFormPresenter()
{
    static MessageFormPresenter presenter;
    return presenter;
}

DialogPresenter& programPresenter()
{
    return currentPresenter();
}

int dialogsWaiting()
{
    return currentPresenter().m_waiting;
}

DialogPresenter* standInForTheUser(DialogPresenter* presenter)
{
    DialogPresenter* replaced = currentPresenter().m_standIn;
    currentPresenter().m_standIn = presenter;
    return replaced;
}
