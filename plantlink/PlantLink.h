#pragma once

#include "plantlink/ArchiveBacklog.h"
#include "plantlink/PlantLinkSettings.h"
#include "plantlink/PlantLinkWorker.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <vector>

// Publishes every measurement to an MQTT broker, for the plant's dashboards and historian:
//   PREFIX/U/status            "online", or "offline" (the last will, and at a clean end); retained
//   PREFIX/U/channel/N         the channel's last record, or that it is not connected; retained
//   PREFIX/U/channel/N/records every record, QoS 1, in order
// with U the current unit address and N the channel 1 .. 8. The day files are the durable store:
// whatever the broker has not acknowledged is read back from them and sent, in order per channel,
// before the live records, and the position acknowledged is kept across runs.
//
// The work is done by a PlantLinkWorker on a thread of its own; this thread only collects what
// the measurement side announces and hands it over once per turn of its event loop, and hears
// back only when the status changes or the position cannot be kept.
class PlantLink : public QObject
{
    Q_OBJECT
public:
    explicit PlantLink(const QString& workingFolder, QObject* parent = nullptr);
    // Waits for the link's thread once it has said "offline" and saved the position: a few
    // seconds at most, also with a broker that has stalled.
    ~PlantLink() override;

    void setUnitAddressSource(std::function<QString()> currentAddressText);
    // How long a server may leave the connection or a message unanswered; for the next start.
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }

    // Connects (or stays off when the settings say so). `resume` goes on from the position saved
    // by the last run; otherwise the link starts with the archive as it stands now.
    void start(const PlantLinkSettings& settings, const QString& password, bool resume);
    // Returns at once; the link's thread tells the broker "offline", saves the position and
    // disconnects.
    void stop();

    bool isRunning() const { return m_running; }
    bool isConnected() const { return m_connected; }
    QString statusText() const { return m_status; }
    BacklogPosition acknowledged(int channelIndex) const;
    QString positionFilePath() const { return m_positionFilePath; }

    // What the measurement side announces.
    void rowArchived(int channelIndex, const QByteArray& cells, const QDateTime& time, bool written);
    void noSignalReceived(int channelIndex, int sensorAddress, const QDateTime& time);
    void channelBlanked(int channelIndex);

signals:
    void statusChanged(const QString& text);
    // The acknowledged position could not be kept; said once until a save succeeds again.
    void positionNotSaved(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    void announce(PlantAnnouncement&& announcement);
    void handOver();
    void setStatus(const QString& text);
    void onWorkerStatus(int session, bool connected, const QString& text);
    void onPositionNotSaved(int session, const QString& text);

    const QString m_workingFolder;
    const QString m_positionFilePath;
    std::function<QString()> m_addressText;
    int m_answerTimeoutMs = MqttClient::kAnswerTimeoutMs;
    // Made with the first start: a program with the link off has no thread for it.
    QThread m_thread;
    PlantLinkWorker* m_worker = nullptr;
    std::vector<PlantAnnouncement> m_announced; // this turn's, not handed over yet
    bool m_handOverPosted = false;
    int m_session = 0; // the worker's reports of other sessions are dropped
    bool m_running = false;
    bool m_connected = false;
    QString m_status = QStringLiteral("Выключено");
};
