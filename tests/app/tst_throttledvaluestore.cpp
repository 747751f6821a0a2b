// A value that changes at line rate reaches its store at most once a second, and whole.
#include "app/ThrottledValueStore.h"

#include <QElapsedTimer>
#include <QTest>

class ThrottledValueStoreTest : public QObject
{
    Q_OBJECT
private slots:
    // Addresses 100 and 101 alternating at 100 frames a second for two seconds.
    void flippingValueIsWrittenAtMostOncePerInterval()
    {
        QStringList writes;
        QVector<qint64> writeTimes;
        QElapsedTimer clock;
        clock.start();
        ThrottledValueStore store(QStringLiteral("225"), [&](const QString& value) {
            writes << value;
            writeTimes << clock.elapsed();
        });

        QString latest;
        for (int frame = 0; frame < 200; ++frame) {
            latest = QString::number(100 + frame % 2);
            store.setValue(latest);
            QTest::qWait(10);
        }
        const qint64 flippingEnded = clock.elapsed();
        // The first change is written at once; later ones no sooner than a second after the last.
        QCOMPARE(writes.value(0), QStringLiteral("100"));
        for (int k = 1; k < writeTimes.size(); ++k)
            QVERIFY2(writeTimes[k] - writeTimes[k - 1] >= 990, qPrintable(QString::number(k)));
        QVERIFY(writes.size() <= 1 + flippingEnded / 1000 + 1);

        // Within a second of the last change the store holds it, with no write after that.
        QTRY_COMPARE_WITH_TIMEOUT(store.storedValue(), latest, 1100);
        QCOMPARE(writes.last(), latest);
        const int settled = int(writes.size());
        QTest::qWait(1100);
        QCOMPARE(writes.size(), settled);
    }

    void sameValueIsNotWrittenAgain()
    {
        int writes = 0;
        ThrottledValueStore store(
            QStringLiteral("225"), [&](const QString&) { ++writes; }, 50);
        store.setValue(QStringLiteral("225"));
        QCOMPARE(writes, 0);
        store.setValue(QStringLiteral("226"));
        store.setValue(QStringLiteral("225")); // back within the interval: written when it ends
        QCOMPARE(writes, 1);                   // 226 at once
        QTRY_COMPARE(writes, 2);               // then 225 when the interval ended
        store.setValue(QStringLiteral("225"));
        store.flush();
        QCOMPARE(writes, 2);
    }

    // At the program's end the latest value is written at once, interval or not.
    void flushWritesWhatIsDue()
    {
        QStringList writes;
        ThrottledValueStore store(QString(), [&](const QString& value) { writes << value; });
        store.setValue(QStringLiteral("100"));
        store.setValue(QStringLiteral("101"));
        QCOMPARE(writes, QStringList{QStringLiteral("100")});
        store.flush();
        QCOMPARE(writes, (QStringList{QStringLiteral("100"), QStringLiteral("101")}));
        QVERIFY(!store.writeDue());
    }
};

QTEST_MAIN(ThrottledValueStoreTest)
#include "tst_throttledvaluestore.moc"
