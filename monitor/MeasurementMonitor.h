#pragma once

#include "dialogs/MessageKinds.h"
#include "link/ResponseDispatcher.h"
#include "monitor/ChannelTableModel.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementRecord.h"
#include "monitor/MnemonicPanelState.h"
#include "monitor/SystemTableModel.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class LineLink;
class SensorAddressTable;

// The measurement side of the main window without its widgets: the code-52 records into the
// system table, the channel tables, the panels and the archive; polling in query mode; the
// no-data supervision of the channels; the measurement commands and their answers.
class MeasurementMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kQueryIntervalMs = 4500;
    static constexpr int kSweepIntervalMs = 3000;

    MeasurementMonitor(LineLink& link, SensorAddressTable& sensors, const QString& workingFolder,
                       QObject* parent = nullptr);
    ~MeasurementMonitor() override;

    void setMessagePresenter(MessagePresenter presenter);
    void setClock(std::function<QDateTime()> now);
    // Its answer handlers by function code: 51, 52, 76 and 81.
    std::vector<std::pair<quint8, ResponseDispatcher::Handler>> answerHandlers();
    // Registers them, for a monitor used without the program's windows.
    void registerHandlers(ResponseDispatcher& dispatcher);

    // The start state of the views: the connection table read quietly into the sensor address
    // table, the header row written, every panel not connected.
    void prepareStartState();

    // Today's archive of every channel into its table; call once, before any record arrives.
    void loadArchiveDay();

    void clearDataSeenFlags();
    bool dataSeen(int channelIndex) const;

    // The timer part of SetDataTimeout. 0 (or less) stops the no-data timers: they never fire.
    void setNoDataTimeoutSeconds(int seconds);
    int noDataTimeoutMs() const { return m_noDataTimeoutMs; }

    // Query mode polls the sensors every kQueryIntervalMs; unit-active mode only listens.
    bool queryMode() const { return m_queryMode; }
    void setQueryMode(bool on);
    void MMQerryRegClick() { setQueryMode(true); }
    void MMBOActiveClick() { setQueryMode(false); }
    // The entry of the sensor address table asked next.
    int pollPosition() const { return m_pollPosition; }

    void sendMeasurementsCommand(bool start); // #51
    void sendActiveModeCommand(bool on);      // #76
    void sendUnitInfoRequest();               // #81

    // Answer handlers.
    void handleMeasurementRecord(const ResponseFrame& frame);
    void handleCommandDone(const ResponseFrame& frame);
    void handleUnitInfo(const ResponseFrame& frame);

    // Steps of a record, also used by the supervision.
    void UpdateSystemRow(const MeasurementRecord& record);
    void ShowNoSignal(const MeasurementRecord& record);
    void UpdateChannelTable(const MeasurementRecord& record);
    void UpdateMnemonicPanel(int channelIndex, float humidity, float temperature, bool temperatureValid,
                             const QString& alarmText, const QString& stateText);
    void AppendArchiveRow(int channelIndex, int row);

    // Timer handlers, public so that the supervision can be driven without waiting. The eight
    // no-data timers NoDataChannel1Timer .. NoDataChannel8Timer are kept in an array and share
    // one handler, which is told the channel.
    void QerryTimerTimer();
    void NoDataChannelTimerTimer(int channelIndex);
    void MainTableClearTimerTimer();

    SystemTableModel& systemTable() { return m_systemTable; }
    const SystemTableModel& systemTable() const { return m_systemTable; }
    ChannelTableModel& channelTable(int channelIndex) { return *m_channelTables[size_t(channelIndex)]; }
    const ChannelTableModel& channelTable(int channelIndex) const
    {
        return *m_channelTables[size_t(channelIndex)];
    }
    const MnemonicPanelState& panelState(int channelIndex) const { return m_panels[size_t(channelIndex)]; }
    QString tabCaption(int channelIndex) const { return m_tabCaptions[size_t(channelIndex)]; }
    const QTimer& queryTimer() const { return m_QerryTimer; }
    const QTimer& noDataTimer(int channelIndex) const { return m_noDataTimers[size_t(channelIndex)]; }
    const QTimer& sweepTimer() const { return m_MainTableClearTimer; }
    const MeasurementArchive& archive() const { return m_archive; }
    MeasurementArchive& archive() { return m_archive; }
    QString workingFolder() const { return m_workingFolder; }
    // The day of the PC clock as the monitor sees it: the day its records are archived under.
    QDate today() const { return now().date(); }

signals:
    void panelChanged(int channelIndex);
    void tabCaptionChanged(int channelIndex, const QString& caption);
    // For those who pass the measurements on: a row added to a channel table as the archive keeps
    // it (its cells in Windows-1251 joined by TAB) and whether the archive took it; a record whose
    // sensor gives no signal; a silent channel blanked by the sweep.
    void rowArchived(int channelIndex, const QByteArray& cells, const QDateTime& time, bool written);
    void noSignalReceived(int channelIndex, int sensorAddress, const QDateTime& time);
    void channelBlanked(int channelIndex);

private:
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }
    // The arrival time of the record being handled; the PC clock for a record from elsewhere.
    QDateTime recordTime() const;
    void restartNoDataTimer(int channelIndex);
    int showMessage(const QString& text, int kind);
    void noteArchiveWrite(int channelIndex, bool written);

    LineLink& m_link;
    SensorAddressTable& m_sensors;
    const QString m_workingFolder;
    MeasurementArchive m_archive;
    MessagePresenter m_presenter;
    std::function<QDateTime()> m_now;
    QDateTime m_recordTime;

    SystemTableModel m_systemTable;
    std::array<std::unique_ptr<ChannelTableModel>, kChannelCount> m_channelTables;
    std::array<MnemonicPanelState, kChannelCount> m_panels;
    std::array<QString, kChannelCount> m_tabCaptions;
    std::array<bool, kChannelCount> m_dataSeen{};
    // Channels whose last archive write failed, and whether the user has been told since a
    // failing channel was last written again.
    std::array<bool, kChannelCount> m_archiveFailing{};
    bool m_archiveFailureTold = false;
    // The state a panel shows green: connected to the sensor of the record being handled.
    QString m_connectedStateText;

    bool m_queryMode = false;
    int m_pollPosition = 0;
    int m_noDataTimeoutMs = 0;
    QTimer m_QerryTimer;
    QTimer m_MainTableClearTimer;
    std::array<QTimer, kChannelCount> m_noDataTimers;
};
