/*
 * The line monitor window lists every byte the link reports and every complete frame, and shows
 * the address and function code of the latest frame. Arrivals are stored in the two batched models
 * at once, and each one only asks the shared refresh tick for a pass. On that tick the pending
 * rows of both lists are shown and the heading fields are updated, so a burst of traffic costs one
 * repaint. The button switches receiving on the link, and recording stops whenever the window
 * closes or the program hides it.
 */
#include "dialogs/Rsmonitor.h"

#include "dialogs/LineListView.h"
#include "dialogs/LineMonitorModel.h"
#include "dialogs/PlainLabel.h"
#include "dialogs/RefreshTick.h"
#include "dialogs/SkyBlue.h"
#include "link/LineLink.h"

#include <QGridLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kStartText = QStringLiteral("Начать прием");
const QString kStopText = QStringLiteral("Остановить прием");

LineListView* makeList(QAbstractItemModel* model, QWidget* parent)
{
    auto* view = new LineListView(parent);
    view->setModel(model);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return view;
}
} // namespace

TDataRSForm::TDataRSForm(LineLink& link, QWidget* anchor)
    : ToolDialog(anchor, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                             Qt::WindowCloseButtonHint),
      m_link(link), m_rawBytes(new RawByteListModel(this)), m_frames(new FrameListModel(this))
{
    // The lists take in new lines on the refresh tick: a piece of the line read from the port
    // costs no pass of the event loop of its own. Connected before the views, which take the
    // lines in on the same tick.
    m_rawBytes->setShowsRowsItself(false);
    m_frames->setShowsRowsItself(false);
    // With showsRowsItself off, this slot is what shows rows: each tick shows, in both lists,
    // every row stored since the last tick.
    connect(&RefreshTick::shared(), &RefreshTick::ticked, this, [this] {
        m_rawBytes->showPendingRows();
        m_frames->showPendingRows();
    });
    setWindowTitle(QStringLiteral("Данные на линии RS"));
    resize(924, 223);
    paintSkyBlue(this);

    LineRSMemo = makeList(m_rawBytes, this);
    LineRSMemo->setFixedWidth(65);
    DataRS = makeList(m_frames, this);
    AdrBO = new QLineEdit(this);
    MsgNum = new QLineEdit(this);
    AdrBO->setFixedWidth(41);
    MsgNum->setFixedWidth(41);
    ClearButton = new QPushButton(QStringLiteral("Очистить"), this);
    RSDataReciv = new QPushButton(kStartText, this);
    ClearButton->setFixedSize(121, 25);
    RSDataReciv->setFixedSize(121, 25);

    auto* fields = new QGridLayout;
    fields->addWidget(plainLabel(QStringLiteral("Адрес БО"), this), 0, 0);
    fields->addWidget(AdrBO, 0, 1);
    fields->addWidget(plainLabel(QStringLiteral("# Сообщения"), this), 1, 0);
    fields->addWidget(MsgNum, 1, 1);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addLayout(fields);
    rightColumn->addStretch();
    rightColumn->addWidget(ClearButton);
    rightColumn->addWidget(RSDataReciv);

    auto* grid = new QGridLayout(this);
    grid->addWidget(plainLabel(QStringLiteral("Линия RS"), this), 0, 0);
    grid->addWidget(plainLabel(QStringLiteral("Принятые посылки"), this), 0, 1);
    grid->addWidget(LineRSMemo, 1, 0);
    grid->addWidget(DataRS, 1, 1);
    grid->addLayout(rightColumn, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(ClearButton, &QPushButton::clicked, this, &TDataRSForm::ClearButtonClick);
    connect(RSDataReciv, &QPushButton::clicked, this, &TDataRSForm::RSDataRecivClick);
    // The bytes are stored immediately. request() starts the timer only when it is idle, so all
    // the pieces that land within 40 ms share one tick.
    connect(&m_link, &LineLink::monitoredBytes, this, [this](const QByteArray& bytes) {
        m_rawBytes->append(bytes);
        RefreshTick::shared().request();
    });
    connect(&m_link, &LineLink::monitoredFrame, this, &TDataRSForm::showFrame);
    // The heading is shown on the same tick as the frame's row. With no new frame, this slot
    // returns at once.
    connect(&RefreshTick::shared(), &RefreshTick::ticked, this, &TDataRSForm::showLatestHeading);
}

void TDataRSForm::setReceiving(bool on)
{
    m_link.setMonitorReceiving(on);
    RSDataReciv->setText(on ? kStopText : kStartText);
}

void TDataRSForm::RSDataRecivClick()
{
    // The toggle reads the link's own state, not the button's label, so the label is brought back
    // in line with the link on every press.
    setReceiving(!m_link.monitorReceiving());
}

void TDataRSForm::ClearButtonClick()
{
    m_rawBytes->clear();
    m_frames->clear();
    // Without this, a frame arriving just before Clear would leave a heading pending, and the next
    // tick would write its numbers back into the emptied fields.
    m_headingShown = true;
    AdrBO->clear();
    MsgNum->clear();
}

void TDataRSForm::showFrame(const QByteArray& frameText)
{
    m_frames->append(frameText);
    // Only the latest heading is kept. When several frames arrive between ticks, only the last
    // one's numbers ever reach the fields.
    m_latestHeading = frameHeading(frameText);
    m_headingShown = false;
    RefreshTick::shared().request();
}

void TDataRSForm::showLatestHeading()
{
    if (m_headingShown)
        return;
    m_headingShown = true;
    // Only a changed text is set: setting one repaints the edit.
    const auto showNumber = [](QLineEdit* edit, int number) {
        // The number is shown in decimal, so a heading byte read as hex 1A appears as 26.
        const QString text = QString::number(number);
        if (edit->text() != text)
            edit->setText(text);
    };
    showNumber(AdrBO, m_latestHeading.address);
    showNumber(MsgNum, m_latestHeading.functionCode);
}

void TDataRSForm::FormClose()
{
    // Reached from both closeEvent and hideEvent, so a close that also hides the window stops
    // receiving here twice.
    setReceiving(false);
}

void TDataRSForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TDataRSForm::hideEvent(QHideEvent* event)
{
    // However the window goes away (close box, Escape), recording stops with it; a minimised
    // program is not a closed window.
    if (!event->spontaneous())
        FormClose();
    QDialog::hideEvent(event);
}
