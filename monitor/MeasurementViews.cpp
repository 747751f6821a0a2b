/*
 * Builds the widgets that show a MeasurementMonitor: a top tab widget with the system table, one
 * table per channel under a day bar, the mnemonic panels and the trend page. The tables are views
 * over the monitor's own models, so its updates appear without copying. Panel changes are
 * signalled by the monitor and painted on the shared refresh tick. FormResize resizes everything
 * anchored to the window, then derives column widths, the system table's rows and its font from
 * the new sizes, in that order.
 */
#include "monitor/MeasurementViews.h"

#include "dialogs/RefreshTick.h"
#include "dialogs/SkyBlue.h"
#include "monitor/ChannelDayBar.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementRoles.h"
#include "monitor/MnemonicPanel.h"
#include "monitor/TrendPage.h"

#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <memory>
#include <utility>

using namespace MeasurementLayout;

namespace {
const QString kTableFontFamily = QStringLiteral("Tahoma");
constexpr int kChannelRowHeightPx = 18;
constexpr QSize kFlagIconSize{10, 12};

// Shades the fixed cells and draws the flag icon at the right edge and bottom of its cell.
class MeasurementCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the cell normally, then the flag over it; the corner is the cell's bottom-right minus
    // (9, 11), so the 10 by 12 pixmap ends on the cell's last pixel.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.data(MeasurementRole::Flag).toBool()) {
            // Built once, on the first flagged cell painted, and reused by every table.
            static const QPixmap flag = MeasurementViews::flagIcon();
            const QPoint corner = option.rect.bottomRight() - QPoint(flag.width() - 1, flag.height() - 1);
            painter->drawPixmap(corner, flag);
        }
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Fixed cells take the palette's button brush as background instead of the base colour.
        if (index.data(MeasurementRole::FixedCell).toBool())
            option->backgroundBrush = option->palette.button();
    }
};

// Minimum section sizes of 0 with fixed resize modes leave every column width and row height to
// the layout code, which may set any value, 0 included.
QTableView* makeTable(QWidget* parent, const QString& name)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setItemDelegate(new MeasurementCellDelegate(view));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setMinimumSectionSize(0);
    view->verticalHeader()->setMinimumSectionSize(0);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return view;
}
} // namespace

QPixmap MeasurementViews::flagIcon()
{
    // A 10 by 12 transparent pixmap, so only the painted pole and pennant cover the cell.
    QPixmap pixmap(kFlagIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // A pole with a red pennant.
    painter.fillRect(QRect(1, 0, 1, 12), QColor(64, 64, 64));
    painter.fillRect(QRect(0, 11, 4, 1), QColor(64, 64, 64));
    painter.fillRect(QRect(2, 1, 7, 5), QColor(255, 0, 6));
    painter.fillRect(QRect(2, 1, 7, 1), QColor(255, 120, 120));
    return pixmap;
}

MeasurementViews::MeasurementViews(MeasurementMonitor& monitor, QWidget* parent)
    : QWidget(parent), m_monitor(monitor)
{
    setObjectName(QStringLiteral("MeasurementViews"));
    m_AdvPageControl1 = new QTabWidget(this);
    m_AdvPageControl1->setObjectName(QStringLiteral("AdvPageControl1"));
    styleTabs(m_AdvPageControl1);
    m_AdvPageControl1->addTab(buildSystemPage(), QStringLiteral("Измерения по системе"));
    m_AdvPageControl1->addTab(buildChannelsPage(), QStringLiteral("Измерения по каналам"));
    m_AdvPageControl1->addTab(buildMnemonicPage(), QStringLiteral("Мнемонически"));
    // Created without a parent; addTab makes the tab widget its parent.
    m_trendPage = new TrendPage(m_monitor);
    m_AdvPageControl1->addTab(m_trendPage, QStringLiteral("Графики"));
    connect(m_trendPage, &TrendPage::archiveNotice, this, &MeasurementViews::archiveNotice);
    // The window opens on the mnemonic page, the third tab.
    m_AdvPageControl1->setCurrentIndex(2);

    connect(&m_monitor, &MeasurementMonitor::panelChanged, this, &MeasurementViews::notePanelChange);
    connect(&RefreshTick::shared(), &RefreshTick::ticked, this, &MeasurementViews::showChangedPanels);
    // Relies on the channel tabs being added in channel order, so tab index k is channel k.
    connect(&m_monitor, &MeasurementMonitor::tabCaptionChanged, this,
            [this](int k, const QString& caption) { m_AdvPageControl2->setTabText(k, caption); });

    // Sized before SetupMeasurementViews, which sizes the system table from its current geometry.
    resize(anchoredSize(kPageControlRect, kStartWindowSize));
    SetupMeasurementViews();
}

QWidget* MeasurementViews::buildSystemPage()
{
    auto* page = new QWidget;
    paintSkyBlue(page);
    m_SmallTableInfo = makeTable(page, QStringLiteral("SmallTableInfo"));
    m_SmallTableInfo->setModel(&m_monitor.systemTable());
    m_SmallTableInfo->horizontalHeader()->hide();
    m_SmallTableInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_SmallTableInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_SmallTableInfo->setSelectionMode(QAbstractItemView::NoSelection);
    m_SmallTableInfo->setFocusPolicy(Qt::NoFocus);
    m_SmallTableInfo->setGeometry(kSystemTableRect);
    m_SmallTableInfo->setFont(QFont(kTableFontFamily, kSystemTableLargestFontPt));
    return page;
}

QWidget* MeasurementViews::buildChannelsPage()
{
    auto* page = new QWidget;
    paintSkyBlue(page);
    m_AdvPageControl2 = new QTabWidget(page);
    m_AdvPageControl2->setObjectName(QStringLiteral("AdvPageControl2"));
    m_AdvPageControl2->setTabPosition(QTabWidget::South);
    styleTabs(m_AdvPageControl2);
    // The channel tabs start a day-bar height lower, leaving room for the bar above them.
    m_AdvPageControl2->setGeometry(kChannelPageControlRect.adjusted(0, kChannelDayBarHeightPx, 0, 0));
    m_dayBar = new ChannelDayBar(m_monitor, page);
    // The day bar sits halfway down the space above the channel tabs and is as wide as they are.
    m_dayBar->setGeometry(kChannelPageControlRect.left(), kChannelPageControlRect.top() / 2,
                          kChannelPageControlRect.width(), kChannelDayBarHeightPx);
    // When the user picks another day, the tables are pointed at the day bar's models for it.
    connect(m_dayBar, &ChannelDayBar::tablesChanged, this, &MeasurementViews::showChosenDay);
    connect(m_dayBar, &ChannelDayBar::archiveNotice, this, &MeasurementViews::archiveNotice);
    for (int k = 0; k < kPanelCount; ++k) {
        auto* tab = new QWidget;
        tab->setObjectName(QStringLiteral("DigitalDataChannel%1").arg(k + 1));
        paintSkyBlue(tab);
        QTableView* view = makeTable(tab, QStringLiteral("ChannelFullGrid%1").arg(k + 1));
        view->setModel(&m_monitor.channelTable(k));
        const QFont tableFont(kTableFontFamily, kChannelTableFontPt);
        view->setFont(tableFont);
        // The header takes a font of its own from the platform unless it is given one, and a
        // bold one for the selected column: both would cut "Влажность, %" in its 80 pixels.
        view->horizontalHeader()->setFont(tableFont);
        view->horizontalHeader()->setHighlightSections(false);
        view->horizontalHeader()->setFixedHeight(kChannelTableHeaderHeightPx);
        view->verticalHeader()->setDefaultSectionSize(kChannelRowHeightPx);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The table is shortened by the day-bar height by which its tab control was moved down.
        view->setGeometry(kChannelTableRect.adjusted(0, 0, 0, -kChannelDayBarHeightPx));
        followNewRows(view);
        m_ChannelFullGrids[size_t(k)] = view;
        m_AdvPageControl2->addTab(tab, m_monitor.tabCaption(k));
    }
    return page;
}

QWidget* MeasurementViews::buildMnemonicPage()
{
    auto* page = new QWidget;
    paintSkyBlue(page);
    const std::array<QRect, kPanelCount> rects = startPanelRects();
    for (int k = 0; k < kPanelCount; ++k) {
        // Panels are numbered from 1, channels from 0.
        auto* panel = new MnemonicPanel(k + 1, page);
        panel->setGeometry(rects[size_t(k)]);
        m_panels[size_t(k)] = panel;
    }
    return page;
}

void MeasurementViews::notePanelChange(int channelIndex)
{
    // A panel in view shows its record on the refresh tick, painted with the lights and whatever
    // else changed since; one out of view costs no paint and is brought up to date at once.
    MnemonicPanel* panel = m_panels[size_t(channelIndex)];
    if (!panel->isVisible()) {
        // The flag is cleared so a tick already requested does not paint this panel again.
        m_panelChanged[size_t(channelIndex)] = false;
        panel->showState(m_monitor.panelState(channelIndex));
        return;
    }
    m_panelChanged[size_t(channelIndex)] = true;
    RefreshTick::shared().request();
}

void MeasurementViews::showChangedPanels()
{
    for (int k = 0; k < kPanelCount; ++k) {
        // std::exchange reads and clears the flag in one step, so each change is shown once per
        // tick.
        if (std::exchange(m_panelChanged[size_t(k)], false))
            m_panels[size_t(k)]->showState(m_monitor.panelState(k));
    }
}

void MeasurementViews::followNewRows(QTableView* view)
{
    // New rows pull the view down only when the user is already at the bottom, so a user reading
    // earlier rows is left where he is.
    // The view is moved when its scroll range has grown, not by scrollToBottom(), which lays out
    // the whole table on every row and made each record cost more the longer the program ran.
    auto atBottom = std::make_shared<bool>(true);
    QScrollBar* bar = view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, view,
            [bar, atBottom](int value) { *atBottom = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, view, [bar, atBottom](int, int maximum) {
        // Setting the value fires valueChanged, which keeps atBottom true for the next row.
        if (*atBottom)
            bar->setValue(maximum);
    });
}

void MeasurementViews::showChosenDay()
{
    // Only the models change; the scroll-following connections live on each view's scroll bar and
    // stay in force.
    for (int k = 0; k < kPanelCount; ++k)
        m_ChannelFullGrids[size_t(k)]->setModel(m_dayBar->tableModel(k));
}

void MeasurementViews::SetupMeasurementViews()
{
    // The monitor writes the header row and its start state before the system table's columns and
    // rows are sized around them.
    m_monitor.prepareStartState();
    sizeSystemTable();
}

void MeasurementViews::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The top tab widget always fills this widget.
    m_AdvPageControl1->setGeometry(rect());
}

void MeasurementViews::FormResize(const QSize& windowSize)
{
    // Everything anchored to all four edges grows with the window by the same amount.
    resize(anchoredSize(kPageControlRect, windowSize));
    m_SmallTableInfo->resize(anchoredSize(kSystemTableRect, windowSize));
    // The day bar takes its height from the top of the channel tables.
    const QSize belowDayBar(0, kChannelDayBarHeightPx);
    // The tab control's height is shortened by the day bar, which keeps its own height and follows
    // only the width.
    m_AdvPageControl2->resize(anchoredSize(kChannelPageControlRect, windowSize) - belowDayBar);
    m_dayBar->resize(m_AdvPageControl2->width(), m_dayBar->height());
    for (QTableView* view : m_ChannelFullGrids) {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->resize(anchoredSize(kChannelTableRect, windowSize) - belowDayBar);
    }
    // Column widths come from the table widths just set, so this must follow the resize above.
    sizeChannelTableColumns();
    m_monitor.systemTable().writeHeaderRow();
    sizeSystemTable();
    // The font is fitted last, since it reads the column widths that sizeSystemTable has just set.
    fitSystemTableFont();
    placePanels(windowSize);
}

void MeasurementViews::sizeChannelTableColumns()
{
    for (QTableView* view : m_ChannelFullGrids) {
        const ColumnWidths widths = channelTableColumnWidths(view->width());
        for (int c = 0; c < kMeasurementColumnCount; ++c)
            view->horizontalHeader()->resizeSection(c, widths[size_t(c)]);
    }
}

void MeasurementViews::sizeSystemTable()
{
    const ColumnWidths widths = systemTableColumnWidths(m_SmallTableInfo->width());
    for (int c = 0; c < kMeasurementColumnCount; ++c)
        m_SmallTableInfo->horizontalHeader()->resizeSection(c, widths[size_t(c)]);
    // Row heights are derived from the table's current height, one per row in the list returned.
    const RowHeights heights = systemTableRowHeights(m_SmallTableInfo->height());
    for (int r = 0; r < int(heights.size()); ++r)
        m_SmallTableInfo->verticalHeader()->resizeSection(r, heights[size_t(r)]);
}

void MeasurementViews::fitSystemTableFont()
{
    const SystemTableModel& model = m_monitor.systemTable();
    // Every row the list holds, headers included, is measured against the current column widths,
    // and fitFontPointSize picks one point size for the whole table.
    TableTexts texts;
    for (int r = 0; r < int(texts.size()); ++r)
        for (int c = 0; c < kMeasurementColumnCount; ++c)
            texts[size_t(r)][size_t(c)] = model.cell(r, c);
    ColumnWidths widths{};
    for (int c = 0; c < kMeasurementColumnCount; ++c)
        widths[size_t(c)] = m_SmallTableInfo->columnWidth(c);

    QFont fitted = m_SmallTableInfo->font();
    fitted.setPointSize(fitFontPointSize(texts, widths, systemCellWidth()));
    m_SmallTableInfo->setFont(fitted);
}

CellWidth MeasurementViews::systemCellWidth() const
{
    // Measured the way the view lays out a cell: the style's size of an item's text, with the
    // margins it draws around the text, and the grid line beside it.
    struct Measure
    {
        const QTableView* view;
        QStyleOptionViewItem option;
        int pointSize = 0;
    };
    // The closure shares one Measure, so the font and metrics it caches survive copies of the
    // closure and can change from inside the call.
    auto measure = std::make_shared<Measure>(Measure{m_SmallTableInfo, {}});
    measure->option.initFrom(m_SmallTableInfo);
    measure->option.features = QStyleOptionViewItem::HasDisplay;
    measure->option.displayAlignment = Qt::AlignCenter;
    const int gridLinePx = m_SmallTableInfo->showGrid() ? 1 : 0;
    return [measure, gridLinePx](int pointSize, const QString& text) {
        QStyleOptionViewItem& option = measure->option;
        // The font and its metrics are rebuilt only when the size tried changes, so many texts at
        // one size share one set of metrics.
        if (measure->pointSize != pointSize) {
            measure->pointSize = pointSize;
            option.font = measure->view->font();
            option.font.setPointSize(pointSize);
            option.fontMetrics = QFontMetrics(option.font);
        }
        option.text = text;
        const QStyle* style = measure->view->style();
        // One pixel is added for the grid line when the grid is shown: a cell needing 79 pixels of
        // text then counts as 80.
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), measure->view).width() +
               gridLinePx;
    };
}

int MeasurementViews::systemTableFontPointSize() const
{
    return m_SmallTableInfo->font().pointSize();
}

void MeasurementViews::placePanels(const QSize& windowSize)
{
    // Panel rectangles are recomputed from the window size each time, not scaled from where the
    // panels stand.
    const std::array<QRect, kPanelCount> rects = panelRects(windowSize);
    for (int k = 0; k < kPanelCount; ++k)
        m_panels[size_t(k)]->setGeometry(rects[size_t(k)]);
}
