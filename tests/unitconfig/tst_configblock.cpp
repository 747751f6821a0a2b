// Cell texts of integer blocks into the bytes on the line, and what does not convert.
#include "unitconfig/UnitConstantsBlocks.h"

#include <QTest>

class ConfigBlockTest : public QObject
{
    Q_OBJECT
private slots:
    void cellsToBytes_data();
    void cellsToBytes();
    void setPointLayoutFitsTheChannelBlock();
};

void ConfigBlockTest::cellsToBytes_data()
{
    QTest::addColumn<bool>("connectionTable"); // otherwise the unit constants
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("rowBytes"); // empty: the conversion fails
    QTest::addColumn<QString>("error");

    // Addresses keep their low 8 bits, constants their low 16 bits: no range check.
    QTest::newRow("address 300 goes as 44")
        << true << 2 << QStringLiteral("300") << QByteArray("\x2C\x03", 2) << QString();
    // A connection-table row is the address's low byte followed by the row number counted from 1:
    // row 7 with -1 gives FF 08, just as row 2 with 300 (0x12C) gives 2C 03.
    QTest::newRow("address -1 goes as 255")
        << true << 7 << QStringLiteral("-1") << QByteArray("\xFF\x08", 2) << QString();
    QTest::newRow("address with blanks before it")
        << true << 0 << QStringLiteral(" 7") << QByteArray("\x07\x01", 2) << QString();
    QTest::newRow("constant -1 goes as 65535")
        << false << 3 << QStringLiteral("-1") << QByteArray("\xFF\xFF", 2) << QString();
    // A constant goes high byte first: 70000 is 0x11170, and its low 16 bits, 0x1170, are 4464.
    QTest::newRow("constant 70000 goes as 4464")
        << false << 9 << QStringLiteral("70000") << QByteArray("\x11\x70", 2) << QString();
    // A text with anything beyond an integer fails as a whole, and the message quotes the cell as
    // typed.
    QTest::newRow("letters") << false << 1 << QStringLiteral("12abc") << QByteArray()
                             << QStringLiteral("'12abc' is not a valid integer value");
    QTest::newRow("decimal comma") << false << 5 << QStringLiteral("1,5") << QByteArray()
                                   << QStringLiteral("'1,5' is not a valid integer value");
    // An empty cell fails as well, leaving the quotes in the message empty.
    QTest::newRow("empty cell") << true << 4 << QString() << QByteArray()
                                << QStringLiteral("'' is not a valid integer value");
}

void ConfigBlockTest::cellsToBytes()
{
    QFETCH(bool, connectionTable);
    QFETCH(int, row);
    QFETCH(QString, cell);
    QFETCH(QByteArray, rowBytes);
    QFETCH(QString, error);

    const IntegerBlock& block = connectionTable ? connectionTableBlock() : unitConstantsBlock();
    // Every other cell holds a valid 0, so only the cell under test can make the conversion fail.
    QStringList cells(block.cellCount(), QStringLiteral("0"));
    cells[row] = cell;
    const BlockBytes converted = block.encode(cells);
    QCOMPARE(converted.conversionError, error);
    // On failure only the message is checked; the bytes are not examined.
    if (!error.isEmpty())
        return;
    // Each cell takes two bytes, so a row's bytes start at twice its index.
    QCOMPARE(converted.bytes.size(), 2 * block.cellCount());
    QCOMPARE(converted.bytes.mid(2 * row, 2), rowBytes);
    // The file keeps the text as it stands.
    QCOMPARE(block.fileLines(cells).at(row),
             connectionTable ? cell + QStringLiteral("; ") + QString::number(row + 1) + QStringLiteral(";")
                             : cell + QStringLiteral(";"));
}

void ConfigBlockTest::setPointLayoutFitsTheChannelBlock()
{
    // The channel set-points: three words shown, six kept as 0 and a closing 0 byte; the
    // read answer carries the sensor address first. Their signature of 5, 20, 30 is 0xDC01.
    const IntegerBlock setPoints(
        IntegerBlockLayout{IntegerRowBytes::kWordHighFirst,
                           {QStringLiteral("5"), QStringLiteral("20"), QStringLiteral("30")},
                           13,
                           6,
                           1});
    const BlockBytes bytes =
        setPoints.encode({QStringLiteral("5"), QStringLiteral("20"), QStringLiteral("30")});
    // Three words, high byte first (00 05, 00 14, 00 1E), then 13 zero bytes: six zero words and
    // the closing byte.
    QCOMPARE(bytes.bytes, QByteArray::fromHex("00050014001E") + QByteArray(13, '\0'));
    QCOMPARE(blockSignature(bytes.bytes), quint16(0xDC01));
    // The file carries the three shown values and the six kept zeros, nine lines in all.
    QCOMPARE(setPoints.defaultFileLines(),
             (QStringList{"5;", "20;", "30;", "0;", "0;", "0;", "0;", "0;", "0;"}));
    // The read answer holds one address byte before the three words: 1 + 3 × 2 = 7 bytes.
    QCOMPARE(setPoints.answerDataSize(), 7);
    // Decoding skips the leading 0C and reads each word high byte first, so FF FF shows as 65535,
    // with no sign.
    QCOMPARE(setPoints.decode(ResponseFrame(1, 54, QByteArray::fromHex("0CFFFF0014001E"))),
             (QStringList{"65535", "20", "30"}));
}

QTEST_GUILESS_MAIN(ConfigBlockTest)
#include "tst_configblock.moc"
