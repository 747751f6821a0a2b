/*
 * Runs a private mosquitto broker and mosquitto_sub clients as child processes for tests.
 * MosquittoBroker picks a loopback port at construction. Its first start() writes a configuration
 * into the temporary folder, with openssl certificates and a password file when the options ask
 * for them, then launches the broker and polls the port until it accepts connections.
 * clientArguments() gives matching host, port, CA file and credentials, which MqttWatcher hands to
 * mosquitto_sub before it parses the client's tab-separated output.
 */
#include "support/MosquittoBroker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
constexpr int kStartTimeoutMs = 5000;
constexpr int kToolTimeoutMs = 30000;
const QString kTestUserCa = QStringLiteral("/CN=vt2m test CA");

int freeLoopbackPort()
{
    // Listening on port 0 lets the system pick a free port; the probe closes when it goes out of
    // scope, which leaves that port for the broker.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString currentUserName()
{
    const passwd* entry = getpwuid(geteuid());
    // The name goes into the broker's user line; root is used when getpwuid finds no entry for the
    // effective user.
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("root");
}

// A test program that dies (a crash, CTest's time-out) takes its broker and clients with it.
void endWithParent(QProcess& process)
{
    // The modifier runs in the child between fork and exec, so the death signal is tied to this
    // test process.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

bool listens(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}
} // namespace

MosquittoBroker::MosquittoBroker(const Options& options) : m_options(options)
{
    // The port is chosen once, so a broker that is stopped and started again listens on the same
    // port.
    m_port = freeLoopbackPort();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    endWithParent(m_process);
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_log += m_process.readAll(); });
}

MosquittoBroker::~MosquittoBroker()
{
    stop();
}

QString MosquittoBroker::missingTools()
{
    QStringList missing;
    for (const char* tool : {"mosquitto", "mosquitto_sub", "mosquitto_passwd", "openssl"}) {
        const QString name = QString::fromLatin1(tool);
        // Looks on PATH first, then in /usr/sbin and /sbin. With only openssl missing, the result
        // reads "not installed: openssl (scripts/install-deps.sh)".
        if (QStandardPaths::findExecutable(name).isEmpty() &&
            QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty())
            missing << name;
    }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("not installed: ") + missing.join(QLatin1Char(' ')) +
           QStringLiteral(" (scripts/install-deps.sh)");
}

bool MosquittoBroker::run(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.setWorkingDirectory(m_folder.path());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    // A tool that runs past the 30 s limit or exits non-zero fails the step; its output goes into
    // m_error and it is killed in case it still runs.
    if (!tool.waitForFinished(kToolTimeoutMs) || tool.exitCode() != 0) {
        m_error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(tool.readAll());
        tool.kill();
        return false;
    }
    return true;
}

bool MosquittoBroker::prepare()
{
    // The configuration and certificates are made once. m_prepared is set only at the end, so a
    // failed preparation is tried again by the next start().
    if (m_prepared)
        return true;
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // With TLS the certificate names "localhost", which may be looked up as ::1 first: the broker
    // then listens on every address.
    QByteArray config = "listener " + QByteArray::number(m_port) + (m_options.tls ? "\n" : " 127.0.0.1\n");
    config += "user " + currentUserName().toLocal8Bit() + "\n";
    if (m_options.persistent)
        config += "persistence true\npersistence_location " + m_folder.path().toLocal8Bit() + "/\n";
    else
        config += "persistence false\n";
    if (m_options.tls) {
        QFile ext(m_folder.filePath(QStringLiteral("server.ext")));
        if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n") < 0)
            return false;
        ext.close();
        const QString openssl = QStringLiteral("openssl");
        const QStringList newKey{QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                 QStringLiteral("-nodes")};
        // Four openssl steps, stopping at the first failure: a self-signed CA, a second unrelated
        // CA for wrongCaFile(), a key and request for CN=localhost, and the server certificate
        // signed by the first CA.
        if (!run(openssl,
                 QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
                     QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                 QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                                 QStringLiteral("-subj"), kTestUserCa}) ||
            !run(openssl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
                              QStringList{QStringLiteral("-keyout"), QStringLiteral("wrong-ca.key"),
                                          QStringLiteral("-out"), QStringLiteral("wrong-ca.crt"),
                                          QStringLiteral("-days"), QStringLiteral("2"),
                                          QStringLiteral("-subj"), QStringLiteral("/CN=some other CA")}) ||
            !run(openssl, QStringList{QStringLiteral("req")} + newKey +
                              QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                          QStringLiteral("-out"), QStringLiteral("server.csr"),
                                          QStringLiteral("-subj"), QStringLiteral("/CN=localhost")}) ||
            !run(openssl,
                 {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                  QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                  QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                  QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
                  QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")}))
            return false;
        config += "cafile " + caFile().toLocal8Bit() + "\ncertfile " +
                  m_folder.filePath(QStringLiteral("server.crt")).toLocal8Bit() + "\nkeyfile " +
                  m_folder.filePath(QStringLiteral("server.key")).toLocal8Bit() + "\n";
    }
    // With no user the broker admits anyone. Otherwise mosquitto_passwd -c creates a password file
    // holding only this user, and anonymous clients are refused.
    if (m_options.user.isEmpty()) {
        config += "allow_anonymous true\n";
    } else {
        const QString passwords = m_folder.filePath(QStringLiteral("passwords"));
        if (!run(QStringLiteral("mosquitto_passwd"),
                 {QStringLiteral("-b"), QStringLiteral("-c"), passwords, m_options.user, m_options.password}))
            return false;
        config += "allow_anonymous false\npassword_file " + passwords.toLocal8Bit() + "\n";
    }
    QFile file(m_folder.filePath(QStringLiteral("mosquitto.conf")));
    // A short write counts as a failure, so start() never launches the broker on a partial
    // configuration.
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return false;
    m_prepared = true;
    return true;
}

bool MosquittoBroker::start()
{
    if (!prepare())
        return false;
    QString program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")});
    m_process.start(program, {QStringLiteral("-c"), m_folder.filePath(QStringLiteral("mosquitto.conf"))});
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("mosquitto did not start");
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kStartTimeoutMs) {
        // The broker has ended: waiting up to 100 ms more lets its last output reach the log that
        // the error quotes.
        if (m_process.state() != QProcess::Running) {
            m_process.waitForReadyRead(100);
            m_error = QStringLiteral("mosquitto ended: ") + log();
            return false;
        }
        if (listens(m_port))
            return true;
        // Each round tries a connection for up to 200 ms, then sleeps 50 ms, until 5 s have passed
        // since waitForStarted returned.
        QThread::msleep(50);
    }
    m_error = QStringLiteral("mosquitto does not listen: ") + log();
    stop();
    return false;
}

void MosquittoBroker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, so the broker can shut down on its own; it is killed if it is still running
    // after 3 s.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QStringList MosquittoBroker::clientArguments() const
{
    QStringList arguments{QStringLiteral("-h"),
                          m_options.tls ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"),
                          QStringLiteral("-p"), QString::number(m_port)};
    if (m_options.tls)
        arguments << QStringLiteral("--cafile") << caFile();
    if (!m_options.user.isEmpty())
        arguments << QStringLiteral("-u") << m_options.user << QStringLiteral("-P") << m_options.password;
    return arguments;
}

MqttWatcher::MqttWatcher(const MosquittoBroker& broker, const QString& filter, bool retainedOnly)
{
    QStringList arguments = broker.clientArguments();
    // QoS 1. With -F, each message is printed as retain flag, topic and payload separated by tabs,
    // which messages() splits.
    arguments << QStringLiteral("-t") << filter << QStringLiteral("-q") << QStringLiteral("1")
              << QStringLiteral("-F") << QStringLiteral("%r\t%t\t%p");
    if (retainedOnly)
        arguments << QStringLiteral("--retained-only") << QStringLiteral("-W") << QStringLiteral("2");
    else
        arguments << QStringLiteral("-d"); // says when the subscription stands
    endWithParent(m_process);
    // Line-buffered: into a pipe the client would hold its lines back until it ends.
    m_process.start(QStringLiteral("stdbuf"),
                    QStringList{QStringLiteral("-oL"), QStringLiteral("mosquitto_sub")} + arguments);
    m_process.waitForStarted(3000);
}

MqttWatcher::~MqttWatcher()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool MqttWatcher::waitUntilSubscribed()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kStartTimeoutMs) {
        // messages() drains the output and sets m_subscribed on the SUBACK line that -d prints.
        messages();
        // True only if the client still runs. Without -d, as with retainedOnly, no SUBACK appears,
        // so the result is false once the client ends or 5 s pass.
        if (m_subscribed || m_process.state() != QProcess::Running)
            return m_process.state() == QProcess::Running;
        m_process.waitForReadyRead(100);
    }
    return false;
}

const QList<MqttWatcher::Message>& MqttWatcher::messages()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype start = 0;
    // Only complete lines are parsed; the text after the last newline stays in m_pending for the
    // next call.
    for (qsizetype end; (end = m_pending.indexOf('\n', start)) >= 0; start = end + 1) {
        const QByteArray line = m_pending.mid(start, end - start);
        const QList<QByteArray> fields = line.split('\t');
        if (line.contains("SUBACK"))
            m_subscribed = true;
        if (fields.size() < 3 || (fields[0] != "0" && fields[0] != "1"))
            continue; // the client's own remarks (-d)
        m_messages.append({fields[0] == "1", fields[1], line.mid(fields[0].size() + fields[1].size() + 2)});
    }
    m_pending.remove(0, start);
    return m_messages;
}

QList<MqttWatcher::Message> MqttWatcher::messagesOn(const QByteArray& topic)
{
    QList<Message> found;
    for (const Message& message : messages())
        if (message.topic == topic)
            found.append(message);
    return found;
}
