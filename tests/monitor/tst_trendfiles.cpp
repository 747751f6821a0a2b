// What the trend page reads and writes: the CSV of the rows in view, and the set-points of a
// sensor read without a question.
#include "monitor/ChannelRowStore.h"
#include "monitor/TrendExport.h"
#include "monitor/TrendSetPoints.h"
#include "support/MonitorHarness.h"
#include "support/SmallDisk.h"
#include "unitconfig/ConstantsStore.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>

namespace {

// Writes the bytes as they are to the constants file of the given sensor address under `folder`. A
// failed open ends only this helper, so the test goes on and its next read is what fails.
void writeSetPointFile(const QString& folder, int sensorAddress, const QByteArray& content)
{
    // The path comes from the same constantsFilePath the code under test reads with, so address 12
    // lands in ChannelConst_12.txt in the sensor constants folder.
    const QString path = constantsFilePath(folder, kSensorConstantsFolder,
                                           QStringLiteral("ChannelConst_%1.txt").arg(sensorAddress));
    // The temporary work folder starts empty, so the constants folder must be made before the file
    // can be opened for writing.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

class TrendFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void titleOfAPicture_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QString>("title");
        // Seconds of the day: 11 * 3600 + 59 * 60 = 43140 is 11:59:00, and 12 * 3600 + 60 = 43260
        // is 12:01:00.
        QTest::newRow("a channel, two minutes") << "Канал №3" << 11 * 3600 + 59 * 60.0 << 12 * 3600 + 60.0
                                                << "Канал №3, 14.05.2024, 11:59:00 – 12:01:00";
        // The end of the day, 86400, is written as 24:00:00 and does not wrap round to 00:00:00.
        QTest::newRow("all channels, the whole day")
            << "Все каналы" << 0.0 << 86400.0 << "Все каналы, 14.05.2024, 00:00:00 – 24:00:00";
        // Rounding is to the nearest second, not truncation: 59.6 becomes 60, that is 00:01:00,
        // and 3599.4 becomes 3599, that is 00:59:59.
        QTest::newRow("fractions round to the second")
            << "Канал №1" << 59.6 << 3599.4 << "Канал №1, 14.05.2024, 00:01:00 – 00:59:59";
    }
    void titleOfAPicture()
    {
        QFETCH(QString, what);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QString, title);
        // The date is passed in, not taken from the clock, so the expected titles hold on any day.
        QCOMPARE(trendTitle(what, QDate(2024, 5, 14), from, to), title);
    }

    void csvOfTheRowsInView()
    {
        // Rows made in an English locale still go out with the Russian decimal comma.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The store's first row, at 35999 s, lies one second before the 36000 to 39600 stretch
        // requested below.
        ChannelRowStore first;
        appendChannelRow(first, "09:59:59", "10.5", "30"); // before the stretch in view
        appendChannelRow(first, "10:00:00", "66.6", "25.5");
        appendChannelRow(first, "10:00:01", "66.7", "---");
        // The second store's last row, at 39601 s, lies one second past the end of the stretch.
        ChannelRowStore third;
        appendChannelRow(third, "10:30:00", "12", "-0.4");
        appendChannelRow(third, "11:00:01", "13", "1"); // after it

        // Each entry gives a channel index, its row store and the row to start from. In the output
        // the index is shown plus one, so 0 and 2 become channels 1 and 3.
        const QByteArray csv = trendCsv({{0, &first, 0}, {2, &third, 0}}, 10 * 3600, 11 * 3600);
        // The header "Канал;Время;Влажность, %;Т2,град С" in Windows-1251.
        const QByteArray expected = QByteArray("\xCA\xE0\xED\xE0\xEB;\xC2\xF0\xE5\xEC\xFF;"
                                               "\xC2\xEB\xE0\xE6\xED\xEE\xF1\xF2\xFC, %;\xD2"
                                               "2,\xE3\xF0\xE0\xE4 \xD1\r\n"
                                               "1;10:00:00;66,6;25,5\r\n"
                                               "1;10:00:01;66,7;\r\n"
                                               "3;10:30:00;12;-0,4\r\n");
        // A T2 of "---" leaves an empty last field, each line ends in CR LF, and the numbers given
        // with points come out with commas.
        QCOMPARE(csv, expected);
        // Rows before the day shown stay out.
        QCOMPARE(trendCsv({{0, &first, 2}}, 0, 86400).count('\n'), 2);
        // Puts back the Russian default that the later tests build their numbers with.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    // A large table is written in slices from the event loop: timers keep firing meanwhile, the
    // file holds exactly what the whole text would, and it appears only when complete.
    // Cancelled, the old file stays as it was and nothing is left beside it.
    void csvSavedInSlicesOrNotAtAll()
    {
        ChannelRowStore rows;
        // With i % 86400 the times wrap, so 120000 rows run past one day's worth of seconds and
        // times repeat.
        constexpr int kRows = 120000;
        for (int i = 0; i < kRows; ++i) {
            const QString time = QTime::fromMSecsSinceStartOfDay(i % 86400 * 1000).toString(u"hh:mm:ss");
            // Humidity cycles from 0 to 99.9 in tenths, and every seventh row (i % 7 == 0) has no
            // T2.
            appendChannelRow(rows, time, QLocale().toString(i % 1000 / 10.0),
                             i % 7 ? QLocale().toString(21.5) : QStringLiteral("---"));
        }
        // Channel index 4 with start row 10. Row 10 is 00:00:10, has humidity 10 % 1000 / 10 = 1
        // and, since 10 % 7 is 3, a T2 of 21,5. That gives the line "5;00:00:10;1;21,5" checked
        // below.
        const std::vector<TrendExportChannel> channels{{4, &rows, 10}};
        const QByteArray whole = trendCsv(channels, 0, 86400);
        // With no channels and an empty stretch only the header is left, so the full text must
        // begin with it.
        QVERIFY(whole.startsWith(trendCsv({}, 0, 0)));
        QVERIFY(whole.contains("\r\n5;00:00:10;1;21,5\r\n"));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("день.csv"));
        const QByteArray old("old content\r\n");
        // Known old bytes let the test tell a replaced file from an untouched one.
        const auto writeOld = [&] {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        };
        // An empty array stands for a file that cannot be opened.
        const auto fileBytes = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        writeOld();

        // A zero-interval timer counts passes of the event loop. If ticks keep up with the
        // progress signals, the loop ran between slices.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(0);
        {
            // The save lives in a scope of its own, so it is gone before the file is compared with
            // the whole text.
            TrendCsvSave save(path, TrendCsvWriter(channels, 0, 86400));
            QSignalSpy progressed(&save, &TrendCsvSave::progressed);
            QSignalSpy finished(&save, &TrendCsvSave::finished);
            QVERIFY(save.start());
            // Right after start the file on disk is still the old one.
            QCOMPARE(fileBytes(), old); // nothing replaced before the end
            QVERIFY(finished.wait(30000));
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished[0][0].toBool(), true);
            QVERIFY2(progressed.size() > 1, "written in more than one slice");
            QVERIFY(ticks >= progressed.size() - 1);
            // In the final progress signal the first and second arguments are equal.
            QCOMPARE(progressed.last()[0].toLongLong(), progressed.last()[1].toLongLong());
        }
        QCOMPARE(fileBytes(), whole);

        writeOld();
        {
            TrendCsvSave save(path, TrendCsvWriter(channels, 0, 86400));
            QSignalSpy progressed(&save, &TrendCsvSave::progressed);
            QSignalSpy finished(&save, &TrendCsvSave::finished);
            QVERIFY(save.start());
            // Waiting for the first progress signal puts the cancel in the middle of the writing.
            QVERIFY(progressed.wait(30000));
            save.cancel();
            // The short wait lets queued work run, so a late finished signal would be counted.
            QTest::qWait(50);
            QCOMPARE(finished.size(), 0);
        }
        QCOMPARE(fileBytes(), old);
        // Only the one file is in the folder: nothing written on the side survives the cancel.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("день.csv")});

        // A disk that fills up during the save: the old file stays whole and the failure is told once.
        {
            const QString diskFolder = folder.filePath(QStringLiteral("disk"));
            // Where the small disk cannot be mounted, the case is skipped with a warning rather
            // than failed.
            SmallDisk disk(diskFolder, 64);
            if (disk.isMounted()) {
                const QString onDisk = diskFolder + QStringLiteral("/день.csv");
                QFile oldFile(onDisk);
                QVERIFY(oldFile.open(QIODevice::WriteOnly));
                oldFile.write(old);
                // The file is closed so the save meets it as a finished old file. The same QFile
                // is reopened below to read it back.
                oldFile.close();
                TrendCsvSave save(onDisk, TrendCsvWriter(channels, 0, 86400));
                QSignalSpy finished(&save, &TrendCsvSave::finished);
                QVERIFY(save.start());
                QVERIFY(finished.wait(30000));
                QTest::qWait(50);
                QCOMPARE(finished.size(), 1);
                // Exactly one finished signal, even after the extra wait, and its false argument
                // reports the failure.
                QCOMPARE(finished[0][0].toBool(), false);
                QVERIFY(oldFile.open(QIODevice::ReadOnly));
                QCOMPARE(oldFile.readAll(), old);
                QCOMPARE(QDir(diskFolder).entryList(QDir::Files), QStringList{QStringLiteral("день.csv")});
            } else {
                qWarning("no small disk here (%s): the full-disk save is not tried",
                         qPrintable(disk.whyNotMounted()));
            }
        }

        // A folder that is not there: the save does not start.
        TrendCsvSave nowhere(folder.filePath(QStringLiteral("нет/день.csv")),
                             TrendCsvWriter(channels, 0, 86400));
        // With a parent folder that does not exist, start returns false at once.
        QVERIFY(!nowhere.start());
    }

    void setPointsReadQuietly()
    {
        QTemporaryDir work;
        // Each line ends in ";" and CR LF. Only the first three numbers become set-points; the
        // fourth line's 0 is not among them.
        writeSetPointFile(work.path(), 12, "7;\r\n25;\r\n35;\r\n0;\r\n");
        writeSetPointFile(work.path(), 13, "7;\r\nlots;\r\n35"); // no number in line 2, line 3 unclosed
        const AlarmSetPoints twelve{7, 25, 35};
        QCOMPARE(readAlarmSetPointsQuietly(work.path(), 12), twelve);
        const AlarmSetPoints thirteen{7, std::nullopt, 35};
        QCOMPARE(readAlarmSetPointsQuietly(work.path(), 13), thirteen);
        // A missing file is not created and nobody is asked.
        QCOMPARE(readAlarmSetPointsQuietly(work.path(), 14), AlarmSetPoints{});
        QVERIFY(
            !QFile::exists(constantsFilePath(work.path(), kSensorConstantsFolder, "ChannelConst_14.txt")));
        writeSetPointFile(work.path(), 0, "7;\r\n25;\r\n35;\r\n");
        // Address 0 gives empty set-points even though its file holds three good lines.
        QCOMPARE(readAlarmSetPointsQuietly(work.path(), 0), AlarmSetPoints{});
    }
};

QTEST_MAIN(TrendFilesTest)
#include "tst_trendfiles.moc"
