// What the trend page reads and writes: the CSV of the rows in view, and the set-points of a
// sensor read without a question.
#include "monitor/ChannelRowStore.h"
#include "monitor/TrendExport.h"
#include "monitor/TrendSetPoints.h"
#include "support/MonitorHarness.h"
#include "unitconfig/ConstantsStore.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeSetPointFile(const QString& folder, int sensorAddress, const QByteArray& content)
{
    const QString path = constantsFilePath(folder, kSensorConstantsFolder,
                                           QStringLiteral("ChannelConst_%1.txt").arg(sensorAddress));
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
        QTest::newRow("a channel, two minutes") << "Канал №3" << 11 * 3600 + 59 * 60.0 << 12 * 3600 + 60.0
                                                << "Канал №3, 14.05.2024, 11:59:00 – 12:01:00";
        QTest::newRow("all channels, the whole day")
            << "Все каналы" << 0.0 << 86400.0 << "Все каналы, 14.05.2024, 00:00:00 – 24:00:00";
        QTest::newRow("fractions round to the second")
            << "Канал №1" << 59.6 << 3599.4 << "Канал №1, 14.05.2024, 00:01:00 – 00:59:59";
    }
    void titleOfAPicture()
    {
        QFETCH(QString, what);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QString, title);
        QCOMPARE(trendTitle(what, QDate(2024, 5, 14), from, to), title);
    }

    void csvOfTheRowsInView()
    {
        // Rows made in an English locale still go out with the Russian decimal comma.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ChannelRowStore first;
        appendChannelRow(first, "09:59:59", "10.5", "30"); // before the stretch in view
        appendChannelRow(first, "10:00:00", "66.6", "25.5");
        appendChannelRow(first, "10:00:01", "66.7", "---");
        ChannelRowStore third;
        appendChannelRow(third, "10:30:00", "12", "-0.4");
        appendChannelRow(third, "11:00:01", "13", "1"); // after it

        const QByteArray csv = trendCsv({{0, &first, 0}, {2, &third, 0}}, 10 * 3600, 11 * 3600);
        // The header "Канал;Время;Влажность, %;Т2,град С" in Windows-1251.
        const QByteArray expected = QByteArray("\xCA\xE0\xED\xE0\xEB;\xC2\xF0\xE5\xEC\xFF;"
                                               "\xC2\xEB\xE0\xE6\xED\xEE\xF1\xF2\xFC, %;\xD2"
                                               "2,\xE3\xF0\xE0\xE4 \xD1\r\n"
                                               "1;10:00:00;66,6;25,5\r\n"
                                               "1;10:00:01;66,7;\r\n"
                                               "3;10:30:00;12;-0,4\r\n");
        QCOMPARE(csv, expected);
        // Rows before the day shown stay out.
        QCOMPARE(trendCsv({{0, &first, 2}}, 0, 86400).count('\n'), 2);
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void setPointsReadQuietly()
    {
        QTemporaryDir work;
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
        QCOMPARE(readAlarmSetPointsQuietly(work.path(), 0), AlarmSetPoints{});
    }
};

QTEST_MAIN(TrendFilesTest)
#include "tst_trendfiles.moc"
