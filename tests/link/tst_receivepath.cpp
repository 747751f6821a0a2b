#include "dialogs/NestedWait.h"
#include "link/FrameCodec.h"
#include "link/HandlerWaits.h"
#include "link/LineLink.h"
#include "link/ReceivePath.h"
#include "support/FrameRecorder.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
// A code with no minimum answer length, so that frames of any length reach its handler.
constexpr quint8 kHandled = 73;
// Another code outside the protocol table, free for a test's own handler: frames of any length reach it.
constexpr quint8 kTimed = 74;

QByteArray frame(quint8 address, quint8 code, const QByteArray& data = {})
{
    return encodeFrame(address, code, data);
}
} // namespace

class ReceivePathTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void assemblesFramesWhateverTheChunks_data();
    void assemblesFramesWhateverTheChunks();
    void zeroByteEndsThePassButLosesNothing();
    void damagedFrameLightsLrcFailureOnly();
    void runawayFrameIsDiscarded();
    void handlerWaitingInADialogHoldsLaterFrames();
    void pauseKeepsBytesAndRestoresState();
    void requestsGoToTheFrameSink();
    void answeredWaitFreesTheLineUnderALaterWait();
    void framesCarryTheTimeTheyArrived_data();
    void framesCarryTheTimeTheyArrived();
    void queueBoundDropsTheOldestAndSaysSoOnce();
    void backlogIsDrainedInSlices();
    void piecesWaitForTheirLineEnd();

private:
    // Every dispatched frame as "address/code/data-hex".
    QStringList m_dispatched;
    std::unique_ptr<ReceivePath> m_path;
};

void ReceivePathTest::init()
{
    m_dispatched.clear();
    m_path = std::make_unique<ReceivePath>();
    for (quint8 code : {kHandled, quint8(82)}) {
        m_path->dispatcher().registerHandler(code, [this](const ResponseFrame& f) {
            m_dispatched << QStringLiteral("%1/%2/%3")
                                .arg(f.address())
                                .arg(f.code())
                                .arg(QString::fromLatin1(f.payload().toHex()));
        });
    }
}

void ReceivePathTest::assemblesFramesWhateverTheChunks_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QStringList>("expected");

    const QByteArray a = frame(0xE1, kHandled, QByteArray::fromHex("0102"));
    const QByteArray b = frame(0x10, 82);
    const QStringList both{QStringLiteral("225/73/0102"), QStringLiteral("16/82/")};
    QTest::newRow("two frames in one read") << a + b << 1000 << both;
    QTest::newRow("one byte at a time") << a + b << 1 << both;
    QTest::newRow("three bytes at a time") << a + b << 3 << both;
    QTest::newRow("garbage before and between") << "xx\r\n" + a + "junk" + b << 5 << both;
    QTest::newRow("second colon restarts the frame") << QByteArray(":E134") + a + b << 1000 << both;
    QTest::newRow("CR not followed by LF is a character")
        << QByteArray(":E1\r34\r\n") + a << 1000 << QStringList{QStringLiteral("225/73/0102")};
    QTest::newRow("unlisted code ignored")
        << frame(1, 74) + a << 1000 << QStringList{QStringLiteral("225/73/0102")};
}

void ReceivePathTest::assemblesFramesWhateverTheChunks()
{
    QFETCH(QByteArray, line);
    QFETCH(int, chunk);
    QFETCH(QStringList, expected);
    for (qsizetype i = 0; i < line.size(); i += chunk) {
        m_path->appendReceived(line.mid(i, chunk));
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(m_dispatched, expected);
}

void ReceivePathTest::zeroByteEndsThePassButLosesNothing()
{
    const QByteArray a = frame(1, kHandled);
    m_path->appendReceived(a + QByteArray(1, '\0') + frame(2, kHandled));
    m_path->drain();
    QCOMPARE(m_dispatched, QStringList{QStringLiteral("1/73/")});
    QTRY_COMPARE(m_dispatched.size(), 2);
}

void ReceivePathTest::damagedFrameLightsLrcFailureOnly()
{
    QSignalSpy completed(m_path.get(), &ReceivePath::frameCompleted);
    QSignalSpy failed(m_path.get(), &ReceivePath::lrcFailed);
    m_path->appendReceived(":E13401EB\r\n"); // correct LRC would be E9... off by a little
    m_path->drain();
    QCOMPARE(completed.size(), 1);
    QCOMPARE(failed.size(), 1);
    QVERIFY(m_dispatched.isEmpty());
}

void ReceivePathTest::runawayFrameIsDiscarded()
{
    QSignalSpy completed(m_path.get(), &ReceivePath::frameCompleted);
    m_path->appendReceived(':' + QByteArray(FrameAssembler::kFrameAreaSize + 10, 'A') + "\r\n");
    m_path->drain();
    QCOMPARE(completed.size(), 0);
    m_path->appendReceived(frame(3, kHandled));
    m_path->drain();
    QCOMPARE(m_dispatched, QStringList{QStringLiteral("3/73/")});
}

void ReceivePathTest::handlerWaitingInADialogHoldsLaterFrames()
{
    // The first frame's handler waits in a nested loop, as a message dialog does; frames
    // arriving meanwhile must wait and then follow in order, never nest.
    int depth = 0;
    int deepest = 0;
    m_path->dispatcher().releaseHandler(kHandled);
    m_path->dispatcher().registerHandler(kHandled, [&](const ResponseFrame& f) {
        ++depth;
        deepest = std::max(deepest, depth);
        m_dispatched << QString::number(f.address());
        if (f.address() == 1) {
            QTimer::singleShot(10, this,
                               [this] { m_path->appendReceived(frame(2, kHandled) + frame(3, kHandled)); });
            QEventLoop wait;
            QTimer::singleShot(100, &wait, &QEventLoop::quit);
            wait.exec();
            QCOMPARE(m_dispatched.size(), 1);
            QVERIFY(!HandlerWaits::frameMayBeHandled());
        }
        --depth;
    });
    m_path->appendReceived(frame(1, kHandled));
    QTRY_COMPARE(m_dispatched, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QCOMPARE(deepest, 1);
    QVERIFY(m_path->assemblerRunning());
}

void ReceivePathTest::pauseKeepsBytesAndRestoresState()
{
    LineLink link;
    QStringList seen;
    link.dispatcher().registerHandler(kHandled,
                                      [&](const ResponseFrame& f) { seen << QString::number(f.address()); });

    LineLink::ReceptionState outer = link.pauseReception();
    link.receive().appendReceived(frame(7, kHandled));
    QTest::qWait(20);
    QVERIFY(seen.isEmpty());
    // A pause nested inside another restores "stopped", not "running".
    LineLink::ReceptionState inner = link.pauseReception();
    link.resumeReception(inner);
    QVERIFY(!link.receive().assemblerRunning());
    QVERIFY(!link.port().readerRunning());
    link.resumeReception(outer);
    QTRY_COMPARE(seen, QStringList{QStringLiteral("7")});
}

void ReceivePathTest::requestsGoToTheFrameSink()
{
    LineLink link;
    link.setAddressSource([] { return QStringLiteral("481"); }); // cut to 8 bits: 0xE1
    {
        FrameRecorder sent(link);
        QVERIFY(link.SendFrame(81));
        QVERIFY(link.SendFrame(51, QByteArray(1, char(0xFF))));
        QCOMPARE(sent.frames(), (QList<QByteArray>{":E151CE\r\n", ":E133FFED\r\n"}));
        link.setAddressSource([] { return QStringLiteral("x"); });
        QVERIFY(!link.SendFrame(81));
        QCOMPARE(sent.frames().size(), 2);
        link.setAddressSource([] { return QStringLiteral("225"); });
    }
    // The recorder gone, frames go to the port again: with none open, nowhere.
    QVERIFY(link.SendFrame(81));
}

// A handler's wait is answered while a later wait (a dialog the user opened meanwhile) still runs
// inside it, so the handler cannot return yet. The line is free from the answer on: frames are
// handled while the later wait goes on, each with its own arrival time.
void ReceivePathTest::answeredWaitFreesTheLineUnderALaterWait()
{
    qint64 clock = 1000000;
    m_path->setClock([&clock] { return clock; });
    QMap<int, qint64> arrivals;
    QStringList handledUnderTheLaterWait;
    NestedWait handlerWait;
    NestedWait laterWait;
    m_path->dispatcher().registerHandler(kTimed, [&](const ResponseFrame& f) {
        arrivals[f.address()] = f.receivedAt().toMSecsSinceEpoch();
        if (laterWait.isWaiting())
            handledUnderTheLaterWait << QString::number(f.address());
        if (f.address() != 1)
            return;
        QTimer::singleShot(0, [&] {
            // The user opens another dialog over the handler's message.
            QTimer::singleShot(0, [&] {
                clock += 5000;
                m_path->appendReceived(frame(2, kTimed));
                QTest::qWait(30);
                QVERIFY(handledUnderTheLaterWait.isEmpty()); // the message is still unanswered
                handlerWait.finish();
                QTRY_COMPARE(handledUnderTheLaterWait, QStringList{QStringLiteral("2")});
                clock += 7000;
                m_path->appendReceived(frame(3, kTimed));
                QTRY_COMPARE(handledUnderTheLaterWait,
                             (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
                laterWait.finish();
            });
            laterWait.wait();
        });
        QVERIFY(handlerWait.wait());
    });
    m_path->appendReceived(frame(1, kTimed));
    QTRY_COMPARE(handledUnderTheLaterWait.size(), 2);
    QTRY_VERIFY(!laterWait.isWaiting() && !handlerWait.isWaiting());
    QCOMPARE(arrivals, (QMap<int, qint64>{{1, 1000000}, {2, 1005000}, {3, 1012000}}));
    QCOMPARE(HandlerWaits::holding(), 0);
    QVERIFY(HandlerWaits::frameMayBeHandled());
}

void ReceivePathTest::framesCarryTheTimeTheyArrived_data()
{
    // Pieces of the line as they arrive, with the clock at each; the time each frame carries.
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QList<qint64>>("clocks");
    QTest::addColumn<QList<qint64>>("expected");
    const QByteArray a = frame(1, kTimed, "\x01");
    const QByteArray b = frame(2, kTimed, "\x02");
    QTest::newRow("one frame per piece, ten minutes apart")
        << QByteArrayList{a, b} << QList<qint64>{0, 600000} << QList<qint64>{0, 600000};
    QTest::newRow("a frame takes the time its end came")
        << QByteArrayList{a.left(4), a.mid(4), b} << QList<qint64>{0, 2000, 9000}
        << QList<qint64>{2000, 9000};
    QTest::newRow("two frames in one piece share it")
        << QByteArrayList{a + b} << QList<qint64>{3000} << QList<qint64>{3000, 3000};
    QTest::newRow("pieces close together share a stamp")
        << QByteArrayList{a, b} << QList<qint64>{1200, 1250} << QList<qint64>{1200, 1200};
    QTest::newRow("but never across a second")
        << QByteArrayList{a, b} << QList<qint64>{1950, 2010} << QList<qint64>{1950, 2010};
}

void ReceivePathTest::framesCarryTheTimeTheyArrived()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QList<qint64>, clocks);
    QFETCH(QList<qint64>, expected);
    const qint64 base = QDateTime(QDate(2024, 5, 14), QTime(10, 0)).toMSecsSinceEpoch();
    qint64 clock = 0;
    m_path->setClock([&] { return base + clock; });
    QList<qint64> times;
    m_path->dispatcher().registerHandler(
        kTimed, [&](const ResponseFrame& f) { times << f.receivedAt().toMSecsSinceEpoch() - base; });
    // Everything queues first, as while a handler's question waits, and is handled later.
    m_path->setAssemblerRunning(false);
    for (int k = 0; k < pieces.size(); ++k) {
        clock = clocks[k];
        m_path->appendReceived(pieces[k]);
    }
    clock = 3600000;
    m_path->setAssemblerRunning(true);
    QTRY_COMPARE(times, expected);
}

void ReceivePathTest::queueBoundDropsTheOldestAndSaysSoOnce()
{
    QSignalSpy overflowed(m_path.get(), &ReceivePath::backlogOverflowed);
    const QByteArray a = frame(1, kHandled);
    m_path->setQueueLimit(3 * a.size());
    m_path->setAssemblerRunning(false);
    for (int k = 1; k <= 5; ++k)
        m_path->appendReceived(frame(quint8(k), kHandled));
    QCOMPARE(m_path->queuedBytes(), 3 * a.size());
    QCOMPARE(overflowed.size(), 1);
    m_path->setAssemblerRunning(true);
    QTRY_COMPARE(m_dispatched, (QStringList{"3/73/", "4/73/", "5/73/"}));

    // Once the backlog is gone, a new overflow is told again; one piece larger than the bound
    // keeps its newest bytes.
    m_dispatched.clear();
    m_path->setAssemblerRunning(false);
    m_path->appendReceived(frame(6, kHandled) + frame(7, kHandled) + frame(8, kHandled) + frame(9, kHandled));
    QCOMPARE(overflowed.size(), 2);
    m_path->setAssemblerRunning(true);
    QTRY_COMPARE(m_dispatched, (QStringList{"7/73/", "8/73/", "9/73/"}));
}

// A long backlog is handled in slices: the event loop runs between them, so the window answers
// input while the backlog drains.
void ReceivePathTest::backlogIsDrainedInSlices()
{
    constexpr int kFrames = 400;
    int handled = 0;
    int handledWhenInputCame = -1;
    m_path->dispatcher().registerHandler(kTimed, [&](const ResponseFrame&) {
        if (++handled == 1) {
            // As a key press would come once the drain has begun.
            QTimer::singleShot(0, [&] { handledWhenInputCame = handled; });
        }
        QElapsedTimer busy; // a record's tables, archive and panel take their time
        busy.start();
        while (busy.nsecsElapsed() < 500000) {
        }
    });
    QByteArray backlog;
    for (int k = 0; k < kFrames; ++k)
        backlog += frame(quint8(k), kTimed);
    m_path->appendReceived(backlog);
    QTRY_COMPARE(handled, kFrames);
    QVERIFY(handledWhenInputCame > 0);
    QVERIFY(handledWhenInputCame < kFrames);
}

// The port hands a frame on in pieces of a few bytes: the assembler wakes when the piece with the
// line end comes, not for each piece. Bytes that never bring a line end (noise) are taken all
// the same, a batch at a time, so they do not pile up.
void ReceivePathTest::piecesWaitForTheirLineEnd()
{
    const QByteArray line = frame(1, kHandled) + frame(2, kHandled);
    const qsizetype lastLineEnd = line.size() - 2;
    for (qsizetype i = 0; i < lastLineEnd; i += 4) {
        m_path->appendReceived(line.mid(i, std::min<qsizetype>(4, lastLineEnd - i)));
        QCoreApplication::processEvents();
    }
    QCOMPARE(m_dispatched, QStringList{QStringLiteral("1/73/")});
    QVERIFY(m_path->queuedBytes() > 0);
    m_path->appendReceived(line.right(2));
    QTRY_COMPARE(m_dispatched.size(), 2);
    QCOMPARE(m_path->queuedBytes(), 0);

    for (int i = 0; i < 200; ++i) {
        m_path->appendReceived(QByteArray(16, 'A'));
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(m_path->queuedBytes() < 1024);
    m_path->appendReceived(frame(3, kHandled));
    QTRY_COMPARE(m_dispatched.size(), 3);
}

QTEST_GUILESS_MAIN(ReceivePathTest)
#include "tst_receivepath.moc"
