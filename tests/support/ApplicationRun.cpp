#include "support/ApplicationRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
constexpr int kReadyPollMs = 5;
constexpr int kWatchdogFactor = 3;
} // namespace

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
    QTimer::singleShot(0, qApp, action);

    std::mutex mutex;
    std::condition_variable returned;
    bool loopReturned = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        const auto limit = std::chrono::milliseconds(timeoutMs * kWatchdogFactor);
        if (!returned.wait_for(lock, limit, [&] { return loopReturned; }))
            qFatal("The event loop spins: it neither ended nor ran its timers");
    });

    QApplication::exec();
    {
        std::lock_guard<std::mutex> lock(mutex);
        loopReturned = true;
    }
    returned.notify_one();
    watchdog.join();
    return !timedOut;
}

void whenReady(QObject* context, const std::function<bool()>& ready, const std::function<void()>& action)
{
    auto* poll = new QTimer(context);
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
