/*
 * Tests the message dialog, whose ShowMessageDialog call waits inside its own event loop and
 * returns the code of the button that ends the wait. Nothing answers until the call is already
 * waiting, so each test first schedules single-shot timers and only then makes the call. Those
 * callbacks run inside the wait, where they inspect the dialog and its locked windows and press a
 * button. The tests cover the layout for short and long texts, locking of the owner and second
 * window, nested and later waits, scripted answers through programPresenter, and unwinding when
 * the program closes the dialog or quits.
 */
#include "dialogs/Messageform.h"
#include "dialogs/ProgramPresenter.h"
#include "dialogs/WindowLock.h"
#include "support/ApplicationRun.h"
#include "support/ScriptedAnswers.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

// Presses a visible button of the dialog from inside its wait.
static void clickLater(TMessagesForm& form, QPushButton* TMessagesForm::*button, int delayMs = 20)
{
    // The timer can fire only while events are processed, so the click lands once
    // ShowMessageDialog is waiting. Parenting the timer to the form drops the click if the form
    // goes first. The member pointer is resolved when the timer fires, so the same helper can
    // press BtnOk, BtnYes or BtnNo.
    QTimer::singleShot(delayMs, &form, [&form, button] { QTest::mouseClick(form.*button, Qt::LeftButton); });
}

// QtTest runs each private slot as one test, and a slot ending in _data supplies rows to the slot
// of the same name. Here the slots are declared and then defined out of line, in an order that
// differs from this list.
class MessageFormTest : public QObject
{
    Q_OBJECT
private slots:
    void layoutFollowsTheText_data();
    void layoutFollowsTheText();
    void returnsTheButtonPressed();
    void ownerAndSecondWindowLockedWhileWaiting();
    void timersKeepRunningWhileWaiting();
    void nestedDialogsEachGetTheirOwnAnswer();
    void standInAnswersInsideTheRealWait();
    void userCannotDismissAWaitingCall_data();
    void userCannotDismissAWaitingCall();
    void programClosingTheDialogUnwindsTheCall_data();
    void programClosingTheDialogUnwindsTheCall();
    void quittingUnwindsEveryWaitingCall_data();
    void quittingUnwindsEveryWaitingCall();
    void textOfSeveralLinesGrowsTheDialog_data();
    void textOfSeveralLinesGrowsTheDialog();
    void answerFreesTheWindowsUnderALaterWait();
};

// The rows cover a wrapped message, a question, and one line of 400 × 6 = 2400 characters with
// nothing in it but spaces to break at.
void MessageFormTest::textOfSeveralLinesGrowsTheDialog_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    // A code-81 identifier from the line may hold line feeds.
    QTest::newRow("identifier of five lines")
        << QStringLiteral("ВТ-2М\nверсия 3.1\nсборка 2011\nзавод 7\nсерия А") << int(kMessageInformation);
    QTest::newRow("question of three lines")
        << QStringLiteral("Первая\nвторая\nтретья?") << int(kMessageQuestion);
    QTest::newRow("one line wider than the screen")
        << QStringLiteral("слово ").repeated(400) << int(kMessageWarning);
}

// The design's 220 x 94 is the least: a longer text is shown whole, the buttons below it, and
// the dialog stays inside the screen.
void MessageFormTest::textOfSeveralLinesGrowsTheDialog()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    TMessagesForm form;
    const bool question = kind == kMessageQuestion;
    clickLater(form, question ? &TMessagesForm::BtnNo : &TMessagesForm::BtnOk);
    bool checked = false;
    // The check fires at 5 ms, before the 20 ms click, so it sees the dialog while it is shown
    // with this text.
    QTimer::singleShot(5, &form, [&] {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(form.width() >= 220 && form.height() > 94);
        QVERIFY2(screen.contains(form.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                       .arg(form.frameGeometry().x())
                                                                       .arg(form.frameGeometry().y())
                                                                       .arg(form.frameGeometry().width())
                                                                       .arg(form.frameGeometry().height())
                                                                       .arg(screen.width())
                                                                       .arg(screen.height())));
        const QRect textArea = form.MsgText->geometry();
        // The whole text fits its label, and the label the dialog.
        const QSize needed = form.MsgText->wordWrap()
                                 ? QSize(textArea.width(), form.MsgText->heightForWidth(textArea.width()))
                                 : form.MsgText->sizeHint();
        QVERIFY(textArea.width() >= needed.width() && textArea.height() >= needed.height());
        QVERIFY(form.rect().contains(textArea));
        QPushButton* button = question ? form.BtnYes : form.BtnOk;
        QVERIFY(button->y() >= textArea.bottom());
        QVERIFY(form.rect().contains(button->geometry()));
        checked = true;
    });
    // The call returns only after the button is pressed. A failing QVERIFY inside the lambda only
    // leaves the lambda, so the flag proves the checks actually ran and passed.
    form.ShowMessageDialog(text, kCaptionMessage, kind, nullptr);
    QVERIFY(checked);

    // A short text afterwards has the design's size again.
    clickLater(form, &TMessagesForm::BtnOk);
    // Both single-shot timers are pending at once: the size check fires at 5 ms, and the OK click
    // at 20 ms ends the wait.
    QTimer::singleShot(5, &form, [&] { QCOMPARE(form.size(), QSize(220, 94)); });
    form.ShowMessageDialog(QStringLiteral("Готово"), kCaptionMessage, kMessageInformation, nullptr);
}

// Nested waits return last-in-first-out: a message answered while a later wait runs inside it
// cannot return yet. Its windows are free from the answer on, not from its return.
void MessageFormTest::answerFreesTheWindowsUnderALaterWait()
{
    TMessagesForm form;
    QWidget owner;
    QWidget second;
    bool freedUnderTheLaterWait = false;
    // Inside the message's wait a second QEventLoop starts, and the OK click comes from inside it.
    // The message is answered there, but its call cannot return until laterWait quits.
    // freedUnderTheLaterWait therefore records the windows' state between the answer and the
    // return.
    QTimer::singleShot(10, &form, [&] {
        QEventLoop laterWait; // a dialog the user opened over the message
        QTimer::singleShot(10, &form, [&] {
            QTest::mouseClick(form.BtnOk, Qt::LeftButton);
            freedUnderTheLaterWait = owner.isEnabled() && second.isEnabled() && !form.isVisible();
            laterWait.quit();
        });
        laterWait.exec();
    });
    QCOMPARE(form.ShowMessageDialog(QStringLiteral("Текст"), kCaptionMessage, kMessageInformation, &owner,
                                    &second),
             int(kAnswerOk));
    QVERIFY(freedUnderTheLaterWait);
    // After the return no lock may remain counted on the owner. The release at the answer must not
    // leave or double a count.
    QCOMPARE(WindowLock::lockCount(&owner), 0);
}

void MessageFormTest::layoutFollowsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("short message") << QStringLiteral("Порт занят") << int(kMessageError);
    QTest::newRow("short question") << QStringLiteral("Да?") << int(kMessageQuestion);
    QTest::newRow("long message") << QStringLiteral(
                                         "Таблица подключений успешно записана в БО, и это длинный текст")
                                  << int(kMessageInformation);
    QTest::newRow("long question")
        << QStringLiteral("Файл ConnectionTable.txt отсутствует. Создать файл со значениями по умолчпнию?")
        << int(kMessageQuestion);
}

void MessageFormTest::layoutFollowsTheText()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    TMessagesForm form;
    const bool question = kind == kMessageQuestion;
    clickLater(form, question ? &TMessagesForm::BtnNo : &TMessagesForm::BtnOk);
    int width = 0;
    QTimer::singleShot(5, &form, [&] {
        width = form.width();
        // The width is the label width plus 100, never below 220. For example, a 300 px label
        // gives 400, and an 80 px label gives 220.
        const int expected = std::max(form.MsgText->width() + 100, 220);
        QCOMPARE(width, expected);
        QCOMPARE(form.MsgText->pos(), QPoint(72, 17));
        if (question) {
            // The Yes and No pair spans 88 + 75 = 163 px and is centred. At width 220 Yes sits at
            // (220 − 163) / 2 = 28 and No at 28 + 88 = 116. A lone OK button sits at (220 − 75) /
            // 2 = 72.
            QCOMPARE(form.BtnYes->x(), (width - 163) / 2);
            QCOMPARE(form.BtnNo->x(), form.BtnYes->x() + 88);
            QVERIFY(form.BtnYes->isVisible() && form.BtnNo->isVisible() && !form.BtnOk->isVisible());
            QVERIFY(form.ImgQestionIcon->isVisible());
        } else {
            QCOMPARE(form.BtnOk->x(), (width - 75) / 2);
            QVERIFY(form.BtnOk->isVisible() && !form.BtnYes->isVisible());
        }
        // Only at the least width can the exact pixel positions be checked against fixed numbers.
        if (width == 220) { // the short texts: the positions are fixed numbers
            QCOMPARE(question ? form.BtnYes->x() : form.BtnOk->x(), question ? 28 : 72);
            if (question)
                QCOMPARE(form.BtnNo->x(), 116);
        }
    });
    form.ShowMessageDialog(text, QStringLiteral("Сообщение системы"), kind, nullptr);
    // A positive width shows that the layout callback ran. After the return the dialog and all
    // three buttons are hidden again.
    QVERIFY(width > 0);
    QVERIFY(!form.isVisible());
    QVERIFY(!form.BtnOk->isVisible() && !form.BtnYes->isVisible() && !form.BtnNo->isVisible());
}

void MessageFormTest::returnsTheButtonPressed()
{
    TMessagesForm form;
    clickLater(form, &TMessagesForm::BtnNo);
    QCOMPARE(form.ShowMessageDialog(QStringLiteral("Вопрос?"), kCaptionQuestion, kMessageQuestion, nullptr),
             int(kAnswerNo));
    clickLater(form, &TMessagesForm::BtnYes);
    QCOMPARE(form.ShowMessageDialog(QStringLiteral("Вопрос?"), kCaptionQuestion, kMessageQuestion, nullptr),
             int(kAnswerYes));
    clickLater(form, &TMessagesForm::BtnOk);
    QCOMPARE(form.ShowMessageDialog(QStringLiteral("Готово"), kCaptionMessage, kMessageWarning, nullptr),
             int(kAnswerOk));
    // The title left after the last call is that call's caption.
    QCOMPARE(form.windowTitle(), kCaptionMessage);
}

void MessageFormTest::ownerAndSecondWindowLockedWhileWaiting()
{
    TMessagesForm form;
    QWidget owner;
    QWidget second;
    QWidget bystander;
    bool checked = false;
    // The check runs while the dialog is waiting. The bystander was not passed to the call and
    // must stay enabled.
    QTimer::singleShot(10, &form, [&] {
        QVERIFY(!owner.isEnabled());
        QVERIFY(!second.isEnabled());
        QVERIFY(bystander.isEnabled());
        checked = true;
        QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    });
    form.ShowMessageDialog(QStringLiteral("Текст"), kCaptionMessage, kMessageInformation, &owner, &second);
    QVERIFY(checked);
    QVERIFY(owner.isEnabled());
    QVERIFY(second.isEnabled());
}

void MessageFormTest::timersKeepRunningWhileWaiting()
{
    TMessagesForm form;
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 5 ms timer over a wait of about 100 ms could tick about 20 times. Requiring only 5 ticks
    // still shows that the wait keeps processing timers, while leaving room for slow runs.
    timer.start(5);
    clickLater(form, &TMessagesForm::BtnOk, 100);
    form.ShowMessageDialog(QStringLiteral("Ждём"), kCaptionMessage, kMessageInformation, nullptr);
    QVERIFY(ticks >= 5);
}

void MessageFormTest::nestedDialogsEachGetTheirOwnAnswer()
{
    // The outer question must not take the answer pressed in the inner one.
    TMessagesForm form;
    QWidget owner;
    int inner = -1;
    QString outerTextAfterInner;
    // The inner message is opened from inside the outer question's wait, with its OK click
    // scheduled first. Once it returns, the form must show the outer question's text and Yes and
    // No buttons again, and only then is No pressed for the outer question.
    QTimer::singleShot(10, &form, [&] {
        clickLater(form, &TMessagesForm::BtnOk);
        inner = form.ShowMessageDialog(QStringLiteral("Команда выполнена"), kCaptionMessage,
                                       kMessageInformation, &owner);
        outerTextAfterInner = form.MsgText->text();
        // The inner call has already returned, but the outer call's lock on the owner is still in
        // force.
        QVERIFY(!owner.isEnabled()); // the outer dialog still holds it
        QVERIFY(form.BtnYes->isVisible() && !form.BtnOk->isVisible());
        clickLater(form, &TMessagesForm::BtnNo);
    });
    const int outer = form.ShowMessageDialog(QStringLiteral("Записать таблицу в БО?"), kCaptionQuestion,
                                             kMessageQuestion, &owner);
    QCOMPARE(inner, int(kAnswerOk));
    QCOMPARE(outer, int(kAnswerNo));
    QCOMPARE(outerTextAfterInner, QStringLiteral("Записать таблицу в БО?"));
    QVERIFY(owner.isEnabled());
    QCOMPARE(WindowLock::lockCount(&owner), 0);
}

void MessageFormTest::standInAnswersInsideTheRealWait()
{
    TMessagesForm form;
    QWidget owner;
    bool ownerLocked = false;
    QString shownInTheForm;
    {
        // The scripted answers apply only within this block. Questions get Yes and record what the
        // live form showed, and everything else gets OK.
        ScriptedAnswers answers;
        answers.answerWith([&](const ShownMessage& m) {
            if (m.kind != kMessageQuestion)
                return int(kAnswerOk);
            ownerLocked = !owner.isEnabled();
            shownInTheForm = form.isVisible() ? form.MsgText->text() : QString();
            return int(kAnswerYes);
        });
        QCOMPARE(programPresenter().showMessage(QStringLiteral("Записать?"), kCaptionQuestion,
                                                kMessageQuestion, &owner),
                 int(kAnswerYes));
        // The error box goes through the same script too. It is recorded after the question, as a
        // platform error box with an empty caption.
        programPresenter().showErrorBox(QStringLiteral("'x' is not a valid integer value"));
        QCOMPARE(answers.dialogue(),
                 (QStringList{questionEntry(QStringLiteral("Записать?")),
                              dialogueEntry(kPlatformErrorBox, QString(),
                                            QStringLiteral("'x' is not a valid integer value"))}));
    }
    // The stand-in answered from inside the real dialog's wait.
    QVERIFY(ownerLocked);
    QCOMPARE(shownInTheForm, QStringLiteral("Записать?"));
    QVERIFY(owner.isEnabled());
}

void MessageFormTest::userCannotDismissAWaitingCall_data()
{
    QTest::addColumn<bool>("escape"); // otherwise the window manager's close command
    QTest::newRow("Escape") << true;
    QTest::newRow("close command") << false;
}

void MessageFormTest::userCannotDismissAWaitingCall()
{
    QFETCH(bool, escape);
    TMessagesForm form;
    QWidget owner;
    bool stayedUp = false;
    bool ownerHeld = false;
    // Escape or the close command arrives at 10 ms. A check 20 ms later expects the question still
    // up and the owner still locked. Pressing Yes then ends the call, so its result shows that the
    // attempt to dismiss was ignored.
    QTimer::singleShot(10, &form, [&] {
        if (escape)
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            sendCloseCommand(form);
        QTimer::singleShot(20, &form, [&] {
            stayedUp = form.isVisible() && form.BtnYes->isVisible() && form.BtnNo->isVisible();
            ownerHeld = !owner.isEnabled();
            if (form.BtnYes->isVisible())
                QTest::mouseClick(form.BtnYes, Qt::LeftButton);
            else
                form.BtnYes->click(); // only so that a failing run does not wait for ever
        });
    });
    const int answer =
        form.ShowMessageDialog(QStringLiteral("Записать?"), kCaptionQuestion, kMessageQuestion, &owner);
    QVERIFY(stayedUp);
    QVERIFY(ownerHeld);
    QCOMPARE(answer, int(kAnswerYes)); // the answer still comes from the button
    QVERIFY(owner.isEnabled());
    QVERIFY(!form.isVisible());
}

void MessageFormTest::programClosingTheDialogUnwindsTheCall_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("answer");
    QTest::newRow("question: Нет") << int(kMessageQuestion) << int(kAnswerNo);
    QTest::newRow("message: OK") << int(kMessageInformation) << int(kAnswerOk);
    QTest::newRow("warning: OK") << int(kMessageWarning) << int(kAnswerOk);
}

void MessageFormTest::programClosingTheDialogUnwindsTheCall()
{
    QFETCH(int, kind);
    QFETCH(int, answer);
    TMessagesForm form;
    QWidget owner;
    // Here the program, not the user, closes the dialog. The call must return the row's expected
    // answer: No for a question, OK for a message or warning.
    QTimer::singleShot(10, &form, [&form] { form.close(); });
    QCOMPARE(form.ShowMessageDialog(QStringLiteral("Текст"), kCaptionMessage, kind, &owner), answer);
    QVERIFY(!form.isVisible());
    QVERIFY(owner.isEnabled());
}

void MessageFormTest::quittingUnwindsEveryWaitingCall_data()
{
    QTest::addColumn<bool>("quit"); // otherwise exit(), which closes no window
    QTest::newRow("quit") << true;
    QTest::newRow("exit") << false;
}

void MessageFormTest::quittingUnwindsEveryWaitingCall()
{
    // A message waits over a question when the program is told to end: both calls return at
    // once, the question with "Нет", and the dialog is not brought back.
    QFETCH(bool, quit);
    TMessagesForm form;
    QWidget owner;
    int outer = -1;
    int inner = -1;
    bool shownAgain = false;
    // The outer question waits, and at 10 ms the inner message opens inside that wait. Twenty
    // milliseconds later the application is told to quit or to exit(0). The inner call must then
    // return OK, the outer No, and shownAgain must show that the form was not shown again in
    // between.
    const bool ended = runApplicationUntilItEnds([&] {
        QTimer::singleShot(10, &form, [&] {
            QTimer::singleShot(20, [quit] { quit ? QCoreApplication::quit() : QCoreApplication::exit(0); });
            inner = form.ShowMessageDialog(QStringLiteral("Команда выполнена"), kCaptionMessage,
                                           kMessageInformation, &owner);
            shownAgain = form.isVisible();
        });
        outer = form.ShowMessageDialog(QStringLiteral("Записать таблицу в БО?"), kCaptionQuestion,
                                       kMessageQuestion, &owner);
    });
    QVERIFY(ended);
    QCOMPARE(inner, int(kAnswerOk));
    QCOMPARE(outer, int(kAnswerNo));
    QVERIFY(!shownAgain);
    QVERIFY(!form.isVisible());
    QVERIFY(owner.isEnabled());
}

QTEST_MAIN(MessageFormTest)
#include "tst_messageform.moc"
