// The broker away for half a minute while the simulator's records flow into the real program:
// every record archived meanwhile reaches the subscriber afterwards, in order, with no gap.
#include "plantlink/ArchiveBacklog.h"
#include "plantlink/RecordPayload.h"
#include "support/LinkedProgram.h"
#include "support/MosquittoBroker.h"
#include "support/SimProcess.h"

#include <QTest>

namespace {
constexpr int kOutageMs = 30000;
// The link's back-off reaches 32 s within such an outage; then it has to send the backlog.
constexpr int kCatchUpMs = 60000;
constexpr int kChannels = 3;

QList<QByteArray> archivedPayloads(const QString& workingFolder, int channelIndex)
{
    const MeasurementArchive archive(workingFolder);
    ArchiveBacklog backlog(archive, channelIndex);
    backlog.reset({QDate::currentDate(), 0});
    QList<QByteArray> payloads;
    for (const BacklogRow& row : backlog.read(1000000, QDate::currentDate()))
        payloads << recordPayload(*plantRecordFromRow(row.cells, row.after.date, channelIndex + 1));
    return payloads;
}

// The records received, with any sent again after the broker came back taken out, when they are
// the archive's rows from the first received on, in order and without a gap; else an explanation.
QString gapsAndDisorder(const QList<QByteArray>& received, const QList<QByteArray>& archived)
{
    const qsizetype first = archived.indexOf(received.value(0));
    if (received.isEmpty() || first < 0)
        return QStringLiteral("the first record received is no archived row");
    qsizetype next = first;
    for (const QByteArray& payload : received) {
        if (next < archived.size() && payload == archived[next]) {
            ++next;
            continue;
        }
        // A record the broker had not acknowledged before it went away may come again, but only
        // as a resend of rows already seen, which then go on in order.
        const qsizetype earlier = archived.mid(first, next - first).lastIndexOf(payload);
        if (earlier < 0)
            return QStringLiteral("after row %1 came %2").arg(next).arg(QString::fromUtf8(payload));
        next = first + earlier + 1;
    }
    if (next != archived.size())
        return QStringLiteral("received up to row %1 of %2").arg(next).arg(archived.size());
    return {};
}
} // namespace

class PlantLinkOutageTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString missing = MosquittoBroker::missingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void brokerAwayForThirtySeconds()
    {
        MosquittoBroker::Options options;
        options.persistent = true; // the subscriber's session and its queue outlive the restart
        MosquittoBroker broker(options);
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        SimProcess sim({QStringLiteral("--period"), QStringLiteral("0.5")});
        QVERIFY(sim.isReady());
        LinkedProgram program(sim.linkPath(), broker);
        QVERIFY(program.start());

        // A subscriber with a lasting session: it reconnects by itself and is sent what it missed.
        QProcess subscriber;
        subscriber.start(QStringLiteral("stdbuf"),
                         QStringList{QStringLiteral("-oL"), QStringLiteral("mosquitto_sub")} +
                             broker.clientArguments() +
                             QStringList{QStringLiteral("-t"), QStringLiteral("vt2m/225/channel/+/records"),
                                         QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-c"),
                                         QStringLiteral("-i"), QStringLiteral("outage-watcher"),
                                         QStringLiteral("-F"), QStringLiteral("%t\t%p")});
        QVERIFY(subscriber.waitForStarted(3000));
        QByteArray output;
        const auto received = [&](int channelIndex) {
            output += subscriber.readAllStandardOutput();
            QList<QByteArray> payloads;
            const QByteArray topic =
                "vt2m/225/channel/" + QByteArray::number(channelIndex + 1) + "/records\t";
            for (const QByteArray& line : output.split('\n'))
                if (line.startsWith(topic))
                    payloads << line.mid(topic.size());
            return payloads;
        };
        QTRY_VERIFY_WITH_TIMEOUT(received(0).size() >= 3, 20000);

        broker.stop();
        const qsizetype beforeOutage = received(0).size();
        QTest::qWait(kOutageMs);
        QVERIFY(program.isRunning());
        QVERIFY(broker.start());
        QTest::qWait(2000);
        // The backlog comes through, and the live records after it.
        QTRY_VERIFY_WITH_TIMEOUT(received(0).size() > beforeOutage + kOutageMs / 500, kCatchUpMs);
        sim.killAbruptly();
        for (int k = 0; k < kChannels; ++k) {
            const auto fault = [&] {
                return gapsAndDisorder(received(k), archivedPayloads(program.workingFolder(), k));
            };
            QTRY_VERIFY2_WITH_TIMEOUT(fault().isEmpty(),
                                      qPrintable(QStringLiteral("channel %1: %2").arg(k + 1).arg(fault())),
                                      10000);
        }
        program.kill();
        subscriber.kill();
        subscriber.waitForFinished(3000);
    }
};

QTEST_GUILESS_MAIN(PlantLinkOutageTest)
#include "tst_plantlinkoutage.moc"
