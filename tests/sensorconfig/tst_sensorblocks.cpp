// The two blocks of a sensor without the window: cell texts to the bytes on the line and back,
// the opening format of file values, and the lines of their files.
#include "link/FunctionCodes.h"
#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorConstBlock.h"
#include "unitconfig/ConstantsTextFile.h"

#include <QLocale>
#include <QTest>

namespace {
// The five visible grid rows in the Russian locale, from top to bottom CD1, CD2, K, T01 and СК1.
// They go into words 1, 2, 6, 9 and 12 of the block.
const QStringList kDefaultSensorCells{"104,2", "130,5", "0,2003", "3701", "235,8"};

// The 56 bytes of the sensor block: word 0 is 65 low byte first, then words 1 .. 27.
QByteArray sensorBlockBytes(const QMap<int, quint16>& words)
{
    // 0x41 is 65, the fixed word 0 that also opens every sensor file.
    QByteArray bytes("\x41\x00", 2);
    // Words are sent high byte first: 28 words make 2 + 27 × 2 = 56 bytes.
    for (int k = 1; k < kSensorConstWords; ++k) {
        // A word missing from the map is sent as zero.
        const quint16 word = words.value(k);
        bytes.append(char(word >> 8));
        bytes.append(char(word & 0xFF));
    }
    return bytes;
}
} // namespace

class SensorBlocksTest : public QObject
{
    Q_OBJECT
private slots:
    // The Russian locale makes the comma the decimal separator for every conversion in this case,
    // which is why "104.2" is refused below.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Rows 0, 1 and 4 are stored in tenths (104,2 gives 1042), row 2 (K) in ten-thousandths
    // (0,2003 gives 2003), and row 3 as a whole number. Values are truncated toward zero, then
    // reduced to 16 bits.
    void cellToWord_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("word"); // -1: not a number
        QTest::newRow("CD1 104,2") << 0 << QStringLiteral("104,2") << 1042;
        QTest::newRow("K 0,2003") << 2 << QStringLiteral("0,2003") << 2003;
        // The product is 28.999999999999996 in binary; 15 digits make it 29.
        QTest::newRow("K 0,0029 is 29, not 28") << 2 << QStringLiteral("0,0029") << 29;
        QTest::newRow("K 0,20035 is truncated") << 2 << QStringLiteral("0,20035") << 2003;
        QTest::newRow("T01 3701,9 is truncated") << 3 << QStringLiteral("3701,9") << 3701;
        QTest::newRow("СК1 235,8") << 4 << QStringLiteral("235,8") << 2358;
        // -1,5 gives -15, and -15 as 16 bits is 65536 - 15 = 65521, which is 0xFFF1.
        QTest::newRow("CD1 -1,5 in two's complement") << 0 << QStringLiteral("-1,5") << 0xFFF1;
        // 70000 - 65536 = 4464.
        QTest::newRow("T01 70000 keeps its low 16 bits") << 3 << QStringLiteral("70000") << 4464;
        // -0,05 is -0.5 tenths, which truncates to 0, not to -1.
        QTest::newRow("CD2 -0,05 truncates to 0") << 1 << QStringLiteral("-0,05") << 0;
        // 1E20 × 10000 = 1E24 = 2^24 × 5^24, so its low 16 bits are all zero.
        QTest::newRow("huge K keeps its low 16 bits") << 2 << QStringLiteral("1E20") << 0;
        QTest::newRow("a point is no decimal separator here") << 0 << QStringLiteral("104.2") << -1;
        QTest::newRow("letters") << 1 << QStringLiteral("abc") << -1;
        QTest::newRow("empty cell") << 4 << QString() << -1;
        // 1E400 does not fit in a double, so the cell gives no word at all rather than a wrapped
        // one.
        QTest::newRow("beyond double") << 3 << QStringLiteral("1E400") << -1;
    }
    void cellToWord()
    {
        QFETCH(int, row);
        QFETCH(QString, cell);
        QFETCH(int, word);
        // A word of -1 in the data means the conversion must fail.
        const std::optional<quint16> converted = sensorCellWord(cell, row);
        QCOMPARE(converted.has_value(), word >= 0);
        if (converted)
            QCOMPARE(int(*converted), word);
    }

    // The write frame of a sensor block and the signature computed over those same 56 bytes; the
    // expected signatures are taken as given.
    void writeBytesAndSignatures_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("signature");
        // 0x0412 = 1042, 0x0519 = 1305, 0x07D3 = 2003, 0x0E75 = 3701 and 0x0936 = 2358: the
        // default cells scaled as in cellToWord.
        QTest::newRow("defaults") << kDefaultSensorCells
                                  << sensorBlockBytes(
                                         {{1, 0x0412}, {2, 0x0519}, {6, 0x07D3}, {9, 0x0E75}, {12, 0x0936}})
                                  << 0x3A6C;
        // -1,5 becomes 0xFFF1, 0,0029 becomes 29 = 0x001D, and 3701,9 is truncated to 3701 =
        // 0x0E75. A change to one word changes the signature.
        QTest::newRow("negative CD1, small K")
            << QStringList{"-1,5", "130,5", "0,0029", "3701,9", "235,8"}
            << sensorBlockBytes({{1, 0xFFF1}, {2, 0x0519}, {6, 0x001D}, {9, 0x0E75}, {12, 0x0936}}) << 0x4CCD;
    }
    void writeBytesAndSignatures()
    {
        QFETCH(QStringList, cells);
        QFETCH(QByteArray, bytes);
        QFETCH(int, signature);
        const BlockBytes encoded = sensorConstBlock().encode(cells);
        // Every cell must convert before bytes or a signature mean anything.
        QVERIFY(encoded.converted());
        QCOMPARE(encoded.bytes.size(), 56);
        QCOMPARE(encoded.bytes, bytes);
        QCOMPARE(int(blockSignature(encoded.bytes)), signature);
    }

    // The error quotes the cell exactly as typed; here it holds a letter O where the zero should
    // be.
    void cellThatIsNoNumberNamesItself()
    {
        QStringList cells = kDefaultSensorCells;
        cells[3] = QStringLiteral("37O1");
        QCOMPARE(sensorConstBlock().encode(cells).conversionError,
                 QStringLiteral("'37O1' is not a valid floating point value"));
    }

    // The 27 data bytes of a read answer are the sensor address followed by words 0 to 12. Word k
    // has its high byte at 2k + 1, so CD1 (word 1) is at 3, CD2 at 5, K at 13, T01 at 19 and СК1
    // at 25.
    void readAnswerToTexts_data()
    {
        QTest::addColumn<int>("at"); // the data byte of the word's high byte
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("CD1 04 12") << 3 << QByteArray::fromHex("0412") << 0 << QStringLiteral("104,2");
        QTest::newRow("T01 FF FF") << 19 << QByteArray::fromHex("FFFF") << 3 << QStringLiteral("65535");
        QTest::newRow("K 00 01") << 13 << QByteArray::fromHex("0001") << 2 << QStringLiteral("0,0001");
        // Read words are unsigned: 0xFFFF in a tenths row is 6553,5, not -0,1.
        QTest::newRow("СК1 FF FF unsigned")
            << 25 << QByteArray::fromHex("FFFF") << 4 << QStringLiteral("6553,5");
        QTest::newRow("CD2 00 00") << 5 << QByteArray::fromHex("0000") << 1 << QStringLiteral("0");
    }
    void readAnswerToTexts()
    {
        QFETCH(int, at);
        QFETCH(QByteArray, word);
        QFETCH(int, row);
        QFETCH(QString, text);
        // Every other word is zero, so only the row under test shows a nonzero text.
        QByteArray data(27, '\0');
        data[0] = 5; // the sensor address is not read
        data.replace(at, 2, word);
        const SensorConstBlock& block = sensorConstBlock();
        QCOMPARE(block.answerDataSize(), 27);
        // Unit 1 with the sensor constants read code, as the unit would answer.
        QCOMPARE(block.decode(ResponseFrame(1, FunctionCode::kSensorConstRead, data)).at(row), text);
    }

    // A float from a sensor file turns into the cell text shown on opening: five significant
    // digits in the locale's format. T01 is cut to a whole number, and an exponent appears from
    // six integer digits on. K writes a four-digit exponent where the other rows write one digit.
    void fileValueOnOpening_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("CD1 104.2") << 0 << 104.2f << QStringLiteral("104,2");
        QTest::newRow("K 0.2003") << 2 << 0.2003f << QStringLiteral("0,2003");
        QTest::newRow("T01 3701.9 truncated") << 3 << 3701.9f << QStringLiteral("3701");
        QTest::newRow("T01 -0.5 is 0") << 3 << -0.5f << QStringLiteral("0");
        // 12345.6 rounded to five significant digits is 12346.
        QTest::newRow("five significant digits") << 1 << 12345.6f << QStringLiteral("12346");
        QTest::newRow("six integer digits: exponent") << 0 << 123456.0f << QStringLiteral("1,2346E+5");
        // 99999.7 rounds to 100000, which has six integer digits and therefore takes an exponent.
        QTest::newRow("rounding up to six digits") << 4 << 99999.7f << QStringLiteral("1E+5");
        QTest::newRow("K with four exponent digits") << 2 << 123456.0f << QStringLiteral("1,2346E+0005");
        QTest::newRow("0.00001 still fixed") << 0 << 0.00001f << QStringLiteral("0,00001");
        // 0.000001 is below 0.00001, the smallest value K still shows in fixed form.
        QTest::newRow("K below 0.00001") << 2 << 0.000001f << QStringLiteral("1E-0006");
        QTest::newRow("negative") << 1 << -1.5f << QStringLiteral("-1,5");
        QTest::newRow("zero") << 4 << 0.0f << QStringLiteral("0");
    }
    void fileValueOnOpening()
    {
        QFETCH(int, row);
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(sensorFileValueText(value, row), text);
        // What the window shows converts again when it is written.
        QVERIFY(sensorCellWord(text, row).has_value());
    }

    // A number is read from the start of a file line. A point or a comma is accepted as the
    // separator, and it stops at ';' or at any character that cannot continue the number. A value
    // of NaN in the data means no value is expected.
    void decimalLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<double>("value"); // NaN: no value
        const double none = qQNaN();
        QTest::newRow("point") << QByteArray("104.2;") << 104.2;
        QTest::newRow("comma") << QByteArray("104,2;") << 104.2;
        QTest::newRow("no closing ';' loses no digit") << QByteArray("104") << 104.0;
        QTest::newRow("blanks, sign, exponent") << QByteArray("  -3,5e2;") << -350.0;
        QTest::newRow("an 'e' without digits ends the number") << QByteArray("7e;") << 7.0;
        QTest::newRow("leading point") << QByteArray(".5;") << 0.5;
        QTest::newRow("plus sign") << QByteArray("+2;") << 2.0;
        QTest::newRow("empty cell") << QByteArray(";") << none;
        QTest::newRow("empty line") << QByteArray() << none;
        QTest::newRow("letters") << QByteArray("abc;") << none;
        // 1e999 does not fit in a double, so the line gives no value.
        QTest::newRow("beyond double") << QByteArray("1e999;") << none;
        // The line begins with a valid "1;", but at 52 bytes it is refused as a whole.
        QTest::newRow("overlong") << QByteArray("1;" + QByteArray(50, ' ')) << none;
    }
    void decimalLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(double, value);
        const std::optional<double> read = lineDecimalValue(line);
        QCOMPARE(read.has_value(), !qIsNaN(value));
        if (read)
            QCOMPARE(*read, value);
    }

    void sensorFileLines()
    {
        const SensorConstBlock& block = sensorConstBlock();
        QCOMPARE(
            constantsFileContent(block.defaultFileLines()),
            QByteArray(
                "65;\r\n104.2;\r\n130.5;\r\n0;\r\n0;\r\n0;\r\n0.2003;\r\n0;\r\n0;\r\n3701;\r\n0;\r\n0;\r\n"
                "235.8;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n"
                "0;\r\n0;\r\n"));
        // Cells go in as they stand, with the locale's separator and whatever else they hold.
        const QStringList lines = block.fileLines({"1,5", "x", "", "3701", "-2"});
        // Always one line per word, however few cells are given.
        QCOMPARE(lines.size(), kSensorConstWords);
        QCOMPARE(lines.mid(0, 3), (QStringList{"65;", "1,5;", "x;"}));
        // An empty cell gives a line holding only ';'.
        QCOMPARE(lines.at(6), QStringLiteral(";"));
        QCOMPARE(lines.at(9), QStringLiteral("3701;"));
        QCOMPARE(lines.at(12), QStringLiteral("-2;"));
        QCOMPARE(lines.count(QStringLiteral("0;")), kSensorConstWords - 6);
    }

    // A file's lines are loaded into a table, and the table then fills a grid. gridTexts keeps the
    // grid's own text wherever the table holds no value for that row.
    void tablesIntoGrids_data()
    {
        QTest::addColumn<bool>("sensor");               // otherwise the channel set-points
        QTest::addColumn<QList<QByteArray>>("earlier"); // another sensor's file loaded before
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QList<QByteArray> none;
        QTest::newRow("sensor defaults")
            << true << none
            << splitConstantsLines(constantsFileContent(sensorConstBlock().defaultFileLines()))
            << QStringList(5, QString()) << kDefaultSensorCells;
        // A row whose line holds no number keeps what its grid showed; so do rows past the file.
        QTest::newRow("sensor file cut short, comma and bad lines")
            << true << none << QList<QByteArray>{"65;", "99,5;", ";", "0;", "0;", "0;", "x"}
            << QStringList{"1", "2", "3", "4", "5"} << QStringList{"99,5", "2", "3", "4", "5"};
        QTest::newRow("set-points") << false << none << QList<QByteArray>{"7;", "abc;", " -3;"}
                                    << QStringList{"5", "20", "30"} << QStringList{"7", "20", "-3"};
        // Only the first three lines count; the other nine are ignored.
        QTest::newRow("set-points beyond the ninth line") << false << none << QList<QByteArray>(12, "1;")
                                                          << QStringList(3, QString()) << QStringList(3, "1");
        // The tables serve every channel in turn: the sensor loaded before lends no value.
        QTest::newRow("sensor: a bad line takes nothing from the sensor before")
            << true << QList<QByteArray>{"65;", "104;", "7;"} << QList<QByteArray>{"65;", "", "x;"}
            << QStringList(5, QString()) << QStringList(5, QString());
        // "" and "abc;" leave rows 0 and 1 empty, even though the earlier file had 5 and 20 there.
        QTest::newRow("set-points: a bad line takes nothing from the sensor before")
            << false << QList<QByteArray>{"5;", "20;", "30;"} << QList<QByteArray>{"", "abc;", "9;"}
            << QStringList(3, QString()) << QStringList{"", "", "9"};
    }
    void tablesIntoGrids()
    {
        QFETCH(bool, sensor);
        QFETCH(QList<QByteArray>, earlier);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        // Both table types get the same two loads, so the earlier file can only show through if a
        // table keeps stale values.
        if (sensor) {
            SensorConstTable table;
            table.applyFileLines(earlier);
            table.applyFileLines(lines);
            QCOMPARE(table.gridTexts(before), after);
        } else {
            ChannelConstTable table;
            table.applyFileLines(earlier);
            table.applyFileLines(lines);
            QCOMPARE(table.gridTexts(before), after);
        }
    }

    void setPointFile()
    {
        // The file name carries the sensor address, not the channel.
        QCOMPARE(channelConstFileName(12), QStringLiteral("ChannelConst_12.txt"));
        QCOMPARE(sensorConstFileName(5), QStringLiteral("SensorConst_5.txt"));
        // A set-point file is nine lines: the three cells, then six zero lines.
        QCOMPARE(constantsFileContent(channelConstBlock().fileLines({"5", "20", "30"})),
                 QByteArray("5;\r\n20;\r\n30;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n"));
    }
};

QTEST_GUILESS_MAIN(SensorBlocksTest)
#include "tst_sensorblocks.moc"
