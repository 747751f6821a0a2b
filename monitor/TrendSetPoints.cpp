/*
 * Reads a sensor's alarm set-points from its constants file without prompting or creating
 * anything, and compares set-points field by field. An address of zero or below, or an unreadable
 * file, yields set-points with every field missing.
 */
#include "monitor/TrendSetPoints.h"

#include "sensorconfig/ChannelConstBlock.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/ConstantsTextFile.h"

bool AlarmSetPoints::operator==(const AlarmSetPoints& other) const
{
    // Optionals compare equal when both are missing, and a missing value never equals a present
    // one.
    return minimum == other.minimum && maximum == other.maximum && emergencyMaximum == other.emergencyMaximum;
}

AlarmSetPoints readAlarmSetPointsQuietly(const QString& workingFolder, int sensorAddress)
{
    // Address 0 names no sensor; its file would be some other channel's leftovers.
    if (sensorAddress <= 0)
        return {};
    const std::optional<QByteArray> content = readConstantsFile(
        constantsFilePath(workingFolder, kSensorConstantsFolder, channelConstFileName(sensorAddress)));
    if (!content)
        return {};
    ChannelConstTable table;
    table.applyFileLines(splitConstantsLines(*content));
    const auto& words = table.words();
    // The table's first three words become minimum, maximum and emergency maximum, in that order.
    return {words[0], words[1], words[2]};
}
