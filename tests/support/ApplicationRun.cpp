/*
 * Helpers for tests that drive the Qt event loop. runApplicationUntilItEnds runs exec() under a
 * single-shot guard timer that exits with code 1, and under a Watchdog thread that aborts if even
 * the timer cannot run. whenReady polls a predicate from a timer and fires its action once.
 * sendCloseCommand delivers a spontaneous close event to the widget's window.
 */
#include "support/ApplicationRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace {
constexpr int kReadyPollMs = 5;
// The watchdog's limit is this many times the guard timeout: with the default 5000 ms it fires at
// 15000 ms, only if the guard never ran.
constexpr int kWatchdogFactor = 3;
} // namespace

Watchdog::Watchdog(int limitMs, const char* failure)
{
    // The wait uses a predicate on m_done under m_mutex, so a disarm before the wait or a spurious
    // wakeup is still seen.
    m_thread = std::thread([this, limitMs, failure] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_disarmed.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_done; }))
            qFatal("%s", failure);
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_disarmed.notify_one();
    // join keeps the object alive until the thread has left, since the thread uses its members.
    m_thread.join();
}

bool runApplicationUntilItEnds(const std::function<void()>& action, int timeoutMs)
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(timeoutMs);
    // Queued at 0 ms, so the action runs only once exec() has started.
    QTimer::singleShot(0, qApp, action);

    {
        // Scoped to exec() alone: leaving the block disarms it.
        const Watchdog watchdog(timeoutMs * kWatchdogFactor,
                                "The event loop spins: it neither ended nor ran its timers");
        QApplication::exec();
    }
    return !timedOut;
}

void whenReady(QObject* context, const std::function<bool()>& ready, const std::function<void()>& action)
{
    auto* poll = new QTimer(context);
    // The timer is stopped and deleted before the action runs, so an action that spins the loop
    // cannot fire it again.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready, action] {
        if (!ready())
            return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start(kReadyPollMs);
}

void sendCloseCommand(QWidget& window)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::instance()->notify(window.windowHandle(), &close);
}
