#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The unit simulator as a separate process on a pseudo-terminal, for tests that run the real
// program against it.
class SimProcess
{
public:
    // Starts vt2m-sim with --link in a temporary folder and waits until it says it is ready.
    explicit SimProcess(const QStringList& extraArguments = {});
    // The same with the link at a given path, where an earlier simulator may have stood.
    SimProcess(const QString& linkPath, const QStringList& extraArguments);
    ~SimProcess();

    // Ends the simulator at once, as pulling the adapter's plug would: its end of the line
    // goes away and the link is left pointing at nothing.
    void killAbruptly();

    bool isReady() const { return m_ready; }
    QString linkPath() const { return m_linkPath; }
    QString log() const { return m_log; }
    static QString binary();

private:
    void start(const QStringList& extraArguments);

    QTemporaryDir m_folder;
    QString m_linkPath;
    QProcess m_process;
    QString m_log;
    bool m_ready = false;
};
