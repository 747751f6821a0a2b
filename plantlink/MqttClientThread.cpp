#include "plantlink/MqttClientThread.h"

#include <QAbstractEventDispatcher>

#include <limits>
#include <utility>

MqttClientThread::MqttClientThread(QObject* parent) : QObject(parent), m_client(new MqttClient)
{
    m_thread.setObjectName(QStringLiteral("MQTT client"));
    m_client->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_client, &QObject::deleteLater);
    m_handOverTimer.setSingleShot(true);
    m_handOverTimer.setInterval(0);
    connect(&m_handOverTimer, &QTimer::timeout, this, &MqttClientThread::handOver);
    connect(m_client, &MqttClient::connected, this, [this](int session, int connection) {
        if (session != m_session)
            return;
        m_connection = connection;
        m_unacknowledged = 0;
        emit connected();
    });
    connect(m_client, &MqttClient::disconnected, this, [this](int session, const QString& reason) {
        if (session != m_session)
            return;
        m_connection = 0;
        m_unacknowledged = 0;
        emit disconnected(reason);
    });
    connect(m_client, &MqttClient::acknowledged, this, [this](int session, const QList<int>& ids) {
        if (session != m_session)
            return;
        m_unacknowledged -= int(ids.size());
        emit published(ids);
    });
}

MqttClientThread::~MqttClientThread()
{
    if (!m_thread.isRunning()) {
        delete m_client;
        return;
    }
    handOver();
    // Behind every request posted so far, so a farewell asked for still goes out.
    QMetaObject::invokeMethod(m_client, [client = m_client] {
        client->stop();
        QThread::currentThread()->quit();
    });
    m_thread.wait();
}

void MqttClientThread::endSession()
{
    // What was published before goes out before the session ends.
    handOver();
    ++m_session;
    m_connection = 0;
    m_unacknowledged = 0;
}

void MqttClientThread::start(const MqttClient::Options& options)
{
    endSession();
    // Started with the first session: a program with the link off has no thread for it, and its
    // event loop no watcher.
    if (!m_thread.isRunning()) {
        m_thread.start();
        // The messages of a turn of the event loop go over as the turn ends: one wake-up of the
        // client's thread, and no turn of this thread's own. The timer serves where no loop turns.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, &MqttClientThread::handOver,
                    Qt::UniqueConnection);
    }
    MqttClient::Options withTimeout = options;
    withTimeout.answerTimeoutMs = m_answerTimeoutMs;
    QMetaObject::invokeMethod(m_client, [client = m_client, withTimeout, session = m_session] {
        client->start(withTimeout, session);
    });
}

void MqttClientThread::stop(const QByteArray& lastTopic, const QByteArray& lastPayload)
{
    endSession();
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        m_client, [client = m_client, lastTopic, lastPayload] { client->stop(lastTopic, lastPayload); });
}

int MqttClientThread::publish(const QByteArray& topic, Payload payload, int qos, bool retain)
{
    if (!isConnected())
        return -1;
    m_lastId = m_lastId == std::numeric_limits<int>::max() ? 1 : m_lastId + 1;
    if (qos > 0)
        ++m_unacknowledged;
    m_outgoing.push_back({m_connection, m_lastId, topic, std::move(payload), qos, retain});
    if (!m_handOverTimer.isActive())
        m_handOverTimer.start();
    return m_lastId;
}

int MqttClientThread::publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain)
{
    return publish(
        topic, [payload] { return payload; }, qos, retain);
}

void MqttClientThread::handOver()
{
    if (m_outgoing.empty())
        return;
    m_handOverTimer.stop();
    QMetaObject::invokeMethod(m_client, [client = m_client, messages = std::exchange(m_outgoing, {})] {
        for (const Message& message : messages)
            client->publish(message.connection, message.id, message.topic, message.payload(), message.qos,
                            message.retain);
    });
}
