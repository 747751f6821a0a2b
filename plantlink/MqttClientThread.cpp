#include "plantlink/MqttClientThread.h"

#include <limits>

MqttClientThread::MqttClientThread(QObject* parent) : QObject(parent), m_client(new MqttClient)
{
    m_thread.setObjectName(QStringLiteral("MQTT client"));
    m_client->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_client, &QObject::deleteLater);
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
    // Behind every request posted so far, so a farewell asked for still goes out.
    QMetaObject::invokeMethod(m_client, [client = m_client] {
        client->stop();
        QThread::currentThread()->quit();
    });
    m_thread.wait();
}

void MqttClientThread::endSession()
{
    ++m_session;
    m_connection = 0;
    m_unacknowledged = 0;
}

void MqttClientThread::start(const MqttClient::Options& options)
{
    endSession();
    // Started with the first session: a program with the link off has no thread for it.
    if (!m_thread.isRunning())
        m_thread.start();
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

int MqttClientThread::publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain)
{
    if (!isConnected())
        return -1;
    m_lastId = m_lastId == std::numeric_limits<int>::max() ? 1 : m_lastId + 1;
    if (qos > 0)
        ++m_unacknowledged;
    QMetaObject::invokeMethod(
        m_client, [client = m_client, connection = m_connection, id = m_lastId, topic, payload, qos, retain] {
            client->publish(connection, id, topic, payload, qos, retain);
        });
    return m_lastId;
}
