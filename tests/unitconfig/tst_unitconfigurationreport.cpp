// The commissioning record: its CSV read back byte for byte, its PDF read back with poppler's
// tools (an A4 page, every row whole, the heading repeated on the pages a long table takes).
#include "link/Windows1251.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "unitconfig/UnitConfigurationReport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Sets every field, so a test can state a whole row in one call; std::nullopt for a signature is
// the absent value that the CSV writes as an empty cell, as in the "нет файла" line of
// csvHoldsEveryRowAsShown.
UnitConfigurationRow row(int unit, const QString& block, const QString& file,
                         std::optional<quint16> fileSignature, std::optional<quint16> unitSignature,
                         BlockState state)
{
    UnitConfigurationRow r;
    r.unitAddress = unit;
    r.blockName = block;
    r.fileName = file;
    r.fileSignature = fileSignature;
    r.unitSignature = unitSignature;
    r.state = state;
    return r;
}

// Each unit gets 3 + 2 × 8 = 19 rows, which between them use all five block states, so one unit
// gives 19 rows and four units give 76. madeAt is fixed so that the date and time can be matched
// as text.
UnitConfigurationRecord sampleRecord(int units)
{
    UnitConfigurationRecord record;
    record.madeAt = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7));
    record.userName = QStringLiteral("наладчик");
    for (int unit = 1; unit <= units; ++unit) {
        record.firmware[unit] = QStringLiteral("ID прошивки: VT2-M00-SIM; версия 3");
        record.rows << row(unit, QStringLiteral("Таблица подключений"), QStringLiteral("ConnectionTable.txt"),
                           0xAFD7, 0xAFD7, BlockState::Matches)
                    << row(unit, QStringLiteral("Константы БО"), QStringLiteral("ConstBO.txt"), 0x1234,
                           0x0A0B, BlockState::Differs)
                    << row(unit, QStringLiteral("Выходы РЕЛЕ"), QStringLiteral("RelaySettings.tbl"),
                           std::nullopt, std::nullopt, BlockState::NoFile);
        for (int channel = 1; channel <= 8; ++channel)
            record.rows << row(unit, QStringLiteral("Канал %1: уставки, датчик %1").arg(channel),
                               QStringLiteral("ChannelConst_%1.txt").arg(channel), 0xDC01, std::nullopt,
                               BlockState::NoAnswer)
                        << row(unit, QStringLiteral("Канал %1: константы датчика %1").arg(channel),
                               QStringLiteral("SensorConst_%1.txt").arg(channel), std::nullopt, 0x3A6C,
                               BlockState::FileError);
    }
    return record;
}

// Waits at most 20 seconds and keeps only standard output, read as UTF-8. A tool that fails to
// start or times out yields only what it printed so far, so the checks on it fail instead of the
// test hanging.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

class UnitConfigurationReportTest : public QObject
{
    Q_OBJECT
private slots:
    void csvHoldsEveryRowAsShown();
    void pdfIsA4WithTheTableWhole_data();
    void pdfIsA4WithTheTableWhole();
    void eachFileIsWholeOrUntouched();
    void fullDiskKeepsTheOldRecord();
};

void UnitConfigurationReportTest::csvHoldsEveryRowAsShown()
{
    UnitConfigurationRecord record = sampleRecord(1);
    // The first three rows only: one that matches, one that differs and one with no file.
    record.rows = record.rows.mid(0, 3);
    // A semicolon and quotes in a name: the cell is quoted and each inner quote doubled, as the
    // last expected line shows.
    record.rows[2].blockName = QStringLiteral("Выходы; \"РЕЛЕ\"");
    // Heading lines, a blank line, the column heads, then one line per row, all ending in CR LF.
    // Signatures are four upper-case hex digits, so 0x0A0B keeps its leading zero, and the
    // firmware text is quoted because it holds a semicolon.
    const QString expected =
        QStringLiteral("Дата и время;14.03.2026 09:05:07\r\n"
                       "Пользователь;наладчик\r\n"
                       "Адрес БО 1;\"ID прошивки: VT2-M00-SIM; версия 3\"\r\n"
                       "\r\n"
                       "Адрес БО;Блок;Файл;Сигнатура файла;Сигнатура БО;Состояние\r\n"
                       "1;Таблица подключений;ConnectionTable.txt;AFD7;AFD7;совпадает\r\n"
                       "1;Константы БО;ConstBO.txt;1234;0A0B;отличается\r\n"
                       "1;\"Выходы; \"\"РЕЛЕ\"\"\";RelaySettings.tbl;;;нет файла\r\n");
    // Compared as Windows-1251 bytes, so the encoding and the line ends count as much as the text.
    QCOMPARE(unitConfigurationCsv(record), toWindows1251(expected));
}

void UnitConfigurationReportTest::pdfIsA4WithTheTableWhole_data()
{
    QTest::addColumn<int>("units");
    QTest::newRow("one unit, one page") << 1;
    QTest::newRow("four units, several pages") << 4;
}

void UnitConfigurationReportTest::pdfIsA4WithTheTableWhole()
{
    QFETCH(int, units);
    // Without poppler the test is skipped; pdfinfo, also used below, is not looked for separately.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const UnitConfigurationRecord record = sampleRecord(units);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    QVERIFY(saveUnitConfigurationRecord(record, pdf, folder.filePath(QStringLiteral("report.csv"))));

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
    // With -layout each table row stays on one line of text, and "-" sends the text to standard
    // output.
    const QString text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.contains(QStringLiteral("Конфигурация БО")));
    QVERIFY(text.contains(QStringLiteral("14.03.2026 09:05:07")));
    QVERIFY(text.contains(QStringLiteral("наладчик")));
    // Only the last unit's firmware line is looked for: unit 1 or unit 4.
    QVERIFY(text.contains(QStringLiteral("Адрес БО %1: ID прошивки").arg(units)));
    // Every row whole on one line of text, in order.
    qsizetype from = 0;
    // Each row's non-empty cells must stand on one line, in order, with only blanks between them;
    // empty cells such as missing signatures are dropped because the layout leaves only blanks
    // there. Each search starts one character after where the previous match began, so the rows
    // must come in the record's order, and the previous line's trailing newline can open the next
    // match.
    for (const UnitConfigurationRow& r : record.rows) {
        const QStringList cells = unitConfigurationCells(r);
        QStringList pattern;
        for (const QString& cell : cells)
            if (!cell.isEmpty())
                pattern << QRegularExpression::escape(cell);
        const QRegularExpression line(QStringLiteral("(^|\\n)\\s*") + pattern.join(QStringLiteral("\\s+")) +
                                      QStringLiteral("\\s*(\\n|$)"));
        const QRegularExpressionMatch match = line.match(text, from);
        QVERIFY2(match.hasMatch(), qPrintable(cells.join(QLatin1Char('|'))));
        from = match.capturedStart() + 1;
    }
    // The page count is the number after "Pages:" in pdfinfo's output, up to the end of that line.
    const int pages = run(QStringLiteral("pdfinfo"), {pdf})
                          .section(QStringLiteral("Pages:"), 1)
                          .trimmed()
                          .section(QLatin1Char('\n'), 0, 0)
                          .toInt();
    // The column head occurs once per page, so the table heading is repeated on every page the
    // table takes.
    QCOMPARE(text.count(QStringLiteral("Сигнатура файла")), pages);
    // The 76 rows of four units must spill onto more pages, while the 19 rows of one unit fit on
    // one.
    if (units > 1)
        QVERIFY(pages > 1);
    else
        QCOMPARE(pages, 1);
}

void UnitConfigurationReportTest::eachFileIsWholeOrUntouched()
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    // An older PDF is there first, so the check below shows that it was replaced.
    writeFileBytes(pdf, "old");
    // The CSV's place is taken by a folder: the CSV cannot be written, the PDF is.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("report.csv")));
    // A folder named like the CSV makes its write fail, and the whole save reports failure.
    QVERIFY(
        !saveUnitConfigurationRecord(sampleRecord(1), pdf, folder.filePath(QStringLiteral("report.csv"))));
    // The PDF was still written anew: one file's failure does not stop the other, and the folder
    // is left as it was.
    QVERIFY(fileBytes(pdf).startsWith("%PDF"));
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("report.csv"))).isDir());
}

void UnitConfigurationReportTest::fullDiskKeepsTheOldRecord()
{
    QTemporaryDir folder;
    const QString disk = folder.filePath(QStringLiteral("reports"));
    const QString pdf = disk + QStringLiteral("/report.pdf");
    const QString csv = disk + QStringLiteral("/report.csv");
    writeFileBytes(pdf, "old pdf");
    writeFileBytes(csv, "old csv");
    // If fullOver cannot mount, the test is skipped with the reason it gives.
    const std::unique_ptr<SmallDisk> full = SmallDisk::fullOver(disk);
    if (!full->isMounted())
        QSKIP(qPrintable(full->whyNotMounted()));
    // The save fails on the full disk; both old files then keep their bytes, and the folder holds
    // no other file, such as a partly written one.
    QVERIFY(!saveUnitConfigurationRecord(sampleRecord(2), pdf, csv));
    QCOMPARE(fileBytes(pdf), QByteArray("old pdf"));
    QCOMPARE(fileBytes(csv), QByteArray("old csv"));
    // entryList sorts by name by default, so report.csv comes before report.pdf.
    QCOMPARE(QDir(disk).entryList(QDir::Files),
             (QStringList{QStringLiteral("report.csv"), QStringLiteral("report.pdf")}));
}

QTEST_MAIN(UnitConfigurationReportTest)
#include "tst_unitconfigurationreport.moc"
