/*
 * Drives one simulated unit over a line endpoint. Arriving bytes go to a UnitLine, which has the
 * addressed unit answer them, and each answer is sent back. A round timer sends the unit's unasked
 * records every period. Every outgoing frame is shaped by the fault injector, counted in the
 * tally, then cut into pieces that a single-shot timer writes strictly in order from one queue.
 * The count log is rewritten at start, after each round, when the line discards output, when
 * sending stops and at finish, so setCountLog belongs before start.
 */
#include "sim/SimRunner.h"

#include "link/FunctionCodes.h"
#include "sim/FrameDescription.h"

#include <QSaveFile>
#include <QTime>

namespace sim {

SimRunner::SimRunner(SimulatedUnit& unit, LineEndpoint& line, FaultInjector& faults, int periodMs,
                     QObject* parent)
    : QObject(parent), m_unit(unit), m_line(line), m_faults(faults)
{
    // QTimer fires only after its interval, so the first round goes out one period after start,
    // not at once.
    m_roundTimer.setInterval(periodMs);
    connect(&m_roundTimer, &QTimer::timeout, this, &SimRunner::sendRound);
    // It runs only while the piece at the head of the queue waits out its delay; writeDue starts
    // it again for the next delayed piece.
    m_pieceTimer.setSingleShot(true);
    connect(&m_pieceTimer, &QTimer::timeout, this, &SimRunner::writeDue);
    connect(&m_line, &LineEndpoint::received, this, &SimRunner::onReceived);
    // Records thrown away unread reached nobody, so they no longer count as sent.
    connect(&m_line, &LineEndpoint::outputDiscarded, this, [this] {
        m_tally.restart();
        writeCountLog();
    });
    connect(&m_line, &LineEndpoint::notice, this, [this](const QString& text) {
        if (m_notices)
            m_notices(text);
    });
}

void SimRunner::setLogs(Log exchanges, Log notices)
{
    m_exchanges = std::move(exchanges);
    m_notices = std::move(notices);
}

void SimRunner::start()
{
    m_sending.start();
    m_roundTimer.start();
    writeCountLog();
}

void SimRunner::finish()
{
    writeCountLog();
}

void SimRunner::writeCountLog() const
{
    if (m_countLogPath.isEmpty())
        return;
    // Replaced whole, so a reader never sees half a tally.
    QSaveFile file(m_countLogPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(m_tally.report());
    // commit also fails when open failed, so either failure gives one notice, and QSaveFile leaves
    // any existing log as it was.
    if (!file.commit() && m_notices)
        m_notices(QStringLiteral("cannot write the count log %1").arg(m_countLogPath));
}

void SimRunner::logExchange(const QString& text) const
{
    if (m_exchanges)
        m_exchanges(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + text);
}

void SimRunner::onReceived(const QByteArray& bytes)
{
    for (const LineEvent& event : m_unitLine.feed(bytes)) {
        if (!event.request) {
            logExchange(QStringLiteral("<- %1 (%2)")
                            .arg(QString::fromLatin1(event.frameText.trimmed()), event.outcome.note));
            continue;
        }
        const ResponseFrame& r = *event.request;
        QString text = QStringLiteral("<- ") + describeFrame(r.address(), r.code(), r.payload());
        if (!event.outcome.note.isEmpty())
            text += QStringLiteral("  (%1)").arg(event.outcome.note);
        logExchange(text);
        for (const Reply& reply : event.outcome.replies) {
            send(reply);
            // That reply already carries the new address, so the notice names the address the unit
            // now answers to.
            if (reply.code == FunctionCode::kChangeUnitAddress && m_notices)
                m_notices(QStringLiteral("unit address is now %1").arg(reply.address));
        }
    }
}

void SimRunner::sendRound()
{
    // When the endpoint reports discarded output, the outputDiscarded handler restarts the tally
    // before this round counts anything.
    m_line.discardUnreadOutput();
    // With a limit of 5000 and a period of 2000, the rounds at about 2 s and 4 s go out, and the
    // round at about 6 s stops the timer.
    if (m_sendForMs > 0 && m_sending.elapsed() >= m_sendForMs) {
        m_roundTimer.stop();
        writeCountLog();
        if (m_notices)
            m_notices(QStringLiteral("unasked records stopped after %1 s").arg(m_sendForMs / 1000.0));
        return;
    }
    // A unit cannot send faster than its line: while the last round is still going out in
    // pieces, this one is skipped rather than queued without end.
    if (!m_queue.empty()) {
        logExchange(QStringLiteral("-- round skipped, the line is still busy"));
        return;
    }
    for (const Reply& record : m_unit.periodicRecords())
        send(record);
    writeCountLog();
}

void SimRunner::send(const Reply& reply)
{
    // Shaping comes first so the log line shows the faults applied; a dropped frame is still
    // logged and counted with its shape but never queued.
    const ShapedFrame shaped = m_faults.shape(reply.frameText());
    QString text = QStringLiteral("-> ") + describeFrame(reply.address, reply.code, reply.data);
    if (shaped.dropped)
        text += QStringLiteral("  [dropped]");
    if (shaped.badLrc)
        text += QStringLiteral("  [bad LRC]");
    if (shaped.noiseBytes > 0)
        text += QStringLiteral("  [after %1 noise bytes]").arg(shaped.noiseBytes);
    logExchange(text);
    m_tally.count(reply, shaped);
    if (shaped.dropped)
        return;
    for (Piece& piece : m_faults.split(shaped.bytes))
        m_queue.push_back(std::move(piece));
    // A running timer means the head piece is waiting; new pieces join behind it and go out when
    // it fires.
    if (!m_pieceTimer.isActive())
        writeDue();
}

void SimRunner::writeDue()
{
    // Pieces go out strictly in order, so frames never interleave however they are cut.
    while (!m_queue.empty()) {
        Piece& head = m_queue.front();
        // The delay is cleared before returning, so the timer's call writes this piece instead of
        // waiting again.
        if (head.delayMs > 0) {
            m_pieceTimer.start(head.delayMs);
            head.delayMs = 0;
            return;
        }
        m_line.write(head.bytes);
        m_queue.pop_front();
    }
}

} // namespace sim
