#include "dialogs/RefreshTick.h"

#include <QCoreApplication>
#include <QPointer>

RefreshTick::RefreshTick(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RefreshTick::ticked);
}

RefreshTick& RefreshTick::shared()
{
    // Made on first use and gone with the application, so that no timer outlives its thread.
    static QPointer<RefreshTick> tick;
    if (!tick)
        tick = new RefreshTick(QCoreApplication::instance());
    return *tick;
}

void RefreshTick::request()
{
    if (!m_timer.isActive())
        m_timer.start();
}
