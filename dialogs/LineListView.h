#pragma once

#include "dialogs/RefreshTick.h"

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QStaticText>

#include <array>

// A read-only view of a long list of one-line texts (column 0 of a list model), every line the
// same height. It keeps nothing per line: appending, scrolling and painting cost the same whether
// the list holds a thousand lines or hundreds of millions, which QListView, laying out every row
// after each insertion, cannot offer. New lines are followed only while the view is at the end.
// New lines are taken in on the program's refresh ticks, as often as the eye follows them: a line
// arriving at line pace then costs a share of one repaint of the lines it brings into view, not a
// repaint of its own, and both lists of the line monitor repaint in the same pass. Every query
// below sees the lines that have arrived. A range of lines can be selected with the mouse or the
// keyboard and copied.
class SteadyScrollBar;

class LineListView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // How often at most new lines are taken into the view.
    static constexpr int kRefreshIntervalMs = RefreshTick::kIntervalMs;

    explicit LineListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return m_model; }

    int lineHeight() const;
    int firstVisibleLine() const;
    // Lines that fit whole into the viewport.
    int visibleLineCount() const;
    // The line under a viewport point, or -1 where there is none.
    int lineAt(const QPoint& viewportPoint) const;
    bool isAtEnd() const;
    void scrollToEnd();

    // The selected lines, first to last; empty (first > last) when nothing is selected.
    int selectionFirst() const;
    int selectionLast() const;
    void selectLines(int anchor, int current);
    void selectAll();
    void copySelection() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The view as it stands, new lines not yet taken in.
    int topLine() const;
    bool atEndOfShownRange() const;
    // Takes in the lines that arrived since the last refresh: scroll range, following, repaint.
    void takeInNewLines() const;
    void takeInNewLinesNow();
    int lineCount() const;
    QString lineText(int line) const;
    void linesInserted(int first, int last);
    void linesReset();
    void updateScrollRanges();
    void widenFor(int first, int last);
    int lineWidthPx(const QString& text) const;
    const QStaticText* shapedShortLine(const QString& text) const;
    void moveCurrentTo(int line, bool extend);
    void ensureVisible(int line);

    QPointer<QAbstractItemModel> m_model;
    // Selection: from the anchor (where it started) to the current line; -1 for none.
    int m_anchorLine = -1;
    int m_currentLine = -1;
    // The widest line measured so far, for the horizontal scroll range.
    int m_widestLinePx = 0;
    // Advances of the ASCII letters in the view's font, -1 where not yet measured.
    mutable std::array<qreal, 128> m_asciiAdvances;
    // Short lines as shaped for the view's font, by their text.
    mutable QHash<QString, QStaticText> m_shapedShortLines;
    // Lines that arrived and are not yet taken in: from the first of them; -1 for none.
    int m_firstNewLine = -1;
    int m_lastNewLine = -1;
    SteadyScrollBar* m_verticalBar = nullptr;
    SteadyScrollBar* m_horizontalBar = nullptr;
};
