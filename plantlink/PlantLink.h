#pragma once

#include "link/ChannelCount.h"
#include "monitor/MeasurementArchive.h"
#include "plantlink/ArchiveBacklog.h"
#include "plantlink/MqttClientThread.h"
#include "plantlink/PlantLinkSettings.h"
#include "plantlink/PositionFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <optional>

// Publishes every measurement to an MQTT broker, for the plant's dashboards and historian:
//   PREFIX/U/status            "online", or "offline" (the last will, and at a clean end); retained
//   PREFIX/U/channel/N         the channel's last record, or that it is not connected; retained
//   PREFIX/U/channel/N/records every record, QoS 1, in order
// with U the current unit address and N the channel 1 .. 8. The day files are the durable store:
// whatever the broker has not acknowledged is read back from them and sent, in order per channel,
// before the live records, and the position acknowledged is kept across runs.
class PlantLink : public QObject
{
    Q_OBJECT
public:
    // Rows read back from the archive per turn of the event loop, and messages left
    // unacknowledged before more are sent: the line and the windows go on meanwhile.
    static constexpr int kSliceRows = 200;
    static constexpr int kMaxUnacknowledged = 1000;
    static constexpr int kSaveIntervalMs = 1000;
    static constexpr qint64 kRetainedIntervalMs = 1000;

    explicit PlantLink(const QString& workingFolder, QObject* parent = nullptr);
    ~PlantLink() override;

    void setUnitAddressSource(std::function<QString()> currentAddressText);
    void setClock(std::function<QDateTime()> now);

    // Connects (or stays off when the settings say so). `resume` goes on from the position saved
    // by the last run; otherwise the link starts with the archive as it stands now.
    void start(const PlantLinkSettings& settings, const QString& password, bool resume);
    // Tells the broker "offline", saves the position and disconnects.
    void stop();

    bool isRunning() const { return m_settings.enabled; }
    bool isConnected() const { return m_client.isConnected(); }
    QString statusText() const { return m_status; }
    BacklogPosition acknowledged(int channelIndex) const;
    QString positionFilePath() const;
    MqttClientThread& client() { return m_client; }

    // What the measurement side announces.
    void rowArchived(int channelIndex, const QByteArray& cells, const QDateTime& time, bool written);
    void noSignalReceived(int channelIndex, int sensorAddress, const QDateTime& time);
    void channelBlanked(int channelIndex);

    // The topic segment of a unit address text: the address requests use, or "unknown".
    static QByteArray unitSegment(const QString& addressText);

signals:
    void statusChanged(const QString& text);
    // The acknowledged position could not be kept; said once until a save succeeds again.
    void positionNotSaved(const QString& text);

private:
    struct Pending
    {
        int channelIndex = 0;
        BacklogPosition after;
        bool acknowledged = false;
    };

    QDate today() const { return (m_now ? m_now() : QDateTime::currentDateTime()).date(); }
    QByteArray topic(const QByteArray& unit, const char* tail) const;
    QByteArray channelTopic(const QByteArray& unit, int channelIndex, bool records) const;
    void setStatus(const QString& text);
    void connectClient();
    void onConnected();
    void onDisconnected(const QString& reason);
    void onPublished(const QList<int>& messageIds);
    void publishRetained(int channelIndex);
    void updateRetained(int channelIndex);
    void publishDueRetained();
    // On the records topic of the session's unit.
    void publishRecord(int channelIndex, MqttClientThread::Payload payload,
                       const std::optional<BacklogPosition>& after);
    void scheduleCatchUp();
    void catchUp();
    void followUnitAddress();
    void saveSoon();
    void savePositions();

    const MeasurementArchive m_archive;
    const QString m_workingFolder;
    PlantLinkSettings m_settings;
    QString m_password;
    std::function<QString()> m_addressText;
    std::function<QDateTime()> m_now;
    MqttClientThread m_client;
    QString m_status;
    QByteArray m_sessionUnit; // the unit whose status topic holds this connection's will
    std::array<QByteArray, kChannelCount> m_recordsTopics; // of the session's unit

    std::array<ArchiveBacklog, kChannelCount> m_backlogs;
    std::array<BacklogPosition, kChannelCount> m_acknowledged;
    std::array<bool, kChannelCount> m_live{}; // caught up: live rows are sent as they come
    // What the channel's retained topic should hold.
    std::array<MqttClientThread::Payload, kChannelCount> m_retained;
    std::array<QByteArray, kChannelCount> m_retainedUnit;
    std::array<bool, kChannelCount> m_blanked{};
    std::array<bool, kChannelCount> m_retainedDue{}; // changed since it was last sent
    std::array<QElapsedTimer, kChannelCount> m_retainedSent;
    QTimer m_retainedTimer;
    QHash<int, Pending> m_pending;                      // by message id
    std::array<std::deque<int>, kChannelCount> m_order; // message ids per channel, in sending order
    QTimer m_catchUpTimer;
    QTimer m_saveTimer;
    bool m_positionsDirty = false;
    bool m_positionFailureTold = false;
};
