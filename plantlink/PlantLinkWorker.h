#pragma once

#include "link/ChannelCount.h"
#include "monitor/MeasurementArchive.h"
#include "plantlink/ArchiveBacklog.h"
#include "plantlink/MqttClient.h"
#include "plantlink/PlantLinkSettings.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <array>
#include <deque>
#include <vector>

// What the measurement side announces to the plant link, with the unit address it came under.
struct PlantAnnouncement
{
    enum class Kind
    {
        Row,      // a record's row, archived unless `written` is false
        NoSignal, // a record whose sensor gives no signal: no row
        Blanked   // the channel's no-data time-out
    };

    Kind kind = Kind::Row;
    int channelIndex = 0;
    bool written = false;
    int sensorAddress = 0;
    QByteArray cells;
    QDateTime time;
    QString addressText;
};

// The announcements of one turn of the GUI thread's event loop, posted to the worker at once.
class PlantAnnouncementsEvent : public QEvent
{
public:
    static QEvent::Type eventType();
    explicit PlantAnnouncementsEvent(std::vector<PlantAnnouncement> announcements)
        : QEvent(eventType()), m_announcements(std::move(announcements))
    {}
    std::vector<PlantAnnouncement>& announcements() { return m_announcements; }

private:
    std::vector<PlantAnnouncement> m_announcements;
};

// The plant link's work, on the MQTT client's thread: the connection, the records read back from
// the day files, the acknowledged positions and their file, the retained channel states, and the
// unit address that names the topics. The thread that owns the link only posts to it; it hears
// back of status changes and of a position that could not be kept, stamped with the session they
// belong to. Only acknowledged() may be called from another thread.
class PlantLinkWorker : public QObject
{
    Q_OBJECT
public:
    // Rows read back from the archive per turn of the event loop, and messages left
    // unacknowledged before more are sent.
    static constexpr int kSliceRows = 200;
    static constexpr int kMaxUnacknowledged = 1000;
    static constexpr int kSaveIntervalMs = 1000;
    static constexpr qint64 kRetainedIntervalMs = 1000;

    struct Session
    {
        int number = 0; // stamps what is reported of it
        PlantLinkSettings settings;
        QString password;
        bool resume = false; // from the saved position; else from the archive as it stands
        // The day files as they stood when the link was started: rows added later are sent.
        QDate archiveDay;
        std::array<qint64, kChannelCount> archiveSizes{};
        QString addressText;
        int answerTimeoutMs = MqttClient::kAnswerTimeoutMs;
    };

    PlantLinkWorker(const QString& workingFolder, const QString& positionFilePath);
    ~PlantLinkWorker() override;

    void start(const Session& session);
    // "offline" to the broker, the position saved, the connection closed.
    void stop();
    void take(std::vector<PlantAnnouncement>& announcements);

    // Any thread.
    BacklogPosition acknowledged(int channelIndex) const;

    // The topic segment of a unit address text: the address requests use, or "unknown".
    static QByteArray unitSegment(const QString& addressText);

signals:
    void statusChanged(int session, bool connected, const QString& text);
    void positionNotSaved(int session, const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    struct Pending
    {
        int channelIndex = 0;
        BacklogPosition after;
        bool acknowledged = false;
    };

    bool isConnected() const { return m_connection != 0; }
    QDate today() const;
    QByteArray topic(const QByteArray& unit, const char* tail) const;
    QByteArray channelTopic(const QByteArray& unit, int channelIndex, bool records) const;
    void setStatus(const QString& text);
    void connectClient();
    void disconnectClient();
    void forgetSent();
    void onConnected(int clientSession, int connection);
    void onDisconnected(int clientSession, const QString& reason);
    void onAcknowledged(int clientSession, const QList<int>& ids);
    // An id that comes back acknowledged for QoS 1, or -1 when not connected.
    int publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain);
    void publishRecord(int channelIndex, const QByteArray& payload, const BacklogPosition* after);
    void handle(const PlantAnnouncement& announcement);
    void publishRetained(int channelIndex);
    void updateRetained(int channelIndex);
    void publishDueRetained();
    void followUnitAddress(const QString& addressText);
    void scheduleCatchUp();
    void catchUp();
    void setAcknowledged(int channelIndex, const BacklogPosition& position);
    void saveSoon();
    void savePositions(bool tellFailure);

    const MeasurementArchive m_archive;
    const QString m_positionFilePath;
    MqttClient* m_client; // a child, so it moves to the worker's thread with it
    Session m_session;
    bool m_running = false;
    int m_clientSession = 0; // the client's reports of earlier ones are dropped
    int m_connection = 0;    // the client's number of the connection that is up, 0 when none
    int m_unacknowledged = 0;
    int m_lastId = 0;
    QString m_status;
    QString m_addressText;
    QByteArray m_sessionUnit; // the unit whose status topic holds this connection's will
    std::array<QByteArray, kChannelCount> m_recordsTopics;
    QDate m_latestDate; // of the rows announced: the archive is read up to it

    std::array<ArchiveBacklog, kChannelCount> m_backlogs;
    std::array<BacklogPosition, kChannelCount> m_acknowledged;
    mutable QMutex m_acknowledgedMutex;
    std::array<BacklogPosition, kChannelCount> m_acknowledgedShared; // under the mutex
    // The channel's day file may hold rows not sent yet: live rows are read back from it too,
    // so that each row goes out once, in the file's order.
    std::array<bool, kChannelCount> m_toRead{};
    // What the channel's retained topic should hold, and under which unit.
    std::array<PlantAnnouncement, kChannelCount> m_retained;
    std::array<bool, kChannelCount> m_hasRetained{};
    std::array<QByteArray, kChannelCount> m_retainedUnit;
    std::array<bool, kChannelCount> m_blanked{};
    std::array<bool, kChannelCount> m_retainedDue{}; // changed since it was last sent
    std::array<QElapsedTimer, kChannelCount> m_retainedSent;
    QTimer m_retainedTimer{this};
    QHash<int, Pending> m_pending;                      // by message id
    std::array<std::deque<int>, kChannelCount> m_order; // message ids per channel, in sending order
    QTimer m_catchUpTimer{this};
    QTimer m_saveTimer{this};
    bool m_positionsDirty = false;
    bool m_positionFailureTold = false;
};
