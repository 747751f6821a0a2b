#include "dialogs/NestedWait.h"

bool NestedWait::wait()
{
    // An answer given before the wait began (a nested handler, a test answerer) still counts.
    if (m_finished || m_abandoned)
        return m_finished;
    m_waiting = true;
    m_loop.exec();
    m_waiting = false;
    return m_finished;
}

void NestedWait::finish()
{
    if (m_abandoned)
        return;
    m_finished = true;
    m_loop.exit();
}

void NestedWait::abandon()
{
    if (m_finished)
        return;
    m_abandoned = true;
    m_loop.exit();
}
