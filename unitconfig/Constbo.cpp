/*
 * Builds the processing unit's constants window: a connection-table grid and a unit-constants
 * grid, each in a group with its write, read and signature buttons. The constructor's order
 * matters: the grids come first, then the layout and the button connections, then the two
 * GridBlockExchange objects, whose hooks reach the grids through the stored pointers. Each button
 * only forwards to the matching exchange. File access goes through m_store; LoadTables fills both
 * grids, and it serves both the menu entry and the exchanges' reload after a declined save.
 */
#include "unitconfig/Constbo.h"

#include "dialogs/ProgramPresenter.h"
#include "dialogs/SkyBlue.h"
#include "link/FunctionCodes.h"
#include "unitconfig/BlockExchangeSetups.h"
#include "unitconfig/BlockGrid.h"
#include "unitconfig/EllipsisCellDelegate.h"
#include "unitconfig/GridBlockExchange.h"
#include "unitconfig/UnitConstantsBlocks.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Wide enough for any 16-bit value beside the ellipsis button of the operating-mode cell.
constexpr int kValueColumnMinWidth = 90;
// Cells show "0" until a file has been loaded.
const QString kUnloadedText = QStringLiteral("0");

// Lists the value cells of column 1 for rows firstRow to firstRow+rows-1; for example
// valueColumn(1, 3) gives rows 1, 2 and 3, and rows of zero gives an empty list.
QVector<GridCell> valueColumn(int firstRow, int rows)
{
    QVector<GridCell> cells;
    for (int row = firstRow; row < firstRow + rows; ++row)
        cells.append(GridCell{row, 1});
    return cells;
}

// The group box takes the parent, and the layout reparents the grid and the buttons to the group;
// the trailing stretch keeps them at the top when the other group is taller.
QWidget* groupOf(const QString& title, BlockGrid* grid, const QList<QPushButton*>& buttons, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* column = new QVBoxLayout(group);
    column->addWidget(grid);
    for (QPushButton* button : buttons)
        column->addWidget(button);
    column->addStretch();
    return group;
}
} // namespace

// The store's message callback reads m_mainWindow only when a message is shown, so its messages
// are parented like the exchanges' messages.
TConstBOForm::TConstBOForm(LineLink& link, QWidget* mainWindow, const QString& workingFolder,
                           OperatingModeEditor editOperatingMode)
    : ToolDialog(mainWindow), m_mainWindow(mainWindow),
      m_store(workingFolder,
              [this](const QString& text, const QString& caption, int kind) {
                  return programPresenter().showMessage(text, caption, kind, m_mainWindow, this);
              }),
      m_editOperatingMode(std::move(editOperatingMode))
{
    setWindowTitle(QStringLiteral("Константы блока обработки"));
    paintSkyBlue(this);
    // The grids must exist before buildLayout places them and before bindExchanges hands them to
    // the hooks; until LoadTables runs, every value cell shows "0".
    buildGrids();
    buildLayout();
    bindExchanges(link);
}

// Defined here, where GridBlockExchange is a complete type, so the unique_ptr members can destroy
// it.
TConstBOForm::~TConstBOForm() = default;

void TConstBOForm::buildGrids()
{
    // Row 0 is the header, so there is one row per poll plus one; with a cellCount of 8 the grid
    // has 9 rows, numbered 1 to 8 in column 0.
    const int polls = connectionTableBlock().cellCount();
    ConnectionTableGrid = new BlockGrid(polls + 1, 2, this);
    ConnectionTableGrid->setFixedText(0, 0, QStringLiteral("#опроса"));
    ConnectionTableGrid->setFixedText(0, 1, QStringLiteral("Адрес датчика"));
    for (int poll = 1; poll <= polls; ++poll)
        ConnectionTableGrid->setFixedText(poll, 0, QString::number(poll));
    ConnectionTableGrid->setValueCells(valueColumn(1, polls), kUnloadedText);
    ConnectionTableGrid->fitToContents(kValueColumnMinWidth);

    const QStringList names = unitConstantsRowNames();
    ConstBOGrid = new BlockGrid(int(names.size()), 2, this);
    for (int row = 0; row < names.size(); ++row)
        ConstBOGrid->setFixedText(row, 0, names.at(row));
    // This grid has no header row, so row i is the i-th name and the values start at row 0;
    // without an operating-mode editor, the delegate's button hands back the current text
    // unchanged.
    ConstBOGrid->setValueCells(valueColumn(0, int(names.size())), kUnloadedText);
    // The operating mode is picked in the dialog "Значение" rather than typed as a number.
    ConstBOGrid->setItemDelegateForRow(
        0, new EllipsisCellDelegate(
               [this](const QString& text) { return m_editOperatingMode ? m_editOperatingMode(text) : text; },
               ConstBOGrid));
    ConstBOGrid->fitToContents(kValueColumnMinWidth);
}

void TConstBOForm::buildLayout()
{
    BtnWriteConnectionTable = new QPushButton(QStringLiteral("#62 Запись таблицы подключений"), this);
    BtnReadConnectionTable = new QPushButton(QStringLiteral("#63 Чтение таблицы подключений"), this);
    BtnConnectionTableSignature =
        new QPushButton(QStringLiteral("#64 Чтение сигнатур таблицы подключений"), this);
    BtnWriteConstBO = new QPushButton(QStringLiteral("#65 Запись"), this);
    BtnReadConstBO = new QPushButton(QStringLiteral("#66 Чтение"), this);
    BtnConstBOSignature = new QPushButton(QStringLiteral("#67 Чтение сигнатур"), this);
    BtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    // Runs after all seven buttons exist so that findChildren finds each of them; a button created
    // after this line would not be covered.
    keepFromEnter(findChildren<QPushButton*>());

    auto* groups = new QHBoxLayout;
    groups->addWidget(groupOf(QStringLiteral("Таблица подключений"), ConnectionTableGrid,
                              {BtnWriteConnectionTable, BtnReadConnectionTable, BtnConnectionTableSignature},
                              this));
    groups->addWidget(groupOf(QStringLiteral("Таблица констант БО"), ConstBOGrid,
                              {BtnWriteConstBO, BtnReadConstBO, BtnConstBOSignature}, this));
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(BtnClose);
    // Installs itself as the dialog's layout; the fixed-size constraint below makes the window
    // take the layout's size and not be resized by hand.
    auto* window = new QVBoxLayout(this);
    window->addLayout(groups);
    window->addLayout(closeRow);
    window->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnWriteConnectionTable, &QPushButton::clicked, this,
            &TConstBOForm::BtnWriteConnectionTableClick);
    connect(BtnReadConnectionTable, &QPushButton::clicked, this, &TConstBOForm::BtnReadConnectionTableClick);
    connect(BtnConnectionTableSignature, &QPushButton::clicked, this,
            &TConstBOForm::BtnConnectionTableSignatureClick);
    connect(BtnWriteConstBO, &QPushButton::clicked, this, &TConstBOForm::BtnWriteConstBOClick);
    connect(BtnReadConstBO, &QPushButton::clicked, this, &TConstBOForm::BtnReadConstBOClick);
    connect(BtnConstBOSignature, &QPushButton::clicked, this, &TConstBOForm::BtnConstBOSignatureClick);
    connect(BtnClose, &QPushButton::clicked, this, &TConstBOForm::BtnCloseClick);
}

void TConstBOForm::bindExchanges(LineLink& link)
{
    // The shared setups carry the codes and texts; the two window pointers can only be filled in
    // here, and owner is the window whose messages may also disable it.
    GridBlockExchange::Setup connection = connectionTableExchangeSetup();
    connection.mainWindow = m_mainWindow;
    connection.owner = this;
    GridBlockExchange::Setup constants = unitConstantsExchangeSetup();
    constants.mainWindow = m_mainWindow;
    constants.owner = this;

    // "Нет" to keeping what was read brings both files back, as opening the window does.
    const auto reload = [this] { LoadTables(); };
    // The cells hooks hand back the grid on every call, and each save hook writes its own block's
    // file; both share one reload, so declining to keep either read reloads the other grid from
    // its file as well.
    GridBlockExchange::Hooks connectionHooks;
    connectionHooks.cells = [this] { return ConnectionTableGrid; };
    connectionHooks.save = [this](const QStringList& cells) {
        return saveGrid(connectionTableBlock(), kConnectionTableFile, cells);
    };
    connectionHooks.reload = reload;
    GridBlockExchange::Hooks constantsHooks;
    constantsHooks.cells = [this] { return ConstBOGrid; };
    constantsHooks.save = [this](const QStringList& cells) {
        return saveGrid(unitConstantsBlock(), kUnitConstantsFile, cells);
    };
    constantsHooks.reload = reload;

    // Both exchanges keep references to the link, the presenter and the blocks, so these must
    // outlive the form.
    m_connection = std::make_unique<GridBlockExchange>(link, programPresenter(), connectionTableBlock(),
                                                       connection, connectionHooks);
    m_constants = std::make_unique<GridBlockExchange>(link, programPresenter(), unitConstantsBlock(),
                                                      constants, constantsHooks);
}

bool TConstBOForm::loadGrid(BlockGrid* grid, const IntegerBlock& block, const QString& fileName)
{
    // An empty result means the store could not give the lines, and the grid is then left
    // untouched.
    const std::optional<QList<QByteArray>> lines =
        m_store.LoadConstantsFile(kUnitConstantsFolder, fileName, block.defaultFileLines());
    if (!lines)
        return false;
    // An editor still open would otherwise write its old text back over the loaded values.
    grid->commitEdits();
    QStringList cells = grid->values();
    // The block fills the cells it finds in the lines, starting from the grid's current values,
    // and returns the lines it could not use, which the store then reports.
    const QList<int> unread = block.applyFileLines(*lines, cells);
    grid->setValues(cells);
    m_store.ReportUnreadLines(fileName, unread);
    return true;
}

bool TConstBOForm::saveGrid(const IntegerBlock& block, const QString& fileName, const QStringList& cells)
{
    // The block turns the cells into the file's lines, and the store returns whether they were
    // written.
    return m_store.SaveConstantsFile(kUnitConstantsFolder, fileName, block.fileLines(cells));
}

bool TConstBOForm::LoadTables()
{
    // Stops at the first false: if the folder fails, nothing is loaded; if the connection-table
    // file fails, that grid may already be changed, but the constants grid is not touched.
    return m_store.PrepareConstantsFolder(kUnitConstantsFolder) &&
           loadGrid(ConnectionTableGrid, connectionTableBlock(), kConnectionTableFile) &&
           loadGrid(ConstBOGrid, unitConstantsBlock(), kUnitConstantsFile);
}

void TConstBOForm::PrepareAndShow()
{
    // On failure the window is not brought up; if it is already open, it stays as it is.
    if (!LoadTables())
        return;
    showInFront();
}

void TConstBOForm::BtnWriteConnectionTableClick()
{
    // The exchanges are created in the constructor, so m_connection and m_constants are set before
    // any click can arrive.
    m_connection->write();
}

void TConstBOForm::BtnReadConnectionTableClick()
{
    m_connection->read();
}

void TConstBOForm::BtnConnectionTableSignatureClick()
{
    m_connection->checkSignature();
}

void TConstBOForm::BtnWriteConstBOClick()
{
    m_constants->write();
}

void TConstBOForm::BtnReadConstBOClick()
{
    m_constants->read();
}

void TConstBOForm::BtnConstBOSignatureClick()
{
    m_constants->checkSignature();
}

void TConstBOForm::BtnCloseClick()
{
    close();
}

void TConstBOForm::hideEvent(QHideEvent* event)
{
    // However the window is closed, what was typed stays in its cell.
    ConnectionTableGrid->commitEdits();
    ConstBOGrid->commitEdits();
    // ToolDialog's own hide handling runs only after both grids have taken their open edits.
    ToolDialog::hideEvent(event);
}
