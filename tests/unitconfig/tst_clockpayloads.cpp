// The unit's clock on the line: the code 77 data from a moment, and the label of a code 78 answer.
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "unitconfig/ClockPayloads.h"

#include <QTest>

class ClockPayloadsTest : public QObject
{
    Q_OBJECT
private slots:
    void writeData_data();
    void writeData();
    void writeFrameOfTheExample();
    void label_data();
    void label();
};

// Each data row is seconds, minutes, hours, day, month and year minus 2000, one byte each, then
// two zero bytes: 09:07:05 on 3 September 2011 gives 05 07 09 03 09 0B 00 00.
void ClockPayloadsTest::writeData_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("3 September 2011 09:07:05")
        << QDateTime(QDate(2011, 9, 3), QTime(9, 7, 5)) << QByteArray::fromHex("05070903090B0000");
    QTest::newRow("last second of 2099")
        << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)) << QByteArray::fromHex("3B3B171F0C630000");
    // Only the low 8 bits of the year minus 2000 are kept: 1999 gives -1, sent as FF, and 2256
    // gives 256, sent as 00.
    QTest::newRow("1999 wraps to 255")
        << QDateTime(QDate(1999, 1, 1), QTime(0, 0)) << QByteArray::fromHex("0000000101FF0000");
    QTest::newRow("2256 wraps to 0") << QDateTime(QDate(2256, 2, 29), QTime(12, 0))
                                     << QByteArray::fromHex("00000C1D02000000");
}

void ClockPayloadsTest::writeData()
{
    QFETCH(QDateTime, moment);
    QFETCH(QByteArray, data);
    QCOMPARE(clockWriteData(moment), data);
}

void ClockPayloadsTest::writeFrameOfTheExample()
{
    const QDateTime moment(QDate(2011, 9, 3), QTime(9, 7, 5));
    // The expected frame is ':' followed by address 01, code 4D (77), the eight data bytes and 86,
    // which is 0x100 minus their sum 0x7A, then CR LF, all as hex digits.
    QCOMPARE(encodeFrame(1, FunctionCode::kClockWrite, clockWriteData(moment)),
             QByteArray(":014D05070903090B000086\r\n"));
}

// The answer's first six bytes are laid out as in the write; the label shows the day, the month's
// name, 2000 plus the year byte, two spaces, then the time.
void ClockPayloadsTest::label_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text"); // null: no label from this answer
    QTest::newRow("3 September 2011 09:07:05")
        << QByteArray::fromHex("05070903090B") << QStringLiteral("3 Сентября 2011  09:07:05");
    QTest::newRow("07:05:00 keeps its zeros")
        << QByteArray::fromHex("000507010107") << QStringLiteral("1 Января 2007  07:05:00");
    // A month outside 1 to 12 leaves its name empty, so two spaces stand between the day and the
    // year.
    QTest::newRow("month 13 has no name")
        << QByteArray::fromHex("050709030D0B") << QStringLiteral("3  2011  09:07:05");
    QTest::newRow("month 0 has no name")
        << QByteArray::fromHex("05070903000B") << QStringLiteral("3  2011  09:07:05");
    QTest::newRow("December, with bytes after the six")
        << QByteArray::fromHex("3B3B171F0C63AABB") << QStringLiteral("31 Декабря 2099  23:59:59");
    // Nothing is checked against the calendar: day 0x20 prints as 32 and year 0xFF as 2255, and
    // the time fields are padded to two digits, so hour 0 shows as 00 while 100 and 255 print in
    // full.
    QTest::newRow("bytes beyond the calendar as they come")
        << QByteArray::fromHex("FF6400200CFF") << QStringLiteral("32 Декабря 2255  00:100:255");
    // Fewer than six data bytes give no label at all, which a null text in this column stands for.
    QTest::newRow("five bytes are too short") << QByteArray::fromHex("05070903090B").left(5) << QString();
    QTest::newRow("no bytes") << QByteArray() << QString();
}

void ClockPayloadsTest::label()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    const std::optional<QString> label = unitClockText(ResponseFrame(1, FunctionCode::kClockRead, data));
    // A label must exist exactly when the expected text is not null, and then it must match that
    // text.
    QCOMPARE(label.has_value(), !text.isNull());
    if (label)
        QCOMPARE(*label, text);
}

QTEST_GUILESS_MAIN(ClockPayloadsTest)
#include "tst_clockpayloads.moc"
