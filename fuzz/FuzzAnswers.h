#pragma once

#include "dialogs/DialogPresenter.h"

#include <functional>

// Answers every dialog of a fuzzed program in the user's place: each is shown in the real
// message form and answered from inside its wait, so the nested waits run as they would for the
// user; the platform's boxes are passed over. Stands in while it lives.
class FuzzAnswers : public DialogPresenter
{
public:
    // `answerTo` picks the button for a dialog of the given kind.
    explicit FuzzAnswers(std::function<int(int kind)> answerTo);
    ~FuzzAnswers() override;
    FuzzAnswers(const FuzzAnswers&) = delete;
    FuzzAnswers& operator=(const FuzzAnswers&) = delete;

    int showMessage(const QString& text, const QString& caption, int kind, QObject* owner,
                    QObject* second = nullptr) override;
    void showErrorBox(const QString&) override {}
    void showPlainMessageBox(const QString&, const QString&) override {}

private:
    std::function<int(int kind)> m_answerTo;
    DialogPresenter* m_replaced = nullptr;
};
