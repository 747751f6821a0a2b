/*
 * Bar that picks which day the channel tables show: today's live tables owned by the monitor, or a
 * past day's tables read from the archive and owned here. Both the date edit and the today button
 * go through showDay(), which loads a past day with loadPastDay() or returns to today, then emits
 * tablesChanged so views fetch tableModel() again. Old past-day tables are freed only after that
 * signal. Files that look damaged are gathered and reported in one archiveNotice.
 */
#include "monitor/ChannelDayBar.h"

#include "monitor/ArchiveDateEdit.h"
#include "monitor/ArchiveDays.h"
#include "monitor/MeasurementMonitor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

ChannelDayBar::ChannelDayBar(MeasurementMonitor& monitor, QWidget* parent)
    : QWidget(parent), m_monitor(monitor)
{
    setObjectName(QStringLiteral("ChannelDayBar"));
    auto* caption = new QLabel(this);
    // Shown as the characters it holds, like every label of the program.
    caption->setTextFormat(Qt::PlainText);
    caption->setText(QStringLiteral("День:"));
    m_DayChoice = new ArchiveDateEdit(m_monitor.archive(), this);
    m_DayChoice->setObjectName(QStringLiteral("DayChoice"));
    m_DayChoice->setDate(m_monitor.today());
    m_BtnToday = new QPushButton(QStringLiteral("Сегодня"), this);
    m_BtnToday->setObjectName(QStringLiteral("BtnToday"));
    m_lblArchiveDay = new QLabel(this);
    m_lblArchiveDay->setObjectName(QStringLiteral("lblArchiveDay"));
    m_lblArchiveDay->setTextFormat(Qt::PlainText);

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(caption);
    line->addWidget(m_DayChoice);
    line->addWidget(m_BtnToday);
    line->addSpacing(12);
    line->addWidget(m_lblArchiveDay);
    line->addStretch(1);

    connect(m_DayChoice, &QDateEdit::dateChanged, this, &ChannelDayBar::showDay);
    connect(m_BtnToday, &QPushButton::clicked, this, [this] { showDay(m_monitor.today()); });
}

ChannelDayBar::~ChannelDayBar() = default;

QAbstractItemModel* ChannelDayBar::tableModel(int channelIndex) const
{
    if (showsToday())
        return &m_monitor.channelTable(channelIndex);
    return m_pastDay[size_t(channelIndex)].get();
}

void ChannelDayBar::showDay(const QDate& day)
{
    const QDate today = m_monitor.today();
    const bool past = day.isValid() && day < today;
    // An invalid, current or future date while today is already shown only snaps the edit back to
    // today; nothing reloads.
    if (!past && showsToday()) {
        // Blocked so setDate() does not emit dateChanged and call showDay() again.
        const QSignalBlocker quiet(m_DayChoice);
        m_DayChoice->setDate(today);
        return;
    }
    // The past day already on show is not read again.
    if (past && day == m_shownDay)
        return;
    {
        const QSignalBlocker quiet(m_DayChoice);
        m_DayChoice->setDate(past ? day : today);
    }
    m_DayChoice->refreshMarks();
    if (past) {
        m_lblArchiveDay->setText(QStringLiteral("Архив за ") + day.toString(QStringLiteral("dd.MM.yyyy")));
        loadPastDay(day);
        return;
    }
    // Views switch to the live tables on tablesChanged before the past ones are reset below, so
    // none is left pointing at a freed model.
    m_shownDay = QDate();
    m_lblArchiveDay->clear();
    emit tablesChanged();
    for (auto& table : m_pastDay)
        table.reset();
}

void ChannelDayBar::loadPastDay(const QDate& day)
{
    // The views leave the old tables before they go.
    std::array<std::unique_ptr<ChannelTableModel>, kChannelCount> old;
    old.swap(m_pastDay);
    m_shownDay = day;
    // One read gives the rows of every channel for the day.
    std::array<ChannelRowStore, kChannelCount> rows = m_monitor.archive().readDays(day);
    QList<ArchiveDays::FileProblem> problems;
    for (int k = 0; k < kChannelCount; ++k) {
        // A file is judged damaged from its row count; problems are collected so every channel's
        // gets one notice.
        if (ArchiveDays::fileLooksDamaged(m_monitor.archive(), day, k, rows[size_t(k)].rowCount()))
            problems.append({day, k});
        m_pastDay[size_t(k)] = std::make_unique<ChannelTableModel>();
        m_pastDay[size_t(k)]->appendRows(std::move(rows[size_t(k)]));
    }
    emit tablesChanged();
    // Freed only now, after tablesChanged has moved the views onto the new tables.
    old = {};
    if (!problems.isEmpty())
        emit archiveNotice(ArchiveDays::problemsText(problems));
}
