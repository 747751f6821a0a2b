/*
 * Throttles with one single-shot timer that each write restarts. setValue writes at once only
 * while no timer runs; otherwise the timer's end writes whatever is then due.
 */
#include "app/ThrottledValueStore.h"

ThrottledValueStore::ThrottledValueStore(QString storedValue, Writer write, int intervalMs, QObject* parent)
    : QObject(parent), m_stored(storedValue), m_latest(std::move(storedValue)), m_write(std::move(write))
{
    m_quietTimer.setSingleShot(true);
    // Coarse timers may fire 5 % early: "at most once a second" is meant to the letter.
    m_quietTimer.setTimerType(Qt::PreciseTimer);
    m_quietTimer.setInterval(intervalMs);
    connect(&m_quietTimer, &QTimer::timeout, this, [this] {
        if (writeDue())
            writeLatest();
    });
}

void ThrottledValueStore::setValue(const QString& value)
{
    m_latest = value;
    // A value that changes and returns to the stored one within the interval is never written.
    if (writeDue() && !m_quietTimer.isActive())
        writeLatest();
}

void ThrottledValueStore::flush()
{
    m_quietTimer.stop();
    if (writeDue())
        writeLatest();
}

void ThrottledValueStore::writeLatest()
{
    m_stored = m_latest;
    // Without a writer, the stored value still moves and the interval still starts.
    if (m_write)
        m_write(m_stored);
    m_quietTimer.start();
}
