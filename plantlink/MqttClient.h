#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

struct mosquitto;
class QHostInfo;
class QSocketNotifier;

// An MQTT connection through libmosquitto, driven from the Qt event loop: its socket is watched
// by socket notifiers and its keep-alive by a timer, and every call returns at once. A connection
// that fails or drops is tried again after 1 s, then 2, 4 ... up to 60 s, until stop().
class MqttClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLongestRetryMs = 60000;
    static constexpr int kKeepAliveSeconds = 20;
    // A broker that accepts the connection but does not answer it, or stops acknowledging what
    // is sent, is left after this long.
    static constexpr int kAnswerTimeoutMs = 10000;

    struct Options
    {
        QString host;
        int port = 1883;
        QString user;
        QString password;
        bool tls = false;
        QString caFile; // the broker's certificate must be signed by it
        QByteArray willTopic;
        QByteArray willPayload;
    };

    explicit MqttClient(QObject* parent = nullptr);
    ~MqttClient() override;

    void start(const Options& options);
    // Sends `lastPayload` retained to `lastTopic` when connected, waits at most
    // kFarewellTimeoutMs for it to go out, and disconnects.
    static constexpr int kFarewellTimeoutMs = 1000;
    void stop(const QByteArray& lastTopic = {}, const QByteArray& lastPayload = {});

    bool isConnected() const { return m_connected; }
    // The message id, or -1 when it cannot be sent now. QoS 1 messages are reported by
    // published() once the broker acknowledges them.
    int publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain);
    int unacknowledged() const { return int(m_awaitingAck.size()); }
    int retryDelayMs() const { return m_retryDelayMs; }
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }

signals:
    void connected();
    // A connection lost or an attempt that failed, and why.
    void disconnected(const QString& reason);
    void published(int messageId);

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    void resolve();
    void hostResolved(const QHostInfo& info);
    void connectTo(const QString& address);
    void drive();
    void readReady();
    void checkTimeouts();
    void fail(const QString& reason);
    void closeConnection();
    void updateWriteWatch();
    QString errorText(int rc) const;

    Options m_options;
    bool m_running = false;
    mosquitto* m_mosq = nullptr;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QTimer m_miscTimer;
    QTimer m_retryTimer;
    QTimer m_readBatchTimer;
    QElapsedTimer m_attemptStarted;
    QElapsedTimer m_waitingForAck; // runs while QoS 1 messages are unacknowledged
    int m_lookupId = -1;
    int m_retryDelayMs = kFirstRetryMs;
    int m_answerTimeoutMs = kAnswerTimeoutMs;
    QSet<int> m_awaitingAck; // QoS 1 messages the broker has not acknowledged
    bool m_connected = false;
    QString m_failure;      // set by a callback, handled once the library call returns
    QString m_lastTlsError; // the library's own words on a TLS failure
};
