// Every text of the main window shows whole, with the program's own start-up (packaged fonts).
#include "app/Maindebugmega.h"
#include "app/ProgramStart.h"
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "monitor/MeasurementViews.h"
#include "monitor/MnemonicPanel.h"
#include "support/MonitorHarness.h"
#include "support/ProgramFixture.h"
#include "support/WholeTexts.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// For three window sizes, checks that no text on any tab page of the main window is clipped once
// the widest channel texts are shown.
class MainWindowTextsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Runs before any fixture builds a window, so texts are measured with the program's own
        // fonts.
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
    // A port named by a path, as the demo's link is: the status bar widens its panel to it.
    QTemporaryDir linkFolder(QDir::tempPath() + QStringLiteral("/vt2m-XXXXXX"));
    const QString link = linkFolder.filePath(QStringLiteral("bo-unit"));
    // A symbolic link to the pseudo-terminal gives a long path as port name, which the status
    // panel must show whole.
    QVERIFY(QFile::link(program.unit().slavePath(), link));
    program.startOnPort(link, QStringLiteral("255"));
    TMainForm& main = program.mainForm();
    QCOMPARE(main.statusPanel(2)->text(), link);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Resized only after the window is exposed, so the layout is redone at the wanted size.
    main.resize(window);

    // The widest texts the channels show: a full alarm, a sensor without signal, address 255.
    RecordFields alarm;
    alarm.address = 255;
    alarm.alarms = 0x04;
    alarm.humidityTenths = 1000;
    program.unit().write(encodeFrame(255, FunctionCode::kMeasurementRecord, recordData(alarm)));
    // The wait below for this record's text ensures both records are shown before the pages are
    // checked.
    const ResponseFrame silent = noSignal(1, 255);
    program.unit().write(encodeFrame(255, FunctionCode::kMeasurementRecord, silent.payload()));
    QTRY_COMPARE(main.views().panel(1)->stateLabel()->text(), QStringLiteral("Нет сигнала (255)"));

    QTabWidget* pages = main.views().pageControl();
    for (int page = 0; page < pages->count(); ++page) {
        // Each page is made current and pending events processed so its widgets are laid out
        // before clippedTexts measures them.
        pages->setCurrentIndex(page);
        QCoreApplication::processEvents();
        const QStringList clipped = clippedTexts(&main);
        QVERIFY2(clipped.isEmpty(), qPrintable(pages->tabText(page) + QStringLiteral(": ") +
                                               clipped.join(QStringLiteral("; "))));
    }
}

QTEST_MAIN(MainWindowTextsTest)
#include "tst_mainwindowtexts.moc"
