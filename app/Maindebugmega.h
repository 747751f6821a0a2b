#pragma once

#include "app/Settings.h"
#include "app/ThrottledValueStore.h"
#include "link/LineLink.h"
#include "monitor/MeasurementLayout.h"
#include "sensorconfig/SensorAddressTable.h"

#include "unitconfig/UnitConfigurationWindow.h"

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class TCOMMPortForm;
class TSetAdrBOForm;
class TChangeAdrBOForm;
class TDataRSForm;
class TSensorConstForm;
class TConstBOForm;
class TRelaySettingsForm;
class TSetDateTimeForm;
class ToolDialog;
class MeasurementMonitor;
class MeasurementViews;
class PlantLinkController;

// The main window: menu, status bar, the line to the unit and its timers. The measurement
// pages in its middle belong to the monitoring views.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kStartWidth = MeasurementLayout::kStartWindowSize.width();
    static constexpr int kStartHeight = MeasurementLayout::kStartWindowSize.height();
    static constexpr int kDefaultNoDataTimeoutSeconds = 60;
    static constexpr int kStartupPortCheckMs = 1000;

    // The archive is kept below `workingFolder`.
    TMainForm(const Settings& settings, const QString& workingFolder, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The tool windows, created after this one; the menu shows them.
    struct ToolWindows
    {
        TSetDateTimeForm* setDateTime = nullptr;
        TSensorConstForm* sensorConst = nullptr;
        TConstBOForm* constBO = nullptr;
        TSetAdrBOForm* setAdrBO = nullptr;
        TCOMMPortForm* commPort = nullptr;
        TDataRSForm* dataRS = nullptr;
        TChangeAdrBOForm* changeAdrBO = nullptr;
        TRelaySettingsForm* relaySettings = nullptr;
    };
    // The answers that belong to no tool window.
    void showSensorNotFound(const ResponseFrame& answer);
    void showAddressChanged(const ResponseFrame& answer);
    static void showLiquidValue(const ResponseFrame& answer);

    void attachToolWindows(const ToolWindows& windows) { m_tools = windows; }

    LineLink& link() { return m_link; }
    MeasurementMonitor& monitor() { return *m_monitor; }
    UnitConfigurationWindow& unitConfiguration() { return *m_unitConfiguration; }
    PlantLinkController& plantLink() { return *m_plantLink; }
    MeasurementViews& views() { return *m_views; }
    SensorAddressTable& sensorAddresses() { return m_sensorAddresses; }
    const Settings& settings() const { return m_settings; }

    // What start-up takes from the stored settings: the unit address into status-bar panel 4
    // and the no-data time-out.
    void applyStoredSettings();
    void OpenCommPort(const QString& name);
    void SetDataTimeout(int seconds);
    int noDataTimeoutMs() const;

    // The current unit address: the text of status-bar panel 4.
    QString currentUnitAddress() const;
    void setUnitAddress(const QString& text); // from the address dialog: shown and stored
    void adoptUnitAddress(int address);       // from a received frame

    bool autoDetectAddress() const;

    QLabel* statusPanel(int index) const { return m_panels.at(size_t(index)); }
    QProgressBar* RXBar = nullptr;
    QProgressBar* TXBar = nullptr;
    QProgressBar* CRCFailedInicator = nullptr;

    QMenu* MMSystem = nullptr;
    QMenu* MMSettings = nullptr; // "Настройка", shown only in debug mode
    QMenu* MMCommands = nullptr;
    QAction* MMDebugReg = nullptr;
    QAction* MMRSMonitor = nullptr;
    QAction* MMPlantLink = nullptr;
    QAction* MMBOActive = nullptr;
    QAction* MMQerryReg = nullptr;
    QAction* MMAutoDefineAdrBO = nullptr;
    QAction* MMExit = nullptr;
    QAction* MMTerminal = nullptr;
    QAction* MMStartMes = nullptr;
    QAction* MMStopMes = nullptr;
    QAction* MMActiveRegOn = nullptr;
    QAction* MMActiveRegOff = nullptr;
    QAction* MMBOInfo = nullptr;
    QAction* MMAdrBO = nullptr;
    QAction* MMChangeAdrBO = nullptr;
    QAction* MMRelaySettings = nullptr;
    QAction* MMConnstBO = nullptr;
    QAction* MMDateTime = nullptr;
    QAction* MMConstSens = nullptr;
    QAction* MMUnitConfiguration = nullptr;

    QTimer CheckRSConnectOnStartProg;

    static QString normalCaption();
    static QString debugCaption();

    // Menu "Система".
    void MMDebugRegClick();
    void MMRSMonitorClick();
    void MMPlantLinkClick();
    void MMBOActiveClick();
    void MMQerryRegClick();
    void MMAutoDefineAdrBOClick();
    void MMExitClick();
    // Menu "Настройка".
    void MMTerminalClick();
    void MMStartMesClick();
    void MMStopMesClick();
    void MMActiveRegOnClick();
    void MMActiveRegOffClick();
    void MMBOInfoClick();
    void MMAdrBOClick();
    void MMChangeAdrBOClick();
    void MMRelaySettingsClick();
    void MMConnstBOClick();
    void MMDateTimeClick();
    void MMConstSensClick();
    void MMUnitConfigurationClick();

    void CheckRSConnectOnStartProgTimer();

    // Ends the program, whatever state it is in; run when the main window closes.
    void FormClose();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildStatusBar();
    void bindIndicator(LineIndicator& indicator, QProgressBar* bar);
    void onFrameAccepted(quint8 address);
    void onPortFailed(const QString& name);
    void showToolWindow(ToolDialog* window);
    void closeOtherWindows();

    Settings m_settings;
    // AdrBO follows every adopted address, written at most once a second and at the end.
    std::unique_ptr<ThrottledValueStore> m_addressStore;
    LineLink m_link;
    SensorAddressTable m_sensorAddresses;
    std::unique_ptr<MeasurementMonitor> m_monitor;
    MeasurementViews* m_views = nullptr;
    std::unique_ptr<PlantLinkController> m_plantLink;
    ToolWindows m_tools;
    // Last, so that it goes first: its exchange gives the line back while the line is still here.
    std::unique_ptr<UnitConfigurationWindow> m_unitConfiguration;
    std::array<QLabel*, 12> m_panels{};
    bool m_closing = false;
};
