#include "unitconfig/Relaysettings.h"

#include "dialogs/ProgramPresenter.h"
#include "link/FunctionCodes.h"
#include "link/LineLink.h"
#include "unitconfig/BlockExchangeSetups.h"
#include "unitconfig/BlockGrid.h"
#include "unitconfig/ChoiceCellDelegate.h"
#include "unitconfig/ConstantsTextFile.h"
#include "unitconfig/GridBlockExchange.h"
#include "unitconfig/GridTextFile.h"
#include "unitconfig/RelayBlock.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kDefaultsQuestion =
    QStringLiteral("Файл настроек RelaySettings.tbl не найден. Загрузить значения по умолчанию?");
const QString kRefusalWarning =
    QStringLiteral("Место хранения констнат не определено. Работа с константами не возможна");

// Holds reception for as long as it lives and then puts it back as it was, on every path out.
class ReceptionPause
{
public:
    explicit ReceptionPause(LineLink& link) : m_link(link), m_previous(link.pauseReception()) {}
    ~ReceptionPause() { m_link.resumeReception(m_previous); }
    ReceptionPause(const ReceptionPause&) = delete;
    ReceptionPause& operator=(const ReceptionPause&) = delete;

private:
    LineLink& m_link;
    LineLink::ReceptionState m_previous;
};

QVector<GridCell> relayCells()
{
    QVector<GridCell> cells;
    for (int relay = 1; relay <= kRelayCount; ++relay)
        cells << GridCell{relay, kRelayAssignmentColumn} << GridCell{relay, kRelayLevelColumn};
    return cells;
}
} // namespace

TRelaySettingsForm::TRelaySettingsForm(LineLink& link, QWidget* mainWindow, const QString& workingFolder)
    : ToolDialog(nullptr,
                 Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_link(link), m_mainWindow(mainWindow),
      m_store(workingFolder, [this](const QString& text, const QString& caption, int kind) {
          return ask(text, caption, kind);
      })
{
    setWindowTitle(caption());
    // Column widths come from the file: a window they make wider than the screen scrolls.
    setTablesScrollToFit(true);
    buildGrid();
    buildLayout();
    bindExchange(link);
}

TRelaySettingsForm::~TRelaySettingsForm() = default;

QString TRelaySettingsForm::caption()
{
    return QStringLiteral("Настройка РЕЛЕ");
}

QString TRelaySettingsForm::loadingCaption()
{
    return QStringLiteral("Настройка РЕЛЕ загрузка данных...");
}

void TRelaySettingsForm::buildGrid()
{
    const GridTexts design = relayGridTemplate();
    RelayGrid = new BlockGrid(design.rows(), design.columns(), this);
    for (int row = 0; row < design.rows(); ++row)
        for (int column = 0; column < design.columns(); ++column)
            RelayGrid->setFixedText(row, column, design.text(column, row));
    RelayGrid->setValueCells(relayCells(), QString());
    m_editTriggers = RelayGrid->editTriggers();

    m_assignmentDelegate = new ChoiceCellDelegate(relayAssignmentChoices(), RelayGrid);
    m_levelDelegate = new ChoiceCellDelegate(relayLevelChoices(), RelayGrid);
    RelayGrid->setItemDelegateForColumn(kRelayAssignmentColumn, m_assignmentDelegate);
    RelayGrid->setItemDelegateForColumn(kRelayLevelColumn, m_levelDelegate);
    showTexts(design);
}

void TRelaySettingsForm::buildLayout()
{
    BtnWrite = new QPushButton(QStringLiteral("Записать в БО"), this);
    BtnRead = new QPushButton(QStringLiteral("Прочитать из БО"), this);
    BtnSignature = new QPushButton(QStringLiteral("Чтение сигнатур"), this);
    BtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    keepFromEnter({BtnWrite, BtnRead, BtnSignature, BtnClose});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnWrite);
    buttons->addWidget(BtnRead);
    buttons->addWidget(BtnSignature);
    buttons->addStretch();
    buttons->addWidget(BtnClose);
    auto* window = new QVBoxLayout(this);
    window->addWidget(RelayGrid);
    window->addLayout(buttons);
    window->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnWrite, &QPushButton::clicked, this, &TRelaySettingsForm::BtnWriteClick);
    connect(BtnRead, &QPushButton::clicked, this, &TRelaySettingsForm::BtnReadClick);
    connect(BtnSignature, &QPushButton::clicked, this, &TRelaySettingsForm::BtnSignatureClick);
    connect(BtnClose, &QPushButton::clicked, this, &TRelaySettingsForm::BtnCloseClick);
}

void TRelaySettingsForm::bindExchange(LineLink& link)
{
    GridBlockExchange::Setup setup = relayExchangeSetup();
    setup.mainWindow = m_mainWindow;
    setup.owner = this;

    GridBlockExchange::Hooks hooks;
    hooks.cells = [this] { return RelayGrid; };
    hooks.save = [this](const QStringList&) { return SaveSettings(); };
    // "Нет" to keeping what was read brings the file back; the window stays open either way.
    hooks.reload = [this] { LoadSettings(); };
    m_exchange = std::make_unique<GridBlockExchange>(link, programPresenter(), relayBlock(), setup, hooks);
}

int TRelaySettingsForm::ask(const QString& text, const QString& caption, int kind)
{
    return programPresenter().showMessage(text, caption, kind, m_mainWindow, this);
}

void TRelaySettingsForm::showTexts(const GridTexts& texts)
{
    // Headers and relay names are the window's own; the file gives the relays' rows.
    for (int relay = 1; relay <= kRelayCount; ++relay)
        for (int column = kRelayPinColumn; column <= kRelayLevelColumn; ++column)
            RelayGrid->item(relay, column)->setText(texts.text(column, relay));
    m_fileColumnWidths.clear();
    for (int column = 0; column < texts.columns(); ++column)
        m_fileColumnWidths << texts.columnWidth(column);

    // A column is never narrower than its file says, nor than its longest choice needs.
    QVector<int> minWidths = m_fileColumnWidths;
    minWidths[kRelayAssignmentColumn] =
        std::max(minWidths[kRelayAssignmentColumn], m_assignmentDelegate->editorWidth(RelayGrid));
    minWidths[kRelayLevelColumn] =
        std::max(minWidths[kRelayLevelColumn], m_levelDelegate->editorWidth(RelayGrid));
    RelayGrid->fitToContents(minWidths);
}

GridTexts TRelaySettingsForm::shownTexts() const
{
    GridTexts texts(RelayGrid->columnCount(), RelayGrid->rowCount(), m_fileColumnWidths);
    for (int row = 0; row < texts.rows(); ++row)
        for (int column = 0; column < texts.columns(); ++column)
            texts.setText(column, row, RelayGrid->text(row, column));
    // "Закрыть" empties the pins too; a read answer saved after that must not lose them.
    for (int relay = 1; relay <= kRelayCount; ++relay)
        if (texts.text(kRelayPinColumn, relay).isEmpty())
            texts.setText(kRelayPinColumn, relay, relayPinText(relay));
    return texts;
}

void TRelaySettingsForm::setLoading(bool loading)
{
    setWindowTitle(loading ? loadingCaption() : caption());
    if (loading) {
        setCursor(Qt::WaitCursor);
        RelayGrid->setCursor(Qt::WaitCursor);
        RelayGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    } else {
        unsetCursor();
        RelayGrid->unsetCursor();
        RelayGrid->setEditTriggers(m_editTriggers);
    }
}

void TRelaySettingsForm::PrepareAndShow()
{
    RelayGrid->commitEdits();
    setLoading(true);
    showInFront();
    const bool loaded = m_store.PrepareConstantsFolder(kUnitConstantsFolder) && LoadSettings();
    setLoading(false);
    if (!loaded) {
        hide();
        return;
    }
    // The file's column widths have set the window's size: centre it as it now is.
    placeOnScreen();
}

bool TRelaySettingsForm::LoadSettings()
{
    const ReceptionPause pause(m_link);
    // The file's settings whole: a relay cell it has no line for is empty in it.
    GridTexts texts = relayGridTemplate();
    const std::optional<QByteArray> content =
        readConstantsFile(m_store.filePath(kUnitConstantsFolder, kRelaySettingsFile));
    if (content && applyGridFile(*content, texts)) {
        showTexts(texts);
        return true;
    }
    if (ask(kDefaultsQuestion, kCaptionQuestion, kMessageQuestion) != kAnswerYes) {
        ask(kRefusalWarning, kCaptionMessage, kMessageWarning);
        return false;
    }
    showTexts(relayGridDefaults());
    // The window opens on the defaults even when they cannot be stored: the error names the file,
    // and a write to the unit saves first, so defaults the PC has not kept never go out.
    SaveSettings();
    return true;
}

bool TRelaySettingsForm::SaveSettings()
{
    const QString path = m_store.filePath(kUnitConstantsFolder, kRelaySettingsFile);
    bool saved = false;
    {
        const ReceptionPause pause(m_link);
        saved = replaceFileContent(path, gridFileContent(shownTexts()));
    }
    if (!saved)
        programPresenter().showErrorBox(QStringLiteral("Cannot Create ") + QDir::toNativeSeparators(path));
    return saved;
}

void TRelaySettingsForm::BtnWriteClick()
{
    m_exchange->write();
}

void TRelaySettingsForm::BtnReadClick()
{
    m_exchange->read();
}

void TRelaySettingsForm::BtnSignatureClick()
{
    m_exchange->checkSignature();
}

void TRelaySettingsForm::BtnCloseClick()
{
    RelayGrid->commitEdits();
    // The next opening shows the file again.
    for (int relay = 1; relay <= kRelayCount; ++relay)
        for (int column = kRelayPinColumn; column <= kRelayLevelColumn; ++column)
            RelayGrid->item(relay, column)->setText(QString());
    hide();
}

void TRelaySettingsForm::closeEvent(QCloseEvent* event)
{
    // Hidden with the grid as it is; what was picked stays in its cell.
    RelayGrid->commitEdits();
    event->accept();
}

void TRelaySettingsForm::reject()
{
    BtnCloseClick();
}
