#include "dialogs/NestedWait.h"

bool NestedWait::wait()
{
    // An answer given before the wait began (a nested handler, a test answerer) still counts.
    if (m_finished || m_abandoned)
        return m_finished;
    HandlerWaits::Wait hold;
    m_hold = &hold;
    m_waiting = true;
    m_loop.exec();
    m_waiting = false;
    m_hold = nullptr;
    return m_finished;
}

void NestedWait::finish()
{
    if (m_abandoned)
        return;
    m_finished = true;
    if (m_hold)
        m_hold->answered();
    m_loop.exit();
}

void NestedWait::abandon()
{
    if (m_finished)
        return;
    m_abandoned = true;
    if (m_hold)
        m_hold->answered();
    m_loop.exit();
}
