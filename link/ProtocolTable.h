#pragma once

#include "link/FunctionCodes.h"

#include <array>

// Who answers a code: the part of the program that registers its handler.
enum class CodeOwner
{
    Monitor,         // measurements, commands and the unit's identity
    MainWindow,      // notices that belong to no tool window
    SensorWindow,    // channel set-points and sensor constants
    UnitConstWindow, // connection table and unit constants
    RelayWindow,
    ClockWindow,
};

// One row per function code: everything the program knows about it in one place. A new code is
// one row here plus its owner's handler.
struct ProtocolEntry
{
    quint8 code;
    const char* name;
    int requestLength;       // data bytes of the PC's request; kNeverSent for codes only the unit sends
    int minimumAnswerLength; // data bytes an answer needs before its handler sees it
    CodeOwner owner;
};

constexpr int kNeverSent = -1;

namespace FunctionCode {
constexpr std::array<ProtocolEntry, 24> kProtocolTable = {{
    {kStartStopMeasurements, "start/stop measurements", 1, 0, CodeOwner::Monitor},
    {kMeasurementRecord, "measurement record", 1, 3, CodeOwner::Monitor},
    {kChannelConstWrite, "write channel set-points", 20, 0, CodeOwner::SensorWindow},
    {kChannelConstRead, "read channel set-points", 1, 7, CodeOwner::SensorWindow},
    {kChannelConstSignature, "channel set-points signature", 1, 2, CodeOwner::SensorWindow},
    {kSensorConstWrite, "write sensor constants", 59, 0, CodeOwner::SensorWindow},
    {kSensorConstRead, "read sensor constants", 1, 27, CodeOwner::SensorWindow},
    {kSensorConstSignature, "sensor constants signature", 1, 2, CodeOwner::SensorWindow},
    {kConnectionTableWrite, "write connection table", 16, 0, CodeOwner::UnitConstWindow},
    {kConnectionTableRead, "read connection table", 0, 16, CodeOwner::UnitConstWindow},
    {kConnectionTableSignature, "connection table signature", 0, 2, CodeOwner::UnitConstWindow},
    {kUnitConstWrite, "write unit constants", 20, 0, CodeOwner::UnitConstWindow},
    {kUnitConstRead, "read unit constants", 0, 20, CodeOwner::UnitConstWindow},
    {kUnitConstSignature, "unit constants signature", 0, 2, CodeOwner::UnitConstWindow},
    {kRelayWrite, "write relays", 8, 0, CodeOwner::RelayWindow},
    {kRelayRead, "read relays", 0, 8, CodeOwner::RelayWindow},
    {kRelaySignature, "relays signature", 0, 2, CodeOwner::RelayWindow},
    {kSensorNotFound, "sensor not found", kNeverSent, 0, CodeOwner::MainWindow},
    {kActiveMode, "active mode on/off", 1, 0, CodeOwner::Monitor},
    {kClockWrite, "set the unit's clock", 8, 0, CodeOwner::ClockWindow},
    {kClockRead, "read the unit's clock", 0, 6, CodeOwner::ClockWindow},
    {kUnitInfo, "unit firmware identity", 0, 0, CodeOwner::Monitor},
    {kChangeUnitAddress, "change the unit's address", 1, 0, CodeOwner::MainWindow},
    {kLiquidValueFromArchive, "liquid value from the archive", kNeverSent, 2, CodeOwner::MainWindow},
}};
} // namespace FunctionCode

// The row of a code, or null for a code the protocol does not have.
constexpr const ProtocolEntry* protocolEntry(quint8 code)
{
    for (const ProtocolEntry& entry : FunctionCode::kProtocolTable)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// Number of data bytes each request carries; kNeverSent for codes the PC never sends.
constexpr int requestDataLength(quint8 code)
{
    const ProtocolEntry* entry = protocolEntry(code);
    return entry ? entry->requestLength : kNeverSent;
}

// The fewest data bytes an answer with this code must carry; 0 for codes outside the table.
constexpr int minimumAnswerLength(quint8 code)
{
    const ProtocolEntry* entry = protocolEntry(code);
    return entry ? entry->minimumAnswerLength : 0;
}
