/*
 * Keeps the channel-to-sensor-address table and fills it from the connection table file under the
 * working folder. The quiet loader reads the whole file first and applies its lines only when the
 * read succeeded, so a failure changes nothing.
 */
#include "sensorconfig/SensorAddressTable.h"

#include "unitconfig/ConstantsStore.h"
#include "unitconfig/ConstantsTextFile.h"
#include "unitconfig/UnitConstantsBlocks.h"

namespace {
constexpr int kConnectionTableFields = 2;
}

int SensorAddressTable::entry(int channelIndex) const
{
    // An index outside the table answers 0, the value for "no sensor", so callers need no range
    // check.
    if (channelIndex < 0 || channelIndex >= kChannelCount)
        return 0;
    return m_entries[size_t(channelIndex)];
}

void SensorAddressTable::setEntry(int channelIndex, int sensorAddress)
{
    // An index outside the table is ignored without any report.
    if (channelIndex >= 0 && channelIndex < kChannelCount)
        m_entries[size_t(channelIndex)] = sensorAddress;
}

void SensorAddressTable::applyConnectionTableLines(const QList<QByteArray>& lines)
{
    // An entry whose line gives no value keeps the address it had.
    for (int k = 0; k < kChannelCount && k < lines.size(); ++k) {
        if (const std::optional<int> value = lineValue(lines.at(k), kConnectionTableFields))
            m_entries[size_t(k)] = *value;
    }
}

QString connectionTableFilePath(const QString& workingFolder)
{
    return constantsFilePath(workingFolder, kUnitConstantsFolder, kConnectionTableFile);
}

bool LoadConnectionTableQuiet(SensorAddressTable& table, const QString& workingFolder)
{
    const std::optional<QByteArray> content = readConstantsFile(connectionTableFilePath(workingFolder));
    // A missing or unreadable file leaves every entry as it was.
    if (!content)
        return false;
    table.applyConnectionTableLines(splitConstantsLines(*content));
    return true;
}
