/*
 * Writes a store that matches the simulator's blocks. The connection table lists each channel's
 * sensor address in order, and the unit constants and relay settings get their default content.
 * Each non-zero sensor gets default channel and sensor constant files.
 */
#include "support/DefaultStore.h"

#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorConstBlock.h"
#include "support/TestFiles.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/ConstantsTextFile.h"
#include "unitconfig/GridTextFile.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/UnitConstantsBlocks.h"

QString storeFile(const QString& workingFolder, const QString& subfolder, const QString& fileName)
{
    // Uses the program's own path function, so tests and windows agree on where each file lives.
    return constantsFilePath(workingFolder, subfolder, fileName);
}

void writeDefaultStore(const QString& workingFolder, const QList<int>& sensors)
{
    QStringList connection;
    for (int sensor : sensors)
        connection << QString::number(sensor);
    writeFileBytes(storeFile(workingFolder, kUnitConstantsFolder, kConnectionTableFile),
                   constantsFileContent(connectionTableBlock().fileLines(connection)));
    writeFileBytes(storeFile(workingFolder, kUnitConstantsFolder, kUnitConstantsFile),
                   constantsFileContent(unitConstantsBlock().defaultFileLines()));
    writeFileBytes(storeFile(workingFolder, kUnitConstantsFolder, kRelaySettingsFile),
                   gridFileContent(relayGridDefaults()));
    for (int sensor : sensors) {
        // A channel with sensor 0 gets no constant files.
        if (sensor == 0)
            continue;
        writeFileBytes(storeFile(workingFolder, kSensorConstantsFolder, channelConstFileName(sensor)),
                       constantsFileContent(channelConstBlock().defaultFileLines()));
        writeFileBytes(storeFile(workingFolder, kSensorConstantsFolder, sensorConstFileName(sensor)),
                       constantsFileContent(sensorConstBlock().defaultFileLines()));
    }
}
