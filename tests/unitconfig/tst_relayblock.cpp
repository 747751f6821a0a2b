// Relay codes both ways, the relay block's bytes and refusals, and the grid file format of
// RelaySettings.tbl.
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "unitconfig/RelayBlock.h"

#include <QTest>
#include <QTextCodec>

namespace {
QByteArray cp1251(const QString& text)
{
    return QTextCodec::codecForName("windows-1251")->fromUnicode(text);
}

// A file as the user would see it in an editor, lines joined by CR LF.
QByteArray fileOf(const QStringList& lines)
{
    // gridFileContent ends its last line with CR LF too, so without the trailing CR LF added here
    // the byte-for-byte comparison in defaultFileBytes would fail.
    return cp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Two cells per relay in relay order, the assignment and then the level, all set to a free relay
// at Лог 1, which relayBlock().encode turns into the byte 0x80 for each relay.
QStringList defaultCells()
{
    QStringList cells;
    for (int relay = 0; relay < kRelayCount; ++relay)
        cells << QStringLiteral("Не используется.") << QStringLiteral("Лог 1");
    return cells;
}
} // namespace

class RelayBlockTest : public QObject
{
    Q_OBJECT
private slots:
    void assignmentChoices();
    void codesBothWays_data();
    void codesBothWays();
    void codesThatNameNoChoice_data();
    void codesThatNameNoChoice();
    void readAnswerIntoCells();
    void defaultsOnTheLine();
    void rowsThatNameNoChoiceAreRefused_data();
    void rowsThatNameNoChoiceAreRefused();
    void defaultFileBytes();
    void fileReadsBackAsWritten();
    void readingFiles_data();
    void readingFiles();
};

void RelayBlockTest::assignmentChoices()
{
    // The indices checked fit a free entry first, then four conditions per channel for channels 1
    // to 8. For example, channel 3 minimum is 1 + 2×4 + 2 = 11, and channel 8 steam is 1 + 7×4 + 3
    // = 32, the last of 33.
    const QStringList& choices = relayAssignmentChoices();
    QCOMPARE(choices.size(), 33);
    QCOMPARE(choices.at(0), QStringLiteral("Не используется."));
    QCOMPARE(choices.at(1), QStringLiteral("Канал 1 \"Авар. максимум\""));
    QCOMPARE(choices.at(11), QStringLiteral("Канал 3 \"Минимум\""));
    QCOMPARE(choices.at(32), QStringLiteral("Канал 8 \"Пар\""));
    QCOMPARE(relayLevelChoices(), (QStringList{"Лог 0", "Лог 1"}));
}

// The rows show how a code is built. Bit 7 is the level (0x80 gives Лог 1). Bits 4 to 6 are the
// condition: 1 alarm maximum, 2 maximum, 3 minimum, 4 steam. The low four bits are the channel.
// For example, 0xB5 = 0x80 | 0x30 | 5 is channel 5 minimum at Лог 1, and a free relay has
// condition 0.
void RelayBlockTest::codesBothWays_data()
{
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("code");
    QTest::newRow("free, Лог 0") << QStringLiteral("Не используется.") << QStringLiteral("Лог 0") << 0x00;
    QTest::newRow("free, Лог 1") << QStringLiteral("Не используется.") << QStringLiteral("Лог 1") << 0x80;
    QTest::newRow("channel 1 alarm maximum")
        << QStringLiteral("Канал 1 \"Авар. максимум\"") << QStringLiteral("Лог 0") << 0x11;
    QTest::newRow("channel 2 alarm maximum, Лог 1")
        << QStringLiteral("Канал 2 \"Авар. максимум\"") << QStringLiteral("Лог 1") << 0x92;
    QTest::newRow("channel 3 maximum")
        << QStringLiteral("Канал 3 \"Максимум\"") << QStringLiteral("Лог 0") << 0x23;
    QTest::newRow("channel 5 minimum, Лог 1")
        << QStringLiteral("Канал 5 \"Минимум\"") << QStringLiteral("Лог 1") << 0xB5;
    QTest::newRow("channel 8 steam") << QStringLiteral("Канал 8 \"Пар\"") << QStringLiteral("Лог 0") << 0x48;
}

void RelayBlockTest::codesBothWays()
{
    QFETCH(QString, assignment);
    QFETCH(QString, level);
    QFETCH(int, code);
    // Each row is checked both ways: the two texts must encode to the code, and the code must
    // decode back to exactly those texts.
    QCOMPARE(relayCode(assignment, level), std::optional<quint8>(quint8(code)));
    const RelayRowTexts texts = relayRowTexts(quint8(code));
    QCOMPARE(texts.assignment, assignment);
    QCOMPARE(texts.level, level);
}

void RelayBlockTest::codesThatNameNoChoice_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("level");
    // A free relay is free whatever channel its low bits hold.
    QTest::newRow("0x05") << 0x05 << QStringLiteral("Не используется.") << QStringLiteral("Лог 0");
    QTest::newRow("0x8F") << 0x8F << QStringLiteral("Не используется.") << QStringLiteral("Лог 1");
    // Codes no choice names still decode. The assignment shows the code as 0x and two upper-case
    // hex digits, while the level is still taken from bit 7. This covers conditions above 4, such
    // as 0x57, and channels 0 or above 8, such as 0x29 and 0xCF.
    QTest::newRow("condition 5") << 0x57 << QStringLiteral("0x57") << QStringLiteral("Лог 0");
    QTest::newRow("condition 7, Лог 1") << 0xF1 << QStringLiteral("0xF1") << QStringLiteral("Лог 1");
    QTest::newRow("channel 0") << 0x10 << QStringLiteral("0x10") << QStringLiteral("Лог 0");
    QTest::newRow("channel 9") << 0x29 << QStringLiteral("0x29") << QStringLiteral("Лог 0");
    QTest::newRow("channel 15, Лог 1") << 0xCF << QStringLiteral("0xCF") << QStringLiteral("Лог 1");
}

void RelayBlockTest::codesThatNameNoChoice()
{
    QFETCH(int, code);
    QFETCH(QString, assignment);
    QFETCH(QString, level);
    const RelayRowTexts texts = relayRowTexts(quint8(code));
    QCOMPARE(texts.assignment, assignment);
    QCOMPARE(texts.level, level);
}

void RelayBlockTest::readAnswerIntoCells()
{
    const RelayBlock& block = relayBlock();
    // One data byte per relay.
    QCOMPARE(block.answerDataSize(), 8);
    const ResponseFrame answer(1, FunctionCode::kRelayRead, QByteArray::fromHex("1192008048230000"));
    // The bytes map to assignment and level pairs in relay order. The fifth byte, 0x48, gives
    // channel 8 steam at Лог 0; 0x00 gives a free relay at Лог 0 and 0x80 a free relay at Лог 1.
    QCOMPARE(block.decode(answer),
             (QStringList{"Канал 1 \"Авар. максимум\"", "Лог 0", "Канал 2 \"Авар. максимум\"", "Лог 1",
                          "Не используется.", "Лог 0", "Не используется.", "Лог 1", "Канал 8 \"Пар\"",
                          "Лог 0", "Канал 3 \"Максимум\"", "Лог 0", "Не используется.", "Лог 0",
                          "Не используется.", "Лог 0"}));
}

void RelayBlockTest::defaultsOnTheLine()
{
    const BlockBytes bytes = relayBlock().encode(defaultCells());
    QVERIFY(bytes.converted());
    QCOMPARE(bytes.bytes, QByteArray(8, char(0x80)));
    // The settings window keeps this same value, 0xFEDF, after a signature request on its default
    // grid.
    QCOMPARE(blockSignature(bytes.bytes), quint16(0xFEDF));
    // A colon comes first, then address 01, function 44 and the eight data bytes as hex digits,
    // then BB, then CR LF. BB brings the byte sum to zero modulo 256: 0x01 + 0x44 + 8×0x80 =
    // 0x445, whose low byte 0x45 plus 0xBB is 0x100.
    QCOMPARE(encodeFrame(1, FunctionCode::kRelayWrite, bytes.bytes),
             QByteArray(":01448080808080808080BB\r\n"));
}

void RelayBlockTest::rowsThatNameNoChoiceAreRefused_data()
{
    QTest::addColumn<int>("relay");
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("warning");
    // Matching is exact: a different letter case or a trailing blank is refused just like a hex
    // code or an empty cell. The warning names the relay number and says whether the assignment or
    // the level was not picked.
    QTest::newRow("a code shown in hexadecimal") << 5 << QStringLiteral("0x57") << QStringLiteral("Лог 0")
                                                 << QStringLiteral("Назначение реле #5 не выбрано из списка");
    QTest::newRow("an empty assignment") << 1 << QString() << QStringLiteral("Лог 1")
                                         << QStringLiteral("Назначение реле #1 не выбрано из списка");
    QTest::newRow("a choice with another case")
        << 8 << QStringLiteral("Канал 1 \"авар. максимум\"") << QStringLiteral("Лог 1")
        << QStringLiteral("Назначение реле #8 не выбрано из списка");
    QTest::newRow("a level with a blank after it")
        << 2 << QStringLiteral("Канал 2 \"Пар\"") << QStringLiteral("Лог 1 ")
        << QStringLiteral("Активное состояние реле #2 не выбрано из списка");
    QTest::newRow("an empty level") << 7 << QStringLiteral("Не используется.") << QString()
                                    << QStringLiteral("Активное состояние реле #7 не выбрано из списка");
}

void RelayBlockTest::rowsThatNameNoChoiceAreRefused()
{
    QFETCH(int, relay);
    QFETCH(QString, assignment);
    QFETCH(QString, level);
    QFETCH(QString, warning);
    QStringList cells = defaultCells();
    // Relays are numbered from 1 in the warnings, so relay r's assignment is at index 2(r−1) and
    // its level right after it; relay 5 uses indices 8 and 9.
    cells[2 * (relay - 1)] = assignment;
    cells[2 * (relay - 1) + 1] = level;
    const BlockBytes bytes = relayBlock().encode(cells);
    QVERIFY(!bytes.converted());
    QCOMPARE(bytes.conversionError, warning);
    QCOMPARE(bytes.errorKind, int(kMessageWarning));
    // A refusal leaves no bytes at all rather than the bytes of the rows before the refused one.
    QVERIFY(bytes.bytes.isEmpty());
}

void RelayBlockTest::defaultFileBytes()
{
    // The first line gives columns and then rows. Lines starting with cw give a column's width.
    // Every other line gives column, then row, then text, so "1,1,X4 pin 2" is column 1 of relay
    // row 1. Row 0 holds the headers and column 0 the relay numbers.
    const QStringList lines{
        "4,9",
        "cw 0,64",
        "cw 1,67",
        "cw 2,192",
        "cw 3,128",
        "0,0,РЕЛЕ",
        "1,0,Описание",
        "2,0,Назанчение",
        "3,0,Активное состояние",
        "0,1,#1",
        "1,1,X4 pin 2",
        "2,1,Не используется.",
        "3,1,Лог 1",
        "0,2,#2",
        "1,2,X4 pin 3",
        "2,2,Не используется.",
        "3,2,Лог 1",
        "0,3,#3",
        "1,3,X4 pin 4",
        "2,3,Не используется.",
        "3,3,Лог 1",
        "0,4,#4",
        "1,4,X4 pin 5",
        "2,4,Не используется.",
        "3,4,Лог 1",
        "0,5,#5",
        "1,5,X4 pin 7",
        "2,5,Не используется.",
        "3,5,Лог 1",
        "0,6,#6",
        "1,6,X4 pin 8",
        "2,6,Не используется.",
        "3,6,Лог 1",
        "0,7,#7",
        "1,7,X4 pin 6",
        "2,7,Не используется.",
        "3,7,Лог 1",
        "0,8,#8",
        "1,8,X4 pin 9",
        "2,8,Не используется.",
        "3,8,Лог 1",
    };
    const QByteArray content = gridFileContent(relayGridDefaults());
    QCOMPARE(content, fileOf(lines));
    // "РЕЛЕ" in Windows-1251.
    QVERIFY(content.contains("0,0,\xD0\xC5\xCB\xC5\r\n"));
}

void RelayBlockTest::fileReadsBackAsWritten()
{
    GridTexts written = relayGridDefaults();
    written.setText(2, 3, QStringLiteral("Канал 4 \"Пар\""));
    // A CR LF inside a cell is written as a TAB byte and a BS byte, so the cell stays on one file
    // line. The comma needs no escape because a cell's text is everything after its second comma.
    written.setText(1, 6, QStringLiteral("line one\r\nline two, with a comma"));
    written.setText(3, 8, QString()); // an empty cell has no line
    // A changed column width has to survive the round trip as well.
    written.setColumnWidth(2, 250);
    const QByteArray content = gridFileContent(written);
    QVERIFY(content.contains("1,6,line one\t\x08line two, with a comma\r\n"));
    QVERIFY(!content.contains("3,8,"));

    // Reading starts from the template, not the defaults, so the equality shows the file alone
    // carries every default text and width. The cell left empty needs no line because the
    // template's cell is empty too.
    GridTexts read = relayGridTemplate();
    QVERIFY(applyGridFile(content, read));
    QCOMPARE(read, written);
}

void RelayBlockTest::readingFiles_data()
{
    // Each row reads a file into a fresh template and checks one value: the text at column and
    // row, or, with a negative row, the column's width written as a decimal number.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("column"); // a cell or column width the file changes
    QTest::addColumn<int>("row");    // -1: the width of `column`
    QTest::addColumn<QString>("expected");

    const QString headerText = QStringLiteral("Назанчение");
    QTest::newRow("a cell text holding commas")
        << fileOf({"4,9", "2,4,Канал 1 \"Пар\", и ещё, запятые"}) << true << 2 << 4
        << QStringLiteral("Канал 1 \"Пар\", и ещё, запятые");
    // The file names only cell 2,4, so the header at 2,0 keeps the template's text.
    QTest::newRow("cells the file does not name keep their text")
        << fileOf({"4,9", "2,4,x"}) << true << 2 << 0 << headerText;
    QTest::newRow("a width") << fileOf({"4,9", "cw 2,250"}) << true << 2 << -1 << QStringLiteral("250");
    // cw 4 names a fifth column the four-column grid lacks; that line is skipped and the following
    // width still applies.
    QTest::newRow("a width for a column the grid lacks")
        << fileOf({"4,9", "cw 4,10", "cw 2,100"}) << true << 2 << -1 << QStringLiteral("100");
    QTest::newRow("lines ending in LF alone")
        << cp1251(QStringLiteral("4,9\n3,2,Лог 0\n")) << true << 3 << 2 << QStringLiteral("Лог 0");
    QTest::newRow("a last line without CR LF")
        << cp1251(QStringLiteral("4,9\r\n3,2,Лог 0")) << true << 3 << 2 << QStringLiteral("Лог 0");
    QTest::newRow("an empty line") << fileOf({"4,9", "", "3,2,Лог 0"}) << true << 3 << 2
                                   << QStringLiteral("Лог 0");
    // A size line other than 4 by 9 makes the whole file unreadable, so even its valid cell lines
    // are not applied.
    QTest::newRow("another number of columns") << fileOf({"3,9", "2,4,x"}) << false << 2 << 0 << headerText;
    QTest::newRow("another number of rows") << fileOf({"4,10", "2,4,x"}) << false << 2 << 0 << headerText;
    QTest::newRow("a grid of no size") << fileOf({"0,0"}) << false << 2 << 0 << headerText;
    // Lines that cannot be used set nothing; the rest of the file still counts.
    QTest::newRow("a cell right of the grid")
        << fileOf({"4,9", "2,0,x", "4,1,y"}) << true << 2 << 0 << QStringLiteral("x");
    QTest::newRow("a cell below the grid")
        << fileOf({"4,9", "2,0,x", "0,9,y"}) << true << 2 << 0 << QStringLiteral("x");
    QTest::newRow("a line that is no cell")
        << fileOf({"4,9", "2,0,x", "Лог 1"}) << true << 2 << 0 << QStringLiteral("x");
    // Neither a width that is no number nor a negative width is applied, so column 2 keeps the
    // template's width.
    QTest::newRow("a width that is no number") << fileOf({"4,9", "cw 2,wide", "cw 2,-1"}) << true << 2 << -1
                                               << QString::number(relayGridTemplate().columnWidth(2));
    // The UTF-8 byte-order mark in front of the size line is ignored although the rest of the file
    // is Windows-1251.
    QTest::newRow("a byte-order mark before the size")
        << "\xEF\xBB\xBF" + fileOf({"4,9", "2,0,x"}) << true << 2 << 0 << QStringLiteral("x");
    QTest::newRow("a Ctrl-Z after the last line")
        << fileOf({"4,9", "2,0,x"}) + "\x1A" << true << 2 << 0 << QStringLiteral("x");
    QTest::newRow("an empty file") << QByteArray() << false << 2 << 0 << headerText;
}

void RelayBlockTest::readingFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, expected);
    GridTexts grid = relayGridTemplate();
    QCOMPARE(applyGridFile(content, grid), readable);
    // row picks what is compared: a negative row compares the column's width as text, any other
    // row the cell's text.
    QCOMPARE(row < 0 ? QString::number(grid.columnWidth(column)) : grid.text(column, row), expected);
    // An unreadable file changes nothing at all.
    if (!readable)
        QCOMPARE(grid, relayGridTemplate());
}

QTEST_GUILESS_MAIN(RelayBlockTest)
#include "tst_relayblock.moc"
