#pragma once

#include "monitor/ChannelRowStore.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

// The rows of one channel that a plot shows: from the first row of the day it draws.
struct TrendExportChannel
{
    int channelIndex = 0;
    const ChannelRowStore* rows = nullptr;
    int firstRow = 0;
};

// The rows behind the visible stretch of a plot, from `fromSeconds` to `toSeconds` of the day,
// as a spreadsheet opens them: a header line, then one line per row with the channel number, the
// time, humidity and T2; Windows-1251, fields separated by ";", the Russian decimal comma and CR LF,
// like the archive files. A reading the sensor marked invalid is an empty field, which a
// spreadsheet leaves out of its charts.
QByteArray trendCsv(const std::vector<TrendExportChannel>& channels, double fromSeconds, double toSeconds);

// The title of a saved picture: what it shows, the day and the stretch of the day in view, as
// "Канал №3, 14.05.2024, 11:59:00 – 12:01:00". The end of the day reads 24:00:00.
QString trendTitle(const QString& what, const QDate& day, double fromSeconds, double toSeconds);
