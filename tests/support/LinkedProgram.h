#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class MosquittoBroker;

// The real program with the plant link switched on: its own settings (the unit's line, the unit
// address, the MQTT group aimed at `broker`) and working folder, started against a line such as
// the simulator's. Killed when the object goes.
class LinkedProgram
{
public:
    LinkedProgram(const QString& linePath, const MosquittoBroker& broker);
    ~LinkedProgram();

    bool start();
    void kill();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QString workingFolder() const { return m_work.path(); }
    QString log();
    static QString binary();

private:
    QTemporaryDir m_config;
    QTemporaryDir m_work;
    QProcess m_process;
    QString m_log;
};
