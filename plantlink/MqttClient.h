#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

struct mosquitto;
class QHostInfo;
class QSocketNotifier;

// An MQTT connection through libmosquitto, driven by the event loop of the thread it lives on
// (the plant link gives it one of its own): its socket is watched by socket notifiers and its
// keep-alive by a timer, and every call but stop() returns at once. A connection that fails or
// drops is tried again after 1 s, then 2, 4 ... up to 60 s, until stop().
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
        int answerTimeoutMs = kAnswerTimeoutMs;
    };

    explicit MqttClient(QObject* parent = nullptr);
    ~MqttClient() override;

    // Every result is stamped with `session`, so that what an earlier session reports late can
    // be told apart by the receiver.
    void start(const Options& options, int session);
    // Sends `lastPayload` retained to `lastTopic` when connected, waits at most
    // kFarewellTimeoutMs for it to go out, and disconnects.
    static constexpr int kFarewellTimeoutMs = 1000;
    void stop(const QByteArray& lastTopic = {}, const QByteArray& lastPayload = {});

    // Sends a message on the connection numbered `connection` by connected(); one asked for a
    // connection that is gone is dropped (its loss is reported anyway). A QoS 1 message's `id`,
    // the caller's own, is reported by acknowledged() once the broker has it, or at once when
    // the payload is empty: such a message is not sent.
    void publish(int connection, int id, const QByteArray& topic, const QByteArray& payload, int qos,
                 bool retain);

signals:
    // `connection` is this connection's number, new with every connection the client makes.
    void connected(int session, int connection);
    // A connection lost or an attempt that failed, and why.
    void disconnected(int session, const QString& reason);
    // Many at a time, a tenth of a second's worth, and all of them before a disconnected().
    void acknowledged(int session, const QList<int>& ids);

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
    void reportAcknowledgedSoon();
    void reportAcknowledged();
    void fail(const QString& reason);
    void closeConnection();
    void updateWriteWatch();
    QString errorText(int rc) const;

    Options m_options;
    int m_session = 0;
    int m_connection = 0; // the number of the latest connection made
    bool m_running = false;
    mosquitto* m_mosq = nullptr;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    // Children of the client, so that they move to its thread with it.
    QTimer m_miscTimer{this};
    QTimer m_retryTimer{this};
    QTimer m_readBatchTimer{this};
    QTimer m_ackReportTimer{this};
    QElapsedTimer m_attemptStarted;
    QElapsedTimer m_waitingForAck; // runs while QoS 1 messages are unacknowledged
    int m_lookupId = -1;
    int m_retryDelayMs = kFirstRetryMs;
    QHash<int, int> m_awaitingAck; // the caller's ids of QoS 1 messages not acknowledged, by message id
    QList<int> m_acknowledged;     // ids acknowledged since they were last reported
    bool m_connected = false;
    QString m_failure;      // set by a callback, handled once the library call returns
    QString m_lastTlsError; // the library's own words on a TLS failure
};
