#pragma once

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QPointer>

// A read-only view of a long list of one-line texts (column 0 of a list model), every line the
// same height. It keeps nothing per line: appending, scrolling and painting cost the same whether
// the list holds a thousand lines or hundreds of millions, which QListView, laying out every row
// after each insertion, cannot offer. New lines are followed only while the view is at the end.
// A range of lines can be selected with the mouse or the keyboard and copied.
class LineListView : public QAbstractScrollArea
{
    Q_OBJECT
public:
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
    int lineCount() const;
    QString lineText(int line) const;
    void linesInserted(int first, int last);
    void linesReset();
    void updateScrollRanges();
    void widenFor(int first, int last);
    void moveCurrentTo(int line, bool extend);
    void ensureVisible(int line);

    QPointer<QAbstractItemModel> m_model;
    // Selection: from the anchor (where it started) to the current line; -1 for none.
    int m_anchorLine = -1;
    int m_currentLine = -1;
    // The widest line measured so far, for the horizontal scroll range.
    int m_widestLinePx = 0;
};
