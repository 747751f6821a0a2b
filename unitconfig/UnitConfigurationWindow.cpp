/*
 * A dialog where the user types unit addresses, builds the plan rows for them from the working
 * folder, and runs a UnitConfigurationSequence in one of three modes. The sequence's signals drive
 * the view: progressed updates the bar and text, rowChanged refreshes one table row, and finished
 * restores the buttons and reports the outcome. Compare and read-to-folder rebuild the rows from
 * the field first. Writing uses the states the last comparison left in the rows. Closing, hiding
 * or destroying the window stops any exchange. A report is saved from the sequence's firmware map
 * and rows as a PDF with a CSV beside it.
 */
#include "unitconfig/UnitConfigurationWindow.h"

#include "dialogs/ProgramPresenter.h"
#include "dialogs/SkyBlue.h"
#include "unitconfig/UnitConfigurationReport.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Column indices of the table; showRow hangs the row's stateTip on the kStateColumn cell, so that
// index has to stay the position of the state text in the list unitConfigurationCells returns.
enum Column
{
    kAddressColumn,
    kBlockColumn,
    kFileColumn,
    kFileSignatureColumn,
    kUnitSignatureColumn,
    kStateColumn,
};
// Tall enough for a unit with eight sensors without scrolling.
constexpr int kVisibleRows = 19;
} // namespace

// The sequence gets no Qt parent; the unique_ptr owns it. The signals are connected before
// anything can start it, and setRunning(false) leaves Stop disabled until an exchange begins.
UnitConfigurationWindow::UnitConfigurationWindow(LineLink& link, QWidget* mainWindow,
                                                 const QString& workingFolder,
                                                 std::function<QString()> currentUnitAddress)
    : ToolDialog(mainWindow), m_mainWindow(mainWindow), m_workingFolder(workingFolder),
      m_currentUnitAddress(std::move(currentUnitAddress)),
      m_sequence(std::make_unique<UnitConfigurationSequence>(link))
{
    setWindowTitle(QStringLiteral("Конфигурация БО"));
    paintSkyBlue(this);
    buildLayout();
    connect(m_sequence.get(), &UnitConfigurationSequence::progressed, this,
            &UnitConfigurationWindow::showProgress);
    connect(m_sequence.get(), &UnitConfigurationSequence::rowChanged, this,
            &UnitConfigurationWindow::showRow);
    connect(m_sequence.get(), &UnitConfigurationSequence::finished, this,
            &UnitConfigurationWindow::onFinished);
    setRunning(false);
}

// Ends any exchange while the window's members are still alive.
UnitConfigurationWindow::~UnitConfigurationWindow()
{
    m_sequence->stop();
}

QString UnitConfigurationWindow::writeQuestion()
{
    return QStringLiteral("Записать отличающиеся блоки в БО?");
}

void UnitConfigurationWindow::buildLayout()
{
    auto* addressLabel = new QLabel(QStringLiteral("Адреса БО:"), this);
    m_addresses = new QLineEdit(this);
    m_addresses->setToolTip(QStringLiteral("Например: 1, 2, 5-7"));
    addressLabel->setBuddy(m_addresses);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(addressLabel);
    addressRow->addWidget(m_addresses, 1);

    // The column count follows the header titles, so adding a title adds a column.
    m_table = new QTableWidget(0, int(unitConfigurationColumnTitles().size()), this);
    m_table->setHorizontalHeaderLabels(unitConfigurationColumnTitles());
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progressText = new QLabel(this);

    BtnCompare = new QPushButton(QStringLiteral("Сверить все"), this);
    BtnWriteDiffering = new QPushButton(QStringLiteral("Записать отличающиеся"), this);
    BtnReadAll = new QPushButton(QStringLiteral("Прочитать все в папку…"), this);
    BtnSaveReport = new QPushButton(QStringLiteral("Сохранить отчёт…"), this);
    BtnStop = new QPushButton(QStringLiteral("Остановить"), this);
    BtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    keepFromEnter({BtnCompare, BtnWriteDiffering, BtnReadAll, BtnSaveReport, BtnStop, BtnClose});
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {BtnCompare, BtnWriteDiffering, BtnReadAll, BtnSaveReport, BtnStop})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(BtnClose);

    auto* window = new QVBoxLayout(this);
    window->addLayout(addressRow);
    window->addWidget(m_table, 1);
    window->addWidget(m_progress);
    window->addWidget(m_progressText);
    window->addLayout(buttons);

    connect(BtnCompare, &QPushButton::clicked, this, &UnitConfigurationWindow::BtnCompareClick);
    connect(BtnWriteDiffering, &QPushButton::clicked, this, &UnitConfigurationWindow::BtnWriteDifferingClick);
    connect(BtnReadAll, &QPushButton::clicked, this, &UnitConfigurationWindow::BtnReadAllClick);
    connect(BtnSaveReport, &QPushButton::clicked, this, &UnitConfigurationWindow::BtnSaveReportClick);
    connect(BtnStop, &QPushButton::clicked, this, &UnitConfigurationWindow::BtnStopClick);
    connect(BtnClose, &QPushButton::clicked, this, &UnitConfigurationWindow::BtnCloseClick);

    // Wide enough for every column of the longest row names, tall enough for one unit.
    m_table->setRowCount(1);
    // One sample text per column, six for the six columns. The resulting widths are summed below,
    // and the temporary row is removed again afterwards.
    const QStringList widest = {QStringLiteral("255"),
                                QStringLiteral("Канал 8: константы датчика 255"),
                                QStringLiteral("ChannelConst_255.txt"),
                                QStringLiteral("Сигнатура файла"),
                                QStringLiteral("Сигнатура БО"),
                                QStringLiteral("ошибка в файле")};
    for (int c = 0; c < widest.size(); ++c)
        m_table->setItem(0, c, new QTableWidgetItem(widest.at(c)));
    m_table->resizeColumnsToContents();
    // Width is twice the frame, plus the vertical scroll bar's width, plus every column's width.
    // The columns therefore still fit when the scroll bar appears and no horizontal scrolling is
    // needed.
    int width = m_table->frameWidth() * 2 + m_table->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < m_table->columnCount(); ++c)
        width += m_table->columnWidth(c);
    m_table->setMinimumWidth(width);
    // Height is the header, plus kVisibleRows (19) times the default row height, plus twice the
    // frame.
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height() +
                              kVisibleRows * m_table->verticalHeader()->defaultSectionSize() +
                              m_table->frameWidth() * 2);
    m_table->setRowCount(0);
}

// While an exchange runs, the field and table are left as they are, so the rows being worked on
// stay shown. Only the window is brought forward.
void UnitConfigurationWindow::PrepareAndShow()
{
    if (!m_sequence->running()) {
        m_addresses->setText(m_currentUnitAddress ? m_currentUnitAddress() : QString());
        m_progressText->clear();
        m_progress->reset();
        QString error;
        // A bad stored address leaves the table empty until the user puts one right.
        if (parseUnitAddressList(m_addresses->text(), &error))
            planRows();
        else
            m_table->setRowCount(0);
    }
    showInFront();
}

// Replaces every row of the sequence with fresh ones for the field's addresses. Any states from an
// earlier comparison are dropped.
bool UnitConfigurationWindow::planRows()
{
    QString error;
    const std::optional<QList<int>> addresses = parseUnitAddressList(m_addresses->text(), &error);
    if (!addresses) {
        warn(error);
        return false;
    }
    m_sequence->setRows(UnitConfigurationPlan::build(m_workingFolder, *addresses));
    showRows();
    return true;
}

// Checked before every start, including after each question or file dialog.
bool UnitConfigurationWindow::mayStart()
{
    if (m_sequence->running())
        return false;
    // A question of another window is waiting: its answer may start an exchange of its own.
    if (dialogsWaiting() > 0) {
        m_progressText->setText(QStringLiteral("Сначала ответьте на вопрос другого окна"));
        return false;
    }
    return true;
}

// When the sequence refuses, the buttons stay enabled and only the text line explains why.
void UnitConfigurationWindow::start(UnitConfigurationSequence::Mode mode)
{
    if (!m_sequence->start(mode)) {
        m_progressText->setText(QStringLiteral("Линия занята другим обменом"));
        return;
    }
    setRunning(true);
    showProgress();
}

void UnitConfigurationWindow::BtnCompareClick()
{
    if (!mayStart() || !planRows())
        return;
    start(UnitConfigurationSequence::Mode::Compare);
}

// The field is not re-read and the rows are not replanned. The Differs states set by the last
// comparison decide whether anything is to be written.
void UnitConfigurationWindow::BtnWriteDifferingClick()
{
    if (!mayStart())
        return;
    const bool anyDiffers =
        std::any_of(m_sequence->rows().begin(), m_sequence->rows().end(),
                    [](const UnitConfigurationRow& row) { return row.state == BlockState::Differs; });
    if (!anyDiffers) {
        m_progressText->setText(QStringLiteral("Нет отличающихся блоков: сначала \"Сверить все\""));
        return;
    }
    if (programPresenter().showMessage(writeQuestion(), kCaptionQuestion, kMessageQuestion, m_mainWindow,
                                       this) != kAnswerYes)
        return;
    // Another window may have started an exchange while the question waited.
    if (!mayStart())
        return;
    start(UnitConfigurationSequence::Mode::WriteDiffering);
}

void UnitConfigurationWindow::BtnReadAllClick()
{
    if (!mayStart())
        return;
    // The dialog returns an empty string when cancelled; nothing happens then.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Прочитать все в папку"));
    if (!folder.isEmpty())
        readAllInto(folder);
}

// Reached from BtnReadAllClick once a folder is chosen; it checks mayStart again, since the file
// dialog could have been open for a while.
void UnitConfigurationWindow::readAllInto(const QString& folder)
{
    if (!mayStart())
        return;
    // What is read never replaces the working store's files.
    if (QFileInfo(folder).canonicalFilePath() == QFileInfo(m_workingFolder).canonicalFilePath()) {
        warn(QStringLiteral("Выберите другую папку: рабочие константы не заменяются прочитанными"));
        return;
    }
    // The rows are rebuilt only after the folder has passed, so a refused folder leaves the table
    // unchanged.
    if (!planRows())
        return;
    m_sequence->setReadFolder(folder);
    start(UnitConfigurationSequence::Mode::ReadToFolder);
}

void UnitConfigurationWindow::BtnSaveReportClick()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчёт"), QString(),
                                                QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // "report" becomes "report.pdf", while "Report.PDF" is kept as typed.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    saveReport(path);
}

bool UnitConfigurationWindow::saveReport(const QString& pdfPath)
{
    const QFileInfo pdf(pdfPath);
    // The CSV takes the PDF's folder and complete base name: "/x/run.v2.pdf" gives
    // "/x/run.v2.csv".
    const QString csvPath = pdf.dir().filePath(pdf.completeBaseName() + QStringLiteral(".csv"));
    // The record holds whatever the sequence last left. Saved before any comparison, it has the
    // planned rows and an empty firmware map.
    const UnitConfigurationRecord record{QDateTime::currentDateTime(), pcUserName(), m_sequence->firmware(),
                                         m_sequence->rows()};
    if (!saveUnitConfigurationRecord(record, pdfPath, csvPath)) {
        warn(QStringLiteral("Не удается сохранить отчёт %1").arg(QDir::toNativeSeparators(pdfPath)));
        return false;
    }
    m_progressText->setText(QStringLiteral("Отчёт сохранен: %1").arg(QDir::toNativeSeparators(pdfPath)));
    return true;
}

void UnitConfigurationWindow::BtnStopClick()
{
    m_sequence->stop();
}

void UnitConfigurationWindow::BtnCloseClick()
{
    close();
}

void UnitConfigurationWindow::closeEvent(QCloseEvent* event)
{
    m_sequence->stop();
    ToolDialog::closeEvent(event);
}

// Stopping in both closeEvent and hideEvent covers closing by button, by the title bar, or by any
// other way of hiding the window.
void UnitConfigurationWindow::hideEvent(QHideEvent* event)
{
    // However the window goes, its exchange ends with it.
    m_sequence->stop();
    ToolDialog::hideEvent(event);
}

void UnitConfigurationWindow::showRows()
{
    m_table->setRowCount(int(m_sequence->rows().size()));
    for (int row = 0; row < m_table->rowCount(); ++row)
        showRow(row);
}

// Items are created the first time a cell is shown and then reused. Later updates only change
// their text.
void UnitConfigurationWindow::showRow(int row)
{
    const UnitConfigurationRow& data = m_sequence->rows().at(row);
    const QStringList cells = unitConfigurationCells(data);
    for (int column = 0; column < cells.size(); ++column) {
        QTableWidgetItem* item = m_table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(row, column, item);
        }
        item->setText(cells.at(column));
    }
    m_table->item(row, kStateColumn)->setToolTip(data.stateTip);
}

// The bar runs from 0 to the step count, positioned at the current step index: with 23 steps at
// index 6 it shows 6 of 23.
void UnitConfigurationWindow::showProgress()
{
    m_progress->setRange(0, m_sequence->stepCount());
    m_progress->setValue(m_sequence->stepIndex());
    m_progressText->setText(m_sequence->progressText());
}

// Stopped leaves the bar where the sequence reached; otherwise it is filled.
void UnitConfigurationWindow::onFinished(bool stopped, const QString& problem)
{
    setRunning(false);
    m_progress->setValue(stopped ? m_sequence->stepIndex() : m_sequence->stepCount());
    QString text = stopped ? QStringLiteral("Остановлено") : QStringLiteral("Готово");
    // Each row whose tip is writeStoppedTip adds its own clause. Two interrupted blocks give
    // "Остановлено: запись блока …, проверьте его: запись блока …".
    for (const UnitConfigurationRow& row : m_sequence->rows())
        if (row.stateTip == UnitConfigurationSequence::writeStoppedTip())
            text += QStringLiteral(": запись блока \"%1\" (адрес %2) прервана, проверьте его")
                        .arg(row.blockName)
                        .arg(row.unitAddress);
    m_progressText->setText(text);
    // Told once, after the answer that ended the sequence has been handled.
    if (!problem.isEmpty())
        QTimer::singleShot(0, this, [this, problem] { warn(problem); });
}

// Close stays enabled throughout. The address field becomes read-only rather than disabled, so its
// text can still be selected and copied.
void UnitConfigurationWindow::setRunning(bool running)
{
    for (QPushButton* button : {BtnCompare, BtnWriteDiffering, BtnReadAll, BtnSaveReport})
        button->setEnabled(!running);
    m_addresses->setReadOnly(running);
    BtnStop->setEnabled(running);
}

// Warnings go through the program presenter with the main window and this window as owners.
void UnitConfigurationWindow::warn(const QString& text)
{
    programPresenter().showMessage(text, kCaptionMessage, kMessageWarning, m_mainWindow, this);
}
