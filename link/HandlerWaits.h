#pragma once

#include <QObject>
#include <QVector>

// Which waits hold the receive path. A frame handler runs straight from the receive path, and
// while it runs no further frame may be handled. A wait the handler starts (a message, a
// question, a dialog) holds the path until that wait's own answer comes, not until the handler
// returns: nested waits unwind last-in-first-out, so an answered handler may stay on the stack
// for as long as a later, unrelated wait runs above it. The events a wait processes are not the
// handler's own work, so a later wait started from them holds nothing.
class HandlerWaits : public QObject
{
    Q_OBJECT
public:
    static HandlerWaits& instance();

    // Code running on behalf of a frame handler.
    static bool inHandler() { return instance().m_inHandler; }
    // Waits started by handlers whose answer has not come yet.
    static int holding() { return instance().m_holding; }
    // No handler runs and no wait of one is on screen: frames may be handled.
    static bool frameMayBeHandled() { return !inHandler() && holding() == 0; }

    // Around each handler the receive path calls.
    class HandlerScope
    {
    public:
        HandlerScope();
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        bool m_previous;
    };

    // Lives for the whole of one wait. It holds the path when the wait was started by a handler.
    // The hold ends when the wait is answered if a later wait runs inside it (its call cannot
    // return until that one has), or when a later wait starts after the answer; otherwise the
    // wait returns at once and its handler goes on, so the hold ends as it goes out of scope.
    class Wait
    {
    public:
        Wait();
        ~Wait();
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;

        void answered();
        bool holds() const { return m_holds; }

    private:
        void release();

        bool m_holds;
        bool m_answered = false;
        bool m_previousInHandler;
    };

signals:
    // The last hold has ended: queued frames may be handled now.
    void released();

private:
    HandlerWaits() = default;

    bool m_inHandler = false;
    int m_holding = 0;
    QVector<Wait*> m_waits; // the waits running, innermost last
};
