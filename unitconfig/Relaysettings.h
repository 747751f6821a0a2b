#pragma once

#include "dialogs/ToolDialog.h"
#include "unitconfig/ConstantsStore.h"

#include <QAbstractItemView>
#include <memory>

class BlockGrid;
class ChoiceCellDelegate;
class GridBlockExchange;
class GridTexts;
class LineLink;
class QPushButton;

// Window "Настройка РЕЛЕ": what each of the unit's eight relay outputs follows and its active
// level, one row per relay, picked from drop-down lists. The grid mirrors RelaySettings.tbl in
// "Константы БО"; it is written to the unit (code 68), read from it (69) and checked against
// the unit's signature (70). Reception is paused while the file is read or written, so no
// answer changes the grid half-way.
class TRelaySettingsForm : public ToolDialog
{
    Q_OBJECT
public:
    TRelaySettingsForm(LineLink& link, QWidget* mainWindow, const QString& workingFolder);
    ~TRelaySettingsForm() override;

    // The menu entry "Натройка выходов РЕЛЕ": shows the window while the file is loaded, then
    // lets the grid be edited; a file the user will not have made closes the window again.
    void PrepareAndShow();
    // The file into the grid, offering the defaults when it is missing or unreadable.
    bool LoadSettings();
    // The whole grid into the file; a failure has been reported.
    bool SaveSettings();

    void BtnWriteClick();
    void BtnReadClick();
    void BtnSignatureClick();
    void BtnCloseClick();

    const GridBlockExchange& exchange() const { return *m_exchange; }
    GridBlockExchange& exchange() { return *m_exchange; }
    const ChoiceCellDelegate& assignmentDelegate() const { return *m_assignmentDelegate; }
    const ChoiceCellDelegate& levelDelegate() const { return *m_levelDelegate; }

    static QString caption();
    static QString loadingCaption();

    BlockGrid* RelayGrid = nullptr;
    QPushButton* BtnWrite = nullptr;
    QPushButton* BtnRead = nullptr;
    QPushButton* BtnSignature = nullptr;
    QPushButton* BtnClose = nullptr;

protected:
    // The close box only hides the window; Escape is "Закрыть".
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildGrid();
    void buildLayout();
    void bindExchange(LineLink& link);
    void setLoading(bool loading);
    void showTexts(const GridTexts& texts);
    GridTexts shownTexts() const;
    int ask(const QString& text, const QString& caption, int kind);

    LineLink& m_link;
    QWidget* m_mainWindow = nullptr;
    ConstantsStore m_store;
    ChoiceCellDelegate* m_assignmentDelegate = nullptr;
    ChoiceCellDelegate* m_levelDelegate = nullptr;
    QAbstractItemView::EditTriggers m_editTriggers;
    // The widths the file gives, kept to be written back as they came.
    QVector<int> m_fileColumnWidths;
    std::unique_ptr<GridBlockExchange> m_exchange;
};
