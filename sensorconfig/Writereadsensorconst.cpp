/*
 * Builds and drives the "Константы датчиков" window. It has one outer tab per channel, each
 * holding a set-point grid and a calibration grid with write, read and signature buttons. Two
 * GridBlockExchange objects, one per block, carry out the exchanges. Hooks let them reach the form
 * for the grid, the data bytes and the file save of the channel concerned. That channel is the
 * selected tab, except while an answer is handled, when m_answeredChannel pins it to the tab that
 * asked. PrepareAndShow fills the address table and the grids from files before the window
 * appears.
 */
#include "sensorconfig/Writereadsensorconst.h"

#include "dialogs/PlainLabel.h"
#include "dialogs/ProgramPresenter.h"
#include "dialogs/SkyBlue.h"
#include "link/FunctionCodes.h"
#include "link/IntegerText.h"
#include "unitconfig/BlockExchangeSetups.h"
#include "unitconfig/BlockGrid.h"
#include "unitconfig/GridBlockExchange.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
constexpr int kAddressLabelPixelSize = 19;
constexpr int kValueColumnMinWidth = 64;
// This extra room is added to the widest value text's width to cover the cell's padding.
constexpr int kValueColumnMarginPx = 12;
// The widest text the program puts in a value cell: a small negative K in the exponent form.
const QString kWidestValueText = QStringLiteral("-8,8888E-0005");

// This message is shown when a set-point read is asked for a channel whose table entry is 0.
const QString kZeroAddressText =
    QStringLiteral("Используется недопустимый адрес датчика '0'. Запись констант отменена.");

// Builds a two-column grid: bold fixed captions in column 0 and editable value cells in column 1.
// The value column is sized so the widest text the program writes still fits.
BlockGrid* makeGrid(const QStringList& rowNames, const QString& name, QWidget* parent)
{
    auto* grid = new BlockGrid(int(rowNames.size()), 2, parent);
    grid->setObjectName(name);
    QVector<GridCell> values;
    for (int row = 0; row < rowNames.size(); ++row) {
        grid->setFixedText(row, 0, rowNames.at(row));
        QFont bold = grid->font();
        bold.setBold(true);
        grid->item(row, 0)->setFont(bold);
        values.append(GridCell{row, 1});
    }
    grid->setValueCells(values, QString());
    // Example: if the widest text measures 90 px, the column gets max(64, 90 + 12) = 102 px.
    const int widest = grid->fontMetrics().horizontalAdvance(kWidestValueText) + kValueColumnMarginPx;
    grid->fitToContents(std::max(kValueColumnMinWidth, widest));
    return grid;
}

QPushButton* makeButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    ToolDialog::keepFromEnter({button});
    return button;
}

// The grid goes on top and the buttons below it. The final stretch takes any extra height, so the
// buttons stay under the grid.
QWidget* pageOf(BlockGrid* grid, const QList<QPushButton*>& buttons)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(grid);
    for (QPushButton* button : buttons)
        column->addWidget(button);
    column->addStretch();
    return page;
}

// Only the low byte survives: an address of 300 goes on the line as 44.
QByteArray byteOf(int value)
{
    return QByteArray(1, char(value & 0xFF));
}
} // namespace

// File messages go through say, so they are shown with this window as owner.
TSensorConstForm::TSensorConstForm(LineLink& link, QWidget* mainWindow, SensorAddressTable& sensorAddresses,
                                   const QString& workingFolder, std::function<QString()> currentUnitAddress)
    : ToolDialog(mainWindow), m_mainWindow(mainWindow), m_sensorAddresses(sensorAddresses),
      m_currentUnitAddress(std::move(currentUnitAddress)),
      m_files(workingFolder, [this](const QString& text, const QString& caption, int kind) {
          return say(text, caption, kind);
      })
{
    setWindowTitle(QStringLiteral("Константы датчиков"));
    paintSkyBlue(this);

    PageControlSens = new QTabWidget(this);
    PageControlSens->setTabPosition(QTabWidget::South);
    // Every channel's tab shows whole: the window grows to the captions instead of scrolling.
    PageControlSens->tabBar()->setUsesScrollButtons(false);
    PageControlSens->tabBar()->setElideMode(Qt::ElideNone);
    styleTabs(PageControlSens);
    // Every tab starts with the "undefined" caption; fillFromFiles renames only the channels whose
    // address and file load.
    for (int channel = 0; channel < kChannelCount; ++channel)
        PageControlSens->addTab(buildSheet(channel), undefinedCaption());

    CloseBtn = makeButton(QStringLiteral("Закрыть"), this);
    connect(CloseBtn, &QPushButton::clicked, this, &TSensorConstForm::CloseBtnClick);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(CloseBtn);
    auto* window = new QVBoxLayout(this);
    window->addWidget(PageControlSens);
    window->addLayout(closeRow);
    // With a fixed size constraint, the window takes its layout's size, so it grows to fit the
    // unscrolled tab captions.
    window->setSizeConstraint(QLayout::SetFixedSize);

    bindExchanges(link);
}

TSensorConstForm::~TSensorConstForm() = default;

QString TSensorConstForm::undefinedCaption()
{
    return QStringLiteral("Не определен");
}

QString TSensorConstForm::undefinedAddressText()
{
    return QStringLiteral("Адрес датчика не определен");
}

// Creates one channel's page and stores each widget in the per-channel arrays at index `channel`.
// Object names carry channel + 1, so channel 0 gives "SensSheet1" and "ConstChannel1Grid".
QWidget* TSensorConstForm::buildSheet(int channel)
{
    const size_t k = size_t(channel);
    const QString number = QString::number(channel + 1);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("SensSheet") + number);
    SensSheet[k] = sheet;

    SensAdr[k] = plainLabel(undefinedAddressText(), sheet);
    SensAdr[k]->setObjectName(QStringLiteral("SensAdr") + number);
    QFont large = SensAdr[k]->font();
    large.setPixelSize(kAddressLabelPixelSize);
    SensAdr[k]->setFont(large);

    ConstChannelGrid[k] =
        makeGrid(channelConstRowNames(), QStringLiteral("ConstChannel%1Grid").arg(number), sheet);
    BtnWriteConstChannel[k] = makeButton(QStringLiteral("#53 Запись блока констант"), sheet);
    BtnReadConstChannel[k] = makeButton(QStringLiteral("#54 Чтение блока констант"), sheet);
    BtnSignaturesConstChannel[k] = makeButton(QStringLiteral("#55 Проверка сигнатур"), sheet);
    ConstSensorGrid[k] =
        makeGrid(sensorConstRowNames(), QStringLiteral("ConstSensor%1Grid").arg(number), sheet);
    WriteConstSensBtn[k] = makeButton(QStringLiteral("#56 Запись блока констант"), sheet);
    ReadConstSensBtn[k] = makeButton(QStringLiteral("#57 Чтение блока констант"), sheet);
    SegnaturesConstSensBtn[k] = makeButton(QStringLiteral("#58 Проверка сигнатур"), sheet);

    // All eight tabs share the six handlers; the active tab picks the channel.
    connect(BtnWriteConstChannel[k], &QPushButton::clicked, this,
            &TSensorConstForm::BtnWriteConstChannel1Click);
    connect(BtnReadConstChannel[k], &QPushButton::clicked, this,
            &TSensorConstForm::BtnReadConstChannel1Click);
    connect(BtnSignaturesConstChannel[k], &QPushButton::clicked, this,
            &TSensorConstForm::BtnSignaturesConstChannel1Click);
    connect(WriteConstSensBtn[k], &QPushButton::clicked, this, &TSensorConstForm::WriteConstSens1BtnClick);
    connect(ReadConstSensBtn[k], &QPushButton::clicked, this, &TSensorConstForm::ReadConstSens1BtnClick);
    connect(SegnaturesConstSensBtn[k], &QPushButton::clicked, this,
            &TSensorConstForm::SegnaturesConstSens1BtnClick);

    // The inner tabs put the set-points first and the sensor constants second.
    SensPages[k] = new QTabWidget(sheet);
    SensPages[k]->addTab(pageOf(ConstChannelGrid[k], {BtnWriteConstChannel[k], BtnReadConstChannel[k],
                                                      BtnSignaturesConstChannel[k]}),
                         QStringLiteral("Уставки сигнализации"));
    SensPages[k]->addTab(
        pageOf(ConstSensorGrid[k], {WriteConstSensBtn[k], ReadConstSensBtn[k], SegnaturesConstSensBtn[k]}),
        QStringLiteral("Константы датчика"));

    auto* column = new QVBoxLayout(sheet);
    column->addWidget(SensAdr[k]);
    column->addWidget(SensPages[k]);
    return sheet;
}

// Builds both exchanges with their setups and hooks. Each hook resolves its channel when it is
// called, not when it is bound.
void TSensorConstForm::bindExchanges(LineLink& link)
{
    GridBlockExchange::Setup channel = channelConstExchangeSetup();
    GridBlockExchange::Setup sensor = sensorConstExchangeSetup();
    // Both setups share the main window and this form as owner.
    for (GridBlockExchange::Setup* setup : {&channel, &sensor}) {
        setup->mainWindow = m_mainWindow;
        setup->owner = this;
    }

    // Both blocks are addressed to the sensor for writing and reading, and to the channel for
    // the signature.
    GridBlockExchange::Hooks channelHooks;
    // The grid is taken from exchangeChannel, not from the selected tab, so an answer lands on the
    // tab that asked.
    channelHooks.cells = [this] { return ConstChannelGrid[size_t(exchangeChannel())]; };
    // The save uses the sensor address of the same channel as the grid, so the file matches the
    // cells.
    channelHooks.save = [this](const QStringList& cells) {
        return m_files.SaveChannelConstFile(exchangeSensorAddress(), cells);
    };
    // "Нет" to keeping what was read refreshes the table only; the grid shows the unit's values.
    channelHooks.reload = [this] { LoadChannelConstFile(exchangeSensorAddress()); };
    // A write always targets the selected tab's sensor address, cut to 8 bits by the cast.
    channelHooks.writeData = [this](const QByteArray& block) {
        return channelConstWriteData(quint8(selectedSensorAddress()), block);
    };
    // The asking channel is recorded only when read data could be built. With address 0,
    // channelReadData warns and no channel is recorded.
    channelHooks.readData = [this] {
        std::optional<QByteArray> data = channelReadData();
        if (data)
            m_channelReadChannel = selectedChannel();
        return data;
    };
    // The hook refers to the member itself, so it sees the channel recorded by the latest read.
    channelHooks.answering = answeringHook(m_channelReadChannel);
    // The signature is addressed by the channel index byte, 0 for the first tab, not by sensor
    // address.
    channelHooks.signatureData = [this] { return channelIndexByte(); };

    GridBlockExchange::Hooks sensorHooks;
    sensorHooks.cells = [this] { return ConstSensorGrid[size_t(exchangeChannel())]; };
    sensorHooks.save = [this](const QStringList& cells) {
        return m_files.SaveSensorConstFile(exchangeSensorAddress(), cells);
    };
    sensorHooks.reload = [this] { LoadSensorConstFile(exchangeSensorAddress()); };
    sensorHooks.writeData = [this](const QByteArray& block) {
        return sensorConstWriteData(quint8(selectedSensorAddress()), block);
    };
    // Sensor-block reads do not check for address 0; they always record the channel and send its
    // address byte.
    sensorHooks.readData = [this] {
        m_sensorReadChannel = selectedChannel();
        return std::optional<QByteArray>(sensorAddressByte());
    };
    sensorHooks.answering = answeringHook(m_sensorReadChannel);
    sensorHooks.signatureData = [this] { return channelIndexByte(); };

    // Both exchanges share the link and the presenter; each keeps its own block codec, setup and
    // hooks.
    m_channelExchange = std::make_unique<GridBlockExchange>(link, programPresenter(), channelConstBlock(),
                                                            channel, channelHooks);
    m_sensorExchange = std::make_unique<GridBlockExchange>(link, programPresenter(), sensorConstBlock(),
                                                           sensor, sensorHooks);
}

int TSensorConstForm::say(const QString& text, const QString& caption, int kind)
{
    return programPresenter().showMessage(text, caption, kind, m_mainWindow, this);
}

// The outer tab's index, 0 for channel 1.
int TSensorConstForm::selectedChannel() const
{
    return PageControlSens->currentIndex();
}

int TSensorConstForm::selectedSensorAddress() const
{
    return m_sensorAddresses.entry(selectedChannel());
}

// While an answer is handled, this is the channel that asked; otherwise it is the selected tab.
int TSensorConstForm::exchangeChannel() const
{
    return m_answeredChannel.value_or(selectedChannel());
}

int TSensorConstForm::exchangeSensorAddress() const
{
    return m_sensorAddresses.entry(exchangeChannel());
}

// `requestingChannel` is bound by reference, so it must be a member that outlives the hook, as
// both callers pass.
std::function<void(bool)> TSensorConstForm::answeringHook(std::optional<int>& requestingChannel)
{
    // An answer goes back to the tab that asked, even when the user has switched tabs since.
    return [this, &requestingChannel](bool answering) {
        // When an answer begins, the channel is pinned to the asking channel, or to the current
        // tab if none was recorded. When it ends, the pin is cleared and exchangeChannel follows
        // the tab again.
        m_answeredChannel =
            answering ? std::optional<int>(requestingChannel.value_or(selectedChannel())) : std::nullopt;
    };
}

QByteArray TSensorConstForm::sensorAddressByte() const
{
    return byteOf(selectedSensorAddress());
}

QByteArray TSensorConstForm::channelIndexByte() const
{
    return byteOf(selectedChannel());
}

// Address 0 means the channel has no sensor. The read is refused and the text goes out both as a
// plain box and as a warning through say.
std::optional<QByteArray> TSensorConstForm::channelReadData()
{
    if (selectedSensorAddress() != 0)
        return sensorAddressByte();
    programPresenter().showPlainMessageBox(kCaptionQuestion, kZeroAddressText);
    say(kZeroAddressText, kCaptionMessage, kMessageWarning);
    return std::nullopt;
}

bool TSensorConstForm::unitAddressUsable() const
{
    // An unset callback counts as an empty address text.
    const QString text = m_currentUnitAddress ? m_currentUnitAddress() : QString();
    if (parseInteger(text))
        return true;
    // The error box names the text that failed, so the user sees what was typed.
    programPresenter().showErrorBox(notAnIntegerMessage(text));
    return false;
}

quint16 TSensorConstForm::ChannelConstSignature() const
{
    // The signature last kept by the set-point exchange.
    return m_channelExchange->keptSignature();
}

quint16 TSensorConstForm::SensorConstSignature() const
{
    return m_sensorExchange->keptSignature();
}

void TSensorConstForm::PrepareAndShow()
{
    // On failure, an error shows over the main window and the form is not shown.
    if (!PrepareSensorConstForm()) {
        programPresenter().showMessage(QStringLiteral("Ошибка. Работа с константами невозможна"),
                                       kCaptionMessage, kMessageWarning, m_mainWindow);
        return;
    }
    showInFront();
}

bool TSensorConstForm::PrepareSensorConstForm()
{
    // Without a connection table no channel has an address, so the form closes instead of showing
    // empty tabs.
    if (!LoadConnectionTable()) {
        say(QStringLiteral("Закрытие формы"), kCaptionQuestion, kMessageInformation);
        close();
        return false;
    }
    // An edit still open would put its old text back over the loaded values.
    CommitGridEdits();
    // The calibration grids are filled first, then the set-point grids. Each pass reuses one table
    // for every channel.
    fillFromFiles(
        ConstSensorGrid, [this](int address) { return LoadSensorConstFile(address); },
        [this](const QStringList& cells) { return m_sensorConstTable.gridTexts(cells); });
    fillFromFiles(
        ConstChannelGrid, [this](int address) { return LoadChannelConstFile(address); },
        [this](const QStringList& cells) { return m_channelConstTable.gridTexts(cells); });
    return true;
}

void TSensorConstForm::fillFromFiles(const std::array<BlockGrid*, kChannelCount>& grids,
                                     const std::function<bool(int sensorAddress)>& load,
                                     const std::function<QStringList(const QStringList&)>& loadedTexts)
{
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const int address = m_sensorAddresses.entry(channel);
        // A channel with no sensor, or whose file failed to load, keeps its "undefined" caption
        // and its grid text; a failed load has already been reported.
        if (address == 0 || !load(address))
            continue;
        showSensorAddress(channel, address);
        BlockGrid* grid = grids[size_t(channel)];
        // The texts are copied into the grid now, because the next channel's load replaces the
        // shared table.
        grid->setValues(loadedTexts(grid->values()));
    }
}

bool TSensorConstForm::LoadConnectionTable()
{
    return m_files.LoadConnectionTable(m_sensorAddresses);
}

bool TSensorConstForm::LoadChannelConstFile(int sensorAddress)
{
    return m_files.LoadChannelConstFile(sensorAddress, m_channelConstTable);
}

bool TSensorConstForm::LoadSensorConstFile(int sensorAddress)
{
    return m_files.LoadSensorConstFile(sensorAddress, m_sensorConstTable);
}

void TSensorConstForm::showSensorAddress(int channel, int sensorAddress)
{
    const QString address = QString::number(sensorAddress);
    // For address 12 the tab reads "Адрес 12" and the label "Адрес датчика 12".
    PageControlSens->setTabText(channel, QStringLiteral("Адрес ") + address);
    SensAdr[size_t(channel)]->setText(QStringLiteral("Адрес датчика ") + address);
}

// Commits open editors in every grid of every tab, not only the visible one.
void TSensorConstForm::CommitGridEdits()
{
    for (BlockGrid* grid : ConstSensorGrid)
        grid->commitEdits();
    for (BlockGrid* grid : ConstChannelGrid)
        grid->commitEdits();
}

void TSensorConstForm::BtnWriteConstChannel1Click()
{
    // Edits are committed first, so the exchange sends what the cell shows even while its editor
    // is still open.
    CommitGridEdits();
    // A unit address that is no number is reported before the question, not after it.
    if (unitAddressUsable())
        m_channelExchange->write();
}

void TSensorConstForm::BtnReadConstChannel1Click()
{
    CommitGridEdits();
    m_channelExchange->read();
}

void TSensorConstForm::BtnSignaturesConstChannel1Click()
{
    CommitGridEdits();
    m_channelExchange->checkSignature();
}

void TSensorConstForm::WriteConstSens1BtnClick()
{
    CommitGridEdits();
    // Only writes check the unit address; reads and signature checks go ahead without it.
    if (unitAddressUsable())
        m_sensorExchange->write();
}

void TSensorConstForm::ReadConstSens1BtnClick()
{
    CommitGridEdits();
    m_sensorExchange->read();
}

void TSensorConstForm::SegnaturesConstSens1BtnClick()
{
    CommitGridEdits();
    m_sensorExchange->checkSignature();
}

void TSensorConstForm::CloseBtnClick()
{
    // close hides the window, so hideEvent runs and keeps what was typed.
    close();
}

void TSensorConstForm::FormClose()
{
    CommitGridEdits();
}

void TSensorConstForm::hideEvent(QHideEvent* event)
{
    // However the window goes (the button, the close box, Escape), what was typed stays.
    FormClose();
    // The base handler runs only after the edits are committed.
    ToolDialog::hideEvent(event);
}
