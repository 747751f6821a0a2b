#pragma once

#include "link/ChannelCount.h"
#include "plantlink/ArchiveBacklog.h"

#include <QString>

#include <array>
#include <optional>

// The archive position the broker has acknowledged, per channel, kept across runs so that a
// restart sends on from where the last run was acknowledged. A small text file, a line per
// channel: "N<TAB>yyyy-MM-dd<TAB>rows".
using ChannelPositions = std::array<std::optional<BacklogPosition>, kChannelCount>;

// Nothing for a channel the file does not name well; all nothing when there is no file.
ChannelPositions readPositionFile(const QString& path);
// Replaces the file whole, or leaves it as it was and returns false.
bool writePositionFile(const QString& path, const ChannelPositions& positions);
