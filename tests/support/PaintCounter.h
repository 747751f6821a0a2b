/*
 * Filters paint events to count, for each widget, how often it painted and the union of the
 * regions it painted.
 */
#pragma once

#include <QEvent>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

// Counts the paint events of a window and of every widget in it, and where they painted.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget& window)
    {
        // Only the window and the widgets inside it at construction are watched; children added
        // later are not counted.
        window.installEventFilter(this);
        for (QWidget* child : window.findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    int of(const QObject* widget) const { return m_paints.value(widget); }
    QRegion paintedOf(const QObject* widget) const { return m_painted.value(widget); }
    int ofAllBut(const QList<const QObject*>& excepted) const
    {
        int total = 0;
        // Sums the counts of every watched widget not in excepted.
        for (auto it = m_paints.cbegin(); it != m_paints.cend(); ++it)
            total += excepted.contains(it.key()) ? 0 : it.value();
        return total;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_paints[watched];
            m_painted[watched] += static_cast<QPaintEvent*>(event)->region();
        }
        // Returning false lets every event reach its widget, so counting does not change what is
        // painted.
        return false;
    }

private:
    QHash<const QObject*, int> m_paints;
    QHash<const QObject*, QRegion> m_painted;
};
