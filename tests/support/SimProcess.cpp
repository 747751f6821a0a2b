/*
 * Runs the simulator as a child process, gathers its merged output into a log, and takes the word
 * "ready" in it as the sign that the link is up; the destructor asks it to end first and forces it
 * only after a wait.
 */
#include "support/SimProcess.h"

#include <QElapsedTimer>
#include <QTest>

#include <signal.h>

QString SimProcess::binary()
{
    // With VT2M_BINARY_DIR unset, this is just "/sim/vt2m-sim".
    return qEnvironmentVariable("VT2M_BINARY_DIR") + QStringLiteral("/sim/vt2m-sim");
}

SimProcess::SimProcess(const QStringList& extraArguments) : SimProcess(QString(), extraArguments) {}

SimProcess::SimProcess(const QString& linkPath, const QStringList& extraArguments)
    : m_linkPath(linkPath.isEmpty() ? m_folder.filePath(QStringLiteral("bo-unit")) : linkPath)
{
    start(extraArguments);
}

void SimProcess::start(const QStringList& extraArguments)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Connected before the start so that no early output is lost; the slot runs only while the
    // event loop turns, which qWait below provides.
    QObject::connect(&m_process, &QProcess::readyRead,
                     [this] { m_log += QString::fromUtf8(m_process.readAll()); });
    m_process.start(binary(), QStringList{QStringLiteral("--link"), m_linkPath} + extraArguments);
    if (!m_process.waitForStarted(5000))
        return;
    QElapsedTimer clock;
    clock.start();
    // Waits at most 10 s and stops early if the simulator exits; isReady() then stays false.
    while (!m_log.contains(QStringLiteral("ready")) && clock.elapsed() < 10000 &&
           m_process.state() == QProcess::Running)
        QTest::qWait(10);
    m_ready = m_log.contains(QStringLiteral("ready"));
}

void SimProcess::killAbruptly()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

SimProcess::~SimProcess()
{
    if (m_process.state() == QProcess::Running) {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    m_process.waitForFinished(1000);
}
