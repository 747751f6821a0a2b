// `cmake --install` lays out the program, the unit simulator, the menu entry and its icons.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class InstallLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QProcess install;
        install.start(QStringLiteral("cmake"),
                      {QStringLiteral("--install"), qEnvironmentVariable("VT2M_BINARY_DIR"),
                       QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    }

    void filesInPlace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << "bin/vt2m" << true;
        QTest::newRow("simulator") << "bin/vt2m-sim" << true;
        QTest::newRow("menu entry") << "share/applications/vt2m.desktop" << false;
        QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/vt2m.svg" << false;
        QTest::newRow("64 px icon") << "share/icons/hicolor/64x64/apps/vt2m.png" << false;
    }
    void filesInPlace()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(QDir(m_prefix.path()).filePath(path));
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        QVERIFY(file.size() > 0);
        QCOMPARE(file.isExecutable(), executable);
    }

    void menuEntryStartsTheProgram()
    {
        // Key=value lines of the [Desktop Entry] group; QSettings would take ';' for a comment.
        QFile file(QDir(m_prefix.path()).filePath(QStringLiteral("share/applications/vt2m.desktop")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QMap<QString, QString> entry;
        for (const QString& line : lines.mid(1)) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0)
                entry.insert(line.left(equals), line.mid(equals + 1));
        }
        QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("ВТ-2М Влагомеры"));
        QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("vt2m"));
        QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("vt2m"));
        QVERIFY(entry.value(QStringLiteral("Categories"))
                    .split(QLatin1Char(';'))
                    .contains(QStringLiteral("Utility")));
    }

private:
    QTemporaryDir m_prefix;
};

QTEST_MAIN(InstallLayoutTest)
#include "tst_installlayout.moc"
