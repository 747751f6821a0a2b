// The reading of one day file's rows into a range summary, on one thread with the file in memory:
// nanoseconds a row for each build of the quick reader and for the general way alone, against
// only cutting the same bytes into lines. Shows where the first draw of a month spends its time.
//   bench_range_rows [ROWS [ROUNDS]]     default 100,440 rows (a day at the line's rate), 15 rounds
#include "BenchSupport.h"

#include "monitor/ArchiveOwnRows.h"
#include "monitor/ArchiveRangeReader.h"
#include "monitor/ArchiveRowLines.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {
int rounds = 15;
const QDate kDay(2026, 11, 1);

// Feeds the content through a splitter in the pieces a file is read in; returns the rows taken.
template <typename ReadRows, typename Visit>
void feedInPieces(const QByteArray& content, ReadRows readRows, Visit visit)
{
    ArchiveRowLineSplitter splitter;
    qsizetype kept = 0;
    for (qsizetype at = 0; at < content.size(); at += kArchivePieceBytes) {
        const QByteArrayView bytes(content.constData() + at - kept,
                                   std::min(kArchivePieceBytes + kept, content.size() - at + kept));
        kept = bytes.size() - splitter.feed(bytes, readRows, visit);
    }
}

// The fastest of the rounds, in nanoseconds a row.
template <typename Read> double nsPerRow(int rows, Read read)
{
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        read();
        best = std::min(best, double(clock.nsecsElapsed()) / rows);
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100440;
    rounds = argc > 2 ? QByteArray(argv[2]).toInt() : rounds;
    QTemporaryDir work;
    const MeasurementArchive archive(work.path());
    writeArchiveDay(archive, kDay, rows);
    QFile file(archive.filePath(kDay, 0));
    file.open(QIODevice::ReadOnly);
    QByteArray content = file.readAll();
    std::printf("one day of channel 1: %d rows, %.1f MiB, %.1f bytes a row\n", rows,
                content.size() / 1048576.0, double(content.size()) / rows);

    qint64 lines = 0;
    const double cutting = nsPerRow(rows, [&] {
        feedInPieces(
            content, [](const char*, qsizetype from, qsizetype) { return from; },
            [&](QByteArrayView) { ++lines; });
    });
    std::printf("lines only:        %6.1f ns a row\n", cutting);

    const auto summaryRead = [&](std::optional<OwnRowsReader> quick) {
        return nsPerRow(rows, [&] {
            ArchiveRangeSummary summary(kDay, 1);
            qint64 taken = 0;
            feedInPieces(
                content,
                [&](const char* data, qsizetype from, qsizetype size) {
                    return quick ? readOwnRowsInto(*quick, data, from, size, summary, 0, 0, taken) : from;
                },
                [&](QByteArrayView line) {
                    RowReading reading;
                    if (readArchiveRowLine(line, reading))
                        summary.addRow(0, 0, reading);
                });
            summary.finishDay(0, 0);
        });
    };
    const double overhead = nsPerRow(rows, [&] {
        ArchiveRangeSummary summary(kDay, 1);
        summary.finishDay(0, 0);
    });
    std::printf("summary made:      %6.1f ns a row\n", overhead);
    std::printf("general way:       %6.1f ns a row\n", summaryRead(std::nullopt));
    {
        // Rows of another shape (a space before every field but the time): all go the general
        // way, after the quick reader has looked at each.
        const QByteArray ownContent = content;
        content.replace('\t', "\t ");
        std::printf("other shape, general way alone: %6.1f ns a row\n", summaryRead(std::nullopt));
        std::printf("other shape, quick reader first: %6.1f ns a row\n",
                    summaryRead(quickestOwnRowsReader()));
        content = ownContent;
    }
    std::printf("quick, plain:      %6.1f ns a row\n", summaryRead(OwnRowsReader::Plain));
    if (quickestOwnRowsReader() == OwnRowsReader::Wide)
        std::printf("quick, wide:       %6.1f ns a row\n", summaryRead(OwnRowsReader::Wide));
    else
        std::printf("quick, wide:       not run by this processor\n");
    return 0;
}
