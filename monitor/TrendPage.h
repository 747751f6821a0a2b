#pragma once

#include "monitor/MeasurementRecord.h"
#include "monitor/TrendSeries.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class MeasurementMonitor;
class QComboBox;
class QFileDialog;
class QLabel;
class QProgressDialog;
class QPushButton;
class TrendCsvSave;
class TrendCsvSource;
class TrendPlot;
class TrendRangeBar;

// The page "Графики": the day's humidity (and T2 for a single channel) of the rows the channel
// tables hold, growing as records arrive. The curves are thinned from the tables' own rows to the
// plot's pixel columns, and read again only as far as rows are new; the page does nothing while
// it is not shown. "с" … "по" show a range of days instead, drawn from a summary of the archive
// (TrendRangeBar), today's rows from the tables when the range ends today.
class TrendPage : public QWidget
{
    Q_OBJECT
public:
    // Live records redraw the curves at most ten times a second.
    static constexpr int kRedrawIntervalMs = 100;
    // The entry of the drop-down after "Канал №8".
    static constexpr int kAllChannelsChoice = kChannelCount;
    // With the no-data time-out off, a silence longer than this still breaks a curve.
    static constexpr int kDefaultGapSeconds = 60;

    explicit TrendPage(MeasurementMonitor& monitor, QWidget* parent = nullptr);
    ~TrendPage() override;

    QComboBox* channelChoice() const { return m_ChannelChoice; }
    QPushButton* wholeDayButton() const { return m_BtnWholeDay; }
    QPushButton* saveAsButton() const { return m_BtnSaveAs; }
    QLabel* cursorLabel() const { return m_lblCursor; }
    QLabel* hintLabel() const { return m_lblHint; }
    TrendPlot* plot() const { return m_plot; }
    TrendRangeBar* rangeBar() const { return m_rangeBar; }
    // The open "Сохранить как…" dialog, if any.
    QFileDialog* saveDialog() const;
    const ChannelTrend& trend(int channelIndex) const { return *m_trends[size_t(channelIndex)]; }
    // How often live records have redrawn the curves.
    int liveRedrawCount() const { return m_liveRedrawCount; }

    // The visible curve into a file: CSV for a name ending in ".csv", a PNG picture otherwise.
    // Tells the user, and returns false, when the file cannot be written. A table is written
    // from the event loop in slices under a progress dialog, and is in place once it is gone.
    bool saveVisibleCurve(const QString& path);
    // The table being saved, if any; its progress dialog.
    TrendCsvSave* csvSave() const;
    QProgressDialog* csvProgress() const;
    // The cursor's time and the readings there, as the label shows them.
    QString cursorReadout(double seconds) const;

signals:
    // A range of the archive could not be read whole: one line for the status bar.
    void archiveNotice(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ChannelChoiceChange(int choice);
    void BtnWholeDayClick();
    void BtnSaveAsClick();
    void RedrawTimerTimer();

    void noteNewRows();
    void thinAnew();
    void showCurve(int channelIndex);
    void rangeChanged();
    // The curves of a channel as shown: today's from the table, or the range's from its summary.
    const DecimatedCurve& humidityCurve(int channelIndex) const;
    const DecimatedCurve& t2Curve(int channelIndex) const;
    void thinRange(int channelIndex);
    QString rangeReadout(double seconds) const;
    bool latestSensorChanged() const;
    void loadSetPoints();
    std::vector<int> shownChannels() const;
    double gapSeconds() const;
    QString suggestedFileName() const;
    QString shownText() const;
    // A channel's reading nearest the cursor; none before its first row or after its last.
    std::optional<RowReading> readingUnderCursor(int channelIndex, double seconds) const;
    std::unique_ptr<TrendCsvSource> visibleCsv() const;
    QString pictureTitle() const;
    bool startCsvSave(const QString& path);
    void endCsvSave(bool saved);
    void tellNotWritten(const QString& path);
    QByteArray plotPicture() const;

    MeasurementMonitor& m_monitor;
    QComboBox* m_ChannelChoice = nullptr;
    QPushButton* m_BtnWholeDay = nullptr;
    QPushButton* m_BtnSaveAs = nullptr;
    QLabel* m_lblCursor = nullptr;
    QLabel* m_lblHint = nullptr;
    TrendPlot* m_plot = nullptr;
    QPointer<QFileDialog> m_saveDialog;
    QPointer<TrendCsvSave> m_csvSave;
    QPointer<QProgressDialog> m_csvProgress;
    QTimer m_RedrawTimer;
    TrendRangeBar* m_rangeBar = nullptr;
    struct RangeCurves
    {
        DecimatedCurve humidity;
        DecimatedCurve t2;
    };
    std::array<RangeCurves, kChannelCount> m_rangeCurves;

    std::array<std::unique_ptr<ChannelTrend>, kChannelCount> m_trends;
    // The revisions of each channel's curves last handed to the plot.
    struct DrawnRevisions
    {
        quint64 humidity = 0;
        quint64 temperature = 0;
    };
    std::array<DrawnRevisions, kChannelCount> m_drawn{};
    int m_setPointSensor = -1;
    int m_liveRedrawCount = 0;
};
