#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real mosquitto broker of the test's own on a free loopback port, with a configuration the
// test writes: stopped (and killed if it will not stop) when the object goes, so a failing test
// leaves no broker behind.
class MosquittoBroker
{
public:
    struct Options
    {
        bool tls = false; // with a CA, a server certificate for localhost and a wrong CA, made by openssl
        QString user;     // when set, the broker lets in only this user with this password
        QString password;
        bool persistent = false; // sessions and queued messages survive a restart
    };

    explicit MosquittoBroker(const Options& options);
    MosquittoBroker() : MosquittoBroker(Options{}) {}
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Empty when mosquitto, mosquitto_sub, mosquitto_passwd and openssl are all installed;
    // otherwise which are missing and where they come from.
    static QString missingTools();

    // False, with the reason in error(), when it does not listen within a few seconds. Starts
    // again on the same port after stop().
    bool start();
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    int port() const { return m_port; }
    QString caFile() const { return m_folder.filePath(QStringLiteral("ca.crt")); }
    QString wrongCaFile() const { return m_folder.filePath(QStringLiteral("wrong-ca.crt")); }
    QString error() const { return m_error; }
    QString log() const { return QString::fromLocal8Bit(m_log); }
    QString folder() const { return m_folder.path(); }
    // mosquitto_sub's options to reach this broker.
    QStringList clientArguments() const;

private:
    bool prepare();
    bool run(const QString& program, const QStringList& arguments);

    Options m_options;
    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_log;
    QString m_error;
    int m_port = 0;
    bool m_prepared = false;
};

// mosquitto_sub on a broker: each message as it arrives, with its retain flag.
class MqttWatcher
{
public:
    struct Message
    {
        bool retained = false;
        QByteArray topic;
        QByteArray payload;
    };

    // Subscribes to `filter`; with `retainedOnly`, takes what the broker keeps and ends.
    MqttWatcher(const MosquittoBroker& broker, const QString& filter, bool retainedOnly = false);
    ~MqttWatcher();

    // Waits until the subscription stands (up to a few seconds).
    bool waitUntilSubscribed();
    // Messages so far (reads what has arrived).
    const QList<Message>& messages();
    QList<Message> messagesOn(const QByteArray& topic);
    bool hasFinished() const { return m_process.state() == QProcess::NotRunning; }

private:
    QProcess m_process;
    QByteArray m_pending;
    QList<Message> m_messages;
    bool m_subscribed = false;
};
