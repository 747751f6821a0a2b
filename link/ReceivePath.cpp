#include "link/ReceivePath.h"

#include "link/FrameCodec.h"
#include "link/HandlerWaits.h"

namespace {
// Dropping consumed bytes costs a move of the rest; do it only when it pays.
constexpr qsizetype kCompactThreshold = 4096;
// Pieces read within this time share one stamp: rows show whole seconds, and a stamp per read
// would cost more than the bytes it stamps.
constexpr qint64 kStampResolutionMs = 100;
// Bytes without a line end are handed to the assembler once this many have come.
constexpr qsizetype kNoLineEndBatchBytes = 1024;
} // namespace

ReceivePath::ReceivePath(QObject* parent) : QObject(parent)
{
    m_drainTimer.setSingleShot(true);
    m_drainTimer.setInterval(0);
    connect(&m_drainTimer, &QTimer::timeout, this, &ReceivePath::drain);
    connect(&HandlerWaits::instance(), &HandlerWaits::released, this, &ReceivePath::scheduleDrain);
}

qint64 ReceivePath::nowMs() const
{
    return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void ReceivePath::appendReceived(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype room = m_queueLimit - queuedBytes();
    if (bytes.size() > room)
        dropOldest(bytes.size() - room);
    // What still does not fit is older than the bytes behind it: only the newest are kept.
    const QByteArray kept = bytes.size() > m_queueLimit ? bytes.right(m_queueLimit) : bytes;
    if (kept.size() < bytes.size())
        m_taken += bytes.size() - kept.size();
    stamp();
    m_queue.append(kept);
    // Only a line end completes a frame: pieces without one wait for it (or until enough of them
    // have come to be noise) instead of waking the assembler for every read of the port.
    if (kept.contains('\n') || queuedBytes() >= kNoLineEndBatchBytes)
        scheduleDrain();
}

void ReceivePath::stamp()
{
    const qint64 now = nowMs();
    const qint64 position = m_taken + queuedBytes();
    if (!m_stamps.empty()) {
        const Stamp& last = m_stamps.back();
        const bool sameSecond = last.ms / 1000 == now / 1000;
        if (sameSecond && now >= last.ms && now - last.ms < kStampResolutionMs)
            return;
    }
    m_stamps.push_back(Stamp{position, now});
}

void ReceivePath::dropOldest(qsizetype count)
{
    const qsizetype dropped = std::min(count, queuedBytes());
    m_head += dropped;
    m_taken += dropped;
    forgetStampsBefore(m_taken);
    if (m_head >= m_queue.size()) {
        m_queue.clear();
        m_head = 0;
    }
    if (!m_overflowTold) {
        m_overflowTold = true;
        emit backlogOverflowed(count);
    }
}

void ReceivePath::forgetStampsBefore(qint64 position)
{
    // The front stamp covers the byte at `position`; older ones go.
    while (m_stamps.size() > 1 && m_stamps[1].from <= position)
        m_stamps.pop_front();
}

void ReceivePath::setAssemblerRunning(bool running)
{
    m_assemblerRunning = running;
    if (running)
        scheduleDrain();
    else
        m_drainTimer.stop();
}

bool ReceivePath::mayDrain() const
{
    return m_assemblerRunning && HandlerWaits::frameMayBeHandled();
}

void ReceivePath::scheduleDrain()
{
    if (mayDrain() && queuedBytes() > 0 && !m_drainTimer.isActive())
        m_drainTimer.start();
}

bool ReceivePath::takeByte(char& byte)
{
    if (m_head >= m_queue.size()) {
        m_queue.clear();
        m_head = 0;
        m_overflowTold = false; // the backlog is gone: a later overflow is told again
        return false;
    }
    forgetStampsBefore(m_taken);
    byte = m_queue.at(m_head++);
    ++m_taken;
    if (m_head >= kCompactThreshold && m_head * 2 >= m_queue.size()) {
        m_queue.remove(0, m_head);
        m_head = 0;
    }
    return true;
}

void ReceivePath::drain()
{
    // A handler is running, or a wait it opened is unanswered: its frames come first. When the
    // wait is answered, HandlerWaits says so and the drain is scheduled again.
    if (!mayDrain())
        return;
    m_drainTimer.stop();

    QElapsedTimer slice;
    slice.start();
    char byte = 0;
    while (mayDrain() && takeByte(byte)) {
        if (byte == 0)
            break; // a 0 byte ends this pass; the bytes behind it wait for the next one
        if (!m_assembler.feed(byte))
            continue;
        const QByteArray frameText = m_assembler.frame();
        // The front stamp is that of the byte just taken, the frame's last.
        const QDateTime receivedAt = QDateTime::fromMSecsSinceEpoch(m_stamps.front().ms);
        m_assembler.reset();
        emit frameCompleted(frameText);
        ProcessResponse(frameText, receivedAt);
        if (slice.elapsed() >= kDrainSliceMs)
            break;
    }
    scheduleDrain();
}

void ReceivePath::ProcessResponse(const QByteArray& frameText, const QDateTime& receivedAt)
{
    std::optional<ResponseFrame> frame = DecodeFrame(frameText);
    if (!frame) {
        emit lrcFailed();
        return;
    }
    frame->setReceivedAt(receivedAt);
    emit frameAccepted(frame->address(), frame->code());
    const HandlerWaits::HandlerScope handler;
    m_dispatcher.dispatch(*frame);
}
