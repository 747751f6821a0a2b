// The plant link against a real mosquitto broker of the test's own: topics, payloads, retained
// state, the archive sent after an absence, TLS, a password, and brokers that misbehave.
#include "link/Windows1251.h"
#include "monitor/MeasurementArchive.h"
#include "plantlink/PlantLink.h"
#include "plantlink/PositionFile.h"
#include "plantlink/RecordPayload.h"
#include "support/MosquittoBroker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {
constexpr int kWaitMs = 10000;

PlantLinkSettings settingsFor(const MosquittoBroker& broker)
{
    PlantLinkSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = broker.port();
    return settings;
}

// Row n of a channel: a humidity that tells the rows apart.
QByteArray rowCells(int n, const QTime& time)
{
    return toWindows1251(
        QStringLiteral("%1\t%2,5\t21,3\t---\t3701\t1,5\t0\t-\t5").arg(time.toString("HH:mm:ss")).arg(n));
}

// What the measurement side does with a record: the row into the archive, then the link told.
class RecordSource
{
public:
    RecordSource(const QString& folder, PlantLink& link) : m_archive(folder), m_link(link) {}
    QByteArray add(int channelIndex, int n)
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray cells = rowCells(n, now.time());
        const bool written = m_archive.appendRow(now.date(), channelIndex, cells);
        m_link.rowArchived(channelIndex, cells, now, written);
        return recordPayload(*plantRecordFromRow(cells, now.date(), channelIndex + 1));
    }

private:
    MeasurementArchive m_archive;
    PlantLink& m_link;
};

QList<QByteArray> payloads(const QList<MqttWatcher::Message>& messages)
{
    QList<QByteArray> list;
    for (const auto& message : messages)
        list.append(message.payload);
    return list;
}

// How long the event loop went without turning while `condition` was awaited.
int longestStallMs(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    total.start();
    sinceTick.start();
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    ticker.start(5);
    while (!condition() && total.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return int(longest);
}

// Has the link, started to resume, send channel `channelIndex`'s file of `date` from its first row.
bool resumesFromFirstRow(const PlantLink& link, const QDate& date, int channelIndex)
{
    ChannelPositions from;
    from[size_t(channelIndex)] = BacklogPosition{date, 0};
    return QDir().mkpath(QFileInfo(link.positionFilePath()).absolutePath()) &&
           writePositionFile(link.positionFilePath(), from);
}
} // namespace

class PlantLinkBrokerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString missing = MosquittoBroker::missingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void recordsReachBothTopicsAndTheRetainedState()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        QTemporaryDir folder;
        PlantLink link(folder.path());
        link.setUnitAddressSource([] { return QStringLiteral("225"); });
        MqttWatcher watcher(broker, QStringLiteral("vt2m/#"));
        QVERIFY(watcher.waitUntilSubscribed());
        link.start(settingsFor(broker), {}, false);
        QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), kWaitMs);
        QCOMPARE(link.statusText(), QStringLiteral("Подключено к 127.0.0.1:%1").arg(broker.port()));

        RecordSource source(folder.path(), link);
        QList<QByteArray> channel1;
        QList<QByteArray> channel8;
        for (int n = 0; n < 5; ++n) {
            channel1 << source.add(0, n);
            channel8 << source.add(7, 100 + n);
        }
        QTRY_COMPARE_WITH_TIMEOUT(payloads(watcher.messagesOn("vt2m/225/channel/1/records")), channel1,
                                  kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(payloads(watcher.messagesOn("vt2m/225/channel/8/records")), channel8,
                                  kWaitMs);
        // The retained state: the first record at once, the last within a second.
        QTRY_COMPARE_WITH_TIMEOUT(payloads(watcher.messagesOn("vt2m/225/channel/1")).value(0),
                                  channel1.first(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(payloads(watcher.messagesOn("vt2m/225/channel/1")).constLast(),
                                  channel1.last(), kWaitMs);
        QVERIFY(watcher.messagesOn("vt2m/225/channel/1").size() < channel1.size());

        link.noSignalReceived(2, 9, QDateTime::currentDateTime());
        link.channelBlanked(3);
        link.channelBlanked(3); // the sweep comes again: told once
        QTRY_COMPARE_WITH_TIMEOUT(watcher.messagesOn("vt2m/225/channel/4").size(), 1, kWaitMs);
        QCOMPARE(watcher.messagesOn("vt2m/225/channel/4").constFirst().payload,
                 QByteArray(R"({"channel":4,"state":"not-connected"})"));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.messagesOn("vt2m/225/channel/3/records").size(), 1, kWaitMs);
        QVERIFY(watcher.messagesOn("vt2m/225/channel/3/records")
                    .constFirst()
                    .payload.contains(R"("state":"no-signal")"));

        // A dashboard that comes later sees every channel's last state and the unit online.
        MqttWatcher later(broker, QStringLiteral("vt2m/#"), true);
        QTRY_VERIFY_WITH_TIMEOUT(later.hasFinished(), kWaitMs);
        QCOMPARE(payloads(later.messagesOn("vt2m/225/channel/1")), QList<QByteArray>{channel1.last()});
        QCOMPARE(payloads(later.messagesOn("vt2m/225/channel/8")), QList<QByteArray>{channel8.last()});
        QCOMPARE(payloads(later.messagesOn("vt2m/225/status")), QList<QByteArray>{"online"});
        QVERIFY(later.messagesOn("vt2m/225/channel/1/records").isEmpty());

        // A clean end says "offline".
        link.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.messagesOn("vt2m/225/status").isEmpty() &&
                                     watcher.messagesOn("vt2m/225/status").constLast().payload == "offline",
                                 kWaitMs);
        QCOMPARE(link.statusText(), QStringLiteral("Выключено"));
    }

    // Rows archived while the broker is away, and while the program is not running, are sent
    // from the archive in order before the live ones; what was acknowledged is not sent again.
    void archivedRowsFollowAfterAnAbsence()
    {
        MosquittoBroker broker;
        QTemporaryDir folder;
        QList<QByteArray> expected;
        {
            PlantLink link(folder.path());
            link.setUnitAddressSource([] { return QStringLiteral("7"); });
            link.start(settingsFor(broker), {}, false);
            RecordSource source(folder.path(), link);
            for (int n = 0; n < 3; ++n)
                expected << source.add(1, n);
            QTRY_VERIFY_WITH_TIMEOUT(link.statusText().startsWith(QStringLiteral("Нет связи: ")), kWaitMs);
            QVERIFY(!link.isConnected());
        } // the program ends with the broker away
        {
            // Rows archived while the program is not running (another run without the link).
            PlantLink off(folder.path());
            RecordSource otherRun(folder.path(), off);
            expected << otherRun.add(1, 3);
        }
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        MqttWatcher watcher(broker, QStringLiteral("vt2m/7/channel/2/records"));
        QVERIFY(watcher.waitUntilSubscribed());
        {
            PlantLink link(folder.path());
            link.setUnitAddressSource([] { return QStringLiteral("7"); });
            link.start(settingsFor(broker), {}, true);
            RecordSource source(folder.path(), link);
            expected << source.add(1, 4); // live, before the connection: read from the archive too
            QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), kWaitMs);
            expected << source.add(1, 5);
            QTRY_COMPARE_WITH_TIMEOUT(payloads(watcher.messages()), expected, kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(link.acknowledged(1).rows, qint64(6), kWaitMs);
            link.stop();
        } // this run ends

        // The position is kept: a new run sends nothing twice.
        PlantLink again(folder.path());
        again.setUnitAddressSource([] { return QStringLiteral("7"); });
        again.start(settingsFor(broker), {}, true);
        QTRY_VERIFY_WITH_TIMEOUT(again.isConnected(), kWaitMs);
        RecordSource more(folder.path(), again);
        expected << more.add(1, 6);
        QTRY_COMPARE_WITH_TIMEOUT(payloads(watcher.messages()), expected, kWaitMs);
    }

    // Rows archived while the link is still reading the archive back, some of them before the
    // link hears of them: each goes out once, in the file's order.
    void rowsArchivedDuringTheCatchUpGoOutOnce()
    {
        constexpr int kBacklogRows = 600;
        constexpr int kLiveRows = 400;
        constexpr int kRowsPerTurn = 20;
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        QTemporaryDir folder;
        const MeasurementArchive archive(folder.path());
        const QDateTime now = QDateTime::currentDateTime();
        QList<QByteArray> expected;
        for (int n = 0; n < kBacklogRows; ++n) {
            const QByteArray cells = rowCells(n, now.time());
            QVERIFY(archive.appendRow(now.date(), 1, cells));
            expected << recordPayload(*plantRecordFromRow(cells, now.date(), 2));
        }
        PlantLink link(folder.path());
        link.setUnitAddressSource([] { return QStringLiteral("7"); });
        QVERIFY(resumesFromFirstRow(link, now.date(), 1));
        MqttWatcher watcher(broker, QStringLiteral("vt2m/7/channel/2/records"));
        QVERIFY(watcher.waitUntilSubscribed());
        link.start(settingsFor(broker), {}, true);
        QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), kWaitMs);
        RecordSource source(folder.path(), link);
        for (int n = kBacklogRows; n < kBacklogRows + kLiveRows; n += kRowsPerTurn) {
            for (int i = n; i < n + kRowsPerTurn; ++i)
                expected << source.add(1, i);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(link.acknowledged(1).rows, qint64(kBacklogRows + kLiveRows), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(payloads(watcher.messages()).size(), expected.size(), kWaitMs);
        QCOMPARE(payloads(watcher.messages()), expected);
    }

    // A line of a day file that is no row (cut short, or edited by hand) is not sent, and the
    // position moves over it in its turn.
    void lineThatIsNoRowIsPassedOver()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        QTemporaryDir folder;
        const MeasurementArchive archive(folder.path());
        const QDateTime now = QDateTime::currentDateTime();
        QList<QByteArray> expected;
        for (const QByteArray& cells :
             {rowCells(0, now.time()), QByteArray("no row"), rowCells(1, now.time())}) {
            QVERIFY(archive.appendRow(now.date(), 1, cells));
            if (const auto record = plantRecordFromRow(cells, now.date(), 2))
                expected << recordPayload(*record);
        }
        PlantLink link(folder.path());
        link.setUnitAddressSource([] { return QStringLiteral("7"); });
        QVERIFY(resumesFromFirstRow(link, now.date(), 1));
        MqttWatcher watcher(broker, QStringLiteral("vt2m/7/channel/2/records"));
        QVERIFY(watcher.waitUntilSubscribed());
        link.start(settingsFor(broker), {}, true);
        QTRY_COMPARE_WITH_TIMEOUT(link.acknowledged(1).rows, qint64(3), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(payloads(watcher.messages()), expected, kWaitMs);
    }

    // A position that cannot be kept is said once, tried again, and kept once it can be.
    void positionThatCannotBeSavedIsToldOnce()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        QTemporaryDir folder;
        PlantLink link(folder.path());
        link.setUnitAddressSource([] { return QStringLiteral("7"); });
        QSignalSpy told(&link, &PlantLink::positionNotSaved);
        // A folder in the file's place: no save can take it.
        QVERIFY(QDir().mkpath(link.positionFilePath()));
        link.start(settingsFor(broker), {}, false);
        QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), kWaitMs);
        RecordSource source(folder.path(), link);
        for (int n = 0; n < 2; ++n) {
            source.add(1, n);
            QTRY_COMPARE_WITH_TIMEOUT(link.acknowledged(1).rows, qint64(n + 1), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, kWaitMs);
        }
        QVERIFY(told.first().first().toString().contains(QStringLiteral("mqtt-position.txt")));

        QVERIFY(QDir(link.positionFilePath()).removeRecursively());
        source.add(1, 2);
        QTRY_COMPARE_WITH_TIMEOUT(
            readPositionFile(link.positionFilePath())[1].value_or(BacklogPosition{}).rows, qint64(3),
            kWaitMs);
        QCOMPARE(told.count(), 1);
    }

    void passwordRequiredByTheBroker()
    {
        MosquittoBroker::Options options;
        options.user = QStringLiteral("plant");
        options.password = QStringLiteral("s3cret");
        MosquittoBroker broker(options);
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        QTemporaryDir folder;
        PlantLinkSettings settings = settingsFor(broker);
        settings.user = QStringLiteral("plant");

        PlantLink link(folder.path());
        link.start(settings, QStringLiteral("wrong"), false);
        QTRY_COMPARE_WITH_TIMEOUT(link.statusText(),
                                  QStringLiteral("Нет связи: сервер не принял имя пользователя или пароль"),
                                  kWaitMs);
        link.start(settings, QStringLiteral("s3cret"), false);
        QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), kWaitMs);
    }

    void tlsChecksTheBrokersCertificate_data()
    {
        QTest::addColumn<bool>("rightCa");
        QTest::newRow("the CA that signed it") << true;
        QTest::newRow("another CA") << false;
    }
    void tlsChecksTheBrokersCertificate()
    {
        QFETCH(bool, rightCa);
        MosquittoBroker::Options options;
        options.tls = true;
        MosquittoBroker broker(options);
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        QTemporaryDir folder;
        PlantLinkSettings settings = settingsFor(broker);
        settings.host = QStringLiteral("localhost");
        settings.tls = true;
        settings.caFile = rightCa ? broker.caFile() : broker.wrongCaFile();
        PlantLink link(folder.path());
        link.setUnitAddressSource([] { return QStringLiteral("1"); });
        link.start(settings, {}, false);
        if (rightCa) {
            MqttWatcher watcher(broker, QStringLiteral("vt2m/1/status"));
            QVERIFY(watcher.waitUntilSubscribed());
            QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(payloads(watcher.messages()).value(0), QByteArray("online"), kWaitMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(link.statusText().startsWith(QStringLiteral("Нет связи")), kWaitMs);
            QVERIFY2(link.statusText().contains(QStringLiteral("certificate verify failed")),
                     qPrintable(link.statusText()));
            QVERIFY(!link.isConnected());
        }
    }

    // A server that takes the connection and then says nothing, or talks nonsense: the link gives
    // up on it and tries again later, and the event loop never stalls meanwhile.
    void misbehavingBroker_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("reason");
        QTest::newRow("silent") << QByteArray()
                                << QStringLiteral("Нет связи: сервер не отвечает на подключение");
        QTest::newRow("garbage") << QByteArray("\x00\x00 not MQTT at all \xff\xfe", 22)
                                 << QStringLiteral("Нет связи: сервер ответил не по протоколу MQTT");
    }
    void misbehavingBroker()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, reason);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> accepted;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                accepted << socket;
                if (!answer.isEmpty())
                    connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                        socket->readAll();
                        socket->write(answer);
                    });
            }
        });
        QTemporaryDir folder;
        PlantLinkSettings settings;
        settings.enabled = true;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = server.serverPort();
        PlantLink link(folder.path());
        link.setAnswerTimeoutMs(1500);
        link.start(settings, {}, false);
        RecordSource source(folder.path(), link);
        const int stall = longestStallMs(
            [&] {
                source.add(0, 1);
                return link.statusText() == reason;
            },
            kWaitMs);
        QCOMPARE(link.statusText(), reason);
        QVERIFY2(stall < 200, qPrintable(QString::number(stall)));
        QVERIFY(!accepted.isEmpty());
        // Tried again after the first back-off step.
        const int before = int(accepted.size());
        QTRY_VERIFY_WITH_TIMEOUT(accepted.size() > before, kWaitMs);
    }

    // The program ends in every state of the link: with records waiting on a server that never
    // answers, or that took the session and then reads no more, stopping and ending the link
    // take no longer than the farewell. What the link reports reaches the thread that owns it.
    void endsWhileTheServerStalls_data()
    {
        QTest::addColumn<bool>("sessionTaken");
        QTest::newRow("no answer") << false;
        QTest::newRow("session taken, then nothing read") << true;
    }
    void endsWhileTheServerStalls()
    {
        QFETCH(bool, sessionTaken);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> accepted;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                accepted << socket;
                if (!sessionTaken)
                    continue;
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write(QByteArray("\x20\x02\x00\x00", 4)); // CONNACK: accepted
                    socket->disconnect();
                    socket->setReadBufferSize(1);
                });
            }
        });
        QTemporaryDir folder;
        PlantLinkSettings settings;
        settings.enabled = true;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = server.serverPort();
        auto link = std::make_unique<PlantLink>(folder.path());
        QSet<QThread*> reportedOn;
        connect(link.get(), &PlantLink::statusChanged, [&] { reportedOn << QThread::currentThread(); });
        link->start(settings, {}, false);
        QTRY_VERIFY_WITH_TIMEOUT(!accepted.isEmpty(), kWaitMs);
        if (sessionTaken)
            QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), kWaitMs);
        RecordSource source(folder.path(), *link);
        for (int n = 0; n < 300; ++n)
            source.add(n % 8, n);
        QTest::qWait(200);

        QElapsedTimer ending;
        ending.start();
        link->stop();
        link.reset();
        QVERIFY2(ending.elapsed() < MqttClient::kFarewellTimeoutMs + 4000,
                 qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(reportedOn, QSet<QThread*>{QThread::currentThread()});
    }
};

QTEST_GUILESS_MAIN(PlantLinkBrokerTest)
#include "tst_plantlinkbroker.moc"
