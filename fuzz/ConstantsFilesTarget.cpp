#include "fuzz/FuzzTargets.h"

#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorAddressTable.h"
#include "sensorconfig/SensorConstBlock.h"
#include "unitconfig/ConstantsTextFile.h"
#include "unitconfig/UnitConstantsBlocks.h"

#include <QLocale>

namespace {
[[noreturn]] void fail(const char* what, const QStringList& cells)
{
    qFatal("fuzz: %s: %s", what, qPrintable(cells.join(QLatin1Char('|'))));
}

// A unit window's block: the file's values go into the grid; what the grid then shows must
// convert for a write, and saving it and reading the saved file back must give the same grid.
void integerBlockFromFile(const IntegerBlock& block, const QList<QByteArray>& lines)
{
    QStringList cells(block.cellCount(), QStringLiteral("0"));
    block.applyFileLines(lines, cells);
    const BlockBytes bytes = block.encode(cells);
    if (!bytes.converted())
        fail("a value read from a file does not convert", cells);
    blockSignature(bytes.bytes);

    QStringList again(block.cellCount(), QStringLiteral("0"));
    block.applyFileLines(splitConstantsLines(constantsFileContent(block.fileLines(cells))), again);
    if (again != cells)
        fail("the saved file reads back otherwise", cells);
}

void channelConstFromFile(const QList<QByteArray>& lines)
{
    ChannelConstTable table;
    table.applyFileLines(lines);
    const QStringList cells =
        table.gridTexts({QStringLiteral("5"), QStringLiteral("20"), QStringLiteral("30")});
    const BlockBytes bytes = channelConstBlock().encode(cells);
    if (!bytes.converted())
        fail("a set-point read from a file does not convert", cells);
    blockSignature(bytes.bytes);
}

void sensorConstFromFile(const QList<QByteArray>& lines)
{
    SensorConstTable table;
    table.applyFileLines(lines);
    // The grid as the window first shows it, in the user's locale.
    const QStringList cells =
        table.gridTexts({QStringLiteral("104,2"), QStringLiteral("130,5"), QStringLiteral("0,2003"),
                         QStringLiteral("3701"), QStringLiteral("235,8")});
    const BlockBytes bytes = sensorConstBlock().encode(cells);
    if (!bytes.converted())
        fail("a sensor constant read from a file does not convert", cells);
    blockSignature(bytes.bytes);
    sensorConstBlock().fileLines(cells);
}
} // namespace

int fuzzConstantsFiles(const uint8_t* data, size_t size)
{
    // Numbers as a Russian user sees them, whatever this machine's locale.
    static const bool localeSet = [] {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        return true;
    }();
    Q_UNUSED(localeSet);

    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> lines = splitConstantsLines(content);

    SensorAddressTable addresses;
    addresses.applyConnectionTableLines(lines);
    integerBlockFromFile(connectionTableBlock(), lines);
    integerBlockFromFile(unitConstantsBlock(), lines);
    channelConstFromFile(lines);
    sensorConstFromFile(lines);
    return 0;
}
