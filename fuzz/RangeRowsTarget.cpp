/*
 * Checks that the quick own-row readers summarise a day file exactly as the general line reader
 * does. The rest of the input is split into pieces, sized by its first byte, and read three ways:
 * with no quick reader, with Plain, and with the quickest reader if that differs. Row counts and
 * every bucket's flags, seconds and low and high values must match, or the process aborts.
 */
#include "fuzz/FuzzTargets.h"

#include "monitor/ArchiveOwnRows.h"
#include "monitor/ArchiveRangeReader.h"
#include "monitor/ArchiveRowLines.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <vector>

namespace {
const QDate kDay(2010, 3, 5);

struct DaySummary
{
    ArchiveRangeSummary summary{kDay, 1};
    qint64 rows = 0;
};

// The content read as a range reads a day file, in pieces of `pieceBytes`: each line the quick way
// where `quick` is given and the line allows, the general way otherwise.
DaySummary summaryOf(QByteArrayView content, qsizetype pieceBytes, std::optional<OwnRowsReader> quick)
{
    DaySummary day;
    ArchiveRowLineSplitter splitter;
    const auto readRows = [&](const char* data, qsizetype from, qsizetype size) {
        // With no quick reader this returns `from`, having taken nothing.
        return quick ? readOwnRowsInto(*quick, data, from, size, day.summary, 0, 0, day.rows) : from;
    };
    const auto readLine = [&](QByteArrayView line) {
        RowReading reading;
        // A line the general reader rejects is counted in neither the rows nor the buckets.
        if (readArchiveRowLine(line, reading)) {
            day.summary.addRow(0, 0, reading);
            ++day.rows;
        }
    };
    // Each piece in a buffer of its own, so that no read past its end goes unseen.
    qsizetype kept = 0;
    for (qsizetype at = 0; at < content.size(); at += pieceBytes) {
        const QByteArray piece =
            content.sliced(at - kept, std::min(pieceBytes + kept, content.size() - at + kept)).toByteArray();
        // Whatever feed leaves untaken is kept, and the next piece starts that many bytes earlier.
        // For example, with pieces of 64 and 10 bytes left over, the next slice starts at `at` −
        // 10 and is up to 74 bytes long.
        kept = piece.size() - splitter.feed(piece, readRows, readLine);
    }
    return day;
}
} // namespace

int fuzzRangeRows(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // 0 gives 64 bytes and 255 gives 16384.
    const qsizetype pieceBytes = (qsizetype(data[0]) + 1) * 64;
    const QByteArrayView content(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    const DaySummary general = summaryOf(content, pieceBytes, std::nullopt);
    std::vector<OwnRowsReader> readers{OwnRowsReader::Plain};
    if (quickestOwnRowsReader() != OwnRowsReader::Plain)
        readers.push_back(quickestOwnRowsReader());
    for (const OwnRowsReader reader : readers) {
        const DaySummary quick = summaryOf(content, pieceBytes, reader);
        if (quick.rows != general.rows)
            qFatal("range rows: reader %d took %lld rows, the general way %lld", int(reader),
                   qlonglong(quick.rows), qlonglong(general.rows));
        const SummaryLevel& want = general.summary.buckets(0, 0);
        const SummaryLevel& have = quick.summary.buckets(0, 0);
        for (size_t b = 0; b < want.size(); ++b) {
            const SummaryBucket& w = want[b];
            const SummaryBucket& h = have[b];
            if (h.flags != w.flags || h.firstSecond != w.firstSecond || h.lastSecond != w.lastSecond ||
                h.low != w.low || h.high != w.high)
                qFatal("range rows: reader %d fills bucket %zu otherwise than the general way", int(reader),
                       b);
        }
    }
    return 0;
}
