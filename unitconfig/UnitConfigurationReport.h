#pragma once

#include "unitconfig/UnitConfigurationPlan.h"

#include <QDateTime>
#include <QMap>

// The commissioning record of the window "Конфигурация БО": when, by whom, each unit with its
// firmware identity, and every block's row as the window shows it.
struct UnitConfigurationRecord
{
    QDateTime madeAt;
    QString userName;
    QMap<int, QString> firmware; // by unit address; a unit not asked has no entry
    QList<UnitConfigurationRow> rows;
};

// The PC user's name as the system gives it.
QString pcUserName();

// The texts of a row's cells, in the table's column order.
QStringList unitConfigurationColumnTitles();
QStringList unitConfigurationCells(const UnitConfigurationRow& row);

// Windows-1251 text, ";" between the fields, CR LF line ends.
QByteArray unitConfigurationCsv(const UnitConfigurationRecord& record);
// An A4 PDF with the table whole, its header repeated on every page it takes.
QByteArray unitConfigurationPdf(const UnitConfigurationRecord& record);

// Writes both files whole, or leaves each as it was; false when either could not be written.
bool saveUnitConfigurationRecord(const UnitConfigurationRecord& record, const QString& pdfPath,
                                 const QString& csvPath);
