#include "fuzz/FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Every fixture the fuzzers keep, through the same entry functions they drive: inputs that
// once broke the program stay mended, and the interesting ones stay exercised.
class FuzzReplayTest : public QObject
{
    Q_OBJECT
private slots:
    void everyTargetHasFixtures();
    void replaysFixture_data();
    void replaysFixture();
    void cleanupTestCase() { shutdownFuzzProgram(); }

private:
    static QDir fixtureFolder(const char* target);
};

QDir FuzzReplayTest::fixtureFolder(const char* target)
{
    return QDir(qEnvironmentVariable("VT2M_SOURCE_DIR") + QStringLiteral("/tests/fixtures/fuzz/") +
                QLatin1String(target));
}

void FuzzReplayTest::everyTargetHasFixtures()
{
    for (const FuzzTarget& target : fuzzTargets())
        QVERIFY2(!fixtureFolder(target.name).entryList(QDir::Files).isEmpty(), target.name);
}

void FuzzReplayTest::replaysFixture_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("path");
    const std::vector<FuzzTarget>& targets = fuzzTargets();
    for (size_t t = 0; t < targets.size(); ++t) {
        const QDir folder = fixtureFolder(targets[t].name);
        for (const QString& file : folder.entryList(QDir::Files, QDir::Name)) {
            const QByteArray row = QByteArray(targets[t].name) + '/' + file.toUtf8();
            QTest::newRow(row.constData()) << int(t) << folder.filePath(file);
        }
    }
}

void FuzzReplayTest::replaysFixture()
{
    QFETCH(int, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    // A fault aborts the whole program, as under the fuzzer; returning is the pass.
    QCOMPARE(fuzzTargets()[size_t(target)].entry(reinterpret_cast<const uint8_t*>(input.constData()),
                                                 size_t(input.size())),
             0);
}

QTEST_MAIN(FuzzReplayTest)
#include "tst_fuzzreplay.moc"
