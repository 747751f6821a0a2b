#pragma once

#include "plantlink/MqttClient.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

// An MqttClient on a thread of its own, used from the thread that owns this object: the
// library's system calls per message and acknowledgement, its waits and its look-ups never hold
// up the windows or the line. Requests are posted to the client in order; what it reports comes
// back as queued signals, and what a session already stopped reports late is dropped.
class MqttClientThread : public QObject
{
    Q_OBJECT
public:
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
    void endSession();

    QThread m_thread;
    MqttClient* m_client; // lives on m_thread and ends with it
    int m_session = 0;
    int m_connection = 0; // the client's number of the connection that is up, 0 when none
    int m_unacknowledged = 0;
    int m_lastId = 0;
    int m_answerTimeoutMs = MqttClient::kAnswerTimeoutMs;
};
