// `cmake --install` lays out the program, the unit simulator, the menu entry, its icons and the
// documents Debian expects; the package CPack makes of that layout passes lintian.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Runs a program to its end; its standard output, or a failure with what it printed.
QString run(const QString& program, const QStringList& arguments, bool* ok, int limitMs = 120000)
{
    // Merging the channels puts error output into the returned text too, so the failure messages
    // show everything the program printed.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    *ok = process.waitForFinished(limitMs) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    return QString::fromUtf8(process.readAll());
}
} // namespace

class InstallLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    // Installs once into the temporary prefix, and every later test reads that same tree. The
    // build folder comes from VT2M_BINARY_DIR. A failed install reports its error output.
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QProcess install;
        install.start(QStringLiteral("cmake"),
                      {QStringLiteral("--install"), qEnvironmentVariable("VT2M_BINARY_DIR"),
                       QStringLiteral("--strip"), QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    }

    void filesInPlace_data()
    {
        // The executable column must match exactly: the two programs need the executable bit,
        // while the menu entry, icons and documents must lack it. The Debian documents are
        // expected only on Linux.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << "bin/vt2m" << true;
        QTest::newRow("simulator") << "bin/vt2m-sim" << true;
        QTest::newRow("menu entry") << "share/applications/vt2m.desktop" << false;
        QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/vt2m.svg" << false;
        QTest::newRow("64 px icon") << "share/icons/hicolor/64x64/apps/vt2m.png" << false;
#ifdef Q_OS_LINUX
        QTest::newRow("copyright") << "share/doc/vt2m/copyright" << false;
        QTest::newRow("changelog") << "share/doc/vt2m/changelog.gz" << false;
#endif
    }
    void filesInPlace()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(QDir(m_prefix.path()).filePath(path));
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        // An empty file in the right place still fails.
        QVERIFY(file.size() > 0);
        QCOMPARE(file.isExecutable(), executable);
    }

    void menuEntryStartsTheProgram()
    {
        // Key=value lines of the [Desktop Entry] group; QSettings would take ';' for a comment.
        QFile file(QDir(m_prefix.path()).filePath(QStringLiteral("share/applications/vt2m.desktop")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first line must be the group header. Each later line is split at its first '='.
        // Lines with no '=', or starting with one, are skipped, and a repeated key keeps its last
        // value.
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
        // Categories is a ';'-separated list, and only "Utility" must be among its items.
        QVERIFY(entry.value(QStringLiteral("Categories"))
                    .split(QLatin1Char(';'))
                    .contains(QStringLiteral("Utility")));
    }

#ifdef Q_OS_LINUX
    void debianPackagePassesLintian()
    {
        // The package CPack makes of the layout above, without building anything again.
        QTemporaryDir output;
        bool ok = false;
        const QString binaryDir = qEnvironmentVariable("VT2M_BINARY_DIR");
        // Clearing CPACK_INSTALL_CMAKE_PROJECTS and setting CPACK_INSTALLED_DIRECTORIES to
        // "<prefix>;usr" packs the tree installed above under usr.
        QString log = run(QStringLiteral("cpack"),
                          {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                           QDir(binaryDir).filePath(QStringLiteral("CPackConfig.cmake")),
                           QStringLiteral("-B"), output.path(), QStringLiteral("-D"),
                           QStringLiteral("CPACK_INSTALL_CMAKE_PROJECTS="), QStringLiteral("-D"),
                           QStringLiteral("CPACK_INSTALLED_DIRECTORIES=%1;usr").arg(m_prefix.path())},
                          &ok);
        QVERIFY2(ok, qPrintable(log));
        const QStringList debs = QDir(output.path()).entryList({QStringLiteral("*.deb")});
        // The DEB generator must leave exactly one .deb in the fresh output folder.
        QCOMPARE(debs.size(), 1);
        const QString deb = QDir(output.path()).filePath(debs.first());

        // Each dependency once, among them what the program loads at run time.
        const QString depends =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}, &ok)
                .trimmed();
        QVERIFY2(ok, qPrintable(depends));
        QStringList names;
        // Depends is a comma-separated list whose entries may carry a version in parentheses.
        // section keeps the first word, so "libc6 (>= 2.34)" becomes "libc6".
        for (const QString& entry : depends.split(QLatin1Char(',')))
            names << entry.trimmed().section(QLatin1Char(' '), 0, 0);
        for (const QString& name : names)
            QVERIFY2(names.count(name) == 1, qPrintable(name + QStringLiteral(" twice in: ") + depends));
        for (const char* needed : {"libqcustomplot2.1-qt6", "libmosquitto1", "libqt6keychain1",
                                   "qt6-qpa-plugins", "qt6-translations-l10n"})
            QVERIFY2(names.contains(QLatin1String(needed)), qPrintable(depends));

        // Because the tree was packed under usr, the listed paths begin with "./usr/".
        const QString contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}, &ok);
        QVERIFY(contents.contains(QStringLiteral("./usr/share/doc/vt2m/copyright")));
        QVERIFY(contents.contains(QStringLiteral("./usr/bin/vt2m")));

        log =
            run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), deb}, &ok);
        // With --fail-on error, lintian fails only on errors; warnings pass. Its output is printed
        // on failure.
        QVERIFY2(ok, qPrintable(QStringLiteral("lintian (installed by scripts/install-deps.sh):\n") + log));
    }
#endif

private:
    // Lives as long as the test object, so all tests see the tree installed by initTestCase. It is
    // removed when the object is destroyed.
    QTemporaryDir m_prefix;
};

QTEST_MAIN(InstallLayoutTest)
#include "tst_installlayout.moc"
