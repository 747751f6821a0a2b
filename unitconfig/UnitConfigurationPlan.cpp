/*
 * Builds the rows of the unit configuration table and works out, for each, the signature and the
 * write data its file gives. build lays out three unit rows per address plus two rows per occupied
 * channel of the store's connection table; signFromFile then reads each row's file with the kind's
 * reader, encodes the cells with the kind's codec and signs the bytes. codecOf, fileCellsOf and
 * codes() each pick by ConfigBlockKind, so a new kind needs a case in every switch.
 * fileContentFromAnswer runs the other way: it decodes a read answer with the same codec and turns
 * it into the file the kind's window would save. parseUnitAddressList turns the user's address
 * text into the list build takes.
 */
#include "unitconfig/UnitConfigurationPlan.h"

#include "link/ChannelCount.h"
#include "link/IntegerText.h"
#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorAddressTable.h"
#include "sensorconfig/SensorConstBlock.h"
#include "unitconfig/BlockExchangeSetups.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/ConstantsTextFile.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/UnitConstantsBlocks.h"

namespace {
// Upper bound that parseUnitAddressList checks each single address and each range end against; 0
// is allowed too.
constexpr int kLargestUnitAddress = 255;

// The cells a file gives, or why it gives none.
struct FileCells
{
    // Set when the file could not be read at all; cells and problem are then left empty, and
    // signFromFile reports NoFile.
    bool missing = false;
    QStringList cells;
    QString problem; // empty when every row of the block has its value
};

QString unreadLinesText(const QList<int>& lines)
{
    QStringList numbers;
    for (int line : lines)
        numbers << QString::number(line);
    return QStringLiteral("Нет значения в строке: ") + numbers.join(QStringLiteral(", "));
}

// A constants file cut into lines, or nothing when it is not there.
std::optional<QList<QByteArray>> fileLines(const QString& path)
{
    // A file that readConstantsFile cannot give becomes NoFile in signFromFile, not FileError.
    const std::optional<QByteArray> content = readConstantsFile(path);
    if (!content)
        return std::nullopt;
    return splitConstantsLines(*content);
}

FileCells integerFileCells(const IntegerBlock& block, const QString& path)
{
    FileCells result;
    const std::optional<QList<QByteArray>> lines = fileLines(path);
    if (!lines) {
        result.missing = true;
        return result;
    }
    // Rows start empty, so a row the file does not give cannot pass for a value.
    result.cells = QStringList(block.cellCount(), QString());
    // applyFileLines fills the cells from the lines and returns the lines it could not use; an
    // empty list means every row got its value.
    const QList<int> unread = block.applyFileLines(*lines, result.cells);
    if (!unread.isEmpty())
        result.problem = unreadLinesText(unread);
    return result;
}

// Reader for the channel and sensor constant blocks, whose files are parsed by their own table
// type; gridTexts then lays the table's values over block.cellCount() empty cells, so the cell
// count matches what the codec encodes.
template <typename Table> FileCells tableFileCells(const BlockCodec& block, const QString& path)
{
    FileCells result;
    const std::optional<QList<QByteArray>> lines = fileLines(path);
    if (!lines) {
        result.missing = true;
        return result;
    }
    Table table;
    const QList<int> unread = table.applyFileLines(*lines);
    result.cells = table.gridTexts(QStringList(block.cellCount(), QString()));
    if (!unread.isEmpty())
        result.problem = unreadLinesText(unread);
    return result;
}

// Relay files are whole grids, not line lists. The relay template is filled from the file, and
// only two cells per relay are kept, assignment then level: relay 1 gives cells 0 and 1, relay 3
// gives cells 4 and 5. fileContentFromAnswer reads the cells back in the same order.
FileCells relayFileCells(const QString& path)
{
    FileCells result;
    const std::optional<QByteArray> content = readConstantsFile(path);
    if (!content) {
        result.missing = true;
        return result;
    }
    GridTexts texts = relayGridTemplate();
    // A grid that does not apply leaves the cells empty and sets only the problem, which
    // signFromFile turns into FileError.
    if (!applyGridFile(*content, texts)) {
        result.problem = QStringLiteral("Строка 1: размер таблицы не 4,9");
        return result;
    }
    for (int relay = 1; relay <= kRelayCount; ++relay)
        result.cells << texts.text(kRelayAssignmentColumn, relay) << texts.text(kRelayLevelColumn, relay);
    return result;
}

// Gives the codec of each kind, shared with the configuration windows. SensorConst breaks out to
// the final return, which also serves any value the switch does not list.
const BlockCodec& codecOf(ConfigBlockKind kind)
{
    switch (kind) {
    case ConfigBlockKind::ConnectionTable:
        return connectionTableBlock();
    case ConfigBlockKind::UnitConstants:
        return unitConstantsBlock();
    case ConfigBlockKind::Relays:
        return relayBlock();
    case ConfigBlockKind::ChannelConst:
        return channelConstBlock();
    case ConfigBlockKind::SensorConst:
        break;
    }
    return sensorConstBlock();
}

// Chooses the file reader by kind; as in codecOf, the sensor constant case is handled after the
// switch.
FileCells fileCellsOf(const UnitConfigurationRow& row, const QString& path)
{
    switch (row.kind) {
    case ConfigBlockKind::ConnectionTable:
        return integerFileCells(connectionTableBlock(), path);
    case ConfigBlockKind::UnitConstants:
        return integerFileCells(unitConstantsBlock(), path);
    case ConfigBlockKind::Relays:
        return relayFileCells(path);
    case ConfigBlockKind::ChannelConst:
        return tableFileCells<ChannelConstTable>(channelConstBlock(), path);
    case ConfigBlockKind::SensorConst:
        break;
    }
    return tableFileCells<SensorConstTable>(sensorConstBlock(), path);
}

// Channel and sensor constant writes carry the sensor address, cut to its low byte, along with the
// encoded block; the unit blocks are written exactly as encoded.
QByteArray writeDataOf(const UnitConfigurationRow& row, const QByteArray& block)
{
    switch (row.kind) {
    case ConfigBlockKind::ChannelConst:
        return channelConstWriteData(quint8(row.sensorAddress), block);
    case ConfigBlockKind::SensorConst:
        return sensorConstWriteData(quint8(row.sensorAddress), block);
    default:
        return block;
    }
}

// The file's signature and write data, or the state that stands in for them.
void signFromFile(UnitConfigurationRow& row, const QString& workingFolder)
{
    // The file is looked for in the row's subfolder of the working folder. On each early return
    // fileSignature stays empty, so WriteDiffering never plans a write for the row.
    const FileCells file = fileCellsOf(row, constantsFilePath(workingFolder, row.subfolder, row.fileName));
    if (file.missing) {
        row.state = BlockState::NoFile;
        return;
    }
    if (!file.problem.isEmpty()) {
        row.state = BlockState::FileError;
        row.stateTip = file.problem;
        return;
    }
    // A file with every value present can still fail here when a value does not convert to bytes;
    // the codec's conversion error then becomes the tip.
    const BlockBytes bytes = codecOf(row.kind).encode(file.cells);
    if (!bytes.converted()) {
        row.state = BlockState::FileError;
        row.stateTip = bytes.conversionError;
        return;
    }
    // The signature is taken over the encoded bytes, and a later compare sets it against the
    // unit's own signature; until then the state stays Unchecked.
    row.fileSignature = blockSignature(bytes.bytes);
    row.writeData = writeDataOf(row, bytes.bytes);
}

// Rows of the three blocks every unit has, all kept in the unit constants folder. channel stays 0,
// which makes readData and signatureData empty for them.
UnitConfigurationRow unitRow(int unitAddress, ConfigBlockKind kind, const QString& name,
                             const QString& fileName)
{
    UnitConfigurationRow row;
    row.unitAddress = unitAddress;
    row.kind = kind;
    row.blockName = name;
    row.subfolder = kUnitConstantsFolder;
    row.fileName = fileName;
    return row;
}

// Rows of a channel's sensor blocks, kept in the sensor constants folder. The file name depends
// only on the sensor address, so two channels polling the same sensor share one file.
UnitConfigurationRow sensorRow(int unitAddress, ConfigBlockKind kind, int channel, int sensorAddress)
{
    UnitConfigurationRow row;
    row.unitAddress = unitAddress;
    row.kind = kind;
    row.channel = channel;
    row.sensorAddress = sensorAddress;
    row.subfolder = kSensorConstantsFolder;
    const QString sensor = QString::number(sensorAddress);
    if (kind == ConfigBlockKind::ChannelConst) {
        row.blockName = QStringLiteral("Канал %1: уставки, датчик %2").arg(channel).arg(sensor);
        row.fileName = channelConstFileName(sensorAddress);
    } else {
        row.blockName = QStringLiteral("Канал %1: константы датчика %2").arg(channel).arg(sensor);
        row.fileName = sensorConstFileName(sensorAddress);
    }
    return row;
}
} // namespace

// Unchecked shows as an empty cell; the final return covers any value outside the listed ones.
QString blockStateText(BlockState state)
{
    switch (state) {
    case BlockState::Unchecked:
        return QString();
    case BlockState::Matches:
        return QStringLiteral("совпадает");
    case BlockState::Differs:
        return QStringLiteral("отличается");
    case BlockState::NoAnswer:
        return QStringLiteral("нет ответа");
    case BlockState::NoFile:
        return QStringLiteral("нет файла");
    case BlockState::FileError:
        return QStringLiteral("ошибка в файле");
    case BlockState::Read:
        return QStringLiteral("прочитан");
    }
    return QString();
}

// Each kind's request codes come from the same exchange setup its window uses.
GridBlockExchange::Codes UnitConfigurationRow::codes() const
{
    switch (kind) {
    case ConfigBlockKind::ConnectionTable:
        return connectionTableExchangeSetup().codes;
    case ConfigBlockKind::UnitConstants:
        return unitConstantsExchangeSetup().codes;
    case ConfigBlockKind::Relays:
        return relayExchangeSetup().codes;
    case ConfigBlockKind::ChannelConst:
        return channelConstExchangeSetup().codes;
    case ConfigBlockKind::SensorConst:
        break;
    }
    return sensorConstExchangeSetup().codes;
}

// Sensor blocks are read by sensor address, cut to its low byte; unit blocks, with channel 0, are
// read with no data.
QByteArray UnitConfigurationRow::readData() const
{
    if (channel == 0)
        return {};
    return QByteArray(1, char(sensorAddress & 0xFF));
}

QByteArray UnitConfigurationRow::signatureData() const
{
    // The unit keeps the sensor blocks by the channel that polls them.
    if (channel == 0)
        return {};
    // Channels are numbered from 1 in the rows but from 0 on the line, so channel 3 is asked for
    // as byte 2.
    return QByteArray(1, char(channel - 1));
}

// Pads to four hexadecimal digits with zeros, then upper-cases them: 0x3a gives "003A".
QString signatureText(quint16 signature)
{
    return QStringLiteral("%1").arg(signature, 4, 16, QLatin1Char('0')).toUpper();
}

// Each comma-separated item is a single address or a range. The first bad item ends the parse, and
// a repeated address keeps only its first place, so "5-7, 6, 2" gives 5, 6, 7, 2.
std::optional<QList<int>> parseUnitAddressList(const QString& text, QString* error)
{
    // Sets the reason only when the caller gave somewhere to put it.
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const auto address = [](const QString& item) -> std::optional<int> {
        const std::optional<int> value = parseInteger(item.trimmed());
        if (!value || *value < 0 || *value > kLargestUnitAddress)
            return std::nullopt;
        return value;
    };
    const auto badAddress = [](const QString& item) {
        return QStringLiteral("Адрес БО '%1' недопустим: нужно целое число от 0 до 255").arg(item.trimmed());
    };

    QList<int> addresses;
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString& item : items) {
        // An empty item, as in "1,,2" or after a trailing comma, is refused rather than skipped.
        if (item.trimmed().isEmpty())
            return fail(
                QStringLiteral("Не указан адрес БО: адреса пишутся через запятую, например 1, 2, 5-7"));
        // A range "5-7"; a leading minus makes a negative number, which the check refuses.
        const QString trimmed = item.trimmed();
        // Because the search starts at index 1, "-5" has no dash and goes to the single-address
        // check.
        const int dash = trimmed.indexOf(QLatin1Char('-'), 1);
        if (dash > 0) {
            const QString fromText = trimmed.left(dash);
            const QString toText = trimmed.mid(dash + 1);
            const std::optional<int> from = address(fromText);
            const std::optional<int> to = address(toText);
            if (!from)
                return fail(badAddress(fromText));
            if (!to)
                return fail(badAddress(toText));
            // A range written high to low, such as "7-5", is refused rather than turned round;
            // "5-5" gives the one address 5.
            if (*to < *from)
                return fail(QStringLiteral("Диапазон адресов БО '%1' идет от большего к меньшему")
                                .arg(item.trimmed()));
            for (int a = *from; a <= *to; ++a)
                if (!addresses.contains(a))
                    addresses << a;
            continue;
        }
        const std::optional<int> single = address(item);
        if (!single)
            return fail(badAddress(item));
        if (!addresses.contains(*single))
            addresses << *single;
    }
    return addresses;
}

QList<UnitConfigurationRow> UnitConfigurationPlan::build(const QString& workingFolder,
                                                         const QList<int>& unitAddresses)
{
    // The sensor rows follow the store's connection table, whatever the units hold.
    SensorAddressTable sensors;
    // When the connection table cannot be loaded, haveTable is false and no sensor rows are made,
    // only the three unit rows per address.
    const bool haveTable = LoadConnectionTableQuiet(sensors, workingFolder);

    QList<UnitConfigurationRow> rows;
    // Addresses are taken as given, so a repeated address would give its rows twice;
    // parseUnitAddressList already drops repeats.
    for (int unit : unitAddresses) {
        rows << unitRow(unit, ConfigBlockKind::ConnectionTable, QStringLiteral("Таблица подключений"),
                        kConnectionTableFile)
             << unitRow(unit, ConfigBlockKind::UnitConstants, QStringLiteral("Константы БО"),
                        kUnitConstantsFile)
             << unitRow(unit, ConfigBlockKind::Relays, QStringLiteral("Выходы РЕЛЕ"), kRelaySettingsFile);
        // Entry k holds the sensor address polled on channel k+1; 0 marks a channel with no sensor
        // and gives no rows.
        for (int k = 0; haveTable && k < kChannelCount; ++k) {
            const int sensor = sensors.entry(k);
            if (sensor == 0)
                continue;
            rows << sensorRow(unit, ConfigBlockKind::ChannelConst, k + 1, sensor)
                 << sensorRow(unit, ConfigBlockKind::SensorConst, k + 1, sensor);
        }
    }
    // Files are signed only once all rows exist, and each row reads its file again even when rows
    // share one.
    for (UnitConfigurationRow& row : rows)
        signFromFile(row, workingFolder);
    return rows;
}

std::optional<QByteArray> UnitConfigurationPlan::fileContentFromAnswer(const UnitConfigurationRow& row,
                                                                       const ResponseFrame& answer)
{
    const BlockCodec& codec = codecOf(row.kind);
    // An answer shorter than the codec's data size is refused before any decoding.
    if (!answer.hasData(codec.answerDataSize()))
        return std::nullopt;
    const QStringList cells = codec.decode(answer);
    switch (row.kind) {
    case ConfigBlockKind::ConnectionTable:
        return constantsFileContent(connectionTableBlock().fileLines(cells));
    case ConfigBlockKind::UnitConstants:
        return constantsFileContent(unitConstantsBlock().fileLines(cells));
    case ConfigBlockKind::ChannelConst:
        return constantsFileContent(channelConstBlock().fileLines(cells));
    case ConfigBlockKind::SensorConst:
        return constantsFileContent(sensorConstBlock().fileLines(cells));
    case ConfigBlockKind::Relays:
        break;
    }
    // The relay window saves its whole grid: headers, pins and the relays' cells.
    GridTexts texts = relayGridDefaults();
    // Relay cells come in pairs, as relayFileCells makes them: relay r's assignment is at index
    // 2(r-1) and its level at 2(r-1)+1. An index past the list's end gives an empty text.
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        texts.setText(kRelayAssignmentColumn, relay, cells.value(2 * (relay - 1)));
        texts.setText(kRelayLevelColumn, relay, cells.value(2 * (relay - 1) + 1));
    }
    return gridFileContent(texts);
}
