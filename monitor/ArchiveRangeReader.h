#pragma once

#include "monitor/ArchiveDays.h"
#include "monitor/ArchiveRangeSummary.h"
#include "monitor/MeasurementArchive.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The reading of an archive row line that a plot needs (time, humidity, T2), read straight from
// its bytes: the same values ChannelRowStore::reading() gives for the row the loader would keep.
// False for a line that is no row.
bool readArchiveRowLine(QByteArrayView line, RowReading& reading);

// Which days to read, and the day whose rows come from the live tables instead of its files.
struct ArchiveRangeRequest
{
    QDate firstDay;
    int dayCount = 0;
    QDate liveDay;
};

struct ArchiveRangeResult
{
    ArchiveRangeSummary summary;
    // Files there but not read whole.
    QList<ArchiveDays::FileProblem> problems;
    qint64 rowsRead = 0;
    bool cancelled = false;
};

// Reads every file of a range once, each on one of `threads` threads (0: one per core), straight
// into the summary; no row is kept. `cancel` is looked at between files; `progress` is called
// with the files done and in all, from any of the threads.
ArchiveRangeResult readArchiveRange(const MeasurementArchive& archive, const ArchiveRangeRequest& request,
                                    int threads = 0, const std::atomic<bool>* cancel = nullptr,
                                    const std::function<void(int done, int inAll)>& progress = {});

// A range read on threads of its own, which touch no widget: progress and the result come back as
// queued signals. A new start cancels the read under way, whose result is never given.
class ArchiveRangeLoad : public QObject
{
    Q_OBJECT
public:
    explicit ArchiveRangeLoad(const MeasurementArchive& archive, QObject* parent = nullptr);
    ~ArchiveRangeLoad() override;

    void start(const ArchiveRangeRequest& request);
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void progressed(int done, int inAll);
    void finished(std::shared_ptr<ArchiveRangeResult> result);

private:
    void stopThread();

    MeasurementArchive m_archive;
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    quint64 m_generation = 0;
    int m_doneShown = 0; // the files done that progressed() last told
    bool m_running = false;
};
