/*
 * Works out widget geometry from the window or table size alone: sizes anchored to the window
 * edges, column widths, row heights, a fitted font size and the panel rectangles. Each function
 * depends only on its arguments and the header's constants, with no state kept between calls, so
 * any result can be recomputed at any time.
 */
#include "monitor/MeasurementLayout.h"

#include <algorithm>
#include <cmath>

namespace MeasurementLayout {

namespace {
constexpr double kNarrowColumnShare = 0.1;
constexpr double kWideColumnShare = 0.15;
constexpr double kRowShare = 0.1111;

ColumnWidths shareColumns(int width)
{
    ColumnWidths widths{};
    for (int c = 0; c < kMeasurementColumnCount; ++c) {
        // The alarm and address columns take the wide share.
        const double share = c < kAlarmColumn ? kNarrowColumnShare : kWideColumnShare;
        // Truncation can leave the sum short of the width: 806 pixels give narrow columns of
        // trunc(80.6) = 80 and wide ones of trunc(120.9) = 120.
        widths[size_t(c)] = int(std::trunc(width * share));
    }
    return widths;
}

template <size_t N> int sum(const std::array<int, N>& values)
{
    int total = 0;
    for (int v : values)
        total += v;
    return total;
}
} // namespace

QSize anchoredSize(const QRect& startRect, const QSize& windowSize)
{
    // A rect of 829 x 547 in a 900 x 700 window grows by 25 x 16 to 854 x 563.
    const QSize grown = startRect.size() + (windowSize - kStartWindowSize);
    // A window shrunk well below the start size would give negative sizes; they are clamped to
    // zero.
    return grown.expandedTo(QSize(0, 0));
}

ColumnWidths channelTableColumnWidths(int tableWidth)
{
    return shareColumns(std::max(0, tableWidth - kChannelTableScrollBarRoomPx));
}

ColumnWidths systemTableColumnWidths(int tableWidth)
{
    const int width = std::max(0, tableWidth - kSystemTableMarginPx);
    ColumnWidths widths = shareColumns(width);
    const int total = sum(widths);
    // Width 826 gives seven columns of 82 and two of 123, 820 in all, so column 8 gains 826 - 820
    // - 1 = 5.
    if (total < width)
        widths[kMeasurementColumnCount - 1] += width - total - 1;
    return widths;
}

RowHeights systemTableRowHeights(int tableHeight)
{
    const int height = std::max(0, tableHeight - kSystemTableMarginPx);
    RowHeights heights{};
    heights.fill(int(std::trunc(height * kRowShare)));
    const int total = sum(heights);
    // Height 544 gives nine rows of 60, so row 0 gains 544 - 540 - 1 = 3 and becomes 63.
    if (total < height)
        heights[0] += height - total - 1;
    return heights;
}

int fitFontPointSize(const TableTexts& texts, const ColumnWidths& widths, const CellWidth& cellWidth)
{
    int pointSize = kSystemTableLargestFontPt;
    for (int column = 0; column < kMeasurementColumnCount; ++column) {
        const auto fits = [&] {
            for (const auto& row : texts) {
                if (widths[size_t(column)] < cellWidth(pointSize, row[size_t(column)]))
                    return false;
            }
            return true;
        };
        // The loop also stops at the smallest size even if the column still does not fit.
        while (pointSize > kSystemTableSmallestFontPt && !fits())
            --pointSize;
    }
    return pointSize;
}

std::array<QRect, kPanelCount> startPanelRects()
{
    constexpr int kLefts[kPanelsPerRow] = {8, 218, 428, 638};
    constexpr int kTops[kPanelRows] = {8, 288};
    constexpr QSize kPanelSize{200, 270};
    std::array<QRect, kPanelCount> rects;
    for (int i = 0; i < kPanelCount; ++i)
        rects[size_t(i)] = QRect(QPoint(kLefts[i % kPanelsPerRow], kTops[i / kPanelsPerRow]), kPanelSize);
    return rects;
}

std::array<QRect, kPanelCount> panelRects(const QSize& window)
{
    // Integer division truncating towards zero, of the whole growth since the start size.
    const int dW = (window.width() - kStartWindowSize.width()) / kPanelsPerRow;
    const int dH = (window.height() - kStartWindowSize.height()) / kPanelRows;
    std::array<QRect, kPanelCount> rects = startPanelRects();
    for (int i = 0; i < kPanelCount; ++i) {
        QRect& rect = rects[size_t(i)];
        const int column = i % kPanelsPerRow;
        const int row = i / kPanelsPerRow;
        // A column's shift is its index times dW, so with dW = 10 column 3 moves 30 right while
        // each panel widens by 10, and the gaps stay the same.
        rect.moveTo(rect.x() + column * dW, rect.y() + row * dH);
        rect.setSize(QSize(rect.width() + dW, rect.height() + dH));
    }
    return rects;
}

} // namespace MeasurementLayout
