#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QObject;
class QWidget;

// Aborts the test program with `failure` unless it is disarmed (destroyed) within limitMs. A test
// of something that may block the one thread for ever (a read from a FIFO, a lock that is never
// given, a loop that spins without handling events) ends this way instead of hanging: no timer on
// that thread could end it.
class Watchdog
{
public:
    Watchdog(int limitMs, const char* failure);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_done = false;
    std::thread m_thread;
};

// Runs QApplication::exec() as the program's main() does, for tests of how the program ends.
// `action` runs once the loop has started. Returns true when the loop ended by itself within
// timeoutMs; a loop still waiting then is ended and false returned. A loop that spins without
// handling events can be ended by no timer: a watchdog thread then aborts the test program.
bool runApplicationUntilItEnds(const std::function<void()>& action, int timeoutMs = 5000);

// Runs `action` once, as soon as `ready` holds, checking every few milliseconds from the event
// loop for as long as `context` lives.
void whenReady(QObject* context, const std::function<bool()>& ready, const std::function<void()>& action);

// The window manager's close command (Alt+F4, a close box): a spontaneous close event to the
// window, delivered the way the platform delivers it.
void sendCloseCommand(QWidget& window);
