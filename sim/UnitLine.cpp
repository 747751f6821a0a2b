/*
 * Turns line bytes into frames with a FrameAssembler and routes each decoded request to the unit
 * whose current address it names, giving one LineEvent per complete frame.
 */
#include "sim/UnitLine.h"

#include "link/FrameCodec.h"

namespace sim {

SimulatedUnit& UnitLine::unitFor(quint8 address) const
{
    // Addresses are read live, so a unit that changed its address is found under the new one.
    for (SimulatedUnit* unit : m_units)
        if (unit->state().address() == address)
            return *unit;
    // No unit has the address: the first says why it ignores the request.
    return *m_units.front();
}

std::vector<LineEvent> UnitLine::feed(const QByteArray& bytes)
{
    std::vector<LineEvent> events;
    for (char byte : bytes) {
        // Bytes of an incomplete frame stay in the assembler until a later feed completes it.
        if (!m_assembler.feed(byte))
            continue;
        LineEvent event;
        event.frameText = m_assembler.frame();
        event.request = DecodeFrame(event.frameText);
        if (event.request)
            event.outcome = unitFor(event.request->address()).answer(*event.request);
        else
            event.outcome.note = QStringLiteral("bad LRC, ignored");
        events.push_back(std::move(event));
    }
    return events;
}

} // namespace sim
