#pragma once

#include "link/FrameSink.h"
#include "link/ResponseFrame.h"
#include "sim/SimulatedUnit.h"
#include "sim/UnitLine.h"

#include <QList>
#include <functional>
#include <memory>
#include <vector>

class LineLink;

// Simulated units in the test's own process, answering what the link sends: the simulator's
// behaviour without a pseudo-terminal. An answer comes back through the receive path on the
// next turn of the event loop, as it would from the line. Puts the port back when it goes.
class UnitsOnLink : public FrameSink
{
public:
    explicit UnitsOnLink(LineLink& link, const QList<quint8>& addresses = {225});
    ~UnitsOnLink() override;
    UnitsOnLink(const UnitsOnLink&) = delete;
    UnitsOnLink& operator=(const UnitsOnLink&) = delete;

    sim::SimulatedUnit& unit(int index = 0) { return *m_units.at(size_t(index)); }

    void sendFrame(const QByteArray& frame) override;

    // Every request as sent, in order.
    const QList<ResponseFrame>& requests() const { return m_requests; }
    // Called as each request goes out, before any unit hears it.
    std::function<void(const ResponseFrame& request)> onRequest;

private:
    LineLink& m_link;
    std::vector<std::unique_ptr<sim::SimulatedUnit>> m_units;
    std::unique_ptr<sim::UnitLine> m_line;
    QList<ResponseFrame> m_requests;
};
