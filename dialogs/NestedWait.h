#pragma once

#include "link/HandlerWaits.h"

#include <QEventLoop>

// Waits in a nested event loop for a window's answer, so that timers, the port and the windows
// that are not disabled keep working meanwhile. The wait ends with the answer (finish) or
// without one (abandon, or the program quitting). A quitting application makes every nested
// loop return at once, so a wait that simply ran its loop again would spin; this one gives up.
//
// A wait started by a frame handler holds the receive path until its answer comes (finish or
// abandon), even when its loop cannot return yet because a later wait runs inside it.
class NestedWait
{
public:
    NestedWait() = default;
    NestedWait(const NestedWait&) = delete;
    NestedWait& operator=(const NestedWait&) = delete;

    // Runs until finish() (true) or until the wait is abandoned or the program ends (false).
    bool wait();
    bool isWaiting() const { return m_waiting; }

    // The answer has come.
    void finish();
    // No answer will come: the program is closing.
    void abandon();

private:
    QEventLoop m_loop;
    HandlerWaits::Wait* m_hold = nullptr;
    bool m_waiting = false;
    bool m_finished = false;
    bool m_abandoned = false;
};
