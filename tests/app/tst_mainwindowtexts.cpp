// Every text of the main window shows whole, with the program's own start-up (packaged fonts).
#include "app/Maindebugmega.h"
#include "app/ProgramStart.h"
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "monitor/MeasurementViews.h"
#include "monitor/MnemonicPanel.h"
#include "support/MonitorHarness.h"
#include "support/ProgramFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {
// The room a label leaves before its text: QLabel indents a framed text by half an 'x' on the
// side it is aligned to.
int labelIndentPx(const QLabel* label)
{
    if (label->indent() >= 0)
        return label->indent();
    if (label->frameWidth() == 0 || !(label->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        return 0;
    return label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - label->margin();
}

// Texts of the visible widgets below `root` that do not show whole, each with what it needs.
QStringList clippedTexts(QWidget* root)
{
    QStringList clipped;
    const auto report = [&clipped](const QString& text, int needs, int has) {
        if (needs > has)
            clipped << QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(needs).arg(has);
    };
    // A header draws its text in the style's label rectangle of the section, in bold where it
    // highlights the selected column.
    const auto reportHeader = [&report](const QHeaderView* header, int section) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.orientation = Qt::Horizontal;
        option.section = section;
        option.text = header->model()->headerData(section, Qt::Horizontal).toString();
        option.rect = QRect(0, 0, header->sectionSize(section), header->height());
        QFont font = header->font();
        font.setBold(header->highlightSections());
        const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        report(option.text, QFontMetrics(font).horizontalAdvance(option.text), label.width());
    };
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            report(label->text(),
                   labelIndentPx(label) + label->fontMetrics().horizontalAdvance(label->text()),
                   label->contentsRect().width() - 2 * label->margin());
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty())
            report(button->text(), button->sizeHint().width(), button->width());
    }
    for (QComboBox* choice : root->findChildren<QComboBox*>()) {
        if (choice->isVisible())
            report(QStringLiteral("choices of %1").arg(choice->objectName()), choice->sizeHint().width(),
                   choice->width());
    }
    for (QGroupBox* box : root->findChildren<QGroupBox*>()) {
        if (box->isVisible())
            report(box->title(), box->minimumSizeHint().width(), box->width());
    }
    for (QTabBar* bar : root->findChildren<QTabBar*>()) {
        if (bar->isVisible())
            report(QStringLiteral("tabs of %1").arg(bar->tabText(0)), bar->sizeHint().width(), bar->width());
    }
    for (QTableView* table : root->findChildren<QTableView*>()) {
        if (!table->isVisible())
            continue;
        QAbstractItemModel* model = table->model();
        QHeaderView* header = table->horizontalHeader();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (header->isVisible())
                reportHeader(header, c);
            // The widest cell of the column, by the view's own measure.
            report(QStringLiteral("column %1 of %2").arg(c).arg(table->objectName()),
                   static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c), table->columnWidth(c));
        }
    }
    return clipped;
}
} // namespace

class MainWindowTextsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        prepareApplication();
    }
    void everyTextShowsWhole_data();
    void everyTextShowsWhole();
};

void MainWindowTextsTest::everyTextShowsWhole_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("start size") << QSize(TMainForm::kStartWidth, TMainForm::kStartHeight);
    QTest::newRow("909 wide") << QSize(909, TMainForm::kStartHeight);
    QTest::newRow("1400 x 1000") << QSize(1400, 1000);
}

void MainWindowTextsTest::everyTextShowsWhole()
{
    QFETCH(QSize, window);
    ProgramFixture program;
    program.startOnPty(QStringLiteral("255"));
    TMainForm& main = program.mainForm();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.resize(window);

    // The widest texts the channels show: a full alarm, a sensor without signal, address 255.
    RecordFields alarm;
    alarm.address = 255;
    alarm.alarms = 0x04;
    alarm.humidityTenths = 1000;
    program.unit().write(encodeFrame(255, FunctionCode::kMeasurementRecord, recordData(alarm)));
    const ResponseFrame silent = noSignal(1, 255);
    program.unit().write(encodeFrame(255, FunctionCode::kMeasurementRecord, silent.payload()));
    QTRY_COMPARE(main.views().panel(1)->stateLabel()->text(), QStringLiteral("Нет сигнала (255)"));

    QTabWidget* pages = main.views().pageControl();
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QCoreApplication::processEvents();
        const QStringList clipped = clippedTexts(&main);
        QVERIFY2(clipped.isEmpty(), qPrintable(pages->tabText(page) + QStringLiteral(": ") +
                                               clipped.join(QStringLiteral("; "))));
    }
}

QTEST_MAIN(MainWindowTextsTest)
#include "tst_mainwindowtexts.moc"
