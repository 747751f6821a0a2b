/*
 * Wires the port, the receive path and the line lights together. Bytes the port reads go to the
 * monitor tap while it is on, then into the receive path. Each completed frame is passed to the
 * tap and lights RX, and each LRC failure lights its own light. Requests take their address from
 * the address source and are encoded and written to the sink with TX lit. Pause and resume switch
 * the reader and the assembler off and back to their saved states.
 */
#include "link/LineLink.h"

#include "link/FrameCodec.h"
#include "link/IntegerText.h"

LineLink::LineLink(QObject* parent) : QObject(parent)
{
    connect(&m_port, &SerialLink::bytesRead, this, [this](const QByteArray& bytes) {
        if (m_monitorReceiving)
            emit monitoredBytes(bytes);
        m_receive.appendReceived(bytes);
    });
    connect(&m_receive, &ReceivePath::frameCompleted, this, [this](const QByteArray& frameText) {
        if (m_monitorReceiving)
            emit monitoredFrame(frameText);
        m_rx.light();
    });
    connect(&m_receive, &ReceivePath::lrcFailed, &m_lrcFailed, &LineIndicator::light);
}

bool LineLink::SendFrame(quint8 code, const QByteArray& data)
{
    const QString addressText = m_addressText ? m_addressText() : QString();
    const std::optional<int> address = parseInteger(addressText);
    if (!address) {
        if (m_reportError)
            m_reportError(notAnIntegerMessage(addressText));
        return false;
    }
    // Only the low byte is kept: address 257 goes out as 1.
    SendFrameTo(quint8(*address & 0xFF), code, data);
    return true;
}

void LineLink::SendFrameTo(quint8 address, quint8 code, const QByteArray& data)
{
    m_tx.light();
    m_sink->sendFrame(encodeFrame(address, code, data));
}

LineLink::ReceptionState LineLink::pauseReception()
{
    const ReceptionState previous{m_port.readerRunning(), m_receive.assemblerRunning()};
    m_receive.setAssemblerRunning(false);
    m_port.setReaderRunning(false);
    return previous;
}

void LineLink::resumeReception(const ReceptionState& state)
{
    m_port.setReaderRunning(state.readerRunning);
    m_receive.setAssemblerRunning(state.assemblerRunning);
}
