#pragma once

#include "link/FrameAssembler.h"
#include "sim/SimulatedUnit.h"

#include <optional>
#include <vector>

namespace sim {

// One frame that arrived, and what the unit made of it.
struct LineEvent
{
    QByteArray frameText;
    std::optional<ResponseFrame> request; // empty when the LRC failed
    Outcome outcome;
};

// The unit's receiving side: characters from the line in, one event per complete frame out.
class UnitLine
{
public:
    explicit UnitLine(SimulatedUnit& unit) : m_units{&unit} {}

    // Another unit on the same line: each request is answered by the unit it is addressed to.
    void addUnit(SimulatedUnit& unit) { m_units.push_back(&unit); }

    std::vector<LineEvent> feed(const QByteArray& bytes);

private:
    SimulatedUnit& unitFor(quint8 address) const;

    std::vector<SimulatedUnit*> m_units;
    FrameAssembler m_assembler;
};

} // namespace sim
