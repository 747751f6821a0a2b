#include "monitor/ArchiveRangeReader.h"

#include "monitor/ArchiveOwnRows.h"
#include "monitor/ArchiveRowLines.h"
#include "monitor/ArchiveRowWords.h"
#include "monitor/ArchiveThreads.h"

#include <QFileInfo>
#include <QTime>
#include <QtAlgorithms>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

int twoDigits(const char* text)
{
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

int secondsOfDay(QByteArrayView field)
{
    // The program writes hh:mm:ss; anything else is read as the tables read it.
    if (field.size() == 8 && field[2] == ':' && field[5] == ':') {
        const int h = twoDigits(field.data()), m = twoDigits(field.data() + 3),
                  s = twoDigits(field.data() + 6);
        if (h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60)
            return h * 3600 + m * 60 + s;
    }
    const QTime time = QTime::fromString(QString::fromLatin1(field.toByteArray()), QStringLiteral("h:mm:ss"));
    return time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
}

bool readLenient(QByteArrayView field, double& value)
{
    QByteArray plain = field.toByteArray();
    plain.replace(',', '.');
    bool ok = false;
    value = plain.toDouble(&ok);
    return ok;
}

// The number of the field from `p` to its TAB; returns the TAB. Digits with one separator, either
// one, as the program writes its tenths, are read here; anything else is read as the tables read
// it.
const char* readNumberText(const char* p, const char* tab, bool& valid, double& value)
{
    const char* const start = p;
    const bool negative = p < tab && *p == '-';
    if (negative)
        ++p;
    constexpr int kMostDigits = 15;
    // Scaled as a record's tenths are (times 0.1), which a division would hold up on every row.
    static constexpr double kScales[] = {1,    0.1,  0.01,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                         1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
    qint64 digitsValue = 0;
    int decimals = 0;
    int digits = 0;
    bool separator = false;
    bool plain = true;
    for (; p < tab; ++p) {
        const unsigned digit = unsigned(*p - '0');
        if (digit < 10 && digits < kMostDigits) {
            ++digits;
            digitsValue = digitsValue * 10 + digit;
            if (separator)
                ++decimals;
        } else if ((*p == ',' || *p == '.') && !separator) {
            separator = true;
        } else {
            plain = false;
        }
    }
    if (plain && digits > 0) {
        value = double(digitsValue) * kScales[decimals] * (negative ? -1 : 1);
        valid = true;
    } else {
        valid = readLenient(QByteArrayView(start, p), value);
    }
    return p;
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// As numberOfWord(), giving the number's value.
Q_ALWAYS_INLINE bool readTenthsOfWord(quint64 word, int length, bool& valid, double& value)
{
    WordNumber number;
    if (!numberOfWord(word, length, number))
        return false;
    // Scaled and signed as readNumberText() does it, so either way gives the same value to the
    // bit.
    static constexpr double kScales[] = {1, 0.1};
    static constexpr double kSigns[] = {1, -1};
    value = double(number.digits) * kScales[number.tenths] * kSigns[number.negative];
    valid = true;
    return true;
}

// As readTenthsOfWord(), for the field at `p` whose TAB lies within its first eight bytes.
// Returns the TAB, or nullptr for a field of any other shape.
Q_ALWAYS_INLINE const char* readTenthsWord(const char* p, const char* end, bool& valid, double& value)
{
    return readWordField(
        p, end, [&](quint64 word, int length) { return readTenthsOfWord(word, length, valid, value); });
}
#endif

// Reads the number field that starts at `p` and returns its TAB, or nullptr when the line ends
// first.
const char* readNumberField(const char* p, const char* end, bool& valid, double& value)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (const char* tab = readTenthsWord(p, end, valid, value))
        return tab;
#endif
    const char* tab = fieldEnd(p, end);
    return tab ? readNumberText(p, tab, valid, value) : nullptr;
}

struct FileJob
{
    int dayIndex = 0;
    int channelIndex = 0;
};

struct FileOutcome
{
    qint64 rows = 0;
    bool damaged = false;
};

FileOutcome readFileInto(const QString& path, int dayIndex, int channelIndex, ArchiveRangeSummary& summary)
{
    FileOutcome outcome;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return outcome;
    QFile file(path);
    // Only a regular file is read: opening a FIFO would wait for a writer.
    if (!info.isFile() || info.size() == 0 || !file.open(QIODevice::ReadOnly)) {
        outcome.damaged = true;
        return outcome;
    }
    qint64 notRows = 0;
    ArchiveRowLineReader reader(file);
    const OwnRowsReader quickReader = quickestOwnRowsReader();
    const auto takeOwnRows = [&](const char* data, qsizetype from, qsizetype size) {
        return readOwnRowsInto(quickReader, data, from, size, summary, channelIndex, dayIndex, outcome.rows);
    };
    const auto readLine = [&](QByteArrayView line) {
        RowReading reading;
        if (readArchiveRowLine(line, reading)) {
            summary.addRow(channelIndex, dayIndex, reading);
            ++outcome.rows;
        } else {
            ++notRows;
        }
    };
    while (reader.readPiece(takeOwnRows, readLine)) {
    }
    outcome.damaged = reader.failed() || reader.unfinishedEnd() || notRows > 0;
    return outcome;
}
} // namespace

bool readArchiveRowLine(QByteArrayView line, RowReading& reading)
{
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    // Time, humidity, T1 and T2 come first; each field is read where it is found.
    const char* timeEnd = begin + 8 < end && begin[8] == '\t' ? begin + 8 : fieldEnd(begin, end);
    if (!timeEnd)
        return false;
    const char* humidityEnd = readNumberField(timeEnd + 1, end, reading.humidityValid, reading.humidity);
    const char* t1End = humidityEnd ? fieldEnd(humidityEnd + 1, end) : nullptr;
    const char* t2End = t1End ? readNumberField(t1End + 1, end, reading.t2Valid, reading.t2) : nullptr;
    if (!t2End)
        return false;
    // A row has nine fields, each ended by a TAB, as the tables load it. The program's lines end
    // in the ninth field's TAB and fourteen empty fields, which settles it at a glance.
    const char* p = t2End + 1;
    if (end - p < kTrailingTabs || !endsInTabs(end, kTrailingTabs)) {
        for (int field = kT2Column + 1; field < kMeasurementColumnCount; ++field) {
            const char* fieldEndAt = fieldEnd(p, end);
            if (!fieldEndAt)
                return false;
            p = fieldEndAt + 1;
        }
    }
    reading.secondsOfDay = secondsOfDay(QByteArrayView(begin, timeEnd));
    return reading.secondsOfDay >= 0;
}

ArchiveRangeResult readArchiveRange(const MeasurementArchive& archive, const ArchiveRangeRequest& request,
                                    int threads, const std::atomic<bool>* cancel,
                                    const std::function<void(int, int)>& progress)
{
    ArchiveRangeResult result{
        ArchiveRangeSummary::unwritten(request.firstDay, request.dayCount), {}, 0, false};
    std::vector<FileJob> jobs;
    for (int d = 0; d < request.dayCount; ++d) {
        if (request.firstDay.addDays(d) == request.liveDay) {
            // Filled from the live tables later.
            for (int k = 0; k < kChannelCount; ++k)
                result.summary.clearDay(k, d);
            continue;
        }
        for (int k = 0; k < kChannelCount; ++k)
            jobs.push_back({d, k});
    }
    std::atomic<size_t> next{0};
    std::atomic<int> done{0};
    std::atomic<qint64> rows{0};
    std::mutex problemsLock;
    const int inAll = int(jobs.size());
    const auto work = [&] {
        for (size_t j = next++; j < jobs.size(); j = next++) {
            const FileJob& job = jobs[j];
            // Each file has its own day of its own channel: the buckets it clears and fills are
            // its alone. Once cancelled, the days left are cleared and not read, so that no
            // bucket is left unwritten.
            result.summary.clearDay(job.channelIndex, job.dayIndex);
            if (cancel && cancel->load())
                continue;
            const QDate day = request.firstDay.addDays(job.dayIndex);
            const FileOutcome outcome = readFileInto(archive.filePath(day, job.channelIndex), job.dayIndex,
                                                     job.channelIndex, result.summary);
            result.summary.finishDay(job.channelIndex, job.dayIndex);
            rows += outcome.rows;
            if (outcome.damaged) {
                const std::lock_guard<std::mutex> hold(problemsLock);
                result.problems.append({day, job.channelIndex});
            }
            const int finished = ++done;
            if (progress)
                progress(finished, inAll);
        }
    };
    const int wanted = threads > 0 ? threads : archiveReadThreads();
    runOnThreads(std::min(wanted, std::max(inAll, 1)), work);
    result.rowsRead = rows;
    result.cancelled = cancel && cancel->load();
    std::sort(result.problems.begin(), result.problems.end(),
              [](const ArchiveDays::FileProblem& a, const ArchiveDays::FileProblem& b) {
                  return a.day != b.day ? a.day < b.day : a.channelIndex < b.channelIndex;
              });
    return result;
}

ArchiveRangeLoad::ArchiveRangeLoad(const MeasurementArchive& archive, QObject* parent)
    : QObject(parent), m_archive(archive)
{}

ArchiveRangeLoad::~ArchiveRangeLoad()
{
    stopThread();
}

void ArchiveRangeLoad::stopThread()
{
    if (m_cancel)
        m_cancel->store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

void ArchiveRangeLoad::cancel()
{
    ++m_generation;
    stopThread();
}

void ArchiveRangeLoad::start(const ArchiveRangeRequest& request)
{
    cancel();
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_running = true;
    m_doneShown = 0;
    const quint64 generation = m_generation;
    // The thread only reads files and fills its own result; what it hands back is posted to this
    // object's thread, and dropped there when a newer read has started meanwhile.
    m_thread = std::thread([this, request, generation, cancel = m_cancel, archive = m_archive] {
        const auto onProgress = [this, generation](int done, int inAll) {
            // A few steps are enough for a bar: an event for each of a month's 248 files would
            // take the window's thread from the readers' processors.
            constexpr int kSteps = 25;
            if (done < inAll && done * kSteps / inAll == (done - 1) * kSteps / inAll)
                return;
            QMetaObject::invokeMethod(
                this,
                [this, generation, done, inAll] {
                    // Two threads may post their counts in either order; the bar never goes back.
                    if (generation == m_generation && done > m_doneShown) {
                        m_doneShown = done;
                        emit progressed(done, inAll);
                    }
                },
                Qt::QueuedConnection);
        };
        auto result = std::make_shared<ArchiveRangeResult>(
            readArchiveRange(archive, request, 0, cancel.get(), onProgress));
        if (result->cancelled)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, result] {
                if (generation != m_generation)
                    return;
                if (m_thread.joinable())
                    m_thread.join();
                m_running = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
}
