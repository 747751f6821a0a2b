#include "dialogs/LineListView.h"

#include "dialogs/SteadyScrollBar.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLinePaddingPx = 1;
constexpr int kTextMarginPx = 3;
constexpr int kHorizontalStepPx = 20;
// A batch of new lines is measured for the horizontal range by its last lines only: the lines
// of a list are alike, and a batch may be hundreds of thousands long.
constexpr int kMeasuredLinesPerBatch = 64;
// Lines this short are kept shaped for painting, up to this many different ones.
constexpr qsizetype kMaxShapedLineChars = 4;
constexpr qsizetype kMaxShapedLines = 1024;
} // namespace

LineListView::LineListView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_asciiAdvances.fill(-1);
    m_verticalBar = new SteadyScrollBar(Qt::Vertical, this);
    m_horizontalBar = new SteadyScrollBar(Qt::Horizontal, this);
    setVerticalScrollBar(m_verticalBar);
    setHorizontalScrollBar(m_horizontalBar);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(kHorizontalStepPx);
    // Scroll bars that fill their own background: a bar that moves with new lines then repaints
    // alone, not the window behind it.
    verticalScrollBar()->setAutoFillBackground(true);
    horizontalScrollBar()->setAutoFillBackground(true);
    connect(&RefreshTick::shared(), &RefreshTick::ticked, this, [this] { takeInNewLines(); });
}

void LineListView::setModel(QAbstractItemModel* model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid())
                        linesInserted(first, last);
                });
        connect(m_model, &QAbstractItemModel::modelReset, this, &LineListView::linesReset);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &LineListView::linesReset);
        connect(m_model, &QAbstractItemModel::layoutChanged, this, &LineListView::linesReset);
        connect(m_model, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    }
    linesReset();
}

int LineListView::lineCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

QString LineListView::lineText(int line) const
{
    return m_model->data(m_model->index(line, 0), Qt::DisplayRole).toString();
}

int LineListView::lineHeight() const
{
    return fontMetrics().height() + 2 * kLinePaddingPx;
}

int LineListView::topLine() const
{
    return verticalScrollBar()->value();
}

int LineListView::firstVisibleLine() const
{
    takeInNewLines();
    return topLine();
}

int LineListView::visibleLineCount() const
{
    return std::max(1, viewport()->height() / lineHeight());
}

int LineListView::lineAt(const QPoint& viewportPoint) const
{
    takeInNewLines();
    if (viewportPoint.y() < 0)
        return -1;
    const qint64 line = qint64(firstVisibleLine()) + viewportPoint.y() / lineHeight();
    return line < lineCount() ? int(line) : -1;
}

bool LineListView::atEndOfShownRange() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

bool LineListView::isAtEnd() const
{
    takeInNewLines();
    return atEndOfShownRange();
}

void LineListView::scrollToEnd()
{
    takeInNewLines();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int LineListView::selectionFirst() const
{
    return m_anchorLine < 0 ? 0 : std::min(m_anchorLine, m_currentLine);
}

int LineListView::selectionLast() const
{
    return m_anchorLine < 0 ? -1 : std::max(m_anchorLine, m_currentLine);
}

void LineListView::selectLines(int anchor, int current)
{
    const int last = lineCount() - 1;
    if (last < 0) {
        m_anchorLine = m_currentLine = -1;
    } else {
        m_anchorLine = std::clamp(anchor, 0, last);
        m_currentLine = std::clamp(current, 0, last);
    }
    viewport()->update();
}

void LineListView::selectAll()
{
    selectLines(0, lineCount() - 1);
}

void LineListView::copySelection() const
{
    if (!m_model || selectionLast() < 0)
        return;
    QString text;
    for (int line = selectionFirst(); line <= selectionLast(); ++line) {
        if (line > selectionFirst())
            text.append(QLatin1Char('\n'));
        text.append(lineText(line));
    }
    QGuiApplication::clipboard()->setText(text);
}

void LineListView::linesInserted(int first, int last)
{
    if (m_firstNewLine < 0)
        m_firstNewLine = first;
    m_lastNewLine = last;
    RefreshTick::shared().request();
}

void LineListView::takeInNewLines() const
{
    // The scroll range and position are the view's state as a caller sees it; bringing them up
    // to date is no change of what the view is.
    if (m_firstNewLine >= 0)
        const_cast<LineListView*>(this)->takeInNewLinesNow();
}

void LineListView::takeInNewLinesNow()
{
    const int first = m_firstNewLine;
    const int last = std::min(m_lastNewLine, lineCount() - 1);
    m_firstNewLine = m_lastNewLine = -1;
    if (first < 0 || last < first)
        return;
    // The bars repaint once the ranges and the position have settled, and only if they show it.
    m_verticalBar->holdRepaints();
    m_horizontalBar->holdRepaints();
    const auto release = qScopeGuard([this] {
        m_verticalBar->releaseRepaints();
        m_horizontalBar->releaseRepaints();
    });
    // Measured before the range grows: the view follows only if it was at the end already.
    const int topBefore = topLine();
    const bool follow = atEndOfShownRange();
    widenFor(std::max(first, last - kMeasuredLinesPerBatch + 1), last);
    updateScrollRanges();
    if (follow)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // A scrolled view paints what the scroll uncovered (scrollContentsBy); otherwise only the
    // new lines that show.
    if (topLine() != topBefore)
        return;
    const int firstShown = std::max(first, topBefore);
    const int endShown = std::min(last + 1, topBefore + visibleLineCount() + 1);
    if (firstShown < endShown) {
        const int height = lineHeight();
        viewport()->update(0, (firstShown - topBefore) * height, viewport()->width(),
                           (endShown - firstShown) * height);
    }
}

void LineListView::linesReset()
{
    m_firstNewLine = m_lastNewLine = -1;
    m_anchorLine = m_currentLine = -1;
    m_widestLinePx = 0;
    updateScrollRanges();
    widenFor(topLine(), topLine() + visibleLineCount());
    updateScrollRanges();
    viewport()->update();
}

void LineListView::widenFor(int first, int last)
{
    last = std::min(last, lineCount() - 1);
    for (int line = std::max(first, 0); line <= last; ++line)
        m_widestLinePx = std::max(m_widestLinePx, lineWidthPx(lineText(line)));
}

const QStaticText* LineListView::shapedShortLine(const QString& text) const
{
    // The raw-byte list shows 256 different texts, over and over: each is shaped once.
    if (text.size() > kMaxShapedLineChars)
        return nullptr;
    auto found = m_shapedShortLines.find(text);
    if (found == m_shapedShortLines.end()) {
        if (m_shapedShortLines.size() >= kMaxShapedLines)
            return nullptr;
        QStaticText shaped(text);
        shaped.setTextFormat(Qt::PlainText);
        shaped.prepare(QTransform(), font());
        found = m_shapedShortLines.insert(text, shaped);
    }
    return &found.value();
}

int LineListView::lineWidthPx(const QString& text) const
{
    // The lines are ASCII: their width is the sum of their letters' advances, looked up in a table
    // kept per font, instead of shaping every new line only to measure it.
    qreal width = 0;
    for (const QChar c : text) {
        if (c.unicode() >= m_asciiAdvances.size())
            return fontMetrics().horizontalAdvance(text);
        qreal& advance = m_asciiAdvances[c.unicode()];
        if (advance < 0)
            advance = QFontMetricsF(font()).horizontalAdvance(c);
        width += advance;
    }
    return int(std::ceil(width));
}

void LineListView::updateScrollRanges()
{
    const int visible = visibleLineCount();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(visible);
    vertical->setRange(0, std::max(0, lineCount() - visible));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, std::max(0, m_widestLinePx + 2 * kTextMarginPx - viewport()->width()));
}

void LineListView::paintEvent(QPaintEvent* event)
{
    if (!m_model)
        return;
    QPainter painter(viewport());
    const int height = lineHeight();
    const int width = viewport()->width();
    const int x = kTextMarginPx - horizontalScrollBar()->value();
    const QFontMetrics metrics = fontMetrics();
    const int baselineOffset = (height - metrics.height()) / 2 + metrics.ascent();
    const int first = topLine();
    // Only the lines the paint asks for: after a scroll, the strip it uncovered.
    const QRect asked = event->rect();
    const int from = first + std::max(0, asked.top()) / height;
    const int end = int(std::min<qint64>(lineCount(), qint64(first) + asked.bottom() / height + 1));
    const QPalette& colours = palette();
    for (int line = from; line < end; ++line) {
        const QRect row(0, (line - first) * height, width, height);
        const bool selected = line >= selectionFirst() && line <= selectionLast();
        if (selected)
            painter.fillRect(row, colours.brush(QPalette::Highlight));
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Drawn at its baseline: a line is never broken, and no layout is made for it.
        const QString text = lineText(line);
        if (const QStaticText* shaped = shapedShortLine(text))
            painter.drawStaticText(QPoint(x, row.y() + baselineOffset - metrics.ascent()), *shaped);
        else
            painter.drawText(QPoint(x, row.y() + baselineOffset), text);
    }
}

void LineListView::resizeEvent(QResizeEvent* event)
{
    takeInNewLines();
    const bool follow = atEndOfShownRange();
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRanges();
    if (follow)
        scrollToEnd();
}

void LineListView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_asciiAdvances.fill(-1);
        m_shapedShortLines.clear();
        linesReset();
    }
}

void LineListView::scrollContentsBy(int dx, int dy)
{
    // The lines still in view are moved, not drawn again; the uncovered strip is painted.
    viewport()->scroll(dx, dy * lineHeight());
}

void LineListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || lineCount() == 0)
        return QAbstractScrollArea::mousePressEvent(event);
    const int line = lineAt(event->position().toPoint());
    moveCurrentTo(line < 0 ? lineCount() - 1 : line, event->modifiers() & Qt::ShiftModifier);
}

void LineListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchorLine < 0)
        return QAbstractScrollArea::mouseMoveEvent(event);
    // Dragging past an edge moves the selection on by a line at a time.
    const int y = event->position().toPoint().y();
    int line = firstVisibleLine() + y / lineHeight();
    if (y < 0)
        line = firstVisibleLine() - 1;
    moveCurrentTo(line, true);
}

void LineListView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy))
        return copySelection();
    if (event->matches(QKeySequence::SelectAll))
        return selectAll();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const int current = std::max(m_currentLine, 0);
    switch (event->key()) {
    case Qt::Key_Up:
        return moveCurrentTo(current - 1, extend);
    case Qt::Key_Down:
        return moveCurrentTo(m_currentLine < 0 ? 0 : current + 1, extend);
    case Qt::Key_PageUp:
        return moveCurrentTo(current - visibleLineCount(), extend);
    case Qt::Key_PageDown:
        return moveCurrentTo(current + visibleLineCount(), extend);
    case Qt::Key_Home:
        return moveCurrentTo(0, extend);
    case Qt::Key_End:
        return moveCurrentTo(lineCount() - 1, extend);
    default:
        return QAbstractScrollArea::keyPressEvent(event);
    }
}

void LineListView::moveCurrentTo(int line, bool extend)
{
    takeInNewLines();
    const int last = lineCount() - 1;
    if (last < 0)
        return;
    line = std::clamp(line, 0, last);
    selectLines(extend && m_anchorLine >= 0 ? m_anchorLine : line, line);
    ensureVisible(line);
}

void LineListView::ensureVisible(int line)
{
    QScrollBar* vertical = verticalScrollBar();
    if (line < vertical->value())
        vertical->setValue(line);
    else if (line >= vertical->value() + visibleLineCount())
        vertical->setValue(line - visibleLineCount() + 1);
}
