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
