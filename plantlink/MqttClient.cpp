#include "plantlink/MqttClient.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QSysInfo>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {
constexpr int kMiscIntervalMs = 500;
constexpr int kMaxInflight = 100;
constexpr int kReadBatchMs = 10;
// Acknowledgements go to the receiver's thread in batches: each report wakes that thread.
constexpr int kAckReportMs = 100;

void initLibrary()
{
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    Q_UNUSED(done);
}

// A client id of its own per run: two programs on one PC must not push each other off.
QByteArray clientId()
{
    return "vt2m-" + QSysInfo::machineHostName().toUtf8().left(40) + '-' +
           QByteArray::number(QCoreApplication::applicationPid());
}
} // namespace

MqttClient::MqttClient(QObject* parent) : QObject(parent)
{
    initLibrary();
    m_miscTimer.setInterval(kMiscIntervalMs);
    connect(&m_miscTimer, &QTimer::timeout, this, [this] {
        if (m_mosq && m_connected)
            mosquitto_loop_misc(m_mosq); // keep-alive
        drive();
        checkTimeouts();
    });
    m_readBatchTimer.setSingleShot(true);
    m_readBatchTimer.setInterval(kReadBatchMs);
    connect(&m_readBatchTimer, &QTimer::timeout, this, [this] {
        drive();
        if (m_readNotifier)
            m_readNotifier->setEnabled(true);
    });
    m_ackReportTimer.setSingleShot(true);
    m_ackReportTimer.setInterval(kAckReportMs);
    connect(&m_ackReportTimer, &QTimer::timeout, this, &MqttClient::reportAcknowledged);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &MqttClient::resolve);
}

MqttClient::~MqttClient()
{
    closeConnection();
}

void MqttClient::start(const Options& options, int session)
{
    closeConnection();
    m_options = options;
    m_session = session;
    m_running = true;
    m_retryDelayMs = kFirstRetryMs;
    resolve();
}

void MqttClient::stop(const QByteArray& lastTopic, const QByteArray& lastPayload)
{
    m_running = false;
    m_retryTimer.stop();
    if (m_connected && m_mosq && !lastTopic.isEmpty()) {
        int mid = 0;
        mosquitto_publish(m_mosq, &mid, lastTopic.constData(), int(lastPayload.size()),
                          lastPayload.constData(), 1, true);
        // A short, bounded wait at the end, so the last word reaches the broker.
        QElapsedTimer waited;
        waited.start();
        while (m_mosq && mosquitto_want_write(m_mosq) && waited.elapsed() < kFarewellTimeoutMs)
            mosquitto_loop(m_mosq, 50, 1);
        if (m_mosq) {
            mosquitto_disconnect(m_mosq);
            mosquitto_loop(m_mosq, 0, 1);
        }
    }
    closeConnection();
}

void MqttClient::resolve()
{
    if (!m_running)
        return;
    m_attemptStarted.start();
    m_miscTimer.start();
    // A name is looked up off the event loop; an address needs no look-up.
    if (!QHostAddress(m_options.host).isNull()) {
        connectTo(m_options.host);
        return;
    }
    m_lookupId = QHostInfo::lookupHost(m_options.host, this, &MqttClient::hostResolved);
}

void MqttClient::hostResolved(const QHostInfo& info)
{
    if (info.lookupId() != m_lookupId || !m_running)
        return;
    m_lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        fail(QStringLiteral("сервер %1 не найден").arg(m_options.host));
        return;
    }
    // TLS checks the certificate against the name, so the library is given the name (now known
    // to the resolver); otherwise the address found.
    connectTo(m_options.tls ? m_options.host : info.addresses().constFirst().toString());
}

void MqttClient::connectTo(const QString& address)
{
    ++m_connection;
    m_mosq = mosquitto_new(clientId().constData(), true, this);
    if (!m_mosq) {
        fail(QStringLiteral("нет памяти"));
        return;
    }
    m_failure.clear();
    m_lastTlsError.clear();
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    mosquitto_log_callback_set(m_mosq, &MqttClient::onLog);
    mosquitto_max_inflight_messages_set(m_mosq, kMaxInflight);
    if (!m_options.willTopic.isEmpty())
        mosquitto_will_set(m_mosq, m_options.willTopic.constData(), int(m_options.willPayload.size()),
                           m_options.willPayload.constData(), 1, true);
    if (!m_options.user.isEmpty())
        mosquitto_username_pw_set(m_mosq, m_options.user.toUtf8().constData(),
                                  m_options.password.isEmpty() ? nullptr
                                                               : m_options.password.toUtf8().constData());
    if (m_options.tls) {
        const QByteArray caFile = m_options.caFile.toLocal8Bit();
        const int rc = mosquitto_tls_set(m_mosq, caFile.isEmpty() ? nullptr : caFile.constData(), nullptr,
                                         nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            fail(QStringLiteral("сертификат ЦС не читается: %1").arg(errorText(rc)));
            return;
        }
    }
    const int rc =
        mosquitto_connect_async(m_mosq, address.toUtf8().constData(), m_options.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(errorText(rc));
        return;
    }
    const int socket = mosquitto_socket(m_mosq);
    if (socket < 0) {
        fail(QStringLiteral("нет соединения"));
        return;
    }
    m_readNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    m_writeNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &MqttClient::readReady);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &MqttClient::drive);
    updateWriteWatch();
}

void MqttClient::drive()
{
    if (!m_mosq)
        return;
    int rc = MOSQ_ERR_SUCCESS;
    if (!m_connected) {
        // Zero time-out: the library looks at its socket (and its TLS handshake) and returns.
        rc = mosquitto_loop(m_mosq, 0, 1);
    } else {
        // Connected, the notifiers have said what is ready: no select of the library's own.
        rc = mosquitto_loop_read(m_mosq, 1);
        if (rc == MOSQ_ERR_SUCCESS && m_mosq && mosquitto_want_write(m_mosq))
            rc = mosquitto_loop_write(m_mosq, 1);
    }
    reportAcknowledgedSoon();
    if (!m_failure.isEmpty()) {
        fail(m_failure);
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(errorText(rc));
        return;
    }
    updateWriteWatch();
}

void MqttClient::readReady()
{
    if (!m_connected) {
        drive();
        return;
    }
    // The broker's acknowledgements come one per message: they are read a few milliseconds
    // later, many at a time, rather than each on a turn of the event loop of its own.
    m_readNotifier->setEnabled(false);
    m_readBatchTimer.start();
}

void MqttClient::checkTimeouts()
{
    if (!m_mosq)
        return;
    if (!m_connected && m_attemptStarted.elapsed() > m_options.answerTimeoutMs)
        fail(QStringLiteral("сервер не отвечает на подключение"));
    else if (m_connected && !m_awaitingAck.isEmpty() && m_waitingForAck.isValid() &&
             m_waitingForAck.elapsed() > m_options.answerTimeoutMs)
        fail(QStringLiteral("сервер не подтверждает сообщения"));
}

void MqttClient::updateWriteWatch()
{
    if (m_writeNotifier && m_mosq)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_mosq));
}

void MqttClient::publish(int connection, int id, const QByteArray& topic, const QByteArray& payload, int qos,
                         bool retain)
{
    if (!m_connected || !m_mosq || connection != m_connection)
        return;
    if (payload.isEmpty() && qos > 0) {
        // Nothing to say (a line of the archive that is no record): done as it stands.
        m_acknowledged.append(id);
        reportAcknowledgedSoon();
        return;
    }
    int mid = -1;
    const int rc = mosquitto_publish(m_mosq, &mid, topic.constData(), int(payload.size()),
                                     payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        // The library has closed the connection; tell it from the event loop, not from here.
        QTimer::singleShot(0, this, &MqttClient::drive);
        return;
    }
    if (qos > 0) {
        if (m_awaitingAck.isEmpty())
            m_waitingForAck.start();
        m_awaitingAck.insert(mid, id);
    }
    if (m_writeNotifier && !m_writeNotifier->isEnabled())
        updateWriteWatch();
}

void MqttClient::reportAcknowledgedSoon()
{
    if (!m_acknowledged.isEmpty() && !m_ackReportTimer.isActive())
        m_ackReportTimer.start();
}

void MqttClient::reportAcknowledged()
{
    m_ackReportTimer.stop();
    if (m_acknowledged.isEmpty())
        return;
    emit acknowledged(m_session, m_acknowledged);
    m_acknowledged.clear();
}

void MqttClient::fail(const QString& reason)
{
    const bool wasConnected = m_connected;
    // Before the loss: what the broker acknowledged counts even though the connection is gone.
    reportAcknowledged();
    closeConnection();
    if (!m_running)
        return;
    // Back off only while attempts fail; a connection that worked starts again at the first step.
    if (wasConnected)
        m_retryDelayMs = kFirstRetryMs;
    m_retryTimer.start(m_retryDelayMs);
    m_retryDelayMs = std::min(m_retryDelayMs * 2, kLongestRetryMs);
    emit disconnected(m_session, reason);
}

void MqttClient::closeConnection()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    m_miscTimer.stop();
    m_readBatchTimer.stop();
    m_ackReportTimer.stop();
    m_lookupId = -1;
    m_connected = false;
    m_awaitingAck.clear();
    m_acknowledged.clear();
    m_waitingForAck.invalidate();
    if (m_mosq) {
        mosquitto* mosq = std::exchange(m_mosq, nullptr);
        mosquitto_destroy(mosq);
    }
}

QString MqttClient::errorText(int rc) const
{
    if (rc == MOSQ_ERR_TLS && !m_lastTlsError.isEmpty())
        return QStringLiteral("ошибка TLS: ") + m_lastTlsError;
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN)
        return QStringLiteral("соединение разорвано");
    if (rc == MOSQ_ERR_PROTOCOL || rc == MOSQ_ERR_MALFORMED_PACKET)
        return QStringLiteral("сервер ответил не по протоколу MQTT");
    return QString::fromUtf8(mosquitto_strerror(rc));
}

void MqttClient::onConnect(mosquitto*, void* self, int rc)
{
    auto* client = static_cast<MqttClient*>(self);
    if (rc != 0) {
        switch (rc) {
        case 4: // bad user name or password
        case 5: // not authorised: what mosquitto answers to a wrong password
            client->m_failure = QStringLiteral("сервер не принял имя пользователя или пароль");
            break;
        default:
            client->m_failure = QString::fromUtf8(mosquitto_connack_string(rc));
        }
        return;
    }
    client->m_connected = true;
    client->m_retryDelayMs = kFirstRetryMs;
    emit client->connected(client->m_session, client->m_connection);
}

void MqttClient::onDisconnect(mosquitto*, void* self, int rc)
{
    auto* client = static_cast<MqttClient*>(self);
    if (client->m_running && client->m_failure.isEmpty())
        client->m_failure = rc == 0 ? QStringLiteral("соединение закрыто") : client->errorText(rc);
}

void MqttClient::onPublish(mosquitto*, void* self, int mid)
{
    auto* client = static_cast<MqttClient*>(self);
    // Called for QoS 0 messages too, once they are written.
    const auto found = client->m_awaitingAck.constFind(mid);
    if (found == client->m_awaitingAck.cend())
        return;
    client->m_acknowledged.append(found.value());
    client->m_awaitingAck.erase(found);
    if (!client->m_awaitingAck.isEmpty())
        client->m_waitingForAck.start();
}

void MqttClient::onLog(mosquitto*, void* self, int level, const char* text)
{
    auto* client = static_cast<MqttClient*>(self);
    if (level != MOSQ_LOG_ERR || !text)
        return;
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
    QString line = QString::fromUtf8(text);
    if (!line.startsWith(QLatin1String("OpenSSL Error")))
        return;
    const qsizetype cut = line.lastIndexOf(QLatin1Char(':'));
    client->m_lastTlsError = cut >= 0 ? line.mid(cut + 1).trimmed() : line;
}
