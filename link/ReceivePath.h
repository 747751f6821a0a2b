#pragma once

#include "link/FrameAssembler.h"
#include "link/ResponseDispatcher.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

// The receive side of the line: the byte queue, the frame assembler and the dispatch of
// intact frames by function code.
//
// Bytes are stamped with the time they arrive, and every frame carries the time its last byte
// came, however long it waited in the queue. The assembler drains the queue whenever a line end
// arrives, in slices, so that the window answers while a long backlog is handled. While a handler
// runs, or a wait it started is still unanswered, no further frame is handled; bytes keep
// queueing meanwhile and are handled in order afterwards. The queue is bounded: past the bound
// the oldest bytes are dropped, and backlogOverflowed() says so once until the queue empties.
class ReceivePath : public QObject
{
    Q_OBJECT
public:
    // At 9600 baud the line brings at most 960 bytes a second, about 83 MB a day: the bound keeps
    // more than three days of it.
    static constexpr qsizetype kDefaultQueueLimitBytes = qsizetype(256) * 1024 * 1024;
    // A drain hands the event loop back after this long, and goes on at once when it is free.
    static constexpr int kDrainSliceMs = 20;

    explicit ReceivePath(QObject* parent = nullptr);

    ResponseDispatcher& dispatcher() { return m_dispatcher; }

    // The byte queue: the port reader appends, the assembler takes from the front.
    void appendReceived(const QByteArray& bytes);
    qsizetype queuedBytes() const { return m_queue.size() - m_head; }
    qsizetype queueLimit() const { return m_queueLimit; }
    void setQueueLimit(qsizetype bytes) { m_queueLimit = std::max<qsizetype>(bytes, 1); }

    // Where arrival times come from (milliseconds since the epoch); the PC clock by default.
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }

    bool assemblerRunning() const { return m_assemblerRunning; }
    void setAssemblerRunning(bool running);

    // Back to "no frame started"; used at start-up.
    void resetAssembler() { m_assembler.reset(); }

    // Runs the assembler over what is queued, for one slice at most. Arriving bytes that hold a
    // line end (or make the queue long) schedule it on a zero-time timer; a slice that leaves
    // bytes behind schedules the next. Safe to enter again from a wait inside a handler it
    // called, once that wait has been answered.
    void drain();

signals:
    // A frame from ':' to CR LF has been assembled; emitted before it is decoded.
    void frameCompleted(const QByteArray& frameText);
    void lrcFailed();
    // The frame passed its LRC; emitted before its handler runs.
    void frameAccepted(quint8 address, quint8 code);
    // The queue reached its bound and its oldest bytes were dropped.
    void backlogOverflowed(qsizetype droppedBytes);

private:
    // The bytes from stream position `from` on arrived at `ms`.
    struct Stamp
    {
        qint64 from = 0;
        qint64 ms = 0;
    };

    qint64 nowMs() const;
    // Stamps the bytes about to be appended with the time they arrived.
    void stamp();
    void dropOldest(qsizetype count);
    void scheduleDrain();
    bool mayDrain() const;
    bool takeByte(char& byte);
    void forgetStampsBefore(qint64 position);
    void ProcessResponse(const QByteArray& frameText, const QDateTime& receivedAt);

    ResponseDispatcher m_dispatcher;
    FrameAssembler m_assembler;
    QByteArray m_queue;
    qsizetype m_head = 0;
    // Bytes ever taken from the queue or dropped: the stream position of the queue's front.
    qint64 m_taken = 0;
    std::deque<Stamp> m_stamps;
    qsizetype m_queueLimit = kDefaultQueueLimitBytes;
    bool m_overflowTold = false;
    bool m_assemblerRunning = true;
    std::function<qint64()> m_nowMs;
    QTimer m_drainTimer;
};
