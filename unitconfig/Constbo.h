#pragma once

#include "dialogs/ToolDialog.h"
#include "unitconfig/ConstantsStore.h"

#include <functional>
#include <memory>

class BlockGrid;
class GridBlockExchange;
class IntegerBlock;
class LineLink;
class QPushButton;

// Window "Константы блока обработки": the connection table (codes 62 to 64) and the unit's main
// constants (codes 65 to 67), each in a grid that mirrors its file in "Константы БО". Each
// block is written to the unit, read from it, and checked against the unit's signature.
class TConstBOForm : public ToolDialog
{
    Q_OBJECT
public:
    // Turns the text of the "Активный режим" cell into a new one (the dialog "Значение").
    using OperatingModeEditor = std::function<QString(const QString& currentText)>;

    TConstBOForm(LineLink& link, QWidget* mainWindow, const QString& workingFolder,
                 OperatingModeEditor editOperatingMode);
    ~TConstBOForm() override;

    // The menu entry "Константы БО": makes sure of the folder, loads both files and shows the
    // window. Any failure has been reported and leaves the window hidden.
    void PrepareAndShow();
    // The folder and both files into the grids; stops at the first failure.
    bool LoadTables();

    void BtnWriteConnectionTableClick();
    void BtnReadConnectionTableClick();
    void BtnConnectionTableSignatureClick();
    void BtnWriteConstBOClick();
    void BtnReadConstBOClick();
    void BtnConstBOSignatureClick();
    void BtnCloseClick();

    const GridBlockExchange& connectionExchange() const { return *m_connection; }
    const GridBlockExchange& constantsExchange() const { return *m_constants; }
    GridBlockExchange& connectionExchange() { return *m_connection; }
    GridBlockExchange& constantsExchange() { return *m_constants; }

    BlockGrid* ConnectionTableGrid = nullptr;
    BlockGrid* ConstBOGrid = nullptr;
    QPushButton* BtnWriteConnectionTable = nullptr;
    QPushButton* BtnReadConnectionTable = nullptr;
    QPushButton* BtnConnectionTableSignature = nullptr;
    QPushButton* BtnWriteConstBO = nullptr;
    QPushButton* BtnReadConstBO = nullptr;
    QPushButton* BtnConstBOSignature = nullptr;
    QPushButton* BtnClose = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildGrids();
    void buildLayout();
    void bindExchanges(LineLink& link);
    bool loadGrid(BlockGrid* grid, const IntegerBlock& block, const QString& fileName);
    bool saveGrid(const IntegerBlock& block, const QString& fileName, const QStringList& cells);

    QWidget* m_mainWindow = nullptr;
    ConstantsStore m_store;
    OperatingModeEditor m_editOperatingMode;
    std::unique_ptr<GridBlockExchange> m_connection;
    std::unique_ptr<GridBlockExchange> m_constants;
};
