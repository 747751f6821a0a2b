/*
 * Shows the humidity and T2 curves of one channel, or the humidity of all channels, for today or
 * for a range of archive days picked in TrendRangeBar. Each channel has a ChannelTrend that thins
 * its table's rows for the plot's window; in range mode the range bar's summary does the thinning.
 * showCurve sends the plot only curves whose revision has changed. New table rows start a
 * single-shot timer whose tick catches the curves up. The cursor readout and Save As, giving a
 * titled PNG or a CSV written in slices behind a progress dialog, complete the page.
 */
#include "monitor/TrendPage.h"

#include "dialogs/ProgramPresenter.h"
#include "dialogs/SkyBlue.h"
#include "monitor/ArchiveRangeCsv.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/TrendExport.h"
#include "monitor/TrendPlot.h"
#include "monitor/TrendRangeBar.h"
#include "monitor/TrendSetPoints.h"
#include "unitconfig/ConstantsTextFile.h"

#include <QBuffer>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
const QString kAllChannelsText = QStringLiteral("Все каналы");
// What "Сохранить как…" writes: the dialog's filter for it and the file name's suffix.
struct SavedKind
{
    QString filter;
    QString suffix;
};
// The filter texts double as keys: the filterSelected handler compares against them to tell which
// kind was picked.
const SavedKind kPicture{QStringLiteral("Рисунок PNG (*.png)"), QStringLiteral("png")};
const SavedKind kTable{QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("csv")};
const QString kNotWrittenText = QStringLiteral("Невозможно записать файл ");
const QString kSavingText = QStringLiteral("Сохранение файла %1");
const QString kCancelText = QStringLiteral("Отмена");
// A short save finishes before its progress dialog would show.
constexpr int kProgressDelayMs = 500;
// Progress is scaled to 0..1000, so 64-bit row counts fit the dialog's int range.
constexpr int kProgressSteps = 1000;
constexpr int kPageMarginPx = 8;
// The title band of a saved picture is two lines of the bold title font high.
constexpr int kTitleLinesOfText = 2;
// Zoom and pan have no buttons: the hint line says how.
const QString kMouseHint =
    QStringLiteral("Масштаб времени: колесо мыши. Участок: рамка правой кнопкой "
                   "(или левой с Ctrl). Сдвиг: перетаскивание. «Весь день» — обратно.");

QString channelText(int channelIndex)
{
    return QStringLiteral("Канал №%1").arg(channelIndex + 1);
}

QString readingText(bool valid, double value)
{
    // An invalid reading shows kNoReadingText instead of a number.
    return valid ? formatTableNumber(value) : kNoReadingText;
}
} // namespace

TrendPage::TrendPage(MeasurementMonitor& monitor, QWidget* parent) : QWidget(parent), m_monitor(monitor)
{
    setObjectName(QStringLiteral("TrendPage"));
    paintSkyBlue(this);

    m_ChannelChoice = new QComboBox(this);
    m_ChannelChoice->setObjectName(QStringLiteral("ChannelChoice"));
    for (int k = 0; k < kChannelCount; ++k)
        m_ChannelChoice->addItem(channelText(k));
    m_ChannelChoice->addItem(kAllChannelsText);
    // The page starts with all channels shown.
    m_ChannelChoice->setCurrentIndex(kAllChannelsChoice);
    m_BtnWholeDay = new QPushButton(QStringLiteral("Весь день"), this);
    m_BtnWholeDay->setObjectName(QStringLiteral("BtnWholeDay"));
    m_rangeBar = new TrendRangeBar(m_monitor, this);
    m_BtnSaveAs = new QPushButton(QStringLiteral("Сохранить как…"), this);
    m_BtnSaveAs->setObjectName(QStringLiteral("BtnSaveAs"));
    m_plot = new TrendPlot(this);
    m_lblCursor = new QLabel(this);
    m_lblCursor->setObjectName(QStringLiteral("lblCursor"));
    // Shown as the characters it holds, like every label of the program.
    m_lblCursor->setTextFormat(Qt::PlainText);
    m_lblHint = new QLabel(this);
    m_lblHint->setObjectName(QStringLiteral("lblHint"));
    m_lblHint->setTextFormat(Qt::PlainText);
    m_lblHint->setText(kMouseHint);

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_ChannelChoice);
    controls->addWidget(m_BtnWholeDay);
    controls->addWidget(m_rangeBar);
    controls->addWidget(m_BtnSaveAs);
    controls->addStretch(1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(kPageMarginPx, kPageMarginPx, kPageMarginPx, kPageMarginPx);
    page->addLayout(controls);
    page->addWidget(m_plot, 1);
    page->addWidget(m_lblCursor);
    page->addWidget(m_lblHint);

    for (int k = 0; k < kChannelCount; ++k) {
        const ChannelTableModel& table = m_monitor.channelTable(k);
        // One trend per channel, over that channel's table rows. Inserted rows and a reset both
        // only schedule a redraw through noteNewRows.
        m_trends[size_t(k)] = std::make_unique<ChannelTrend>(table.rows());
        connect(&table, &QAbstractItemModel::rowsInserted, this, &TrendPage::noteNewRows);
        // An empty table is filled by a reset.
        connect(&table, &QAbstractItemModel::modelReset, this, &TrendPage::noteNewRows);
    }
    // A child, so that it can be found by its name like the program's other timers.
    m_RedrawTimer.setParent(this);
    m_RedrawTimer.setObjectName(QStringLiteral("RedrawTimer"));
    // Single-shot and never restarted while running, so a stream of new rows gives at most one
    // redraw per kRedrawIntervalMs.
    m_RedrawTimer.setSingleShot(true);
    m_RedrawTimer.setInterval(kRedrawIntervalMs);
    connect(&m_RedrawTimer, &QTimer::timeout, this, &TrendPage::RedrawTimerTimer);

    connect(m_ChannelChoice, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TrendPage::ChannelChoiceChange);
    connect(m_BtnWholeDay, &QPushButton::clicked, this, &TrendPage::BtnWholeDayClick);
    connect(m_BtnSaveAs, &QPushButton::clicked, this, &TrendPage::BtnSaveAsClick);
    connect(m_rangeBar, &TrendRangeBar::rangeChanged, this, &TrendPage::rangeChanged);
    connect(m_rangeBar, &TrendRangeBar::archiveNotice, this, &TrendPage::archiveNotice);
    connect(m_plot, &TrendPlot::windowChanged, this, [this] {
        // The readout spoke of a place that may have moved away under the cursor.
        m_lblCursor->clear();
        // A hidden page thins again in showEvent instead.
        if (isVisible())
            thinAnew();
    });
    connect(m_plot, &TrendPlot::cursorMoved, this,
            [this](double seconds) { m_lblCursor->setText(cursorReadout(seconds)); });
    connect(m_plot, &TrendPlot::cursorLeft, m_lblCursor, &QLabel::clear);
}

TrendPage::~TrendPage()
{
    // The progress dialog belongs to the main window; a save under way goes with the page.
    delete m_csvProgress;
}

QFileDialog* TrendPage::saveDialog() const
{
    return m_saveDialog;
}

std::vector<int> TrendPage::shownChannels() const
{
    const int choice = m_ChannelChoice->currentIndex();
    // Any other choice, including the all-channels item or no choice (-1), gives every channel.
    if (choice >= 0 && choice < kChannelCount)
        return {choice};
    std::vector<int> all(kChannelCount);
    for (int k = 0; k < kChannelCount; ++k)
        all[size_t(k)] = k;
    return all;
}

double TrendPage::gapSeconds() const
{
    // The plot agrees with the panels: a channel silent for longer than the no-data time-out is
    // shown as not connected there, and as a gap here.
    const int timeoutMs = m_monitor.noDataTimeoutMs();
    // A 30000 ms time-out makes any silence longer than 30 s a gap; a zero or negative time-out
    // falls back to kDefaultGapSeconds.
    return timeoutMs > 0 ? timeoutMs / 1000.0 : kDefaultGapSeconds;
}

void TrendPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The set-points may have been saved in the sensor constants window meanwhile.
    loadSetPoints();
    // This also takes in rows that arrived while the page was hidden, since noteNewRows ignores
    // them then.
    thinAnew();
}

void TrendPage::ChannelChoiceChange(int choice)
{
    if (choice == kAllChannelsChoice)
        m_plot->showAllChannels();
    else
        m_plot->showSingleChannel();
    // The plot's graphs change with the mode, so every curve is marked as undrawn and showCurve
    // sends it again.
    m_drawn.fill({});
    m_lblCursor->clear();
    // Set-points belong to a single channel; with all channels shown, loadSetPoints only forgets
    // the sensor.
    loadSetPoints();
    if (isVisible())
        thinAnew();
}

void TrendPage::BtnWholeDayClick()
{
    m_plot->showWholeDay();
    if (isVisible())
        thinAnew();
}

void TrendPage::thinAnew()
{
    const TrendWindow window = m_plot->window();
    const double gap = gapSeconds();
    for (int k : shownChannels()) {
        ChannelTrend& trend = *m_trends[size_t(k)];
        // In range mode the live rows are caught up first, so that catchUpLive can pass today's
        // new rows to the summary before it is thinned.
        if (m_rangeBar->showsRange()) {
            trend.catchUp();
            m_rangeBar->catchUpLive(k, trend.rows(), trend.dayStartRow());
            thinRange(k);
        } else if (trend.window() != window || trend.gapSeconds() != gap) {
            trend.setWindow(window, gap);
        } else {
            trend.catchUp();
        }
        showCurve(k);
    }
    // One full redraw after all shown channels have been updated.
    m_plot->redrawAll();
}

void TrendPage::thinRange(int channelIndex)
{
    RangeCurves& curves = m_rangeCurves[size_t(channelIndex)];
    // Thinned into this page's own curves for the channel, which humidityCurve and t2Curve return
    // while a range is shown.
    m_rangeBar->summary().thin(channelIndex, m_plot->window(), gapSeconds(), curves.humidity, curves.t2);
}

void TrendPage::rangeChanged()
{
    // The range's curves stand for another span: their revisions say nothing about the plot's.
    m_drawn.fill({});
    for (RangeCurves& curves : m_rangeCurves)
        curves = {};
    m_plot->setSpan(m_rangeBar->firstDay(), m_rangeBar->dayCount());
    m_lblCursor->clear();
    // A window that changes is thinned for as it changes (windowChanged); the curves for one that
    // stays as it was are thinned here.
    const QCPRange shown = m_plot->xAxis->range();
    m_plot->showWholeDay();
    if (isVisible() && m_plot->xAxis->range() == shown)
        thinAnew();
}

const DecimatedCurve& TrendPage::humidityCurve(int channelIndex) const
{
    // The choice follows the mode at call time, so a mode change has to clear m_drawn, as
    // rangeChanged does.
    return m_rangeBar->showsRange() ? m_rangeCurves[size_t(channelIndex)].humidity
                                    : m_trends[size_t(channelIndex)]->humidity();
}

const DecimatedCurve& TrendPage::t2Curve(int channelIndex) const
{
    return m_rangeBar->showsRange() ? m_rangeCurves[size_t(channelIndex)].t2
                                    : m_trends[size_t(channelIndex)]->t2();
}

void TrendPage::showCurve(int channelIndex)
{
    const DecimatedCurve& humidity = humidityCurve(channelIndex);
    const DecimatedCurve& t2 = t2Curve(channelIndex);
    DrawnRevisions& drawn = m_drawn[size_t(channelIndex)];
    const bool all = m_plot->showsAllChannels();
    // Compared by revision, so an unchanged curve is not handed to the plot again. With all
    // channels, humidity goes to the channel's own graph and T2 is not drawn; a single channel
    // uses graph 0 and its T2 curve.
    if (humidity.revision() != drawn.humidity) {
        m_plot->setHumidity(all ? channelIndex : 0, humidity.points(), humidity.edgeMarks());
        drawn.humidity = humidity.revision();
    }
    if (!all && t2.revision() != drawn.temperature) {
        m_plot->setTemperature(t2.points(), t2.edgeMarks());
        drawn.temperature = t2.revision();
    }
}

void TrendPage::noteNewRows()
{
    // Hidden, the page reads the new rows when it is shown again.
    if (isVisible() && !m_RedrawTimer.isActive())
        m_RedrawTimer.start();
}

void TrendPage::RedrawTimerTimer()
{
    if (!isVisible())
        return;
    // A different sensor on the channel brings other set-points, so these are reloaded and the
    // whole plot is thinned again.
    if (latestSensorChanged()) {
        loadSetPoints();
        thinAnew();
        return;
    }
    bool changed = false;
    for (int k : shownChannels()) {
        ChannelTrend& trend = *m_trends[size_t(k)];
        trend.catchUp();
        // catchUpLive tells whether the summary took in new rows; only then is the range thinned
        // again.
        if (m_rangeBar->showsRange() && m_rangeBar->catchUpLive(k, trend.rows(), trend.dayStartRow()))
            thinRange(k);
        const DrawnRevisions& drawn = m_drawn[size_t(k)];
        // With all channels shown T2 is not drawn, so only the humidity revision decides.
        if (humidityCurve(k).revision() == drawn.humidity &&
            (m_plot->showsAllChannels() || t2Curve(k).revision() == drawn.temperature))
            continue;
        showCurve(k);
        changed = true;
    }
    // Most records fall into a pixel column whose lowest and highest they do not change.
    if (changed) {
        // Only the curves are redrawn; the counter records each live redraw.
        m_plot->redrawCurves();
        ++m_liveRedrawCount;
    }
}

bool TrendPage::latestSensorChanged() const
{
    if (m_plot->showsAllChannels())
        return false;
    const ChannelRowStore& rows = m_trends[size_t(m_ChannelChoice->currentIndex())]->rows();
    const int latest = rows.sensorAddress(rows.rowCount() - 1);
    // Compared with the sensor whose set-points are loaded, which loadSetPoints takes from the
    // same latest row.
    return latest != m_setPointSensor;
}

void TrendPage::loadSetPoints()
{
    // The set-points of the sensor that measured the latest row: the rows are what the plot
    // shows, and the connection table on this PC may be missing or out of date.
    if (m_plot->showsAllChannels()) {
        // No set-points are shown for all channels; -1 marks no sensor.
        m_setPointSensor = -1;
        return;
    }
    const ChannelRowStore& rows = m_trends[size_t(m_ChannelChoice->currentIndex())]->rows();
    m_setPointSensor = rows.sensorAddress(rows.rowCount() - 1);
    m_plot->setSetPoints(readAlarmSetPointsQuietly(m_monitor.workingFolder(), m_setPointSensor));
}

std::optional<RowReading> TrendPage::readingUnderCursor(int channelIndex, double seconds) const
{
    const ChannelTrend& trend = *m_trends[size_t(channelIndex)];
    const ChannelRowStore& rows = trend.rows();
    // A negative dayStartRow counts from row 0; a first row at or past the end means there are no
    // rows for today.
    const int first = std::max(trend.dayStartRow(), 0);
    if (first >= rows.rowCount())
        return std::nullopt;
    // Past the last row there is nothing to read, however near it lies; half a pixel column of
    // the plot still counts as on it.
    const TrendWindow window = m_plot->window();
    // For example, a window of 0..86400 s over 864 columns gives 100 s per column and 50 s for
    // half a column. With the first row at 3600 s, a cursor at 3560 s still reads it, but one at
    // 3540 s does not.
    const double halfColumn = (window.toSeconds - window.fromSeconds) / std::max(window.columns, 1) / 2;
    const double firstSeconds = rows.reading(first).secondsOfDay;
    const double lastSeconds = rows.reading(rows.rowCount() - 1).secondsOfDay;
    if (seconds < firstSeconds - halfColumn || seconds > lastSeconds + halfColumn)
        return std::nullopt;
    return trend.readingNear(seconds, gapSeconds());
}

QString TrendPage::cursorReadout(double seconds) const
{
    if (m_rangeBar->showsRange())
        return rangeReadout(seconds);
    // Rounded and kept below a day's length, since a QTime cannot read 24:00:00: 86399.7 s rounds
    // to 86400 and is shown as 23:59:59.
    const int second = std::clamp(int(std::lround(seconds)), 0, int(TrendWindow::kDaySeconds) - 1);
    QString text = QStringLiteral("Время ") + timeText(QTime::fromMSecsSinceStartOfDay(second * 1000));
    if (!m_plot->showsAllChannels()) {
        const std::optional<RowReading> reading =
            readingUnderCursor(m_ChannelChoice->currentIndex(), seconds);
        if (!reading)
            return text + QStringLiteral("    нет данных");
        return text + QStringLiteral("    Влажность ") +
               readingText(reading->humidityValid, reading->humidity) + QStringLiteral(" %    Т2 ") +
               readingText(reading->t2Valid, reading->t2) + QStringLiteral(" °C");
    }
    text += QStringLiteral("    Влажность, %:");
    // With all channels, only humidity is shown: one entry per channel, with kNoReadingText where
    // there is no reading.
    for (int k = 0; k < kChannelCount; ++k) {
        const std::optional<RowReading> reading = readingUnderCursor(k, seconds);
        text += QStringLiteral("   №%1 ").arg(k + 1) +
                (reading ? readingText(reading->humidityValid, reading->humidity) : kNoReadingText);
    }
    return text;
}

QString TrendPage::rangeReadout(double seconds) const
{
    // A range shows its summary: what the rows of the few seconds under the cursor spanned.
    const ArchiveRangeSummary& summary = m_rangeBar->summary();
    // Kept within the range's span. The whole days in it pick the date and the remainder gives the
    // time, so a cursor one day and one hour in reads the second day at 01:00:00.
    const qint64 second = std::clamp<qint64>(std::llround(seconds), 0, qint64(summary.spanSeconds()) - 1);
    const QDate day = summary.firstDay().addDays(second / ArchiveRangeSummary::kDaySeconds);
    QString text =
        QStringLiteral("Время ") + day.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
        timeText(QTime::fromMSecsSinceStartOfDay(int(second % ArchiveRangeSummary::kDaySeconds) * 1000));
    const TrendWindow window = m_plot->window();
    const double halfColumn = (window.toSeconds - window.fromSeconds) / std::max(window.columns, 1) / 2;
    // At least the width of the finest summary level, so a bucket is still found when a pixel
    // column is narrower than a bucket.
    const double within = std::max(halfColumn, double(ArchiveRangeSummary::kLevelSeconds[0]));
    const auto spanText = [](const SummaryBucket& bucket, SummaryBucket::Curve curve) -> QString {
        if (!bucket.has(curve, SummaryBucket::HasValue))
            return kNoReadingText;
        const double low = bucket.low[size_t(curve)], high = bucket.high[size_t(curve)];
        // One number when low and high agree; otherwise low…high.
        return low == high ? formatTableNumber(low)
                           : formatTableNumber(low) + QStringLiteral("…") + formatTableNumber(high);
    };
    if (!m_plot->showsAllChannels()) {
        const auto bucket = summary.bucketNear(m_ChannelChoice->currentIndex(), seconds, within);
        if (!bucket)
            return text + QStringLiteral("    нет данных");
        return text + QStringLiteral("    Влажность ") + spanText(*bucket, SummaryBucket::Humidity) +
               QStringLiteral(" %    Т2 ") + spanText(*bucket, SummaryBucket::T2) + QStringLiteral(" °C");
    }
    text += QStringLiteral("    Влажность, %:");
    for (int k = 0; k < kChannelCount; ++k) {
        const auto bucket = summary.bucketNear(k, seconds, within);
        text += QStringLiteral("   №%1 ").arg(k + 1) +
                (bucket ? spanText(*bucket, SummaryBucket::Humidity) : kNoReadingText);
    }
    return text;
}

// --- Saving ----------------------------------------------------------------------------------

QString TrendPage::shownText() const
{
    const int choice = m_ChannelChoice->currentIndex();
    return choice == kAllChannelsChoice ? kAllChannelsText : channelText(choice);
}

QString TrendPage::suggestedFileName() const
{
    const int choice = m_ChannelChoice->currentIndex();
    const QString what =
        choice == kAllChannelsChoice ? kAllChannelsText : QStringLiteral("Канал %1").arg(choice + 1);
    const QString format = QStringLiteral("dd.MM.yyyy");
    QString days = QDate::currentDate().toString(format);
    // Today's date by default. A range over several days joins its first and last day with a
    // hyphen; a single-day range names that day once.
    if (m_rangeBar->showsRange()) {
        const QDate first = m_rangeBar->firstDay();
        const QDate last = first.addDays(m_rangeBar->dayCount() - 1);
        days = first == last ? first.toString(format)
                             : first.toString(format) + QLatin1Char('-') + last.toString(format);
    }
    return QStringLiteral("Графики %1 %2.%3").arg(what, days, kPicture.suffix);
}

void TrendPage::BtnSaveAsClick()
{
    // A click while m_saveDialog still points at a dialog does nothing.
    if (m_saveDialog)
        return;
    // Opened without a loop of its own: the program goes on, and closing the main window closes
    // the dialog with it.
    auto* dialog = new QFileDialog(this, QStringLiteral("Сохранить как…"), m_monitor.workingFolder());
    dialog->setObjectName(QStringLiteral("TrendSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters({kPicture.filter, kTable.filter});
    dialog->setDefaultSuffix(kPicture.suffix);
    dialog->selectFile(suggestedFileName());
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
        // Switching the filter changes the suffix added to a name typed without one.
        dialog->setDefaultSuffix(filter == kTable.filter ? kTable.suffix : kPicture.suffix);
    });
    // Saved once the dialog has gone, so a message about a failed write stands alone.
    connect(
        dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { saveVisibleCurve(path); },
        Qt::QueuedConnection);
    // open() shows the dialog window-modal and returns at once.
    m_saveDialog = dialog;
    dialog->open();
}

bool TrendPage::saveVisibleCurve(const QString& path)
{
    // Only a .csv suffix, in any letter case, gives a table; any other name is saved as a PNG
    // picture.
    if (QFileInfo(path).suffix().compare(kTable.suffix, Qt::CaseInsensitive) == 0)
        return startCsvSave(path);
    if (replaceFileContent(path, plotPicture()))
        return true;
    tellNotWritten(path);
    return false;
}

void TrendPage::tellNotWritten(const QString& path)
{
    programPresenter().showMessage(kNotWrittenText + QDir::toNativeSeparators(path), kCaptionMessage,
                                   kMessageWarning, window());
}

TrendCsvSave* TrendPage::csvSave() const
{
    return m_csvSave;
}

QProgressDialog* TrendPage::csvProgress() const
{
    return m_csvProgress;
}

bool TrendPage::startCsvSave(const QString& path)
{
    // One table at a time: a new save replaces one still under way.
    if (m_csvSave) {
        m_csvSave->cancel();
        // Passed true, so replacing a save shows no failure message.
        endCsvSave(true);
    }
    auto* save = new TrendCsvSave(path, visibleCsv(), this);
    // If the file cannot be opened, the save object is deleted at once and never becomes the
    // current one.
    if (!save->start()) {
        delete save;
        tellNotWritten(path);
        return false;
    }
    m_csvSave = save;
    auto* progress = new QProgressDialog(kSavingText.arg(QFileInfo(path).fileName()), kCancelText, 0,
                                         kProgressSteps, window());
    progress->setWindowTitle(QStringLiteral("Сохранить как…"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(kProgressDelayMs);
    // Neither reset nor closed on reaching the maximum; endCsvSave hides and deletes it once
    // finished arrives.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    m_csvProgress = progress;
    connect(save, &TrendCsvSave::progressed, progress, [progress](qint64 done, qint64 inAll) {
        // For example, 30000 rows done of 120000 sets 250 of 1000; a source with nothing in all
        // shows as full.
        progress->setValue(inAll > 0 ? int(done * kProgressSteps / inAll) : kProgressSteps);
    });
    // With save as the context, this connection ends when the save object is deleted.
    connect(progress, &QProgressDialog::canceled, save, [this, save] {
        save->cancel();
        endCsvSave(true);
    });
    connect(save, &TrendCsvSave::finished, this, &TrendPage::endCsvSave);
    return true;
}

void TrendPage::endCsvSave(bool saved)
{
    // The path is read before m_csvSave is cleared, for the failure message.
    const QString path = m_csvSave ? m_csvSave->path() : QString();
    if (m_csvProgress) {
        m_csvProgress->disconnect(this);
        m_csvProgress->hide();
        // Both objects are deleted later, since this can run inside one of their own signals.
        m_csvProgress->deleteLater();
    }
    if (m_csvSave)
        m_csvSave->deleteLater();
    m_csvSave = nullptr;
    m_csvProgress = nullptr;
    // Told once the progress dialog has gone, so the message stands alone.
    if (!saved)
        tellNotWritten(path);
}

std::unique_ptr<TrendCsvSource> TrendPage::visibleCsv() const
{
    const QCPRange range = m_plot->xAxis->range();
    if (m_rangeBar->showsRange()) {
        // The range's rows are read again from the files, and today's from the table.
        const QDate first = m_rangeBar->firstDay();
        const QDate last = first.addDays(m_rangeBar->dayCount() - 1);
        std::vector<ArchiveRangeCsvWriter::Channel> channels;
        for (int k : shownChannels()) {
            const ChannelTrend& trend = *m_trends[size_t(k)];
            channels.push_back({k, &trend.rows(), trend.dayStartRow()});
        }
        // Today's rows come from the table only when the range ends today; otherwise liveDay is a
        // null QDate.
        const QDate liveDay = last == m_monitor.today() ? last : QDate();
        return std::make_unique<ArchiveRangeCsvWriter>(m_monitor.archive(), first, liveDay,
                                                       std::move(channels), range.lower, range.upper);
    }
    std::vector<TrendExportChannel> channels;
    for (int k : shownChannels()) {
        const ChannelTrend& trend = *m_trends[size_t(k)];
        channels.push_back({k, &trend.rows(), trend.dayStartRow()});
    }
    // The rows written are those inside the x-axis range currently in view.
    return std::make_unique<TrendCsvWriter>(std::move(channels), range.lower, range.upper);
}

QString TrendPage::pictureTitle() const
{
    const QCPRange range = m_plot->xAxis->range();
    if (!m_rangeBar->showsRange())
        return trendTitle(shownText(), QDate::currentDate(), range.lower, range.upper);
    // Each end of the stretch in view with its own day.
    constexpr double kDay = TrendWindow::kDaySeconds;
    const double fromDay = std::floor(range.lower / kDay);
    // Subtracting one after ceil puts an upper end exactly on a day boundary into the day before.
    // A lower end at 1.5 days and an upper end at 2 days give day 1 for both, titled 12:00:00 –
    // 24:00:00. max keeps toDay from falling before fromDay.
    const double toDay = std::max(fromDay, std::ceil(range.upper / kDay) - 1);
    const QDate first = m_rangeBar->firstDay();
    if (fromDay == toDay)
        return trendTitle(shownText(), first.addDays(qint64(fromDay)), range.lower - fromDay * kDay,
                          range.upper - fromDay * kDay);
    return trendRangeTitle(shownText(), first.addDays(qint64(fromDay)), range.lower - fromDay * kDay,
                           first.addDays(qint64(toDay)), range.upper - toDay * kDay);
}

QByteArray TrendPage::plotPicture() const
{
    // The plot under a title that says what it shows, of which day and which stretch of it.
    const QString title = pictureTitle();
    const QPixmap plot = m_plot->toPixmap();
    QFont titleFont = font();
    titleFont.setBold(true);
    const int titleHeight = QFontMetrics(titleFont).height() * kTitleLinesOfText;
    QImage picture(plot.width(), plot.height() + titleHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The painter lives in its own scope, so it has finished before the image is saved.
        QPainter painter(&picture);
        painter.setFont(titleFont);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, plot.width(), titleHeight), Qt::AlignCenter, title);
        painter.drawPixmap(0, titleHeight, plot);
    }
    // Also where a picture viewer or a search looks for it.
    picture.setText(QStringLiteral("Title"), title);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoded into memory here; saveVisibleCurve then passes the bytes to replaceFileContent.
    picture.save(&buffer, "PNG");
    return png;
}
