#include "app/Maindebugmega.h"

#include "app/ProgramStart.h"
#include "dialogs/ProgramPresenter.h"
#include "dialogs/RefreshTick.h"
#include "dialogs/Rsmonitor.h"
#include "dialogs/SkyBlue.h"
#include "link/Adrbo.h"
#include "link/Changeadrbo.h"
#include "link/Commportset.h"
#include "link/FunctionCodes.h"
#include "link/IntegerText.h"
#include "link/LiquidValueText.h"
#include "link/UnitAddress.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementViews.h"
#include "plantlink/PlantLinkController.h"
#include "sensorconfig/Writereadsensorconst.h"
#include "unitconfig/Constbo.h"
#include "unitconfig/GridBlockExchange.h"
#include "unitconfig/Relaysettings.h"
#include "unitconfig/Setdatetime.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>

#include <memory>
#include <utility>

namespace {
const QString kNoPort = QStringLiteral("n/a");
// Said once when the receive queue drops its oldest bytes (days of line traffic held up).
const QString kBacklogOverflowText =
    QStringLiteral("Очередь приема переполнена: самые старые данные отброшены");

// Status-bar panels: width and fixed text; an empty text marks a run-time panel.
struct PanelDesign
{
    int width;
    const char* text;
    bool indicator;
};
constexpr std::array<PanelDesign, 12> kPanels{{
    {300, "", false},
    {65, "Терминал", false},
    {50, "", false}, // port in use
    {60, "Адрес БО", false},
    {50, "", false}, // current unit address
    {20, "RX", false},
    {20, "", true}, // RXBar
    {20, "TX", false},
    {20, "", true}, // TXBar
    {75, "Ошибка CRC", false},
    {21, "", true}, // CRCFailedInicator
    {50, "", false},
}};
constexpr int kPortPanel = 2;
constexpr int kAddressPanel = 4;
constexpr int kMessagePanel = 0;

// A status-bar label panel: the design's width, or as wide as a run-time text (a device path as
// the port name, a long address) needs to show whole.
class StatusPanel : public QLabel
{
public:
    StatusPanel(const QString& text, int designWidth, QWidget* parent)
        : QLabel(parent), m_designWidth(designWidth), m_fitsRunTimeText(text.isEmpty())
    {
        // Panels show the port and address from the settings: as they stand, never as markup.
        setTextFormat(Qt::PlainText);
        setText(text);
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Sunken);
    }

    QSize sizeHint() const override
    {
        // Qt's own measure of a framed text keeps half an 'x' free on both sides; with room on
        // the left only, the last letter ran into the frame.
        const int needed = m_fitsRunTimeText && !text().isEmpty() ? QLabel::sizeHint().width() : 0;
        return QSize(std::max(m_designWidth, needed), QLabel::sizeHint().height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_designWidth = 0;
    bool m_fitsRunTimeText = false; // the design's fixed texts fit their widths as they are
};
} // namespace

TMainForm::TMainForm(const Settings& settings, const QString& workingFolder, QWidget* parent)
    : QMainWindow(parent), m_settings(settings)
{
    setWindowTitle(normalCaption());
    resize(kStartWidth, kStartHeight);
    setMinimumSize(kStartWidth, kStartHeight);
    paintSkyBlue(this);
    setFont(designFont());

    buildMenu();
    buildStatusBar();

    m_link.setAddressSource([this] { return currentUnitAddress(); });
    m_link.setConversionErrorReporter([](const QString& text) { programPresenter().showErrorBox(text); });
    m_link.receive().resetAssembler();
    m_link.setMonitorReceiving(false);
    connect(&m_link.receive(), &ReceivePath::frameAccepted, this,
            [this](quint8 address, quint8) { onFrameAccepted(address); });
    connect(&m_link.receive(), &ReceivePath::backlogOverflowed, this,
            [this](qsizetype) { statusPanel(kMessagePanel)->setText(kBacklogOverflowText); });
    connect(&m_link.port(), &SerialLink::portFailed, this,
            [this](const QString& name, const QString&) { onPortFailed(name); });

    // The archive and the constants live below the folder the program was started in.
    m_monitor = std::make_unique<MeasurementMonitor>(m_link, m_sensorAddresses, workingFolder);
    m_monitor->setMessagePresenter([this](const QString& text, const QString& caption, int kind) {
        return programPresenter().showMessage(text, caption, kind, this);
    });
    auto* client = new QWidget(this);
    setCentralWidget(client);
    m_views = new MeasurementViews(*m_monitor, client);
    m_views->move(8, 8);
    m_unitConfiguration = std::make_unique<UnitConfigurationWindow>(m_link, this, workingFolder,
                                                                    [this] { return currentUnitAddress(); });
    connect(m_views, &MeasurementViews::archiveNotice, this,
            [this](const QString& text) { statusPanel(kMessagePanel)->setText(text); });
    m_monitor->loadArchiveDay();
    m_monitor->clearDataSeenFlags();

    applyStoredSettings();

    // Off unless the user has switched it on: then every archived row also goes to the broker.
    m_plantLink = std::make_unique<PlantLinkController>(*m_monitor, m_settings, workingFolder,
                                                        std::make_unique<KeychainSecretStore>());
    m_plantLink->setUnitAddressSource([this] { return currentUnitAddress(); });
    connect(&m_plantLink->link(), &PlantLink::positionNotSaved, this,
            [this](const QString& text) { statusPanel(kMessagePanel)->setText(text); });
    m_plantLink->startFromSettings();

    CheckRSConnectOnStartProg.setInterval(kStartupPortCheckMs);
    CheckRSConnectOnStartProg.setSingleShot(true);
    connect(&CheckRSConnectOnStartProg, &QTimer::timeout, this, &TMainForm::CheckRSConnectOnStartProgTimer);
    CheckRSConnectOnStartProg.start();

    m_views->FormResize(size());
}

TMainForm::~TMainForm()
{
    if (m_addressStore)
        m_addressStore->flush();
    // The views show the monitor's models: they go first.
    delete takeCentralWidget();
    m_views = nullptr;
}

QString TMainForm::normalCaption()
{
    return QStringLiteral("ВТ-2М Влагомеры");
}

QString TMainForm::debugCaption()
{
    return QStringLiteral("ВТ-2М Влагомеры (режим отладки)");
}

void TMainForm::buildMenu()
{
    MMSystem = menuBar()->addMenu(QStringLiteral("Система"));
    MMDebugReg = MMSystem->addAction(QStringLiteral("Режим отладки"), this, &TMainForm::MMDebugRegClick);
    MMDebugReg->setCheckable(true);
    MMSystem->addSeparator();
    MMRSMonitor =
        MMSystem->addAction(QStringLiteral("Мониторинг линии связи"), this, &TMainForm::MMRSMonitorClick);
    MMPlantLink = MMSystem->addAction(QStringLiteral("Передача данных…"), this, &TMainForm::MMPlantLinkClick);
    MMSystem->addSeparator();
    // Clicking the ticked mode item changes nothing: the group never unticks it.
    auto* modes = new QActionGroup(this);
    modes->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    MMBOActive = MMSystem->addAction(QStringLiteral("БО активен"), this, &TMainForm::MMBOActiveClick);
    MMQerryReg =
        MMSystem->addAction(QStringLiteral("Режим запроса информации"), this, &TMainForm::MMQerryRegClick);
    for (QAction* mode : {MMBOActive, MMQerryReg}) {
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    MMBOActive->setChecked(true);
    MMSystem->addSeparator();
    MMAutoDefineAdrBO = MMSystem->addAction(QStringLiteral("Автоматическое определение адреса БО"), this,
                                            &TMainForm::MMAutoDefineAdrBOClick);
    MMAutoDefineAdrBO->setCheckable(true);
    MMAutoDefineAdrBO->setChecked(true);
    MMSystem->addSeparator();
    MMExit = MMSystem->addAction(QStringLiteral("Выход"), this, &TMainForm::MMExitClick);

    MMSettings = menuBar()->addMenu(QStringLiteral("Настройка"));
    MMTerminal = MMSettings->addAction(QStringLiteral("Терминал"), this, &TMainForm::MMTerminalClick);
    MMSettings->addSeparator();
    MMCommands = MMSettings->addMenu(QStringLiteral("Команды"));
    MMStartMes =
        MMCommands->addAction(QStringLiteral("#51 Начать измерения"), this, &TMainForm::MMStartMesClick);
    MMStopMes =
        MMCommands->addAction(QStringLiteral("#51 Прекратить измерения"), this, &TMainForm::MMStopMesClick);
    MMActiveRegOn =
        MMCommands->addAction(QStringLiteral("#76 Вкл активный режим"), this, &TMainForm::MMActiveRegOnClick);
    MMActiveRegOff = MMCommands->addAction(QStringLiteral("#76 Выкл активный режим"), this,
                                           &TMainForm::MMActiveRegOffClick);
    MMBOInfo = MMCommands->addAction(QStringLiteral("#81 Информация о БО"), this, &TMainForm::MMBOInfoClick);
    MMSettings->addSeparator();
    MMAdrBO = MMSettings->addAction(QStringLiteral("Адрес БО (для ПЭВМ)"), this, &TMainForm::MMAdrBOClick);
    MMChangeAdrBO =
        MMSettings->addAction(QStringLiteral("Смена адреса БО "), this, &TMainForm::MMChangeAdrBOClick);
    MMRelaySettings = MMSettings->addAction(QStringLiteral("Натройка выходов РЕЛЕ"), this,
                                            &TMainForm::MMRelaySettingsClick);
    MMConnstBO = MMSettings->addAction(QStringLiteral("Константы БО"), this, &TMainForm::MMConnstBOClick);
    MMDateTime = MMSettings->addAction(QStringLiteral("Дата и время"), this, &TMainForm::MMDateTimeClick);
    MMSettings->addSeparator();
    MMConstSens =
        MMSettings->addAction(QStringLiteral("Константы датчиков"), this, &TMainForm::MMConstSensClick);
    MMUnitConfiguration = MMSettings->addAction(QStringLiteral("Конфигурация БО (все блоки)"), this,
                                                &TMainForm::MMUnitConfigurationClick);
    MMSettings->menuAction()->setVisible(false);
}

void TMainForm::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    for (size_t i = 0; i < kPanels.size(); ++i) {
        const PanelDesign& design = kPanels[i];
        QWidget* panel = nullptr;
        if (design.indicator) {
            auto* indicator = new QProgressBar(bar);
            indicator->setRange(0, 10);
            indicator->setValue(0);
            indicator->setTextVisible(false);
            indicator->setFixedWidth(design.width);
            panel = indicator;
        } else {
            auto* label = new StatusPanel(QString::fromUtf8(design.text), design.width, bar);
            m_panels[i] = label;
            panel = label;
        }
        bar->addWidget(panel);
    }
    const auto bars = bar->findChildren<QProgressBar*>(QString(), Qt::FindDirectChildrenOnly);
    RXBar = bars.value(0);
    TXBar = bars.value(1);
    CRCFailedInicator = bars.value(2);
    bindIndicator(m_link.rxIndicator(), RXBar);
    bindIndicator(m_link.txIndicator(), TXBar);
    bindIndicator(m_link.lrcFailedIndicator(), CRCFailedInicator);
}

void TMainForm::bindIndicator(LineIndicator& indicator, QProgressBar* bar)
{
    // A light is shown as it stands at the refresh tick, with whatever else changed, not at once
    // on its own. A flash shorter than a tick still shows. At line pace RX goes out a few
    // milliseconds before the next frame lights it again: it shows out only once it has stayed
    // out for a whole tick, so it stays lit on screen and is not repainted twice per frame.
    struct Light
    {
        bool flashed = false;
        QElapsedTimer out;
    };
    auto light = std::make_shared<Light>();
    connect(&indicator, &LineIndicator::litChanged, bar, [light](bool lit) {
        if (lit)
            light->flashed = true;
        else
            light->out.start();
        RefreshTick::shared().request();
    });
    connect(&RefreshTick::shared(), &RefreshTick::ticked, bar, [&indicator, bar, light] {
        const bool justOut = light->out.isValid() && light->out.elapsed() < RefreshTick::kIntervalMs;
        const bool shownLit = indicator.isLit() || std::exchange(light->flashed, false) || justOut;
        if (shownLit && !indicator.isLit())
            RefreshTick::shared().request(); // to show it out on a later tick
        const int value = shownLit ? 10 : 0;
        if (bar->value() == value)
            return;
        // QProgressBar paints itself at once on a new value; the light goes with the window's
        // next paint instead.
        bar->setUpdatesEnabled(false);
        bar->setValue(value);
        bar->setUpdatesEnabled(true);
    });
}

void TMainForm::showSensorNotFound(const ResponseFrame&)
{
    programPresenter().showMessage(QStringLiteral("Датчик не найден"), kCaptionMessage, kMessageInformation,
                                   this, m_tools.sensorConst);
}

void TMainForm::showLiquidValue(const ResponseFrame& answer)
{
    const double value = answer.word(0) * 0.001;
    programPresenter().showPlainMessageBox(
        QStringLiteral("Архив"), QStringLiteral("Е жидкости из архива = ") + formatLiquidValue(value));
}

void TMainForm::showAddressChanged(const ResponseFrame& answer)
{
    programPresenter().showMessage(QStringLiteral("Адрес БО изменен на ") + QString::number(answer.address()),
                                   kCaptionMessage, kMessageInformation, this);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_views)
        m_views->FormResize(size());
}

void TMainForm::showToolWindow(ToolDialog* window)
{
    if (window)
        window->showInFront();
}

bool TMainForm::autoDetectAddress() const
{
    return MMAutoDefineAdrBO->isChecked();
}

void TMainForm::MMDebugRegClick()
{
    // The action has already flipped its tick; the menu and caption follow it.
    const bool on = MMDebugReg->isChecked();
    MMSettings->menuAction()->setVisible(on);
    setWindowTitle(on ? debugCaption() : normalCaption());
}

void TMainForm::MMRSMonitorClick()
{
    showToolWindow(m_tools.dataRS);
}

void TMainForm::MMPlantLinkClick()
{
    m_plantLink->showDialog(this);
}

void TMainForm::MMBOActiveClick()
{
    m_monitor->MMBOActiveClick();
}

void TMainForm::MMQerryRegClick()
{
    m_monitor->MMQerryRegClick();
}

void TMainForm::MMAutoDefineAdrBOClick()
{
    // The item flips its own tick; the receive path reads the tick for every frame.
}

void TMainForm::MMExitClick()
{
    close();
}

void TMainForm::MMTerminalClick()
{
    showToolWindow(m_tools.commPort);
}

void TMainForm::MMStartMesClick()
{
    m_monitor->sendMeasurementsCommand(true);
}

void TMainForm::MMStopMesClick()
{
    m_monitor->sendMeasurementsCommand(false);
}

void TMainForm::MMActiveRegOnClick()
{
    m_monitor->sendActiveModeCommand(true);
}

void TMainForm::MMActiveRegOffClick()
{
    m_monitor->sendActiveModeCommand(false);
}

void TMainForm::MMBOInfoClick()
{
    // Its answer would go to the running exchange of "Конфигурация БО", not to this message.
    if (m_link.dispatcher().isClaimed(FunctionCode::kUnitInfo)) {
        programPresenter().showMessage(GridBlockExchange::lineBusyText(), kCaptionMessage, kMessageWarning,
                                       this);
        return;
    }
    m_monitor->sendUnitInfoRequest();
}

void TMainForm::MMAdrBOClick()
{
    showToolWindow(m_tools.setAdrBO);
}

void TMainForm::MMChangeAdrBOClick()
{
    showToolWindow(m_tools.changeAdrBO);
}

void TMainForm::MMRelaySettingsClick()
{
    if (m_tools.relaySettings)
        m_tools.relaySettings->PrepareAndShow();
}

void TMainForm::MMConnstBOClick()
{
    if (m_tools.constBO)
        m_tools.constBO->PrepareAndShow();
}

void TMainForm::MMDateTimeClick()
{
    if (m_tools.setDateTime)
        m_tools.setDateTime->ShowAndPoll();
}

void TMainForm::MMConstSensClick()
{
    if (m_tools.sensorConst)
        m_tools.sensorConst->PrepareAndShow();
}

void TMainForm::MMUnitConfigurationClick()
{
    m_unitConfiguration->PrepareAndShow();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::FormClose()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_addressStore)
        m_addressStore->flush();
    // The tool windows have no parent and would keep the program running; a waiting dialog
    // closed by the program returns the answer that commits nothing.
    closeOtherWindows();
    m_plantLink->shutdown();
    m_link.port().close();
    QCoreApplication::quit();
}

void TMainForm::closeOtherWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window == this || !window->isVisible())
            continue;
        // A window that refuses to close may still not keep the program alive.
        if (!window->close())
            window->hide();
    }
}

void TMainForm::CheckRSConnectOnStartProgTimer()
{
    CheckRSConnectOnStartProg.stop();
    const QString stored = m_settings.currCOMM();
    // An empty setting means no port was ever chosen: ask, as after a failed open.
    if (!stored.isEmpty() && stored != kNoPort) {
        OpenCommPort(stored);
        return;
    }
    const int answer = programPresenter().showMessage(QStringLiteral("СОМ порт не выбран. Выбрать?"),
                                                      kCaptionQuestion, kMessageQuestion, this);
    if (answer == kAnswerYes)
        showToolWindow(m_tools.commPort);
    else
        statusPanel(kPortPanel)->setText(kNoPort);
}

void TMainForm::OpenCommPort(const QString& name)
{
    statusPanel(kMessagePanel)->clear();
    if (m_link.port().open(name)) {
        m_settings.setCurrCOMM(name);
        statusPanel(kPortPanel)->setText(name);
        return;
    }
    programPresenter().showMessage(QStringLiteral("Порт занят"), kCaptionMessage, kMessageError, this);
    statusPanel(kPortPanel)->setText(kNoPort);
    m_settings.setCurrCOMM(kNoPort);
}

void TMainForm::onPortFailed(const QString& name)
{
    // The stored port stays, so the next start tries it again once the adapter is back.
    statusPanel(kPortPanel)->setText(kNoPort);
    statusPanel(kMessagePanel)->setText(QStringLiteral("Порт %1 закрыт: нет связи с устройством").arg(name));
}

void TMainForm::applyStoredSettings()
{
    const QString storedAddress = m_settings.adrBO();
    statusPanel(kAddressPanel)->setText(storedAddress);
    m_addressStore = std::make_unique<ThrottledValueStore>(
        storedAddress, [this](const QString& text) { m_settings.setAdrBO(text); });

    // A fresh installation has no time-out stored yet: start with the dialog's own default.
    const std::optional<int> timeout = parseInteger(m_settings.mainTableClearTimeOut());
    SetDataTimeout(timeout.value_or(kDefaultNoDataTimeoutSeconds));
}

int TMainForm::noDataTimeoutMs() const
{
    return m_monitor->noDataTimeoutMs();
}

void TMainForm::SetDataTimeout(int seconds)
{
    m_monitor->setNoDataTimeoutSeconds(seconds);
    m_settings.setMainTableClearTimeOut(QString::number(seconds));
}

QString TMainForm::currentUnitAddress() const
{
    return statusPanel(kAddressPanel)->text();
}

void TMainForm::setUnitAddress(const QString& text)
{
    statusPanel(kAddressPanel)->setText(text);
    m_addressStore->setValue(text);
}

void TMainForm::adoptUnitAddress(int address)
{
    const QString text = QString::number(address);
    setUnitAddress(text);
    if (m_tools.setAdrBO)
        m_tools.setAdrBO->AdrBOText->setText(text);
}

void TMainForm::onFrameAccepted(quint8 address)
{
    // Only an intact frame may retarget the requests: a damaged address would send every
    // later configuration write to another unit.
    if (shouldAdoptAddress(autoDetectAddress(), address, currentUnitAddress()))
        adoptUnitAddress(address);
}
