/*
 * Connects the sensor-constants window to its files through one ConstantsStore built on the
 * working folder and the presenter. Each load prepares its folder first, then loads the file,
 * passing the default lines for the store to use. Only after both succeed does it hand the lines
 * to a table. A false from either step ends the load before the table is touched. Each save writes
 * the block's file lines built from the grid cells, in place of the old file.
 */
#include "sensorconfig/SensorConstantsFiles.h"

#include "unitconfig/UnitConstantsBlocks.h"

SensorConstantsFiles::SensorConstantsFiles(const QString& workingFolder, MessagePresenter presenter)
    : m_store(workingFolder, std::move(presenter))
{}

bool SensorConstantsFiles::LoadConnectionTable(SensorAddressTable& addresses) const
{
    // The connection table sits in the unit constants folder and uses this dialog's own message
    // set for that folder.
    if (!m_store.PrepareConstantsFolder(kUnitConstantsFolder, FolderMessageSet::kSensorDialogConnectionTable))
        return false;
    const std::optional<QList<QByteArray>> lines = m_store.LoadConstantsFile(
        kUnitConstantsFolder, kConnectionTableFile, connectionTableBlock().defaultFileLines());
    // A failed load stops here and the addresses stay as they were.
    if (!lines)
        return false;
    addresses.applyConnectionTableLines(*lines);
    return true;
}

// Both per-sensor files take this one path; only the file name, the default lines and the apply
// step differ.
bool SensorConstantsFiles::loadSensorFolderFile(
    const QString& fileName, const QStringList& defaultLines,
    const std::function<QList<int>(const QList<QByteArray>&)>& apply) const
{
    if (!m_store.PrepareConstantsFolder(kSensorConstantsFolder))
        return false;
    const std::optional<QList<QByteArray>> lines =
        m_store.LoadConstantsFile(kSensorConstantsFolder, fileName, defaultLines);
    if (!lines)
        return false;
    // The apply step returns the grid rows the file gave no value, and the store reports them
    // under the file's name.
    m_store.ReportUnreadLines(fileName, apply(*lines));
    return true;
}

bool SensorConstantsFiles::LoadChannelConstFile(int sensorAddress, ChannelConstTable& table) const
{
    return loadSensorFolderFile(
        channelConstFileName(sensorAddress), channelConstBlock().defaultFileLines(),
        [&table](const QList<QByteArray>& lines) { return table.applyFileLines(lines); });
}

bool SensorConstantsFiles::LoadSensorConstFile(int sensorAddress, SensorConstTable& table) const
{
    return loadSensorFolderFile(
        sensorConstFileName(sensorAddress), sensorConstBlock().defaultFileLines(),
        [&table](const QList<QByteArray>& lines) { return table.applyFileLines(lines); });
}

bool SensorConstantsFiles::SaveChannelConstFile(int sensorAddress, const QStringList& cells) const
{
    return m_store.SaveConstantsFile(kSensorConstantsFolder, channelConstFileName(sensorAddress),
                                     channelConstBlock().fileLines(cells));
}

bool SensorConstantsFiles::SaveSensorConstFile(int sensorAddress, const QStringList& cells) const
{
    return m_store.SaveConstantsFile(kSensorConstantsFolder, sensorConstFileName(sensorAddress),
                                     sensorConstBlock().fileLines(cells));
}
