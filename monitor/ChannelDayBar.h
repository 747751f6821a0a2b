#pragma once

#include "link/ChannelCount.h"
#include "monitor/ChannelTableModel.h"

#include <QDate>
#include <QWidget>

#include <array>
#include <memory>

class ArchiveDateEdit;
class MeasurementMonitor;
class QAbstractItemModel;
class QLabel;
class QPushButton;

// The line above the channel tables that picks their day: "День:" with a date control, and
// "Сегодня". An earlier day shows that day's rows from the archive, read once into tables of its
// own; no live row joins them. Today shows the live tables, which never stop growing.
class ChannelDayBar : public QWidget
{
    Q_OBJECT
public:
    explicit ChannelDayBar(MeasurementMonitor& monitor, QWidget* parent = nullptr);
    ~ChannelDayBar() override;

    // Today's date, or any day earlier, shows that day; a later day shows today.
    void showDay(const QDate& day);
    bool showsToday() const { return !m_shownDay.isValid(); }
    // The table channel k shows now.
    QAbstractItemModel* tableModel(int channelIndex) const;

    ArchiveDateEdit* dayChoice() const { return m_DayChoice; }
    QPushButton* todayButton() const { return m_BtnToday; }
    QLabel* dayLabel() const { return m_lblArchiveDay; }

signals:
    // The tables show another day: every view takes tableModel() again.
    void tablesChanged();
    // What of the day could not be read, said once per day chosen.
    void archiveNotice(const QString& text);

private:
    void loadPastDay(const QDate& day);

    MeasurementMonitor& m_monitor;
    ArchiveDateEdit* m_DayChoice = nullptr;
    QPushButton* m_BtnToday = nullptr;
    QLabel* m_lblArchiveDay = nullptr;
    QDate m_shownDay; // null while today is shown
    std::array<std::unique_ptr<ChannelTableModel>, kChannelCount> m_pastDay;
};
