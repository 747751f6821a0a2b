/*
 * Runs the MQTT side of the plant link on the worker's thread. Announcements arrive through
 * event(), take() and handle(). Unarchived ones are published at once, while archived rows only
 * mark their channel, and catchUp() then reads them back from the day files through
 * ArchiveBacklog, in file order and in slices. Broker acknowledgements come back through
 * onAcknowledged(), which moves each channel's acknowledged position past the messages with no
 * unacknowledged one before them and saves it soon after. Client reports are queued and stamped
 * with m_clientSession, so reports of an earlier connection are dropped. Retained per-channel
 * states are throttled by updateRetained() and publishDueRetained().
 */
#include "plantlink/PlantLinkWorker.h"

#include "plantlink/PositionFile.h"
#include "plantlink/RecordPayload.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {
// Status payloads; "offline" is also the will the broker publishes if the connection drops.
const QByteArray kOnline = QByteArrayLiteral("online");
const QByteArray kOffline = QByteArrayLiteral("offline");

// A record's JSON; nothing for a line of the archive that is no row.
QByteArray rowPayload(QByteArrayView cells, const QDate& date, int channelIndex)
{
    // Payload channel numbers are 1-based: channel index 0 goes out as channel 1.
    const std::optional<PlantRecord> record = plantRecordFromRow(cells, date, channelIndex + 1);
    return record ? recordPayload(*record) : QByteArray();
}

QByteArray announcedPayload(const PlantAnnouncement& announcement)
{
    const int channel = announcement.channelIndex + 1;
    switch (announcement.kind) {
    case PlantAnnouncement::Kind::Row:
        return rowPayload(announcement.cells, announcement.time.date(), announcement.channelIndex);
    case PlantAnnouncement::Kind::NoSignal:
        return recordPayload(noSignalPlantRecord(announcement.time, channel, announcement.sensorAddress));
    case PlantAnnouncement::Kind::Blanked:
        return notConnectedPayload(channel);
    }
    return {};
}

// Builds the array by constructing each element with its own index, since ArchiveBacklog takes
// constructor arguments. With a count of 3, this is {ArchiveBacklog(archive, 0),
// ArchiveBacklog(archive, 1), ArchiveBacklog(archive, 2)}.
template <std::size_t... I>
std::array<ArchiveBacklog, kChannelCount> makeBacklogs(const MeasurementArchive& archive,
                                                       std::index_sequence<I...>)
{
    return {ArchiveBacklog(archive, int(I))...};
}
} // namespace

QEvent::Type PlantAnnouncementsEvent::eventType()
{
    // Registered once on first use, through a function-local static; every event of this kind
    // shares the id.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// m_backlogs is initialised after m_archive because it is declared after it, so the reference that
// makeBacklogs passes on is to a constructed archive.
PlantLinkWorker::PlantLinkWorker(const QString& workingFolder, const QString& positionFilePath)
    : m_archive(workingFolder), m_positionFilePath(positionFilePath), m_client(new MqttClient(this)),
      m_backlogs(makeBacklogs(m_archive, std::make_index_sequence<kChannelCount>()))
{
    // Queued although on one thread: the client reports from inside the library's calls, and
    // what is published in answer goes out from the event loop, as from any other caller.
    connect(m_client, &MqttClient::connected, this, &PlantLinkWorker::onConnected, Qt::QueuedConnection);
    connect(m_client, &MqttClient::disconnected, this, &PlantLinkWorker::onDisconnected,
            Qt::QueuedConnection);
    connect(m_client, &MqttClient::acknowledged, this, &PlantLinkWorker::onAcknowledged,
            Qt::QueuedConnection);
    m_catchUpTimer.setSingleShot(true);
    // A zero-interval single shot runs the catch-up on the next turn of the event loop, so
    // acknowledgements and announcements are handled between slices.
    m_catchUpTimer.setInterval(0);
    connect(&m_catchUpTimer, &QTimer::timeout, this, &PlantLinkWorker::catchUp);
    m_retainedTimer.setSingleShot(true);
    connect(&m_retainedTimer, &QTimer::timeout, this, &PlantLinkWorker::publishDueRetained);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveIntervalMs);
    // Saves at most once per second, however many acknowledgements arrive in that time.
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { savePositions(true); });
}

PlantLinkWorker::~PlantLinkWorker()
{
    stop();
}

bool PlantLinkWorker::event(QEvent* event)
{
    if (event->type() != PlantAnnouncementsEvent::eventType())
        return QObject::event(event);
    // The event owns the vector; it is handed over by reference and dies with the event.
    take(static_cast<PlantAnnouncementsEvent*>(event)->announcements());
    return true;
}

BacklogPosition PlantLinkWorker::acknowledged(int channelIndex) const
{
    // Reads the mutex-guarded copy, never m_acknowledged, which only the worker's thread touches.
    const QMutexLocker lock(&m_acknowledgedMutex);
    return m_acknowledgedShared[size_t(channelIndex)];
}

QByteArray PlantLinkWorker::unitSegment(const QString& addressText)
{
    bool ok = false;
    const int address = addressText.trimmed().toInt(&ok);
    // For example, " 5 " gives "5", "300" gives "44" (300 & 0xFF), and "abc" gives "unknown".
    return ok ? QByteArray::number(address & 0xFF) : QByteArrayLiteral("unknown");
}

QDate PlantLinkWorker::today() const
{
    // The rows announced name their day, should the clocks disagree at midnight.
    return std::max(QDate::currentDate(), m_latestDate);
}

QByteArray PlantLinkWorker::topic(const QByteArray& unit, const char* tail) const
{
    // For example, prefix "vt2m", unit "5" and tail "status" give "vt2m/5/status".
    return m_session.settings.prefix.toUtf8() + '/' + unit + '/' + tail;
}

QByteArray PlantLinkWorker::channelTopic(const QByteArray& unit, int channelIndex, bool records) const
{
    // Channel index 0 gives ".../channel/1"; with records set, ".../channel/1/records".
    QByteArray text =
        m_session.settings.prefix.toUtf8() + '/' + unit + "/channel/" + QByteArray::number(channelIndex + 1);
    if (records)
        text += "/records";
    return text;
}

void PlantLinkWorker::setStatus(const QString& text)
{
    // statusChanged is emitted only when the text actually changes.
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(m_session.number, isConnected(), text);
}

void PlantLinkWorker::start(const Session& session)
{
    // Stopping first saves the earlier session's positions and closes its connection before the
    // new session replaces them.
    stop();
    m_session = session;
    m_running = true;
    m_addressText = session.addressText;
    // Without a resume, each channel starts at the end of its day file as it stood at start, so
    // only rows added later are sent.
    const ChannelPositions saved = session.resume ? readPositionFile(m_positionFilePath) : ChannelPositions{};
    for (int k = 0; k < kChannelCount; ++k) {
        const auto& position = saved[size_t(k)];
        setAcknowledged(k, position ? *position
                                    : ArchiveBacklog::endOfDay(m_archive, k, session.archiveDay,
                                                               session.archiveSizes[size_t(k)]));
    }
    // Forced dirty so that the file matches the new start at once, with any failure reported.
    m_positionsDirty = true;
    savePositions(true);
    connectClient();
}

void PlantLinkWorker::stop()
{
    // Idempotent: the destructor calls it after an explicit stop too.
    if (!m_running)
        return;
    m_running = false;
    m_catchUpTimer.stop();
    m_retainedTimer.stop();
    m_saveTimer.stop();
    // Nobody hears of a failure now; the next start saves again and tells.
    savePositions(false);
    disconnectClient();
    forgetSent();
    setStatus(QStringLiteral("Выключено"));
}

void PlantLinkWorker::connectClient()
{
    // The unit comes from the latest address text, and the records topics are cached per
    // connection.
    m_sessionUnit = unitSegment(m_addressText);
    for (int k = 0; k < kChannelCount; ++k)
        m_recordsTopics[size_t(k)] = channelTopic(m_sessionUnit, k, true);
    const PlantLinkSettings& settings = m_session.settings;
    MqttClient::Options options;
    options.host = settings.host;
    options.port = settings.port;
    options.user = settings.user;
    options.password = m_session.password;
    options.tls = settings.tls;
    options.caFile = settings.caFile;
    options.willTopic = topic(m_sessionUnit, "status");
    options.willPayload = kOffline;
    options.answerTimeoutMs = m_session.answerTimeoutMs;
    setStatus(QStringLiteral("Подключение к %1:%2…").arg(settings.host).arg(settings.port));
    // The incremented session stamps this client start; reports stamped otherwise are ignored.
    m_client->start(options, ++m_clientSession);
}

void PlantLinkWorker::disconnectClient()
{
    // Waits at most MqttClient::kFarewellTimeoutMs, on this thread.
    m_client->stop(topic(m_sessionUnit, "status"), kOffline);
    // Incremented again so that queued reports from the closed connection are dropped.
    ++m_clientSession;
    m_connection = 0;
    m_unacknowledged = 0;
}

void PlantLinkWorker::forgetSent()
{
    // What was not acknowledged is read from the archive again on the next connection.
    m_pending.clear();
    for (auto& order : m_order)
        order.clear();
    m_toRead.fill(false);
    m_catchUpTimer.stop();
}

void PlantLinkWorker::onConnected(int clientSession, int connection)
{
    // A report from a connection this worker has already left.
    if (clientSession != m_clientSession)
        return;
    m_connection = connection;
    m_unacknowledged = 0;
    setStatus(QStringLiteral("Подключено к %1:%2").arg(m_session.settings.host).arg(m_session.settings.port));
    // Retained at QoS 1, so it replaces the will's "offline" on the status topic.
    publish(topic(m_sessionUnit, "status"), kOnline, 1, true);
    for (int k = 0; k < kChannelCount; ++k)
        publishRetained(k);
    // Everything after the acknowledged position comes from the archive first.
    forgetSent();
    for (int k = 0; k < kChannelCount; ++k) {
        // Messages that were left unacknowledged on the old connection are read again from the
        // position the broker confirmed.
        m_backlogs[size_t(k)].reset(m_acknowledged[size_t(k)]);
        m_toRead[size_t(k)] = true;
    }
    scheduleCatchUp();
}

void PlantLinkWorker::onDisconnected(int clientSession, const QString& reason)
{
    if (clientSession != m_clientSession)
        return;
    m_connection = 0;
    m_unacknowledged = 0;
    setStatus(QStringLiteral("Нет связи: ") + reason);
    forgetSent();
}

void PlantLinkWorker::onAcknowledged(int clientSession, const QList<int>& ids)
{
    if (clientSession != m_clientSession)
        return;
    // Reduced by every id, including the status and retained ones, because publish() counted every
    // QoS 1 message.
    m_unacknowledged -= int(ids.size());
    for (const int id : ids) {
        const auto found = m_pending.find(id);
        if (found == m_pending.end())
            continue;
        found->acknowledged = true;
        const int k = found->channelIndex;
        // The position moves over messages acknowledged without a gap before them.
        std::deque<int>& order = m_order[size_t(k)];
        std::optional<BacklogPosition> reached;
        // For example, with order [7, 8, 9], an acknowledgement of 8 moves nothing while 7 is
        // open. A later acknowledgement of 7 removes both 7 and 8 and takes the position from 8; 9
        // stays.
        while (!order.empty()) {
            const auto front = m_pending.constFind(order.front());
            if (front == m_pending.cend() || !front->acknowledged)
                break;
            reached = front->after;
            m_pending.erase(front);
            order.pop_front();
        }
        if (reached) {
            setAcknowledged(k, *reached);
            m_positionsDirty = true;
        }
    }
    saveSoon();
    // Freed room resumes a catch-up that stopped at kMaxUnacknowledged.
    const bool unread = std::any_of(m_toRead.cbegin(), m_toRead.cend(), [](bool toRead) { return toRead; });
    if (unread && !m_catchUpTimer.isActive())
        scheduleCatchUp();
}

int PlantLinkWorker::publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain)
{
    if (!isConnected())
        return -1;
    // Wraps to 1 after the largest int, so ids stay positive and -1 keeps meaning "not sent".
    m_lastId = m_lastId == std::numeric_limits<int>::max() ? 1 : m_lastId + 1;
    if (qos > 0)
        ++m_unacknowledged;
    m_client->publish(m_connection, m_lastId, topic, payload, qos, retain);
    return m_lastId;
}

void PlantLinkWorker::publishRecord(int channelIndex, const QByteArray& payload, const BacklogPosition* after)
{
    const int id = publish(m_recordsTopics[size_t(channelIndex)], payload, 1, false);
    // Nothing is tracked when not connected, or for a record that has no archive position.
    if (id < 0 || !after)
        return;
    m_pending.insert(id, Pending{channelIndex, *after, false});
    m_order[size_t(channelIndex)].push_back(id);
}

void PlantLinkWorker::take(std::vector<PlantAnnouncement>& announcements)
{
    for (const PlantAnnouncement& announcement : announcements)
        handle(announcement);
}

void PlantLinkWorker::handle(const PlantAnnouncement& announcement)
{
    const int k = announcement.channelIndex;
    // Ignored when stopped or when the channel index is out of range.
    if (!m_running || k < 0 || k >= kChannelCount)
        return;
    const size_t index = size_t(k);
    if (announcement.kind == PlantAnnouncement::Kind::Blanked) {
        // The sweep blanks a silent channel every few seconds; the broker hears of it once.
        if (m_blanked[index])
            return;
        // Cleared again by the channel's next announcement of any other kind.
        m_blanked[index] = true;
        m_retained[index] = announcement;
        m_hasRetained[index] = true;
        m_retainedUnit[index] = m_sessionUnit;
        publishRetained(k);
        return;
    }
    // A changed unit address may reconnect before anything is published.
    followUnitAddress(announcement.addressText);
    m_retained[index] = announcement;
    m_hasRetained[index] = true;
    m_retainedUnit[index] = m_sessionUnit;
    m_blanked[index] = false;
    const bool archived = announcement.kind == PlantAnnouncement::Kind::Row && announcement.written;
    if (archived && announcement.time.date() > m_latestDate)
        m_latestDate = announcement.time.date();
    // While disconnected, the state is only kept: onConnected publishes it, and archived rows are
    // reread from the acknowledged position.
    if (!isConnected())
        return;
    updateRetained(k);
    if (!archived) {
        // The archive keeps no row of it: sent now or never.
        publishRecord(k, announcedPayload(announcement), nullptr);
        return;
    }
    // The row is in its day file by now, and goes out from there in the file's order: a row
    // the catch-up has read already is not sent twice.
    m_toRead[index] = true;
    scheduleCatchUp();
}

void PlantLinkWorker::publishRetained(int channelIndex)
{
    const size_t k = size_t(channelIndex);
    // Cleared even when nothing can go out, because onConnected republishes every channel anyway.
    m_retainedDue[k] = false;
    if (!m_hasRetained[k])
        return;
    const QByteArray payload = announcedPayload(m_retained[k]);
    // An empty payload leaves m_retainedSent unstarted, so the next change goes out at once.
    if (payload.isEmpty() ||
        publish(channelTopic(m_retainedUnit[k], channelIndex, false), payload, 1, true) < 0)
        return;
    m_retainedSent[k].start();
}

void PlantLinkWorker::updateRetained(int channelIndex)
{
    // A channel's state goes out at once, then at most once per kRetainedIntervalMs, the latest
    // one last: a record a second is what a dashboard shows, and the records topic has them all.
    const size_t k = size_t(channelIndex);
    // For example, a state last sent 300 ms earlier is held, and the timer is set for the
    // remaining 700 ms.
    if (!m_retainedSent[k].isValid() || m_retainedSent[k].elapsed() >= kRetainedIntervalMs) {
        publishRetained(channelIndex);
        return;
    }
    m_retainedDue[k] = true;
    // One timer serves all channels; publishDueRetained() re-arms it for whichever channel is due
    // next.
    if (!m_retainedTimer.isActive())
        m_retainedTimer.start(int(kRetainedIntervalMs - m_retainedSent[k].elapsed()));
}

void PlantLinkWorker::publishDueRetained()
{
    if (!isConnected())
        return;
    // The smallest remaining wait among channels not yet due; -1 when none is left.
    qint64 nextDueMs = -1;
    for (int k = 0; k < kChannelCount; ++k) {
        const size_t index = size_t(k);
        if (!m_retainedDue[index])
            continue;
        const qint64 waited =
            m_retainedSent[index].isValid() ? m_retainedSent[index].elapsed() : kRetainedIntervalMs;
        if (waited >= kRetainedIntervalMs)
            publishRetained(k);
        else if (nextDueMs < 0 || kRetainedIntervalMs - waited < nextDueMs)
            nextDueMs = kRetainedIntervalMs - waited;
    }
    if (nextDueMs >= 0)
        m_retainedTimer.start(int(nextDueMs));
}

void PlantLinkWorker::followUnitAddress(const QString& addressText)
{
    if (addressText == m_addressText)
        return;
    m_addressText = addressText;
    // The will names the unit's status topic: a new address needs a connection of its own.
    if (unitSegment(addressText) == m_sessionUnit)
        return;
    // The disconnect must come first: it sends "offline" to the old unit's topic before
    // connectClient() recomputes m_sessionUnit.
    disconnectClient();
    setStatus(QStringLiteral("Нет связи: адрес БО изменен"));
    forgetSent();
    connectClient();
}

void PlantLinkWorker::scheduleCatchUp()
{
    if (isConnected() && !m_catchUpTimer.isActive())
        m_catchUpTimer.start();
}

void PlantLinkWorker::catchUp()
{
    if (!isConnected())
        return;
    const QDate date = today();
    bool more = false;
    for (int k = 0; k < kChannelCount; ++k) {
        const size_t index = size_t(k);
        if (!m_toRead[index])
            continue;
        // For example, with 950 messages unacknowledged, room is min(200, 50) = 50.
        const int room = std::min(kSliceRows, kMaxUnacknowledged - m_unacknowledged);
        if (room <= 0)
            return; // acknowledgements start the next slice
        ArchiveBacklog& backlog = m_backlogs[index];
        // A line that is no row is not sent, and the position moves over it in its turn.
        const std::vector<BacklogRow> rows = backlog.read(room, date);
        for (const BacklogRow& row : rows)
            publishRecord(k, rowPayload(row.cells, row.after.date, k), &row.after);
        // Fewer rows than room, with the position already on the newest day, means the file's last
        // line may still be growing.
        const bool lineUnfinished = int(rows.size()) < room && backlog.position().date >= date;
        // A last line still being written is read with the row announced after it.
        if (backlog.atEnd() || lineUnfinished)
            m_toRead[index] = false;
        else
            more = true;
    }
    // Channels left unread continue on the next turn of the event loop.
    if (more)
        m_catchUpTimer.start();
}

void PlantLinkWorker::setAcknowledged(int channelIndex, const BacklogPosition& position)
{
    // The guarded copy is updated right after, for acknowledged() on other threads.
    m_acknowledged[size_t(channelIndex)] = position;
    const QMutexLocker lock(&m_acknowledgedMutex);
    m_acknowledgedShared[size_t(channelIndex)] = position;
}

void PlantLinkWorker::saveSoon()
{
    // Several acknowledgements within a second share one save.
    if (m_positionsDirty && !m_saveTimer.isActive())
        m_saveTimer.start();
}

void PlantLinkWorker::savePositions(bool tellFailure)
{
    if (!m_positionsDirty)
        return;
    ChannelPositions positions;
    for (int k = 0; k < kChannelCount; ++k)
        positions[size_t(k)] = m_acknowledged[size_t(k)];
    // Its result is not checked; a folder that cannot be made shows up as a failed write.
    QDir().mkpath(QFileInfo(m_positionFilePath).absolutePath());
    // The flag stays set on failure, so the next saveSoon() retries.
    m_positionsDirty = !writePositionFile(m_positionFilePath, positions);
    if (!m_positionsDirty) {
        // Reset so that a later failure is reported again.
        m_positionFailureTold = false;
        return;
    }
    // The save is tried again with the next acknowledgement; the user hears of it once.
    if (!tellFailure || m_positionFailureTold)
        return;
    m_positionFailureTold = true;
    emit positionNotSaved(m_session.number,
                          QStringLiteral("Не удается записать файл %1: после перезапуска часть измерений "
                                         "будет передана повторно")
                              .arg(QDir::toNativeSeparators(m_positionFilePath)));
}
