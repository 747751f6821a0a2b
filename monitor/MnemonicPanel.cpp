/*
 * Shows one channel's readings as a group box of gradient-filled labels and a banded level bar.
 * The constructor places each child at a fixed rectangle for a 200 x 270 panel and records it with
 * an anchor rule in m_placed. resizeEvent recomputes every child from that start rectangle and the
 * new panel size, so repeated resizes never build up rounding. showState copies one
 * MnemonicPanelState into the children; the colour and level setters skip the repaint when nothing
 * changed.
 */
#include "monitor/MnemonicPanel.h"

#include "dialogs/SkyBlue.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {
const QColor kConnectedColour(0, 128, 0);
const QColor kNotConnectedColour(255, 0, 6);
constexpr QSize kPanelStartSize{200, 270};
constexpr int kPanelFontPt = 8;

QColor windowTextColour(const QWidget* widget)
{
    return widget->palette().color(QPalette::WindowText);
}
} // namespace

// --- GradientLabel ---------------------------------------------------------------------------

GradientLabel::GradientLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    // The panel shows texts built from the line as they stand, never as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setAlignment(Qt::AlignCenter);
    // The gradient covers the whole label: a new text repaints the label alone, not the panel
    // behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientLabel::setTextColour(const QColor& colour)
{
    // Returning early avoids a setPalette call, which would make the label repaint on every
    // showState even when the colour is the same.
    if (palette().color(QPalette::WindowText) == colour)
        return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

void GradientLabel::paintEvent(QPaintEvent* event)
{
    {
        // The painter lives in its own block so it is gone before QLabel::paintEvent opens a
        // painter on the same widget to draw the text over the gradient.
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, kSkyBlue);
        painter.fillRect(rect(), gradient);
    }
    QLabel::paintEvent(event);
}

// --- LevelBar --------------------------------------------------------------------------------

std::vector<LevelBar::Band> LevelBar::filledBands(int position)
{
    // Each band is cut off at the position. For position 50, green 0 .. 15 stays whole, blue
    // becomes 15 .. 50, and the loop stops at red because 50 <= 80. Position 0 gives no bands, so
    // only the background is painted.
    static const Band kBands[] = {
        {0, kLevelBarLowBandPercent, QColor(0, 255, 0), QColor(225, 255, 225)},
        {kLevelBarLowBandPercent, kLevelBarHighBandPercent, QColor(0, 0, 255), QColor(0, 255, 255)},
        {kLevelBarHighBandPercent, kMaximum, QColor(255, 0, 0), QColor(255, 202, 202)},
    };
    std::vector<Band> filled;
    for (const Band& band : kBands) {
        // The check is strictly above the band's start, so position 15 fills green alone and adds
        // no zero-height blue piece.
        if (position <= band.fromPercent)
            break;
        Band part = band;
        part.toPercent = std::min(position, band.toPercent);
        filled.push_back(part);
    }
    return filled;
}

LevelBar::LevelBar(QWidget* parent) : QWidget(parent)
{
    // Painted edge to edge: a new level repaints the bar alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelBar::setPosition(int position)
{
    // Clamping comes before the comparison, so a value above kMaximum is stored as kMaximum and
    // repeating it repaints nothing.
    position = std::clamp(position, 0, kMaximum);
    if (position == m_position)
        return;
    m_position = position;
    update();
}

void LevelBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A one-pixel pen's drawRect reaches one pixel past the rectangle's right and bottom, so the
    // frame is shrunk by one to stay inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const auto yAt = [&](int percent) {
        // Counts up from the bottom of the inner area: yAt(0) is one row below inner.bottom() and
        // yAt(kMaximum) is inner.top().
        return inner.bottom() + 1 - int(std::lround(double(inner.height()) * percent / kMaximum));
    };
    for (const Band& band : filledBands(m_position)) {
        // The bottom edge is one row above yAt(fromPercent), which is where the lower band's top
        // lies, so neighbouring bands meet without overlapping.
        const QRect area(QPoint(inner.left(), yAt(band.toPercent)),
                         QPoint(inner.right(), yAt(band.fromPercent) - 1));
        QLinearGradient gradient(area.topLeft(), area.topRight());
        gradient.setColorAt(0, band.first);
        gradient.setColorAt(1, band.second);
        painter.fillRect(area, gradient);
    }
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame);
}

// --- MnemonicPanel ---------------------------------------------------------------------------

MnemonicPanel::MnemonicPanel(int channelNumber, QWidget* parent)
    : QGroupBox(QStringLiteral("Канал №") + QString::number(channelNumber), parent)
{
    setObjectName(QStringLiteral("GroupBox%1").arg(channelNumber));
    QFont panelFont = font();
    panelFont.setPointSize(kPanelFontPt);
    panelFont.setBold(true);
    setFont(panelFont);
    // The start size comes before any child is placed: every start rectangle is laid out in this
    // 200 x 270 frame, and resizeEvent measures growth from it.
    resize(kPanelStartSize);

    const QString n = QString::number(channelNumber);
    addLabel(QStringLiteral("ВЛАЖНОСТЬ"), {8, 22, 81, 13}, Placed::LeftColumn);
    m_LabelPercent = addLabel(QStringLiteral("15%"), {8, 46, 81, 13}, Placed::LeftColumn);
    m_LabelPercent->setObjectName(QStringLiteral("LabelPercent") + n);

    m_ProgressBar = new LevelBar(this);
    m_ProgressBar->setObjectName(QStringLiteral("Channel") + n + QStringLiteral("ProgressBar"));
    m_ProgressBar->setGeometry(8, 72, 80, 190);
    m_placed.push_back({m_ProgressBar, m_ProgressBar->geometry(), Placed::AllEdges});

    addLabel(QStringLiteral("Температура"), {90, 74, 105, 13}, Placed::RightColumn);
    m_LabelVolume = addLabel(kNoTemperaturePanelText, {90, 95, 105, 13}, Placed::RightColumn);
    m_LabelVolume->setObjectName(QStringLiteral("LabelVolume") + n);
    addLabel(QStringLiteral("Состояние"), {93, 130, 101, 13}, Placed::RightColumn);
    m_lblDeviceCondition = addLabel(kNotConnectedPanelText, {91, 156, 101, 13}, Placed::RightColumn);
    m_lblDeviceCondition->setObjectName(QStringLiteral("lblDeviceCondition") + n);
    m_lblDeviceCondition->setTextColour(kNotConnectedColour);
    addLabel(QStringLiteral("Сигнализация"), {92, 186, 101, 13}, Placed::RightColumn);
    m_lblAlarmCh = addLabel(kNoAlarmSystemText, {91, 214, 102, 13}, Placed::RightColumn);
    m_lblAlarmCh->setObjectName(QStringLiteral("lblAlarmCh") + n);
}

GradientLabel* MnemonicPanel::addLabel(const QString& text, const QRect& startRect, Placed::Anchor anchor)
{
    auto* label = new GradientLabel(text, this);
    label->setGeometry(startRect);
    m_placed.push_back({label, startRect, anchor});
    return label;
}

void MnemonicPanel::showState(const MnemonicPanelState& state)
{
    m_lblAlarmCh->setText(state.alarmText);
    const QColor alarm = alarmQColor(state.alarmColour);
    m_lblAlarmCh->setTextColour(alarm.isValid() ? alarm : windowTextColour(this));
    m_lblDeviceCondition->setText(state.stateText);
    m_lblDeviceCondition->setTextColour(state.stateConnected ? kConnectedColour : kNotConnectedColour);
    m_LabelVolume->setText(state.temperatureText);
    m_LabelPercent->setText(state.humidityText);
    m_ProgressBar->setPosition(state.barPosition);
}

void MnemonicPanel::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    // The bar follows all four edges, the left labels stay at the top and take the width, the
    // right-hand labels keep their distance to the right edge and their relative height.
    const QSize grown = event->size() - kPanelStartSize;
    for (const Placed& placed : m_placed) {
        QRect rect = placed.startRect;
        switch (placed.anchor) {
        case Placed::AllEdges:
            // The 80 x 190 bar in a 260 x 300 panel becomes 140 x 220; a panel smaller than the
            // start size shrinks it to no less than zero.
            rect.setSize((rect.size() + grown).expandedTo(QSize(0, 0)));
            break;
        case Placed::LeftColumn:
            rect.setWidth(std::max(0, rect.width() + grown.width()));
            break;
        case Placed::RightColumn: {
            // The pixel centre is scaled by the height ratio. For {90, 74, 105, 13},
            // QRect::center().y() is 80, so the centre is 80.5. At height 300 that gives 80.5 *
            // 300 / 270 = 89.44, and the top is lround(89.44 - 6.5) = 83. At width 260, x becomes
            // 150.
            const double centre = rect.center().y() + 0.5;
            const double scaled = centre * event->size().height() / kPanelStartSize.height();
            rect.moveTo(rect.x() + grown.width(), int(std::lround(scaled - rect.height() / 2.0)));
            break;
        }
        }
        // The geometry is always derived from the start rectangle and never from the current one.
        placed.widget->setGeometry(rect);
    }
}
