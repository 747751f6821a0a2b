#pragma once

#include <QDateEdit>

#include <functional>

class MeasurementArchive;

// A date control whose calendar marks in bold the days that have archive files. The marks of a
// month are looked up when its page of the calendar is shown.
class ArchiveDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    ArchiveDateEdit(const MeasurementArchive& archive, QWidget* parent = nullptr);

    // Looks the shown month up again: today's files appear with the first record of the day.
    void refreshMarks();

private:
    void markMonth(int year, int month);

    const MeasurementArchive& m_archive;
};
