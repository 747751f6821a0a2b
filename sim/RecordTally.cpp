/*
 * Tallies the unit's measurement records per channel, as the fault injector shaped them, and
 * writes the tallies as a tab-separated table.
 */
#include "sim/RecordTally.h"

#include "link/FunctionCodes.h"

namespace sim {

namespace {
constexpr int kChannelByte = 2;
}

void RecordTally::count(const Reply& reply, const ShapedFrame& shaped)
{
    if (reply.code != FunctionCode::kMeasurementRecord || reply.data.size() <= kChannelByte)
        return;
    // The third data byte holds the 0-based channel index; an index at or past kChannelCount is
    // skipped.
    const int channelIndex = quint8(reply.data.at(kChannelByte));
    if (channelIndex >= kChannelCount)
        return;
    Channel& channel = m_channels[size_t(channelIndex)];
    ++channel.sent;
    if (!shaped.dropped && !shaped.badLrc)
        ++channel.intact;
}

QByteArray RecordTally::report() const
{
    QByteArray text = "channel\tsent\tintact\n";
    for (int k = 0; k < kChannelCount; ++k) {
        const Channel& channel = m_channels[size_t(k)];
        // Printed 1-based, so index 0 is channel 1.
        text += QByteArray::number(k + 1) + '\t' + QByteArray::number(channel.sent) + '\t' +
                QByteArray::number(channel.intact) + '\n';
    }
    return text;
}

} // namespace sim
