#include "link/HandlerWaits.h"

HandlerWaits& HandlerWaits::instance()
{
    static HandlerWaits waits;
    return waits;
}

HandlerWaits::HandlerScope::HandlerScope() : m_previous(instance().m_inHandler)
{
    instance().m_inHandler = true;
}

HandlerWaits::HandlerScope::~HandlerScope()
{
    instance().m_inHandler = m_previous;
}

HandlerWaits::Wait::Wait() : m_holds(instance().m_inHandler), m_previousInHandler(instance().m_inHandler)
{
    HandlerWaits& waits = instance();
    if (m_holds)
        ++waits.m_holding;
    // An answered wait below this one cannot return before it: its hold ends now.
    const QVector<Wait*> below = waits.m_waits;
    for (Wait* wait : below) {
        if (wait->m_answered)
            wait->release();
    }
    waits.m_waits.append(this);
    // What the wait's loop runs is not the handler's work.
    waits.m_inHandler = false;
}

HandlerWaits::Wait::~Wait()
{
    instance().m_waits.removeOne(this);
    release();
    instance().m_inHandler = m_previousInHandler;
}

void HandlerWaits::Wait::answered()
{
    m_answered = true;
    if (instance().m_waits.value(instance().m_waits.size() - 1) != this)
        release();
}

void HandlerWaits::Wait::release()
{
    if (!m_holds)
        return;
    m_holds = false;
    HandlerWaits& waits = instance();
    if (--waits.m_holding == 0)
        emit waits.released();
}
