#include "plantlink/PlantLink.h"

#include "plantlink/RecordPayload.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {
const QByteArray kOnline = QByteArrayLiteral("online");
const QByteArray kOffline = QByteArrayLiteral("offline");
const QString kPositionFileName = QStringLiteral("mqtt-position.txt");

// A record's JSON, made from its row on the client's thread; nothing for a line that is no row.
MqttClientThread::Payload rowPayload(const QByteArray& cells, const QDate& date, int channelIndex)
{
    return [cells, date, channelIndex] {
        const std::optional<PlantRecord> record = plantRecordFromRow(cells, date, channelIndex + 1);
        return record ? recordPayload(*record) : QByteArray();
    };
}

template <std::size_t... I>
std::array<ArchiveBacklog, kChannelCount> makeBacklogs(const MeasurementArchive& archive,
                                                       std::index_sequence<I...>)
{
    return {ArchiveBacklog(archive, int(I))...};
}
} // namespace

PlantLink::PlantLink(const QString& workingFolder, QObject* parent)
    : QObject(parent), m_archive(workingFolder), m_workingFolder(workingFolder),
      m_backlogs(makeBacklogs(m_archive, std::make_index_sequence<kChannelCount>()))
{
    m_status = QStringLiteral("Выключено");
    connect(&m_client, &MqttClientThread::connected, this, &PlantLink::onConnected);
    connect(&m_client, &MqttClientThread::disconnected, this, &PlantLink::onDisconnected);
    connect(&m_client, &MqttClientThread::published, this, &PlantLink::onPublished);
    m_catchUpTimer.setSingleShot(true);
    m_catchUpTimer.setInterval(0);
    connect(&m_catchUpTimer, &QTimer::timeout, this, &PlantLink::catchUp);
    m_retainedTimer.setSingleShot(true);
    connect(&m_retainedTimer, &QTimer::timeout, this, &PlantLink::publishDueRetained);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveIntervalMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &PlantLink::savePositions);
}

PlantLink::~PlantLink()
{
    stop();
}

void PlantLink::setUnitAddressSource(std::function<QString()> currentAddressText)
{
    m_addressText = std::move(currentAddressText);
}

void PlantLink::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
}

QString PlantLink::positionFilePath() const
{
    return m_workingFolder + QStringLiteral("/Данные/") + kPositionFileName;
}

BacklogPosition PlantLink::acknowledged(int channelIndex) const
{
    return m_acknowledged[size_t(channelIndex)];
}

QByteArray PlantLink::unitSegment(const QString& addressText)
{
    bool ok = false;
    const int address = addressText.trimmed().toInt(&ok);
    return ok ? QByteArray::number(address & 0xFF) : QByteArrayLiteral("unknown");
}

QByteArray PlantLink::topic(const QByteArray& unit, const char* tail) const
{
    return m_settings.prefix.toUtf8() + '/' + unit + '/' + tail;
}

QByteArray PlantLink::channelTopic(const QByteArray& unit, int channelIndex, bool records) const
{
    QByteArray text =
        m_settings.prefix.toUtf8() + '/' + unit + "/channel/" + QByteArray::number(channelIndex + 1);
    if (records)
        text += "/records";
    return text;
}

void PlantLink::setStatus(const QString& text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

void PlantLink::start(const PlantLinkSettings& settings, const QString& password, bool resume)
{
    stop();
    m_settings = settings;
    m_password = password;
    if (!m_settings.enabled) {
        setStatus(QStringLiteral("Выключено"));
        return;
    }
    const ChannelPositions saved = resume ? readPositionFile(positionFilePath()) : ChannelPositions{};
    for (int k = 0; k < kChannelCount; ++k) {
        const auto& position = saved[size_t(k)];
        m_acknowledged[size_t(k)] = position ? *position : ArchiveBacklog::endOfDay(m_archive, k, today());
    }
    m_positionsDirty = true;
    savePositions();
    connectClient();
}

void PlantLink::connectClient()
{
    m_sessionUnit = unitSegment(m_addressText ? m_addressText() : QString());
    for (int k = 0; k < kChannelCount; ++k)
        m_recordsTopics[size_t(k)] = channelTopic(m_sessionUnit, k, true);
    MqttClient::Options options;
    options.host = m_settings.host;
    options.port = m_settings.port;
    options.user = m_settings.user;
    options.password = m_password;
    options.tls = m_settings.tls;
    options.caFile = m_settings.caFile;
    options.willTopic = topic(m_sessionUnit, "status");
    options.willPayload = kOffline;
    setStatus(QStringLiteral("Подключение к %1:%2…").arg(m_settings.host).arg(m_settings.port));
    m_client.start(options);
}

void PlantLink::stop()
{
    if (!m_settings.enabled)
        return;
    m_client.stop(topic(m_sessionUnit, "status"), kOffline);
    m_catchUpTimer.stop();
    m_retainedTimer.stop();
    m_saveTimer.stop();
    savePositions();
    m_pending.clear();
    for (auto& order : m_order)
        order.clear();
    m_live.fill(false);
    m_settings.enabled = false;
    setStatus(QStringLiteral("Выключено"));
}

void PlantLink::onConnected()
{
    setStatus(QStringLiteral("Подключено к %1:%2").arg(m_settings.host).arg(m_settings.port));
    m_client.publish(topic(m_sessionUnit, "status"), kOnline, 1, true);
    for (int k = 0; k < kChannelCount; ++k)
        publishRetained(k);
    // Everything after the acknowledged position comes from the archive first.
    for (int k = 0; k < kChannelCount; ++k) {
        m_backlogs[size_t(k)].reset(m_acknowledged[size_t(k)]);
        m_live[size_t(k)] = false;
        m_order[size_t(k)].clear();
    }
    m_pending.clear();
    scheduleCatchUp();
}

void PlantLink::onDisconnected(const QString& reason)
{
    setStatus(QStringLiteral("Нет связи: ") + reason);
    // What was not acknowledged is read from the archive again on the next connection.
    m_pending.clear();
    for (auto& order : m_order)
        order.clear();
    m_live.fill(false);
    m_catchUpTimer.stop();
}

void PlantLink::onPublished(const QList<int>& messageIds)
{
    for (const int id : messageIds) {
        const auto found = m_pending.find(id);
        if (found == m_pending.end())
            continue;
        found->acknowledged = true;
        const int k = found->channelIndex;
        // The position moves over messages acknowledged without a gap before them.
        std::deque<int>& order = m_order[size_t(k)];
        while (!order.empty()) {
            const auto front = m_pending.constFind(order.front());
            if (front == m_pending.cend() || !front->acknowledged)
                break;
            m_acknowledged[size_t(k)] = front->after;
            m_pending.erase(front);
            order.pop_front();
            m_positionsDirty = true;
        }
    }
    saveSoon();
    const bool catchingUp = std::any_of(m_live.cbegin(), m_live.cend(), [](bool live) { return !live; });
    if (catchingUp && !m_catchUpTimer.isActive())
        scheduleCatchUp();
}

void PlantLink::publishRetained(int channelIndex)
{
    const size_t k = size_t(channelIndex);
    m_retainedDue[k] = false;
    const MqttClientThread::Payload& payload = m_retained[k];
    if (!payload ||
        m_client.publish(channelTopic(m_retainedUnit[k], channelIndex, false), payload, 1, true) < 0)
        return;
    m_retainedSent[k].start();
}

void PlantLink::updateRetained(int channelIndex)
{
    // A channel's state goes out at once, then at most once per kRetainedIntervalMs, the latest
    // one last: a record a second is what a dashboard shows, and the records topic has them all.
    const size_t k = size_t(channelIndex);
    if (!m_retainedSent[k].isValid() || m_retainedSent[k].elapsed() >= kRetainedIntervalMs) {
        publishRetained(channelIndex);
        return;
    }
    m_retainedDue[k] = true;
    if (!m_retainedTimer.isActive())
        m_retainedTimer.start(int(kRetainedIntervalMs - m_retainedSent[k].elapsed()));
}

void PlantLink::publishDueRetained()
{
    if (!m_client.isConnected())
        return;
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

void PlantLink::publishRecord(int channelIndex, MqttClientThread::Payload payload,
                              const std::optional<BacklogPosition>& after)
{
    const int id = m_client.publish(m_recordsTopics[size_t(channelIndex)], std::move(payload), 1, false);
    if (id < 0 || !after)
        return;
    m_pending.insert(id, Pending{channelIndex, *after, false});
    m_order[size_t(channelIndex)].push_back(id);
}

void PlantLink::followUnitAddress()
{
    // The will names the unit's status topic: a new address needs a connection of its own.
    const QByteArray unit = unitSegment(m_addressText ? m_addressText() : QString());
    if (unit == m_sessionUnit)
        return;
    m_client.stop(topic(m_sessionUnit, "status"), kOffline);
    onDisconnected(QStringLiteral("адрес БО изменен"));
    connectClient();
}

void PlantLink::rowArchived(int channelIndex, const QByteArray& cells, const QDateTime& time, bool written)
{
    if (!m_settings.enabled || channelIndex < 0 || channelIndex >= kChannelCount)
        return;
    followUnitAddress();
    const MqttClientThread::Payload payload = rowPayload(cells, time.date(), channelIndex);
    const size_t k = size_t(channelIndex);
    m_retained[k] = payload;
    m_retainedUnit[k] = m_sessionUnit;
    m_blanked[k] = false;
    if (!m_client.isConnected())
        return;
    updateRetained(channelIndex);
    if (!written) {
        // Not in the archive, so it can never be read back: sent now or never.
        publishRecord(channelIndex, payload, std::nullopt);
        return;
    }
    if (!m_live[k] || m_client.unacknowledged() >= kMaxUnacknowledged) {
        // Read back from the archive in its turn.
        m_live[k] = false;
        scheduleCatchUp();
        return;
    }
    m_backlogs[k].advancePastAppended(time.date());
    publishRecord(channelIndex, payload, m_backlogs[k].position());
}

void PlantLink::noSignalReceived(int channelIndex, int sensorAddress, const QDateTime& time)
{
    if (!m_settings.enabled || channelIndex < 0 || channelIndex >= kChannelCount)
        return;
    followUnitAddress();
    const MqttClientThread::Payload payload = [time, channelIndex, sensorAddress] {
        return recordPayload(noSignalPlantRecord(time, channelIndex + 1, sensorAddress));
    };
    const size_t k = size_t(channelIndex);
    m_retained[k] = payload;
    m_retainedUnit[k] = m_sessionUnit;
    m_blanked[k] = false;
    if (!m_client.isConnected())
        return;
    updateRetained(channelIndex);
    // The archive keeps no row of it: it goes out live only.
    publishRecord(channelIndex, payload, std::nullopt);
}

void PlantLink::channelBlanked(int channelIndex)
{
    if (!m_settings.enabled || channelIndex < 0 || channelIndex >= kChannelCount)
        return;
    const size_t k = size_t(channelIndex);
    // The sweep blanks a silent channel every few seconds; the broker hears of it once.
    if (m_blanked[k])
        return;
    m_blanked[k] = true;
    m_retained[k] = [payload = notConnectedPayload(channelIndex + 1)] { return payload; };
    m_retainedUnit[k] = m_sessionUnit;
    publishRetained(channelIndex);
}

void PlantLink::scheduleCatchUp()
{
    if (m_client.isConnected())
        m_catchUpTimer.start();
}

void PlantLink::catchUp()
{
    if (!m_client.isConnected())
        return;
    const QDate date = today();
    bool more = false;
    for (int k = 0; k < kChannelCount; ++k) {
        const size_t index = size_t(k);
        if (m_live[index])
            continue;
        const int room = std::min(kSliceRows, kMaxUnacknowledged - m_client.unacknowledged());
        if (room <= 0)
            return; // acknowledgements start the next slice
        ArchiveBacklog& backlog = m_backlogs[index];
        // A line that is no row is not sent, and the position moves over it in its turn.
        for (const BacklogRow& row : backlog.read(room, date))
            publishRecord(k, rowPayload(row.cells, row.after.date, k), row.after);
        if (!m_client.isConnected())
            return;
        if (backlog.atEnd())
            m_live[index] = true;
        else
            more = true;
    }
    if (more)
        m_catchUpTimer.start();
}

void PlantLink::saveSoon()
{
    if (m_positionsDirty && !m_saveTimer.isActive())
        m_saveTimer.start();
}

void PlantLink::savePositions()
{
    if (!m_positionsDirty)
        return;
    ChannelPositions positions;
    for (int k = 0; k < kChannelCount; ++k)
        positions[size_t(k)] = m_acknowledged[size_t(k)];
    QDir().mkpath(QFileInfo(positionFilePath()).absolutePath());
    m_positionsDirty = !writePositionFile(positionFilePath(), positions);
    if (!m_positionsDirty) {
        m_positionFailureTold = false;
        return;
    }
    // The save is tried again with the next acknowledgement; the user hears of it once.
    if (m_positionFailureTold)
        return;
    m_positionFailureTold = true;
    emit positionNotSaved(QStringLiteral("Не удается записать файл %1: после перезапуска часть измерений "
                                         "будет передана повторно")
                              .arg(QDir::toNativeSeparators(positionFilePath())));
}
