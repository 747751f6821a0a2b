#pragma once

#include "link/ChannelCount.h"
#include "monitor/MeasurementTexts.h"

#include <QRect>
#include <QSize>

#include <array>
#include <functional>

// Geometry of the measurement pages, worked out from the window size alone. Every element that
// follows the window keeps its distances to the edges it had at the start size.
namespace MeasurementLayout {

constexpr QSize kStartWindowSize{875, 684};
constexpr QRect kPageControlRect{8, 8, 853, 594};
constexpr QRect kSystemTableRect{7, 11, 829, 547};
constexpr QRect kChannelPageControlRect{4, 8, 838, 546};
constexpr QRect kChannelTableRect{3, 8, 826, 498};
// The line that picks the channel tables' day, above their page control, which gives up as much
// of its height.
constexpr int kChannelDayBarHeightPx = 26;

constexpr int kChannelTableScrollBarRoomPx = 20;
constexpr int kSystemTableMarginPx = 3;
constexpr int kChannelTableHeaderHeightPx = 22;
constexpr int kChannelTableFontPt = 8;
constexpr int kSystemTableLargestFontPt = 15;
// Below this the fitting stops: a column narrower than any text would shrink the font forever.
constexpr int kSystemTableSmallestFontPt = 6;

constexpr int kPanelCount = kChannelCount; // one panel and one table per channel
constexpr int kPanelsPerRow = 4;
constexpr int kPanelRows = 2;

// An element anchored to all four edges: its start size plus the window's growth.
QSize anchoredSize(const QRect& startRect, const QSize& windowSize);

using ColumnWidths = std::array<int, kMeasurementColumnCount>;
using RowHeights = std::array<int, 9>;

// Columns 0 .. 6 take a tenth, 7 and 8 three twentieths of the width less the scroll bar's room.
ColumnWidths channelTableColumnWidths(int tableWidth);
// The same shares of the width less the margin; column 8 takes the rest but one pixel.
ColumnWidths systemTableColumnWidths(int tableWidth);
// Nine equal rows of the height less the margin; row 0 takes the rest but one pixel.
RowHeights systemTableRowHeights(int tableHeight);

// The largest point size, from kSystemTableLargestFontPt down, at which each column's cells show
// their texts whole. Columns are taken in turn and the size only ever shrinks, so a column
// already passed is not measured again. `cellWidth(pointSize, text)` is the width a cell needs
// for the text, margins and grid line included.
using CellWidth = std::function<int(int pointSize, const QString& text)>;
using TableTexts = std::array<std::array<QString, kMeasurementColumnCount>, 9>; // [row][column]
int fitFontPointSize(const TableTexts& texts, const ColumnWidths& widths, const CellWidth& cellWidth);

// The panels at the start size: two rows of four, 200 x 270 pixels.
std::array<QRect, kPanelCount> startPanelRects();

// The panels for a window size: the window's growth since the start size spread over them, a
// quarter of the width gained to each panel's width and to each column's shift, half the height
// gained to each panel's height and to the lower row's shift, the remainders dropped. Always
// worked out from the start rectangles, so that no sequence of resizes (a slow drag sends many
// small ones) lets the rounding add up and the panels drift.
std::array<QRect, kPanelCount> panelRects(const QSize& window);

} // namespace MeasurementLayout
