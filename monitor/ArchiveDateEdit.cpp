/*
 * A date edit with a calendar popup that bolds the days of the shown month that have archive
 * files. Both the constructor and refreshMarks go through markMonth, which also runs again each
 * time the calendar turns its page.
 */
#include "monitor/ArchiveDateEdit.h"

#include "monitor/ArchiveDays.h"

#include <QCalendarWidget>
#include <QTextCharFormat>

ArchiveDateEdit::ArchiveDateEdit(const MeasurementArchive& archive, QWidget* parent)
    : QDateEdit(parent), m_archive(archive)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setDate(QDate::currentDate());
    QCalendarWidget* calendar = calendarWidget();
    connect(calendar, &QCalendarWidget::currentPageChanged, this, &ArchiveDateEdit::markMonth);
    // setDate ran before the connection, so its page turn was not caught: the first page is marked
    // here.
    refreshMarks();
}

void ArchiveDateEdit::refreshMarks()
{
    const QCalendarWidget* calendar = calendarWidget();
    markMonth(calendar->yearShown(), calendar->monthShown());
}

void ArchiveDateEdit::markMonth(int year, int month)
{
    QCalendarWidget* calendar = calendarWidget();
    // Only the marks of the month in view are kept: a null date clears every day's format.
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat marked;
    marked.setFontWeight(QFont::Bold);
    for (const QDate& day : ArchiveDays::daysWithFiles(m_archive, year, month))
        calendar->setDateTextFormat(day, marked);
}
