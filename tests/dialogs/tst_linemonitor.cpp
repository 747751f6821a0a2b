// The line monitor: its lists show appends once per event-loop pass, stop at their row limit,
// and its line view follows new lines only at the end, selects and copies.
#include "app/Maindebugmega.h"
#include "dialogs/LineListView.h"
#include "dialogs/LineMonitorModel.h"
#include "dialogs/Rsmonitor.h"
#include "link/FrameCodec.h"
#include "link/LineLink.h"
#include "support/PaintCounter.h"
#include "support/ProgramFixture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {
// Lets the queued work of one pass run: the listing of pending rows among it.
void runOnePass()
{
    QCoreApplication::processEvents();
}

// A shown view over `model`, `lines` lines high.
struct ShownView
{
    ShownView(QAbstractItemModel* model, int lines)
    {
        view.setModel(model);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int frame = view.height() - view.viewport()->height();
        view.resize(200, frame + lines * view.lineHeight());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    LineListView view;
};
} // namespace

class LineMonitorTest : public QObject
{
    Q_OBJECT
private slots:
    // The monitor (924 px wide by design) opens wholly inside a smaller screen (the offscreen
    // screen is 800 x 600) wherever the main window stands, cut to the screen's width.
    void opensInsideTheScreen_data()
    {
        QTest::addColumn<QPoint>("mainWindowAt");
        QTest::newRow("main window at the left edge") << QPoint(0, 0);
        QTest::newRow("main window off to the right") << QPoint(500, 300);
    }

    void opensInsideTheScreen()
    {
        QFETCH(QPoint, mainWindowAt);
        ProgramFixture program;
        program.startOnPty();
        TMainForm& main = program.mainForm();
        main.move(mainWindowAt);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.MMRSMonitor->trigger();
        TDataRSForm& monitor = *program.windows().m_dataRS;
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
        const QRect screen = monitor.screen()->availableGeometry();
        QVERIFY(screen.contains(monitor.frameGeometry()));
        const QRect buttons(monitor.RSDataReciv->mapToGlobal(QPoint(0, 0)), monitor.RSDataReciv->size());
        QVERIFY(screen.contains(buttons));
    }

    void appendsShowInOneInsertionPerPass()
    {
        RawByteListModel bytes;
        QSignalSpy inserted(&bytes, &QAbstractItemModel::rowsInserted);
        bytes.append("\x01\xAB");
        bytes.append(":");
        QCOMPARE(bytes.rowCount(), 0);
        QCOMPARE(bytes.pendingRows(), 3);
        runOnePass();
        QCOMPARE(bytes.rowCount(), 3);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0][1].toInt(), 0);
        QCOMPARE(inserted[0][2].toInt(), 2);
        QCOMPARE(bytes.data(bytes.index(1)).toString(), QStringLiteral("AB"));
        QCOMPARE(bytes.data(bytes.index(2)).toString(), QStringLiteral("3A"));

        FrameListModel frames;
        QCOMPARE(frames.rowCount(), 1); // it opens with one empty line
        frames.append(":E15201\r\n");
        frames.append(":0A\r\n");
        QCOMPARE(frames.rowCount(), 1);
        runOnePass();
        QCOMPARE(frames.rowCount(), 3);
        QCOMPARE(frames.data(frames.index(1)).toString(), QStringLiteral(":E15201"));
        QCOMPARE(frames.frameAt(2), QByteArray(":0A"));
    }

    // The line monitor shows its lists on its refresh tick: rows then wait for it, however many
    // passes go by.
    void rowsShownByTheOwnerWaitForIt()
    {
        FrameListModel frames;
        frames.setShowsRowsItself(false);
        QSignalSpy inserted(&frames, &QAbstractItemModel::rowsInserted);
        frames.append(":01\r\n");
        frames.append(":02\r\n");
        runOnePass();
        runOnePass();
        QCOMPARE(frames.rowCount(), 1);
        QVERIFY(inserted.isEmpty());
        frames.showPendingRows();
        QCOMPARE(frames.rowCount(), 3);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(frames.frameAt(2), QByteArray(":02"));
    }

    void clearDropsShownAndPendingRows()
    {
        RawByteListModel bytes;
        FrameListModel frames;
        bytes.append("abc");
        frames.append(":01\r\n");
        runOnePass();
        bytes.append("def");
        frames.append(":02\r\n");
        bytes.clear();
        frames.clear();
        QCOMPARE(bytes.rowCount(), 0);
        QCOMPARE(frames.rowCount(), 0);
        runOnePass();
        QCOMPARE(bytes.rowCount(), 0);
        QCOMPARE(frames.rowCount(), 0);
        // And they grow again from nothing.
        bytes.append("g");
        frames.append(":03\r\n");
        runOnePass();
        QCOMPARE(bytes.data(bytes.index(0)).toString(), QStringLiteral("67"));
        QCOMPARE(frames.frameAt(0), QByteArray(":03"));
    }

    void listsStopAtTheirRowLimit()
    {
        RawByteListModel bytes(nullptr, 5);
        bytes.append("abc");
        bytes.append("defg");
        bytes.append("h");
        FrameListModel frames(nullptr, 3);
        for (const char* frame : {":01\r\n", ":02\r\n", ":03\r\n"})
            frames.append(frame);
        runOnePass();
        QCOMPARE(bytes.rowCount(), 5);
        QCOMPARE(bytes.byteAt(4), quint8('e'));
        QCOMPARE(frames.rowCount(), 3);
        QCOMPARE(frames.frameAt(2), QByteArray(":02"));
    }

    void viewFollowsNewLinesOnlyAtTheEnd()
    {
        RawByteListModel bytes;
        ShownView shown(&bytes, 10);
        LineListView& view = shown.view;
        QCOMPARE(view.visibleLineCount(), 10);

        bytes.append(QByteArray(100, 'x'));
        runOnePass();
        QVERIFY(view.isAtEnd());
        QCOMPARE(view.firstVisibleLine(), 90);
        QCOMPARE(view.lineAt(QPoint(5, view.lineHeight() * 9 + 1)), 99);
        QCOMPARE(view.lineAt(QPoint(5, view.lineHeight() * 10 + 1)), -1);

        // A user reading older lines stays where they are.
        view.verticalScrollBar()->setValue(20);
        bytes.append(QByteArray(50, 'y'));
        runOnePass();
        QCOMPARE(view.firstVisibleLine(), 20);
        QVERIFY(!view.isAtEnd());

        // Back at the end, the view follows again.
        view.scrollToEnd();
        bytes.append(QByteArray(5, 'z'));
        runOnePass();
        QCOMPARE(view.firstVisibleLine(), 155 - 10);

        // A short list fits without scrolling and keeps following once it overflows.
        bytes.clear();
        bytes.append("ab");
        runOnePass();
        QCOMPARE(view.firstVisibleLine(), 0);
        bytes.append(QByteArray(20, 'c'));
        runOnePass();
        QCOMPARE(view.firstVisibleLine(), 12);
    }

    // A long list growing at its end: every new line is taken in and followed, while the scroll
    // bar, whose handle moves a pixel only every few thousand lines, repaints only when it does.
    void longListScrollBarRepaintsOnlyWhenItsHandleMoves()
    {
        constexpr int kStartLines = 200000;
        constexpr int kNewLines = 30;
        RawByteListModel bytes;
        bytes.append(QByteArray(kStartLines, 'a'));
        runOnePass();
        ShownView shown(&bytes, 10);
        LineListView& view = shown.view;
        view.scrollToEnd();
        QTest::qWait(50); // the first paint settles

        PaintCounter paints(view);
        QScrollBar* bar = view.verticalScrollBar();
        for (int i = 0; i < kNewLines; ++i) {
            bytes.append("b");
            runOnePass();
            QVERIFY(view.isAtEnd());
            runOnePass();
        }
        QCOMPARE(view.firstVisibleLine(), kStartLines + kNewLines - view.visibleLineCount());
        QVERIFY(paints.of(view.viewport()) > 0);
        QVERIFY2(paints.of(bar) <= 1, qPrintable(QString::number(paints.of(bar))));

        // A move the eye sees is painted.
        const int before = paints.of(bar);
        bar->setValue(0);
        QTRY_VERIFY(paints.of(bar) > before);
    }

    // The widest line scrolls into view whole, and the range ends not far past it.
    void horizontalRangeFitsTheWidestLine()
    {
        FrameListModel frames;
        ShownView shown(&frames, 5);
        LineListView& view = shown.view;
        const QByteArray longest = encodeFrame(225, 52, QByteArray(40, char(0xAB))).chopped(2);
        frames.append(encodeFrame(225, 52, QByteArray(3, 'x')));
        frames.append(longest + "\r\n");
        frames.append(encodeFrame(1, 2, {}));
        runOnePass();
        QVERIFY(view.isAtEnd());
        const int needed = view.fontMetrics().horizontalAdvance(QString::fromLatin1(longest));
        const int reach = view.horizontalScrollBar()->maximum() + view.viewport()->width();
        QVERIFY2(reach >= needed && reach <= needed + 12,
                 qPrintable(QStringLiteral("%1 for %2").arg(reach).arg(needed)));
    }

    void viewSelectsAndCopiesLines()
    {
        FrameListModel frames;
        for (int i = 1; i <= 30; ++i)
            frames.append(encodeFrame(quint8(i), 52, {}));
        runOnePass();
        ShownView shown(&frames, 10);
        LineListView& view = shown.view;
        view.verticalScrollBar()->setValue(0);

        // Click line 2, shift-click line 4, copy: lines 2 .. 4, one per clipboard line.
        const int h = view.lineHeight();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(5, 2 * h + h / 2));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 4 * h + h / 2));
        QCOMPARE(view.selectionFirst(), 2);
        QCOMPARE(view.selectionLast(), 4);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(copied.size(), 3);
        QCOMPARE(copied.first().toLatin1(), encodeFrame(2, 52, {}).chopped(2));
        QCOMPARE(copied.last().toLatin1(), encodeFrame(4, 52, {}).chopped(2));

        // The keyboard moves and extends the selection and keeps it in view.
        QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(view.selectionFirst(), 2);
        QCOMPARE(view.selectionLast(), 30);
        QVERIFY(view.isAtEnd());
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.selectionFirst(), 0);
        QCOMPARE(view.selectionLast(), 0);
        QCOMPARE(view.firstVisibleLine(), 0);
        QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(view.selectionLast(), 10);

        // Clearing the list drops the selection.
        frames.clear();
        QCOMPARE(view.selectionLast(), -1);
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.selectionLast(), -1);
    }

    // The real window on a pseudo-terminal: lines arrive a pass after their bytes, the frame
    // list follows them while at its end, and closing stops recording but keeps the lists.
    void windowFollowsTheLineWhileAtItsEnd()
    {
        ProgramFixture program;
        program.startOnPty();
        TDataRSForm& monitor = *program.windows().m_dataRS;
        program.mainForm().MMRSMonitor->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
        monitor.RSDataRecivClick();

        // Code 74 is one no window handles.
        QByteArray burst;
        for (int i = 0; i < 40; ++i)
            burst += encodeFrame(225, 74, QByteArray(1, char(i)));
        program.unit().write(burst);
        QTRY_COMPARE(monitor.frames().rowCount(), 41);
        QVERIFY(monitor.DataRS->isAtEnd());
        QVERIFY(monitor.LineRSMemo->isAtEnd());
        QVERIFY(monitor.DataRS->firstVisibleLine() > 0);

        monitor.DataRS->verticalScrollBar()->setValue(3);
        program.unit().write(burst);
        QTRY_COMPARE(monitor.frames().rowCount(), 81);
        QCOMPARE(monitor.DataRS->firstVisibleLine(), 3);
        QVERIFY(monitor.LineRSMemo->isAtEnd());

        QTest::keyClick(&monitor, Qt::Key_Escape);
        QVERIFY(!monitor.isVisible());
        QVERIFY(!program.mainForm().link().monitorReceiving());
        QCOMPARE(monitor.RSDataReciv->text(), QStringLiteral("Начать прием"));
        QCOMPARE(monitor.frames().rowCount(), 81);
        QCOMPARE(monitor.rawBytes().rowCount(), 2 * burst.size());
    }

    // Frames arriving one per event-loop pass are taken into the lists at most once per refresh
    // interval: the lists repaint a bounded number of times, the edits only when their numbers
    // change, and the window's frame, labels and buttons not at all. Every frame still shows.
    void burstRepaintsOnlyTheListsAtTheirPace()
    {
        ProgramFixture program;
        program.startOnPty();
        TDataRSForm& monitor = *program.windows().m_dataRS;
        program.mainForm().MMRSMonitor->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
        monitor.RSDataRecivClick();
        QTest::qWait(500); // the button's own repaint settles

        PaintCounter paints(monitor);
        constexpr int kFrames = 150;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kFrames; ++i) {
            program.unit().write(encodeFrame(225, 74, QByteArray(1, char(i))));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(monitor.frames().rowCount(), kFrames + 1);
        QTRY_COMPARE(monitor.MsgNum->text(), QStringLiteral("74"));
        QTest::qWait(2 * LineListView::kRefreshIntervalMs); // the last refresh lands
        const qint64 refreshes = clock.elapsed() / LineListView::kRefreshIntervalMs + 2;

        QVERIFY(monitor.DataRS->isAtEnd());
        QVERIFY(monitor.LineRSMemo->isAtEnd());
        QCOMPARE(monitor.AdrBO->text(), QStringLiteral("225"));
        const QWidget* const lists[] = {monitor.DataRS->viewport(), monitor.LineRSMemo->viewport()};
        for (const QWidget* list : lists) {
            QVERIFY2(paints.of(list) > 0, "the new lines are shown");
            QVERIFY2(
                paints.of(list) <= refreshes,
                qPrintable(
                    QStringLiteral("%1 paints, at most %2 expected").arg(paints.of(list)).arg(refreshes)));
        }
        // The numbers stay the same after the first frame: each edit repaints once at most.
        QVERIFY(paints.of(monitor.AdrBO) <= 1);
        QVERIFY(paints.of(monitor.MsgNum) <= 1);
        // Behind the edits the window shows through their rounded corners; nowhere else is it
        // repainted.
        QVERIFY(
            (paints.paintedOf(&monitor) - monitor.AdrBO->geometry() - monitor.MsgNum->geometry()).isEmpty());
        QList<const QObject*> changing{&monitor, monitor.AdrBO, monitor.MsgNum};
        for (const LineListView* view : {monitor.DataRS, monitor.LineRSMemo}) {
            changing << view->viewport() << view->verticalScrollBar() << view->horizontalScrollBar();
            // The scroll bars' containers and inner parts.
            for (const QObject* part : view->findChildren<QWidget*>())
                changing << part;
        }
        for (const QObject* part : monitor.AdrBO->findChildren<QWidget*>())
            changing << part;
        for (const QObject* part : monitor.MsgNum->findChildren<QWidget*>())
            changing << part;
        QCOMPARE(paints.ofAllBut(changing), 0);
    }
};

QTEST_MAIN(LineMonitorTest)
#include "tst_linemonitor.moc"
