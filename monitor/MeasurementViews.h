#pragma once

#include "monitor/MeasurementLayout.h"

#include <QPixmap>
#include <QSize>
#include <QWidget>

#include <array>

class ChannelDayBar;
class MeasurementMonitor;
class MnemonicPanel;
class QTabWidget;
class QTableView;
class TrendPage;

// The measurement pages of the main window (the page control "AdvPageControl1"): the system
// table, the eight channel tables on their own tabs, and the eight mnemonic panels, which are
// shown first; then the trend plots of the day. The main window places it at 8, 8 of its client
// area, outside any layout, and calls FormResize from its resize event; FormResize sizes this
// widget and everything in it from the window size.
class MeasurementViews : public QWidget
{
    Q_OBJECT
public:
    explicit MeasurementViews(MeasurementMonitor& monitor, QWidget* parent = nullptr);

    void FormResize(const QSize& windowSize);

    int systemTableFontPointSize() const;

    QTabWidget* pageControl() const { return m_AdvPageControl1; }
    QTableView* systemTable() const { return m_SmallTableInfo; }
    QTableView* channelTable(int channelIndex) const { return m_ChannelFullGrids[size_t(channelIndex)]; }
    QTabWidget* channelPageControl() const { return m_AdvPageControl2; }
    MnemonicPanel* panel(int channelIndex) const { return m_panels[size_t(channelIndex)]; }
    TrendPage* trendPage() const { return m_trendPage; }
    ChannelDayBar* channelDayBar() const { return m_dayBar; }

    // The 10 x 12 picture that marks the system-table row updated last.
    static QPixmap flagIcon();

signals:
    // A day of the archive could not be read whole: one line for the status bar.
    void archiveNotice(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetupMeasurementViews();
    QWidget* buildSystemPage();
    QWidget* buildChannelsPage();
    QWidget* buildMnemonicPage();
    void notePanelChange(int channelIndex);
    void showChangedPanels();
    void followNewRows(QTableView* view);
    void showChosenDay();

    void sizeSystemTable();
    void fitSystemTableFont();
    MeasurementLayout::CellWidth systemCellWidth() const;
    void sizeChannelTableColumns();
    void placePanels(const QSize& windowSize);

    MeasurementMonitor& m_monitor;
    QTabWidget* m_AdvPageControl1 = nullptr;
    QTableView* m_SmallTableInfo = nullptr;
    QTabWidget* m_AdvPageControl2 = nullptr;
    std::array<QTableView*, MeasurementLayout::kPanelCount> m_ChannelFullGrids{};
    std::array<MnemonicPanel*, MeasurementLayout::kPanelCount> m_panels{};
    // Panels whose record waits for the refresh tick.
    std::array<bool, MeasurementLayout::kPanelCount> m_panelChanged{};
    TrendPage* m_trendPage = nullptr;
    ChannelDayBar* m_dayBar = nullptr;
};
