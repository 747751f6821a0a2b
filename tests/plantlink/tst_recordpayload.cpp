// The JSON the plant link publishes for a record, from the row the channel table shows.
#include "link/Windows1251.h"
#include "monitor/ChannelRowFormat.h"
#include "plantlink/RecordPayload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

namespace {
// Rows carry only a time of day; every parse in this file joins it to this one date.
const QDate kDay(2026, 12, 13);

// Rows are parsed from Windows-1251 bytes, so the Cyrillic alarm texts reach plantRecordFromRow in
// the encoding the table uses.
QByteArray cells(const QString& joined)
{
    return toWindows1251(joined);
}
} // namespace

class RecordPayloadTest : public QObject
{
    Q_OBJECT
private slots:
    // A row's nine tab-separated cells are the time, humidity, t1, t2, period, cs1, cs2, alarm
    // text and sensor address, in that order. For example "12,5" becomes humidity 12.5 and the
    // last cell "5" becomes sensor 5.
    void rowToJson_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("json");
        // The closing shared by the rows whose alarm cell is "-", which means no alarm.
        const QByteArray tail = R"(,"alarm":"none","state":"connected"})";
        QTest::newRow("every reading, Russian decimal comma")
            << "05:10:42\t12,5\t21,3\t20,9\t3701\t1,5\t0\t-\t5" << 1
            << QByteArray(R"({"time":"2026-12-13T05:10:42+03:00","channel":1,"sensor":5,"humidity":12.5,)"
                          R"("t1":21.3,"t2":20.9,"period":3701,"cs1":1.5,"cs2":0)") +
                   tail;
        // "---" in a temperature cell becomes null, while a real negative value such as -54,9
        // stays a number.
        QTest::newRow("invalid temperatures are null, negative kept")
            << "23:59:59\t66,6\t---\t-54,9\t0\t0\t6553,5\t-\t255" << 8
            << QByteArray(R"({"time":"2026-12-13T23:59:59+03:00","channel":8,"sensor":255,"humidity":66.6,)"
                          R"("t1":null,"t2":-54.9,"period":0,"cs1":0,"cs2":6553.5)") +
                   tail;
        // A point is read as well as a comma, and "Максимум" maps to "max". Period 65535 passes
        // through unchanged.
        QTest::newRow("decimal point of another locale")
            << "00:00:00\t0.1\t-0.4\t25\t65535\t0.3\t0.2\tМаксимум\t7" << 3
            << QByteArray(
                   R"({"time":"2026-12-13T00:00:00+03:00","channel":3,"sensor":7,"humidity":0.1,)"
                   R"("t1":-0.4,"t2":25,"period":65535,"cs1":0.3,"cs2":0.2,"alarm":"max","state":"connected"})");
        // The emergency-maximum alarm text maps to "crit".
        QTest::newRow("the highest alarm the row shows")
            << "01:02:03\t1\t1\t1\t1\t1\t1\tАвар. максимум\t1" << 2
            << QByteArray(R"({"time":"2026-12-13T01:02:03+03:00","channel":2,"sensor":1,"humidity":1,)"
                          R"("t1":1,"t2":1,"period":1,"cs1":1,"cs2":1,"alarm":"crit","state":"connected"})");
        // The three extra empty cells after the sensor address do not stop the row from parsing.
        QTest::newRow("minimum; archive fields after the ninth ignored")
            << "01:02:03\t1\t1\t1\t1\t1\t1\tМинимум\t1\t\t\t" << 2
            << QByteArray(R"({"time":"2026-12-13T01:02:03+03:00","channel":2,"sensor":1,"humidity":1,)"
                          R"("t1":1,"t2":1,"period":1,"cs1":1,"cs2":1,"alarm":"min","state":"connected"})");
    }
    void rowToJson()
    {
        QFETCH(QString, row);
        QFETCH(int, channel);
        QFETCH(QByteArray, json);
        // The parsed time uses the PC's local offset; the next two lines rebuild it at +03:00, so
        // the expected text is the same on any machine.
        const auto record = plantRecordFromRow(cells(row), kDay, channel);
        QVERIFY(record);
        PlantRecord moscow = *record;
        moscow.time = QDateTime(kDay, record->time.time(), QTimeZone(3 * 3600));
        QCOMPARE(recordPayload(moscow), json);
        // Also proves that each expected string is valid JSON.
        QVERIFY(!QJsonDocument::fromJson(json).isNull());
    }

    // Rows that must give no record: fewer than nine cells, an empty time cell, a sensor address
    // that is no number, and an empty row.
    void rowsThatAreNoRecords_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("too few cells") << "05:10:42\t12,5\t21,3";
        QTest::newRow("no time") << "\t12,5\t21,3\t20,9\t3701\t1,5\t0\t-\t5";
        QTest::newRow("address not a number") << "05:10:42\t12,5\t21,3\t20,9\t3701\t1,5\t0\t-\tНет";
        QTest::newRow("empty") << "";
    }
    void rowsThatAreNoRecords()
    {
        QFETCH(QString, row);
        QVERIFY(!plantRecordFromRow(cells(row), kDay, 1));
    }

    // Whatever locale wrote the table, the published numbers are the same.
    void sameJsonInEveryLocale()
    {
        // secondsOfDay 3600 + 61 is 01:01:01. The tenths fields are scaled by ten: 666 gives
        // humidity 66.6, -4 gives t2 -0.4, 15 gives cs1 1.5.
        ChannelRowValues values;
        values.secondsOfDay = 3600 + 61;
        values.humidityTenths = 666;
        values.t1Valid = false;
        values.t2Tenths = -4;
        values.period = 1234;
        values.cs1Tenths = 15;
        values.cs2Tenths = 2;
        values.alarm = AlarmColour::Emergency;
        values.sensorAddress = 42;
        const QByteArray russian =
            ChannelRowFormat(QLocale(QLocale::Russian, QLocale::Russia)).rowBytes(values);
        const QByteArray english = ChannelRowFormat(QLocale::c()).rowBytes(values);
        // Guards the test's premise: if both locales wrote the same text, the equal payloads below
        // would prove nothing.
        QVERIFY(russian != english);
        const auto fromRussian = plantRecordFromRow(russian, kDay, 4);
        const auto fromEnglish = plantRecordFromRow(english, kDay, 4);
        QVERIFY(fromRussian && fromEnglish);
        QCOMPARE(recordPayload(*fromRussian), recordPayload(*fromEnglish));
        const QJsonObject json = QJsonDocument::fromJson(recordPayload(*fromRussian)).object();
        // Humidity 666 tenths must read as 66.6 whichever decimal separator the row used.
        QCOMPARE(json.value("humidity").toDouble(), 66.6);
        QVERIFY(json.value("t1").isNull());
        QCOMPARE(json.value("t2").toDouble(), -0.4);
        // AlarmColour::Emergency must come out as "crit", the same word the alarm-text rows give.
        QCOMPARE(json.value("alarm").toString(), QStringLiteral("crit"));
        QCOMPARE(json.value("sensor").toInt(), 42);
    }

    // The offset is always written as a sign and hh:mm: UTC gives "+00:00", and a half-hour
    // western zone gives "-03:30".
    void timeCarriesTheOffset_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("text");
        const QTime t(5, 10, 42);
        QTest::newRow("east") << QDateTime(kDay, t, QTimeZone(3 * 3600))
                              << QByteArray("2026-12-13T05:10:42+03:00");
        QTest::newRow("UTC is +00:00")
            << QDateTime(kDay, t, QTimeZone::utc()) << QByteArray("2026-12-13T05:10:42+00:00");
        QTest::newRow("west, half hours")
            << QDateTime(kDay, t, QTimeZone(-(3 * 3600 + 1800))) << QByteArray("2026-12-13T05:10:42-03:30");
    }
    void timeCarriesTheOffset()
    {
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, text);
        QCOMPARE(timeWithOffset(time), text);
    }

    // With no zone in the row, the record takes the offset that local time has on that date at
    // that hour, daylight saving included.
    void localTimeUsesThePcOffset()
    {
        const auto record = plantRecordFromRow(cells("12:00:00\t1\t1\t1\t1\t1\t1\t-\t1"), kDay, 1);
        QVERIFY(record);
        QCOMPARE(record->time.offsetFromUtc(), QDateTime(kDay, QTime(12, 0)).offsetFromUtc());
    }

    void noSignalAndNotConnected()
    {
        // The 750 ms are dropped from the published time, which stays "05:10:42".
        const QDateTime time(kDay, QTime(5, 10, 42, 750), QTimeZone(3 * 3600));
        // In the output, 6 is the channel and 9 the sensor. Every reading is null and the state is
        // "no-signal".
        QCOMPARE(recordPayload(noSignalPlantRecord(time, 6, 9)),
                 QByteArray(R"({"time":"2026-12-13T05:10:42+03:00","channel":6,"sensor":9,"humidity":null,)"
                            R"("t1":null,"t2":null,"period":null,"cs1":null,"cs2":null,"alarm":"none",)"
                            R"("state":"no-signal"})"));
        // A channel with nothing connected publishes only its number and state, with no time or
        // readings.
        QCOMPARE(notConnectedPayload(3), QByteArray(R"({"channel":3,"state":"not-connected"})"));
    }
};

QTEST_GUILESS_MAIN(RecordPayloadTest)
#include "tst_recordpayload.moc"
