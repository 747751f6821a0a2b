#include "dialogs/Messageform.h"

#include "dialogs/NestedWait.h"
#include "dialogs/PlainLabel.h"
#include "dialogs/ScreenPlacement.h"
#include "dialogs/SkyBlue.h"
#include "dialogs/WindowLock.h"

#include <QApplication>
#include <QCloseEvent>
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
    PendingCall(const QString& text, const QString& caption, int kind, QWidget* owner, QWidget* second)
        : text(text), caption(caption), kind(kind), lockOwner(std::in_place, owner),
          lockSecond(std::in_place, second)
    {}

    // The answer ends what the call holds, although the call itself returns only when every
    // wait started after it has returned.
    void answer(int button)
    {
        answered = button;
        lockOwner.reset();
        lockSecond.reset();
    }

    QString text;
    QString caption;
    int kind = kMessageInformation;
    int answered = kNoAnswerYet;
    std::optional<WindowLock> lockOwner;
    std::optional<WindowLock> lockSecond;
    NestedWait wait;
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
    setWindowTitle(call.caption);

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
    MsgText->setText(call.text);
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

    iconFor(call.kind)->show();
    if (call.kind == kMessageQuestion) {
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

void TMessagesForm::answerNextCallFromInside(QObject* context, std::function<int()> pick)
{
    const TMessagesForm* const shownIn = instance();
    const int depth = shownIn ? shownIn->waitingCalls() + 1 : 1;
    QTimer::singleShot(0, context, [depth, pick = std::move(pick)] {
        TMessagesForm* const form = instance();
        if (!form || form->waitingCalls() != depth)
            return;
        const int answer = pick();
        if (answer == kAnswerOk || answer == kAnswerYes || answer == kAnswerNo)
            form->press(answer);
    });
}

void TMessagesForm::abandonCalls()
{
    for (PendingCall* call : qAsConst(m_calls)) {
        if (call->answered != kNoAnswerYet)
            continue;
        call->answer(unwoundAnswer(call->kind));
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
    PendingCall call(text, caption, kind, owner, second);

    m_calls.append(&call);
    present(call);

    // A wait returns unanswered only when the program is ending: so do the calls below it.
    if (!call.wait.wait())
        abandonCalls();
    m_calls.removeOne(&call);
    showWaitingCall();
    return call.answered;
}
