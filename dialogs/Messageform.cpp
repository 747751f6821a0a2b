#include "dialogs/Messageform.h"

#include "dialogs/NestedWait.h"
#include "dialogs/PlainLabel.h"
#include "dialogs/ScreenPlacement.h"
#include "dialogs/SkyBlue.h"
#include "dialogs/WindowLock.h"
#include "link/HandlerWaits.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace {
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = 55;
constexpr int kIconSize = 40;
constexpr int kYesNoSpan = 163;  // "Да", a gap of 13 and "Нет"
constexpr int kNoOffset = 88;    // left of "Нет" relative to "Да"
constexpr int kTextMargin = 100; // room for the icon and the right border
constexpr int kTextToButtons = 13;
constexpr int kButtonToBottom = 14; // 94 - 55 - 25 in the design

TMessagesForm* g_instance = nullptr;
MessageAnswerer g_answerer;
QVector<ShownMessage> g_shown;

// Kept only for an answerer to check against: a program running for weeks keeps no list of the
// dialogs it has shown.
void recordShown(const ShownMessage& message)
{
    if (g_answerer)
        g_shown.append(message);
}

// A platform box goes to the answerer standing in for the user, when there is one.
bool answeredInPlaceOfTheUser(const ShownMessage& message)
{
    if (!g_answerer)
        return false;
    g_shown.append(message);
    g_answerer(message);
    return true;
}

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

QLabel* makeIcon(QWidget* parent, QStyle::StandardPixmap pixmap)
{
    QLabel* label = plainLabel(QString(), parent);
    label->setGeometry(15, 5, kIconSize, kIconSize);
    label->setPixmap(parent->style()->standardIcon(pixmap).pixmap(kIconSize, kIconSize));
    label->hide();
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->resize(kButtonWidth, kButtonHeight);
    button->move(0, kButtonTop);
    button->hide();
    return button;
}
} // namespace

constexpr int kNoAnswerYet = -1;

struct TMessagesForm::PendingCall
{
    PendingCall(ShownMessage shown, QWidget* owner, QWidget* second)
        : message(std::move(shown)), lockOwner(std::in_place, owner), lockSecond(std::in_place, second)
    {}

    // The answer ends what the call holds, although the call itself returns only when every
    // wait started after it has returned.
    void answer(int button)
    {
        answered = button;
        lockOwner.reset();
        lockSecond.reset();
    }

    ShownMessage message;
    int answered = kNoAnswerYet;
    std::optional<WindowLock> lockOwner;
    std::optional<WindowLock> lockSecond;
    NestedWait wait;
    QObject lifetime; // what is queued for this call goes with it
};

TMessagesForm::TMessagesForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Заголовок сообшения"));
    paintSkyBlue(this);
    setFixedSize(kMinimumWidth, kHeight);

    ImgErrorIcon = makeIcon(this, QStyle::SP_MessageBoxCritical);
    ImgInfoIcon = makeIcon(this, QStyle::SP_MessageBoxInformation);
    ImgQestionIcon = makeIcon(this, QStyle::SP_MessageBoxQuestion);
    ImgWarningIcon = makeIcon(this, QStyle::SP_MessageBoxWarning);

    // Messages carry texts from the line and from files (a firmware identifier, a file name).
    MsgText = plainLabel(QStringLiteral("Текст сообщения"), this);
    MsgText->move(72, 17);
    MsgText->adjustSize();

    BtnOk = makeButton(this, QStringLiteral("OK"));
    BtnYes = makeButton(this, QStringLiteral("Да"));
    BtnNo = makeButton(this, QStringLiteral("Нет"));
    connect(BtnOk, &QPushButton::clicked, this, &TMessagesForm::BtnOkClick);
    connect(BtnYes, &QPushButton::clicked, this, &TMessagesForm::BtnYesClick);
    connect(BtnNo, &QPushButton::clicked, this, &TMessagesForm::BtnNoClick);

    if (!g_instance)
        g_instance = this;
}

TMessagesForm::~TMessagesForm()
{
    // Nobody may wait on a destroyed dialog.
    abandonCalls();
    if (g_instance == this)
        g_instance = nullptr;
}

TMessagesForm* TMessagesForm::instance()
{
    return g_instance;
}

void TMessagesForm::setAnswerer(MessageAnswerer answerer)
{
    g_answerer = std::move(answerer);
}

const QVector<ShownMessage>& TMessagesForm::shownMessages()
{
    return g_shown;
}

void TMessagesForm::clearShownMessages()
{
    g_shown.clear();
}

QLabel* TMessagesForm::iconFor(int kind) const
{
    switch (kind) {
    case kMessageError:
        return ImgErrorIcon;
    case kMessageQuestion:
        return ImgQestionIcon;
    case kMessageWarning:
        return ImgWarningIcon;
    default:
        return ImgInfoIcon;
    }
}

void TMessagesForm::hideControls()
{
    for (QWidget* w :
         {static_cast<QWidget*>(ImgErrorIcon), static_cast<QWidget*>(ImgInfoIcon),
          static_cast<QWidget*>(ImgQestionIcon), static_cast<QWidget*>(ImgWarningIcon),
          static_cast<QWidget*>(BtnOk), static_cast<QWidget*>(BtnYes), static_cast<QWidget*>(BtnNo)})
        w->hide();
}

void TMessagesForm::present(const PendingCall& call)
{
    hideControls();
    setWindowTitle(call.message.caption);

    // The design's 220 x 94 is the least the dialog takes; a longer text or one of several lines
    // (an identifier from the line may hold line feeds) widens and heightens it, within the
    // screen, and the buttons go below the text.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
    // The frame is known once the window exists: make it before the first showing.
    create();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const int widestClient = std::max(kMinimumWidth, area.width() - frame.left() - frame.right());
    MsgText->setWordWrap(false);
    MsgText->setText(call.message.text);
    MsgText->adjustSize();
    if (MsgText->width() + kTextMargin > widestClient) {
        // Too wide for the screen: the text breaks into lines within it.
        const int textWidth = widestClient - kTextMargin;
        MsgText->setWordWrap(true);
        MsgText->resize(textWidth, MsgText->heightForWidth(textWidth));
    }
    const int width = std::min(std::max(MsgText->width() + kTextMargin, kMinimumWidth), widestClient);
    const int buttonTop = std::max(kButtonTop, MsgText->y() + MsgText->height() + kTextToButtons);
    const int tallestClient = std::max(kHeight, area.height() - frame.top() - frame.bottom());
    const int height =
        std::min(std::max(buttonTop + kButtonHeight + kButtonToBottom, kHeight), tallestClient);
    setFixedSize(width, height);

    iconFor(call.message.kind)->show();
    if (call.message.kind == kMessageQuestion) {
        BtnYes->move((width - kYesNoSpan) / 2, buttonTop);
        BtnNo->move(BtnYes->x() + kNoOffset, buttonTop);
        BtnYes->show();
        BtnNo->show();
    } else {
        BtnOk->move((width - kButtonWidth) / 2, buttonTop);
        BtnOk->show();
    }

    placeInsideArea(this, area.center(), area);
    show();
    raise();
    activateWindow();
}

void TMessagesForm::BtnOkClick()
{
    press(kAnswerOk);
}

void TMessagesForm::BtnYesClick()
{
    press(kAnswerYes);
}

void TMessagesForm::BtnNoClick()
{
    press(kAnswerNo);
}

void TMessagesForm::press(int answer)
{
    if (m_calls.isEmpty())
        return;
    PendingCall* call = m_calls.last();
    if (call->answered != kNoAnswerYet)
        return;
    call->answer(answer);
    hideControls();
    hide();
    call->wait.finish();
}

void TMessagesForm::abandonCalls()
{
    for (PendingCall* call : qAsConst(m_calls)) {
        if (call->answered != kNoAnswerYet)
            continue;
        call->answer(unwoundAnswer(call->message.kind));
        call->wait.abandon();
    }
}

void TMessagesForm::reject()
{
    // Escape: a waiting call ends only by its buttons.
    if (m_calls.isEmpty())
        QDialog::reject();
}

void TMessagesForm::closeEvent(QCloseEvent* event)
{
    if (m_calls.isEmpty()) {
        QDialog::closeEvent(event);
        return;
    }
    // The user's close command (Alt+F4, the window manager) is ignored like Escape. A close
    // the program makes itself comes from its end, which must not wait for the user.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    abandonCalls();
    hideControls();
    event->accept();
}

void TMessagesForm::showWaitingCall()
{
    // The dialog a returning call was shown over is waiting still: bring it back.
    if (!m_calls.isEmpty() && m_calls.last()->answered == kNoAnswerYet) {
        present(*m_calls.last());
        return;
    }
    hideControls();
    hide();
}

int TMessagesForm::ShowMessageDialog(const QString& text, const QString& caption, int kind, QWidget* owner,
                                     QWidget* second)
{
    PendingCall call(ShownMessage{text, caption, kind}, owner, second);

    m_calls.append(&call);
    recordShown(call.message);
    present(call);

    if (g_answerer) {
        // Answer from inside the wait, so that the nested loop really runs.
        QTimer::singleShot(0, &call.lifetime, [this, &call] {
            if (call.answered != kNoAnswerYet || m_calls.isEmpty() || m_calls.last() != &call)
                return;
            const int answer = g_answerer(call.message);
            if (answer >= kAnswerOk && answer <= kAnswerNo && m_calls.last() == &call)
                press(answer);
        });
    }

    // A wait returns unanswered only when the program is ending: so do the calls below it.
    if (!call.wait.wait())
        abandonCalls();
    m_calls.removeOne(&call);
    showWaitingCall();
    return call.answered;
}

int ShowMessageDialog(const QString& text, const QString& caption, int kind, QWidget* owner, QWidget* second)
{
    TMessagesForm* form = TMessagesForm::instance();
    if (!form)
        form = new TMessagesForm; // lives as long as the program; the first one becomes the instance
    return form->ShowMessageDialog(text, caption, kind, owner, second);
}

void ShowErrorBox(const QString& text)
{
    if (answeredInPlaceOfTheUser(ShownMessage{text, QString(), kPlatformErrorBox}))
        return;
    // The text quotes what the user or the settings gave, which must not be taken for markup.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    execPlatformBox(box);
}

void ShowPlainMessageBox(const QString& caption, const QString& text)
{
    if (answeredInPlaceOfTheUser(ShownMessage{text, caption, kPlatformMessageBox}))
        return;
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    execPlatformBox(box);
}
