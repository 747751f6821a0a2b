#pragma once

#include <QRect>
#include <QScrollBar>

#include <optional>

// A scroll bar that repaints only when what it shows changes. A list growing by a line at a time
// changes the bar's range with every line, yet moves its handle by a pixel only every few hundred
// lines; a plain QScrollBar repaints itself, gradients and all, for each of them.
class SteadyScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // A new line grows the range and then moves the value to the end: in between, the bar would
    // seem changed. Changes made while held are compared with what shows once, at the release.
    void holdRepaints() { ++m_holds; }
    void releaseRepaints();

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the style draws from the range and value: the handle and whether it stands at an end.
    struct Look
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look& other) const
        {
            return handle == other.handle && atMinimum == other.atMinimum && atMaximum == other.atMaximum;
        }
    };
    Look currentLook() const;
    void repaintIfChanged();

    // What shows, or will once the repaint asked for lands.
    std::optional<Look> m_shown;
    int m_holds = 0;
    bool m_changedWhileHeld = false;
};
