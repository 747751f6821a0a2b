/*
 * Repaints the bar only when its handle rectangle or its at-an-end state differs from what was
 * last shown. sliderChange compares the style's current look with m_shown. Between holdRepaints
 * and the matching releaseRepaints it only notes that a change came, and compares once at the last
 * release. paintEvent records whatever gets painted.
 */
#include "dialogs/SteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{}

SteadyScrollBar::Look SteadyScrollBar::currentLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return Look{style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
}

void SteadyScrollBar::releaseRepaints()
{
    // An unmatched release does nothing, nested holds wait for the outermost release, and nothing
    // is compared if no change came while held.
    if (m_holds == 0 || --m_holds > 0 || !m_changedWhileHeld)
        return;
    m_changedWhileHeld = false;
    repaintIfChanged();
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange) {
        m_shown.reset();
        QScrollBar::sliderChange(change);
    } else if (m_holds > 0) {
        m_changedWhileHeld = true;
    } else {
        repaintIfChanged();
    }
}

void SteadyScrollBar::repaintIfChanged()
{
    const Look look = currentLook();
    if (m_shown == look)
        return;
    m_shown = look;
    update();
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    // A resize or a style change repaints the bar without a slider change: remember what shows.
    m_shown = currentLook();
    QScrollBar::paintEvent(event);
}
