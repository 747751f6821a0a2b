#pragma once

#include <QString>

#include <optional>

// A channel's alarm set-points as the plot draws them: minimum, maximum and emergency maximum,
// each missing when its line of the file holds no number.
struct AlarmSetPoints
{
    std::optional<int> minimum;
    std::optional<int> maximum;
    std::optional<int> emergencyMaximum;

    bool operator==(const AlarmSetPoints& other) const;
    bool operator!=(const AlarmSetPoints& other) const { return !(*this == other); }
};

// The set-points of the sensor's "ChannelConst_" file in the constants store, read without asking
// or creating anything: a plot only shows what is there. Nothing when the sensor address is 0 or
// the file cannot be read.
AlarmSetPoints readAlarmSetPointsQuietly(const QString& workingFolder, int sensorAddress);
