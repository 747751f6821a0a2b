#pragma once

#include "sim/FaultInjector.h"
#include "sim/SimulatedUnit.h"

#include <array>

namespace sim {

// The unit's measurement records per channel: every record it made, and those that went onto the
// line intact (neither dropped nor sent with a wrong check byte; noise before a frame does not
// spoil it). A soak test holds the PC program's tables against these counts.
class RecordTally
{
public:
    struct Channel
    {
        qint64 sent = 0;
        qint64 intact = 0;
    };

    // Counts a frame as the fault injector shaped it; frames other than records are not counted.
    void count(const Reply& reply, const ShapedFrame& shaped);
    // What was written so far was thrown away unread: no program got it.
    void restart() { m_channels = {}; }

    const Channel& channel(int channelIndex) const { return m_channels.at(size_t(channelIndex)); }
    // A heading line, then one line per channel: "<channel 1..8> TAB <sent> TAB <intact>".
    QByteArray report() const;

private:
    std::array<Channel, kChannelCount> m_channels{};
};

} // namespace sim
