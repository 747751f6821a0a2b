// The real program against the unit simulator, publishing to a real broker: what it sends, what
// the broker keeps, and the last will when the program is killed.
#include "plantlink/ArchiveBacklog.h"
#include "plantlink/RecordPayload.h"
#include "support/LinkedProgram.h"
#include "support/MosquittoBroker.h"
#include "support/SimProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// Upper bound for each wait on the broker and the running program; at the simulator's 0.5 s
// period, 20 s leaves room for dozens of records.
constexpr int kWaitMs = 20000;
} // namespace

class PlantLinkProgramTest : public QObject
{
    Q_OBJECT
private slots:
    // Fails the whole case at once when the broker tools or either binary is missing, so the later
    // waits do not turn into unexplained timeouts.
    void initTestCase()
    {
        const QString missing = MosquittoBroker::missingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        if (!QFile::exists(LinkedProgram::binary()) || !QFile::exists(SimProcess::binary()))
            QFAIL("vt2m and vt2m-sim are not built next to the tests");
    }

    void simulatorRecordsArriveAndTheWillSaysOffline()
    {
        MosquittoBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        // Subscribed before the simulator and program start, so the program's first "online"
        // status and its first records are all seen. The value(0) check below depends on this.
        MqttWatcher watcher(broker, QStringLiteral("vt2m/#"));
        QVERIFY(watcher.waitUntilSubscribed());
        // Half-second period; channel 8 is made to report no signal, which the check of its first
        // record's state relies on.
        SimProcess sim({QStringLiteral("--period"), QStringLiteral("0.5"), QStringLiteral("--no-signal"),
                        QStringLiteral("8")});
        QVERIFY(sim.isReady());
        LinkedProgram program(sim.linkPath(), broker);
        QVERIFY(program.start());

        QTRY_VERIFY_WITH_TIMEOUT(watcher.messagesOn("vt2m/225/channel/2/records").size() >= 3, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.messagesOn("vt2m/225/channel/8/records").isEmpty(), kWaitMs);
        // The first status message ever published on the topic, which can only come from this
        // program because the watcher was already listening.
        QCOMPARE(watcher.messagesOn("vt2m/225/status").value(0).payload, QByteArray("online"));
        // The newest channel 2 record carries the full set of readings once at least three have
        // arrived.
        const QByteArray record = watcher.messagesOn("vt2m/225/channel/2/records").constLast().payload;
        const QJsonObject json = QJsonDocument::fromJson(record).object();
        QCOMPARE(json.value("channel").toInt(), 2);
        QCOMPARE(json.value("state").toString(), QStringLiteral("connected"));
        for (const char* key : {"humidity", "t2", "period", "cs1", "cs2"})
            QVERIFY2(json.value(key).isDouble(), key);
        QVERIFY(json.value("time").toString().contains(QLatin1Char('T')));
        QCOMPARE(
            QJsonDocument::fromJson(watcher.messagesOn("vt2m/225/channel/8/records").constFirst().payload)
                .object()
                .value("state")
                .toString(),
            QStringLiteral("no-signal"));

        // Every record sent is a row of the archive, in the archive's order.
        const MeasurementArchive archive(program.workingFolder());
        // Index 1 is channel 2: the archive counts channels from zero, while the record and its
        // topic count from one.
        ArchiveBacklog backlog(archive, 1);
        // Read from the start of today; the bound of 100000 rows is far above what the run can
        // produce.
        backlog.reset({QDate::currentDate(), 0});
        QList<QByteArray> archived;
        for (const BacklogRow& row : backlog.read(100000, QDate::currentDate()))
            archived << recordPayload(*plantRecordFromRow(row.cells, row.after.date, 2));
        QList<QByteArray> sent;
        for (const auto& message : watcher.messagesOn("vt2m/225/channel/2/records"))
            sent << message.payload;
        // Only a prefix is compared, because the archive may already hold rows the program has not
        // published yet.
        QCOMPARE(sent, archived.mid(0, sent.size()));

        program.kill();
        // The will only appears once the broker notices the killed connection, which can take
        // longer than kWaitMs.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.messagesOn("vt2m/225/status").constLast().payload,
                                  QByteArray("offline"), 60000);
        // A second watcher that asks only for retained messages, so it sees what the broker kept
        // rather than the live traffic.
        MqttWatcher retained(broker, QStringLiteral("vt2m/225/+"), true);
        QTRY_VERIFY_WITH_TIMEOUT(retained.hasFinished(), kWaitMs);
        // The broker's retained status is "offline" after the kill, so a client that connects
        // later also sees the program as gone.
        QCOMPARE(retained.messagesOn("vt2m/225/status").value(0).payload, QByteArray("offline"));
    }
};

QTEST_GUILESS_MAIN(PlantLinkProgramTest)
#include "tst_plantlinkprogram.moc"
