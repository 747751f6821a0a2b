/*
 * Implements the unit's answers to requests and its own records on top of a UnitState. answer
 * screens a decoded request by address, known code, data length and the unanswered set, then
 * handle switches on the code, updates the state and builds the replies, all from the unit's
 * current address. Reads give back the stored blocks, signatures a two-byte CRC of them, and
 * measurement records come from the drift generator unless the channel is marked without signal.
 * An Outcome with no replies means the request is ignored, and its note says why.
 */
#include "sim/SimulatedUnit.h"

#include "link/FrameCodec.h"
#include "link/ProtocolTable.h"

namespace sim {

namespace {
// What code 81 reports about the firmware.
constexpr int kFirmwareDay = 14;
constexpr int kFirmwareMonth = 5;
constexpr int kFirmwareYear = 24; // since 2000
constexpr int kFirmwareVersion = 3;
constexpr char kFirmwareId[] = "VT2-M00-SIM-BO0-V03"; // 19 characters, groups of three
static_assert(sizeof kFirmwareId - 1 == 19, "the unit reports a 19-character identifier");

constexpr quint8 kSwitchOff = 0x00;

// High byte first: a CRC of 0x1234 goes out as 0x12 then 0x34.
QByteArray signatureBytes(const QByteArray& block)
{
    const quint16 crc = CalcCRC16(block);
    QByteArray data;
    data.append(char(crc >> 8));
    data.append(char(crc & 0xFF));
    return data;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}
} // namespace

QByteArray Reply::frameText() const
{
    return encodeFrame(address, code, data);
}

SimulatedUnit::SimulatedUnit(quint32 seed, UnitClock::TimeSource hostNow)
    : m_state(std::move(hostNow)), m_drift(seed)
{}

void SimulatedUnit::setNoSignal(int channelIndex, bool noSignal)
{
    // Indexes outside 0..kChannelCount-1 are ignored here, and noSignal reports false for them.
    if (channelIndex >= 0 && channelIndex < kChannelCount)
        m_noSignal.set(size_t(channelIndex), noSignal);
}

bool SimulatedUnit::noSignal(int channelIndex) const
{
    return channelIndex >= 0 && channelIndex < kChannelCount && m_noSignal.test(size_t(channelIndex));
}

Reply SimulatedUnit::reply(quint8 code, const QByteArray& data) const
{
    return Reply{m_state.address(), code, data};
}

Reply SimulatedUnit::signature(quint8 code, const QByteArray& block) const
{
    return reply(code, signatureBytes(block));
}

Outcome SimulatedUnit::answer(const ResponseFrame& request)
{
    // In this order, a request for another unit, with an unknown code or too short is never
    // reported as left unanswered, and only requests that pass every check reach handle.
    if (request.address() != m_state.address())
        return {{}, QStringLiteral("for unit %1, not for this one").arg(request.address())};
    const int needed = requestDataLength(request.code());
    if (needed < 0)
        return {{}, QStringLiteral("no such request")};
    if (!request.hasData(needed))
        return {{}, QStringLiteral("too short: %1 of %2 data bytes").arg(request.dataCount()).arg(needed)};
    if (m_unanswered.count(request.code()) != 0)
        return {{}, QStringLiteral("left unanswered")};
    return handle(request);
}

Outcome SimulatedUnit::handle(const ResponseFrame& request)
{
    namespace F = FunctionCode;
    const quint8 code = request.code();
    const QByteArray& data = request.payload();
    const quint8 d0 = request.data(0);

    switch (code) {
    case F::kStartStopMeasurements:
        // Any byte other than zero switches measuring on; the reply echoes the request's first
        // data byte.
        m_state.setMeasuring(d0 != kSwitchOff);
        return {{reply(code, data.left(1))}, QStringLiteral("measuring ") + onOff(m_state.measuring())};
    case F::kActiveMode:
        m_state.setActiveMode(d0 != kSwitchOff);
        return {{reply(code, data.left(1))}, QStringLiteral("active mode ") + onOff(m_state.activeMode())};
    case F::kMeasurementRecord:
        return onMeasurementRequest(d0);

    case F::kChannelConstWrite:
        // The block starts after the sensor address byte, and mid takes at most kChannelBlockSize
        // bytes from there.
        m_state.setChannelBlock(d0, data.mid(kSensorAddressBytes, kChannelBlockSize));
        return {{reply(code, data.left(1))}, QStringLiteral("set-points of sensor %1 stored").arg(d0)};
    case F::kChannelConstRead:
        // Read by sensor address: the reply repeats that address, then the stored block, or the
        // defaults for an address never written.
        return {{reply(code, data.left(1) + m_state.channelBlock(d0))}, {}};
    case F::kChannelConstSignature:
        return onChannelSignature(code, d0, false);

    case F::kSensorConstWrite:
        // D57 and D58 are padding the unit does not keep.
        m_state.setSensorBlock(d0, data.mid(kSensorAddressBytes, kSensorBlockSize));
        return {{reply(code, data.left(1))}, QStringLiteral("constants of sensor %1 stored").arg(d0)};
    case F::kSensorConstRead:
        // Two zero bytes go where the write request had its padding, so the read reply has the
        // same length as the write's data.
        return {
            {reply(code, data.left(1) + m_state.sensorBlock(d0) + QByteArray(kSensorConstPadBytes, '\0'))},
            {}};
    case F::kSensorConstSignature:
        return onChannelSignature(code, d0, true);

    case F::kConnectionTableWrite:
        // These blocks carry no address byte; the leading bytes of the data are the whole block.
        m_state.setConnectionTable(data.left(kConnectionTableSize));
        return {{reply(code)}, QStringLiteral("connection table stored")};
    case F::kConnectionTableRead:
        return {{reply(code, m_state.connectionTable())}, {}};
    case F::kConnectionTableSignature:
        return {{signature(code, m_state.connectionTable())}, {}};

    case F::kUnitConstWrite: {
        m_state.setUnitConstants(data.left(kUnitConstSize));
        // Word 0 is the operating mode: 256 active, 0 not.
        m_state.setActiveMode(blockWord(m_state.unitConstants(), 0) != 0);
        return {{reply(code)},
                QStringLiteral("unit constants stored, active mode ") + onOff(m_state.activeMode())};
    }
    case F::kUnitConstRead:
        return {{reply(code, m_state.unitConstants())}, {}};
    case F::kUnitConstSignature:
        return {{signature(code, m_state.unitConstants())}, {}};

    case F::kRelayWrite:
        m_state.setRelayCodes(data.left(kRelayBlockSize));
        return {{reply(code)}, QStringLiteral("relay codes stored")};
    case F::kRelayRead:
        return {{reply(code, m_state.relayCodes())}, {}};
    case F::kRelaySignature:
        return {{signature(code, m_state.relayCodes())}, {}};

    case F::kClockWrite:
        return onClockWrite(request);
    case F::kClockRead: {
        // Seconds go first and the year as an offset from 2000: at 14:07:09 the data starts 9, 7,
        // 14.
        const QDateTime now = m_state.clock().now();
        QByteArray clock;
        for (int field : {now.time().second(), now.time().minute(), now.time().hour(), now.date().day(),
                          now.date().month(), now.date().year() - 2000})
            clock.append(char(field));
        return {{reply(code, clock)}, {}};
    }

    case F::kUnitInfo:
        return onFirmwareInfo();
    case F::kChangeUnitAddress: {
        const quint8 previous = m_state.address();
        // answer compares later requests against this state, so they must use the new address.
        m_state.setAddress(d0);
        // The answer already comes from the new address.
        return {{reply(code, data.left(1))}, QStringLiteral("address %1 -> %2").arg(previous).arg(d0)};
    }
    default:
        // A code with a known request length but no case here is ignored.
        return {{}, QStringLiteral("no such request")};
    }
}

Outcome SimulatedUnit::onMeasurementRequest(quint8 sensorAddress)
{
    // If several channels poll the same sensor, the first one gives the record, and only its drift
    // advances.
    const std::optional<int> channel = m_state.channelOfSensor(sensorAddress);
    if (!channel)
        return {{reply(FunctionCode::kSensorNotFound, QByteArray(1, char(sensorAddress)))},
                QStringLiteral("no channel polls sensor %1").arg(sensorAddress)};
    return {{record(*channel)}, {}};
}

Outcome SimulatedUnit::onChannelSignature(quint8 code, int channelIndex, bool sensorBlock) const
{
    // The PC asks by channel; the blocks are kept by the sensor polled on that channel.
    if (channelIndex >= kChannelCount)
        return {{}, QStringLiteral("no channel %1").arg(channelIndex)};
    const quint8 sensor = m_state.sensorAddressOf(channelIndex);
    const QByteArray block = sensorBlock ? m_state.sensorBlock(sensor) : m_state.channelBlock(sensor);
    return {{signature(code, block)}, QStringLiteral("channel %1 = sensor %2").arg(channelIndex).arg(sensor)};
}

Outcome SimulatedUnit::onClockWrite(const ResponseFrame& request)
{
    // Data bytes 0..5 are second, minute, hour, day, month and years since 2000; QTime takes the
    // hour first, hence the reversed indexes. Hour 24, minute 60 or day 30 of month 2 make the
    // request ignored.
    const QTime time(request.data(2), request.data(1), request.data(0));
    const QDate date(2000 + request.data(5), request.data(4), request.data(3));
    // A date the clock cannot hold is not acknowledged, so the PC does not report success.
    if (!time.isValid() || !date.isValid())
        return {{}, QStringLiteral("not a valid date and time")};
    m_state.clock().set(date, time);
    return {{reply(request.code())},
            QStringLiteral("clock set to %1 %2").arg(date.toString(Qt::ISODate), time.toString(Qt::ISODate))};
}

Outcome SimulatedUnit::onFirmwareInfo() const
{
    QByteArray info;
    info.append(char(kFirmwareDay));
    info.append(char(kFirmwareMonth));
    info.append(char(kFirmwareYear));
    info.append(char(kFirmwareVersion));
    // append(const char*) stops at the terminating zero, so the data is four bytes and then the 19
    // characters, 23 in all.
    info.append(kFirmwareId);
    return {{reply(FunctionCode::kUnitInfo, info)}, {}};
}

Reply SimulatedUnit::record(int channelIndex)
{
    const quint8 sensor = m_state.sensorAddressOf(channelIndex);
    // This path skips the drift generator, so a silent channel's readings do not advance.
    if (noSignal(channelIndex))
        return reply(FunctionCode::kMeasurementRecord, noSignalRecord(sensor, channelIndex));
    const Reading reading = m_drift.next(channelIndex, m_state.sensorBlock(sensor));
    // Alarms are worked out from the reading's humidity and the channel block kept for the polled
    // sensor.
    const quint8 alarms = alarmBits(reading.humidityTenths, m_state.channelBlock(sensor));
    return reply(FunctionCode::kMeasurementRecord, measurementRecord(sensor, channelIndex, reading, alarms));
}

std::vector<Reply> SimulatedUnit::periodicRecords()
{
    std::vector<Reply> records;
    // Either switch off gives an empty round, though requests are still answered.
    if (!m_state.activeMode() || !m_state.measuring())
        return records;
    for (int k = 0; k < kChannelCount; ++k) {
        // A connection-table entry of 0 polls no sensor, so that channel sends nothing.
        if (m_state.sensorAddressOf(k) != 0)
            records.push_back(record(k));
    }
    return records;
}

} // namespace sim
