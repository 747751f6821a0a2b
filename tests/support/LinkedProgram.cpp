/*
 * Prepares the program as a separate process for broker tests. The constructor writes
 * ConfigVT2M.conf into a temporary config folder with the line path, unit address 225 and MQTT on
 * the broker's local port. XDG_CONFIG_HOME points the program there, and it runs offscreen in its
 * own working folder. start launches the binary from VT2M_BINARY_DIR; the destructor kills it.
 */
#include "support/LinkedProgram.h"

#include "support/MosquittoBroker.h"

#include <QFile>
#include <QProcessEnvironment>

QString LinkedProgram::binary()
{
    return qEnvironmentVariable("VT2M_BINARY_DIR") + QStringLiteral("/app/vt2m");
}

LinkedProgram::LinkedProgram(const QString& linePath, const MosquittoBroker& broker)
{
    const QByteArray settings =
        "[General]\nMainTableClearTimeOut=60\nCurrCOMM=" + linePath.toUtf8() +
        "\nAdrBO=225\n\n[MQTT]\nEnabled=1\nHost=127.0.0.1\nPort=" + QByteArray::number(broker.port()) +
        "\nPrefix=vt2m\n";
    QFile file(m_config.filePath(QStringLiteral("ConfigVT2M.conf")));
    if (file.open(QIODevice::WriteOnly))
        file.write(settings);
    // Merged channels, so log() holds standard error too.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No keyring is asked for: the broker takes anonymous clients.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(m_work.path());
}

LinkedProgram::~LinkedProgram()
{
    kill();
}

bool LinkedProgram::start()
{
    m_process.start(binary(), {});
    return m_process.waitForStarted(5000);
}

void LinkedProgram::kill()
{
    // A process that already ended is left alone, so the destructor after a normal exit does
    // nothing.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(3000);
}

QString LinkedProgram::log()
{
    // readAll drains the process buffer, so earlier output is kept in m_log and each call returns
    // everything so far.
    m_log += QString::fromLocal8Bit(m_process.readAll());
    return m_log;
}
