// ./run.sh tells a user without a display what to do before it installs or builds anything.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class RunScriptTest : public QObject
{
    Q_OBJECT
private slots:
    void noDisplayStopsAtOnce();
};

void RunScriptTest::noDisplayStopsAtOnce()
{
    // A copy of the script alone in a folder: whatever it would install or build is not there.
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("run.sh"));
    QVERIFY(QFile::copy(QDir(qEnvironmentVariable("VT2M_SOURCE_DIR")).filePath(QStringLiteral("run.sh")),
                        script));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("bash"), {script});
    QVERIFY(run.waitForFinished(10000));
    const QString said = QString::fromUtf8(run.readAllStandardError());
    QCOMPARE(run.exitCode(), 1);
    QVERIFY2(said.contains(QStringLiteral("xvfb-run -a ")), qPrintable(said));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"run.sh"});
}

QTEST_MAIN(RunScriptTest)
#include "tst_runscript.moc"
