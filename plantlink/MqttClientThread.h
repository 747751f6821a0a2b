#pragma once

#include "plantlink/MqttClient.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <vector>

// An MqttClient on a thread of its own, used from the thread that owns this object: the
// library's system calls per message and acknowledgement, its waits and its look-ups never hold
// up the windows or the line. Requests go to the client in order, messages a turn of the event
// loop at a time; what it reports comes back as queued signals, and what a session already
// stopped reports late is dropped.
class MqttClientThread : public QObject
{
    Q_OBJECT
public:
    // A message's payload, made on the client's thread as the message goes out, so that its cost
    // is not the caller's. An empty one has nothing to say: that message is not sent, and a QoS 1
    // one counts as acknowledged.
    using Payload = std::function<QByteArray()>;

    explicit MqttClientThread(QObject* parent = nullptr);
    // Waits for the thread once it has done what was asked of it, a farewell of stop() included:
    // a few seconds at most, also with a broker that has stalled.
    ~MqttClientThread() override;

    void start(const MqttClient::Options& options);
    // Returns at once; the client sends `lastPayload` retained to `lastTopic` on its thread,
    // waiting at most MqttClient::kFarewellTimeoutMs, and disconnects.
    void stop(const QByteArray& lastTopic = {}, const QByteArray& lastPayload = {});

    bool isConnected() const { return m_connection != 0; }
    // An id for published(), or -1 when not connected. The id comes back once the broker
    // acknowledges a QoS 1 message.
    int publish(const QByteArray& topic, Payload payload, int qos, bool retain);
    int publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain);
    // QoS 1 messages handed over on this connection and not acknowledged yet.
    int unacknowledged() const { return m_unacknowledged; }
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }

signals:
    void connected();
    // A connection lost or an attempt that failed, and why.
    void disconnected(const QString& reason);
    void published(const QList<int>& ids);

private:
    struct Message
    {
        int connection = 0;
        int id = 0;
        QByteArray topic;
        Payload payload;
        int qos = 0;
        bool retain = false;
    };

    void endSession();
    void handOver();

    QThread m_thread;
    MqttClient* m_client;            // lives on m_thread and ends with it
    std::vector<Message> m_outgoing; // handed over together as the turn of the event loop ends
    QTimer m_handOverTimer;
    int m_session = 0;
    int m_connection = 0; // the client's number of the connection that is up, 0 when none
    int m_unacknowledged = 0;
    int m_lastId = 0;
    int m_answerTimeoutMs = MqttClient::kAnswerTimeoutMs;
};
