#pragma once

#include "monitor/ArchiveRangeReader.h"

#include <QWidget>

#include <array>
#include <memory>

class ArchiveDateEdit;
class MeasurementMonitor;
class QProgressBar;

// The days the page "Графики" shows: "с" … "по", at most kLongestRangeDays. Today alone is the
// live day as the tables hold it. Any other choice is read from the archive on threads of its own
// into a summary (a progress bar shows how far); the page draws from that summary, and today's
// rows, when the range ends today, come from the tables as they grow.
class TrendRangeBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLongestRangeDays = 31;

    explicit TrendRangeBar(MeasurementMonitor& monitor, QWidget* parent = nullptr);
    ~TrendRangeBar() override;

    // Dates are put in order and within the longest range; days after today are today.
    void chooseRange(const QDate& from, const QDate& to);
    // Whether the page draws a range read from the archive rather than today alone.
    bool showsRange() const { return m_result != nullptr; }
    bool isReading() const { return m_load.isRunning(); }
    const ArchiveRangeSummary& summary() const { return m_result->summary; }
    // The range's first day and its number of days; today alone when no range is shown.
    QDate firstDay() const;
    int dayCount() const;
    // Adds the rows of today that the table of a channel got since the last call, from the first
    // row of today on. True when there were any.
    bool catchUpLive(int channelIndex, const ChannelRowStore& rows, int dayStartRow);

    ArchiveDateEdit* fromChoice() const { return m_FromDay; }
    ArchiveDateEdit* toChoice() const { return m_ToDay; }
    QProgressBar* progress() const { return m_progress; }

signals:
    // A range has been read, or the page is back to today alone.
    void rangeChanged();
    void archiveNotice(const QString& text);

private:
    void datesEdited(bool fromEdited);
    void rangeRead(std::shared_ptr<ArchiveRangeResult> result);

    MeasurementMonitor& m_monitor;
    ArchiveDateEdit* m_FromDay = nullptr;
    ArchiveDateEdit* m_ToDay = nullptr;
    QProgressBar* m_progress = nullptr;
    ArchiveRangeLoad m_load;
    std::shared_ptr<ArchiveRangeResult> m_result;
    QDate m_liveDay; // today, when the range shown ends today
    std::array<int, kChannelCount> m_liveNextRow{};
};
