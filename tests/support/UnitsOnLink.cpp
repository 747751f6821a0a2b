/*
 * Takes the link's outgoing frames in place of its port, records each decodable request, feeds
 * every frame to a line of simulated units and hands their joined replies back to the link's
 * receive path later.
 */
#include "support/UnitsOnLink.h"

#include "link/FrameCodec.h"
#include "link/LineLink.h"

#include <QPointer>
#include <QTimer>

UnitsOnLink::UnitsOnLink(LineLink& link, const QList<quint8>& addresses) : m_link(link)
{
    for (quint8 address : addresses) {
        m_units.push_back(std::make_unique<sim::SimulatedUnit>(address));
        m_units.back()->state().setAddress(address);
    }
    // The first address's unit starts the line, and the others join it in the order given.
    m_line = std::make_unique<sim::UnitLine>(*m_units.front());
    for (size_t k = 1; k < m_units.size(); ++k)
        m_line->addUnit(*m_units[k]);
    m_link.setFrameSink(this);
}

UnitsOnLink::~UnitsOnLink()
{
    m_link.setFrameSink(nullptr);
}

void UnitsOnLink::sendFrame(const QByteArray& frame)
{
    // A frame that does not decode is still fed to the units, but it is neither recorded nor
    // passed to onRequest.
    if (const std::optional<ResponseFrame> request = DecodeFrame(frame)) {
        m_requests << *request;
        if (onRequest)
            onRequest(*request);
    }
    QByteArray answers;
    for (const sim::LineEvent& event : m_line->feed(frame))
        for (const sim::Reply& reply : event.outcome.replies)
            answers += reply.frameText();
    if (answers.isEmpty())
        return;
    QPointer<ReceivePath> receive(&m_link.receive());
    // A zero timer keeps the reply from arriving inside the send call; the timer goes with the
    // link, and the QPointer skips a receive path that is gone.
    QTimer::singleShot(0, &m_link, [receive, answers] {
        if (receive)
            receive->appendReceived(answers);
    });
}
