#include "sensorconfig/SensorConstantsFiles.h"

#include "unitconfig/UnitConstantsBlocks.h"

SensorConstantsFiles::SensorConstantsFiles(const QString& workingFolder, MessagePresenter presenter)
    : m_store(workingFolder, std::move(presenter))
{}

bool SensorConstantsFiles::LoadConnectionTable(SensorAddressTable& addresses) const
{
    if (!m_store.PrepareConstantsFolder(kUnitConstantsFolder, FolderMessageSet::kSensorDialogConnectionTable))
        return false;
    const std::optional<QList<QByteArray>> lines = m_store.LoadConstantsFile(
        kUnitConstantsFolder, kConnectionTableFile, connectionTableBlock().defaultFileLines());
    if (!lines)
        return false;
    addresses.applyConnectionTableLines(*lines);
    return true;
}

std::optional<QList<QByteArray>>
SensorConstantsFiles::loadSensorFolderFile(const QString& fileName, const QStringList& defaultLines) const
{
    if (!m_store.PrepareConstantsFolder(kSensorConstantsFolder))
        return std::nullopt;
    return m_store.LoadConstantsFile(kSensorConstantsFolder, fileName, defaultLines);
}

bool SensorConstantsFiles::LoadChannelConstFile(int sensorAddress, ChannelConstTable& table) const
{
    const std::optional<QList<QByteArray>> lines =
        loadSensorFolderFile(channelConstFileName(sensorAddress), channelConstBlock().defaultFileLines());
    if (!lines)
        return false;
    table.applyFileLines(*lines);
    return true;
}

bool SensorConstantsFiles::LoadSensorConstFile(int sensorAddress, SensorConstTable& table) const
{
    const std::optional<QList<QByteArray>> lines =
        loadSensorFolderFile(sensorConstFileName(sensorAddress), sensorConstBlock().defaultFileLines());
    if (!lines)
        return false;
    table.applyFileLines(*lines);
    return true;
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
