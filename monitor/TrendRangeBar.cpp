/*
 * Chooses the range of days the trend page shows, with two archive date edits and a progress bar.
 * chooseRange brings each edit into order and within the longest range, then has the
 * ArchiveRangeLoad read the archive in the background. rangeRead keeps the finished summary and
 * emits rangeChanged. Choosing today alone drops the summary, so the page draws from the live
 * tables. While a read range ends today, catchUpLive adds each channel's new table rows to its
 * last day.
 */
#include "monitor/TrendRangeBar.h"

#include "monitor/ArchiveDateEdit.h"
#include "monitor/MeasurementMonitor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>

namespace {
constexpr int kProgressWidthPx = 120;

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Shown as the characters it holds, like every label of the program.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}
} // namespace

TrendRangeBar::TrendRangeBar(MeasurementMonitor& monitor, QWidget* parent)
    : QWidget(parent), m_monitor(monitor), m_load(monitor.archive())
{
    setObjectName(QStringLiteral("TrendRangeBar"));
    m_FromDay = new ArchiveDateEdit(m_monitor.archive(), this);
    m_FromDay->setObjectName(QStringLiteral("FromDay"));
    m_ToDay = new ArchiveDateEdit(m_monitor.archive(), this);
    m_ToDay->setObjectName(QStringLiteral("ToDay"));
    // Set before the connections below, so no range is chosen or read while the bar is built.
    for (ArchiveDateEdit* edit : {m_FromDay, m_ToDay})
        edit->setDate(m_monitor.today());
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("RangeProgress"));
    m_progress->setFixedWidth(kProgressWidthPx);
    m_progress->setTextVisible(false);
    m_progress->hide();

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(plainLabel(QStringLiteral("с"), this));
    line->addWidget(m_FromDay);
    line->addWidget(plainLabel(QStringLiteral("по"), this));
    line->addWidget(m_ToDay);
    line->addWidget(m_progress);

    connect(m_FromDay, &QDateEdit::dateChanged, this, [this] { datesEdited(true); });
    connect(m_ToDay, &QDateEdit::dateChanged, this, [this] { datesEdited(false); });
    connect(&m_load, &ArchiveRangeLoad::progressed, this, [this](int done, int inAll) {
        // A maximum of at least 1 keeps an empty load from showing the busy animation that a 0..0
        // range gives.
        m_progress->setRange(0, std::max(inAll, 1));
        m_progress->setValue(done);
    });
    connect(&m_load, &ArchiveRangeLoad::finished, this, &TrendRangeBar::rangeRead);
}

TrendRangeBar::~TrendRangeBar() = default;

void TrendRangeBar::datesEdited(bool fromEdited)
{
    // Example: moving "с" past "по" sets "по" to "с" plus kLongestRangeDays - 1, but never later
    // than today; moving "по" instead pulls "с" back that far.
    QDate from = m_FromDay->date();
    QDate to = m_ToDay->date();
    // The date not edited follows the one that was, so the range stays whole and short enough.
    if (fromEdited && (to < from || from.daysTo(to) >= kLongestRangeDays))
        to = std::min(from.addDays(kLongestRangeDays - 1), m_monitor.today());
    else if (!fromEdited && (to < from || from.daysTo(to) >= kLongestRangeDays))
        from = to.addDays(-(kLongestRangeDays - 1));
    chooseRange(from, to);
}

void TrendRangeBar::chooseRange(const QDate& from, const QDate& to)
{
    const QDate today = m_monitor.today();
    // Example: from tomorrow to yesterday gives last = today and first = yesterday; the range
    // never ends after today and first never follows last.
    QDate last = std::min(std::max(from, to), today);
    QDate first = std::min(std::min(from, to), last);
    if (first.daysTo(last) >= kLongestRangeDays)
        first = last.addDays(-(kLongestRangeDays - 1));
    {
        // Blocked so that writing the corrected dates back does not call datesEdited again.
        const QSignalBlocker quietFrom(m_FromDay);
        const QSignalBlocker quietTo(m_ToDay);
        m_FromDay->setDate(first);
        m_ToDay->setDate(last);
    }
    // Since last is never after today, first == today means the range is today alone.
    if (first == today) {
        // Today alone is the live day of the tables.
        m_load.cancel();
        m_progress->hide();
        if (m_result) {
            m_result.reset();
            emit rangeChanged();
        }
        return;
    }
    // The same range is already read and no load runs, so there is nothing to redo.
    if (m_result && m_result->summary.firstDay() == first &&
        m_result->summary.dayCount() == int(first.daysTo(last)) + 1 && !m_load.isRunning())
        return;
    // A 0..0 range shows a busy bar until the first progress report arrives.
    m_progress->setRange(0, 0);
    m_progress->show();
    m_load.start({first, int(first.daysTo(last)) + 1, last == today ? today : QDate()});
}

void TrendRangeBar::rangeRead(std::shared_ptr<ArchiveRangeResult> result)
{
    m_progress->hide();
    m_result = std::move(result);
    const QDate last = m_result->summary.firstDay().addDays(m_result->summary.dayCount() - 1);
    // Live rows are caught up only for a range ending today; the counters restart, so catchUpLive
    // reads again from each day's start row.
    m_liveDay = last == m_monitor.today() ? last : QDate();
    m_liveNextRow.fill(0);
    emit rangeChanged();
    // A range read with problems is still shown; the problems only become a status line.
    if (!m_result->problems.isEmpty())
        emit archiveNotice(ArchiveDays::problemsText(m_result->problems));
}

QDate TrendRangeBar::firstDay() const
{
    return m_result ? m_result->summary.firstDay() : m_monitor.today();
}

int TrendRangeBar::dayCount() const
{
    return m_result ? m_result->summary.dayCount() : 1;
}

bool TrendRangeBar::catchUpLive(int channelIndex, const ChannelRowStore& rows, int dayStartRow)
{
    // Past midnight the rows of the new day lie beyond the range.
    if (!m_result || !m_liveDay.isValid() || m_monitor.today() != m_liveDay)
        return false;
    int& next = m_liveNextRow[size_t(channelIndex)];
    // Example: next 0, dayStartRow 500, 520 rows: rows 500 to 519 are added, next becomes 520 and
    // the result is true; a second call with no new rows returns false.
    const int from = std::max(next, dayStartRow);
    const int to = rows.rowCount();
    const int liveDayIndex = m_result->summary.dayCount() - 1;
    for (int row = from; row < to; ++row)
        m_result->summary.addLiveRow(channelIndex, liveDayIndex, rows.reading(row));
    next = to;
    return to > from;
}
