#pragma once

#include "dialogs/ToolDialog.h"
#include "unitconfig/UnitConfigurationSequence.h"

#include <functional>
#include <memory>

class LineLink;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// "Конфигурация БО": every block of one or several units beside its file in the constants store,
// compared by signature, the differing ones written, all of them read into a folder, and the
// whole kept as a commissioning record.
class UnitConfigurationWindow : public ToolDialog
{
    Q_OBJECT
public:
    UnitConfigurationWindow(LineLink& link, QWidget* mainWindow, const QString& workingFolder,
                            std::function<QString()> currentUnitAddress);
    ~UnitConfigurationWindow() override;

    // The menu entry: the current unit address in the field, the store's rows in the table.
    void PrepareAndShow();

    // The buttons; the two that need a place from the user ask for it first.
    void BtnCompareClick();
    void BtnWriteDifferingClick();
    void BtnReadAllClick();
    void BtnSaveReportClick();
    void BtnStopClick();
    void BtnCloseClick();

    // What the two buttons do once a place has been picked.
    void readAllInto(const QString& folder);
    // Writes the PDF and beside it a CSV of the same name.
    bool saveReport(const QString& pdfPath);

    const UnitConfigurationSequence& sequence() const { return *m_sequence; }
    QTableWidget* table() const { return m_table; }
    QLineEdit* addressEdit() const { return m_addresses; }
    QLabel* progressLabel() const { return m_progressText; }
    QProgressBar* progressBar() const { return m_progress; }

    static QString writeQuestion();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildLayout();
    // The store's rows for the addresses in the field; false once a bad entry has been told.
    bool planRows();
    bool mayStart();
    void start(UnitConfigurationSequence::Mode mode);
    void showRows();
    void showRow(int row);
    void showProgress();
    void onFinished(bool stopped, const QString& problem);
    void setRunning(bool running);
    void warn(const QString& text);

    QWidget* m_mainWindow;
    QString m_workingFolder;
    std::function<QString()> m_currentUnitAddress;
    std::unique_ptr<UnitConfigurationSequence> m_sequence;

    QLineEdit* m_addresses = nullptr;
    QTableWidget* m_table = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* BtnCompare = nullptr;
    QPushButton* BtnWriteDiffering = nullptr;
    QPushButton* BtnReadAll = nullptr;
    QPushButton* BtnSaveReport = nullptr;
    QPushButton* BtnStop = nullptr;
    QPushButton* BtnClose = nullptr;
};
