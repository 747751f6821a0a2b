/*
 * Collects what the measurement side announces on the owning thread and passes it in batches to a
 * PlantLinkWorker on its own thread, which is made at the first start with the link switched on.
 * Each announcement is added to m_announced, and the first one of a turn posts a low-priority
 * event; when that event arrives, the whole list goes to the worker as one
 * PlantAnnouncementsEvent. start() and stop() bump m_session and queue their calls behind any
 * pending hand-over, and the worker's reports carry the session number, so reports from an older
 * session are ignored. The destructor flushes, queues a last stop and quit, and waits for the
 * thread.
 */
#include "plantlink/PlantLink.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

namespace {
// Room for a turn's records at 1,000 a second without growing the list.
constexpr size_t kTypicalAnnouncementsPerTurn = 16;

// Registered once, on the first call, so every hand-over event that is posted and the check in
// event() use the same number.
QEvent::Type handOverEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}
} // namespace

PlantLink::PlantLink(const QString& workingFolder, QObject* parent)
    : QObject(parent), m_workingFolder(workingFolder),
      // Beside the day files it points into.
      m_positionFilePath(MeasurementArchive(workingFolder).archiveFolderPath() +
                         QStringLiteral("/mqtt-position.txt"))
{
    m_thread.setObjectName(QStringLiteral("Plant link"));
}

PlantLink::~PlantLink()
{
    // No worker means the link was never switched on, so the thread was never started and there is
    // nothing to wait for.
    if (!m_worker)
        return;
    // Posted before the stop call, so the worker receives the pending records first.
    handOver();
    // Behind everything posted so far, so the farewell and the last save still happen.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] {
        worker->stop();
        // Runs on the link's thread, so this ends that thread's loop; finished then schedules the
        // worker's deletion through the connection made in start().
        QThread::currentThread()->quit();
    });
    // Blocks the owning thread until the worker's stop has run and the thread has ended.
    m_thread.wait();
}

void PlantLink::setUnitAddressSource(std::function<QString()> currentAddressText)
{
    m_addressText = std::move(currentAddressText);
}

BacklogPosition PlantLink::acknowledged(int channelIndex) const
{
    // Before the first start with the link on, this is a default position.
    return m_worker ? m_worker->acknowledged(channelIndex) : BacklogPosition{};
}

void PlantLink::setStatus(const QString& text)
{
    // Only a real change emits statusChanged.
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

void PlantLink::start(const PlantLinkSettings& settings, const QString& password, bool resume)
{
    // Ends a running session first, so its pending records are handed over under the old session
    // number and its late reports are dropped.
    stop();
    if (!settings.enabled) {
        setStatus(QStringLiteral("Выключено"));
        return;
    }
    // The worker and its thread are made once and reused by every later start.
    if (!m_worker) {
        m_worker = new PlantLinkWorker(m_workingFolder, m_positionFilePath);
        m_worker->moveToThread(&m_thread);
        connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        connect(m_worker, &PlantLinkWorker::statusChanged, this, &PlantLink::onWorkerStatus);
        connect(m_worker, &PlantLinkWorker::positionNotSaved, this, &PlantLink::onPositionNotSaved);
        m_thread.start();
    }
    m_running = true;
    m_connected = false;
    PlantLinkWorker::Session session;
    // Numbers go up across starts and stops: first start 0→1, stop →2, next start →3, so reports
    // tagged 1 no longer match.
    session.number = ++m_session;
    session.settings = settings;
    session.password = password;
    session.resume = resume;
    // Only their sizes here: the rows are counted on the link's thread.
    const MeasurementArchive archive(m_workingFolder);
    session.archiveDay = QDate::currentDate();
    for (int k = 0; k < kChannelCount; ++k)
        session.archiveSizes[size_t(k)] = QFileInfo(archive.filePath(session.archiveDay, k)).size();
    // Read once for the session; each record also carries the address that is current when it is
    // announced.
    session.addressText = m_addressText ? m_addressText() : QString();
    session.answerTimeoutMs = m_answerTimeoutMs;
    // The session is copied into the queued call, so the worker gets its own copy, queued behind
    // any earlier stop.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, session] { worker->start(session); });
    setStatus(QStringLiteral("Подключение к %1:%2…").arg(settings.host).arg(settings.port));
}

void PlantLink::stop()
{
    // With no session running there is nothing to hand over or stop, and the status is left as it
    // is.
    if (!m_running)
        return;
    // What was announced before reaches the worker before the stop: a record the archive does not
    // keep goes out now or never.
    handOver();
    m_running = false;
    m_connected = false;
    // After this, onWorkerStatus and onPositionNotSaved ignore whatever the stopped session still
    // reports.
    ++m_session;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->stop(); });
    setStatus(QStringLiteral("Выключено"));
}

void PlantLink::onWorkerStatus(int session, bool connected, const QString& text)
{
    if (session != m_session)
        return;
    m_connected = connected;
    setStatus(text);
}

void PlantLink::onPositionNotSaved(int session, const QString& text)
{
    if (session == m_session)
        emit positionNotSaved(text);
}

void PlantLink::rowArchived(int channelIndex, const QByteArray& cells, const QDateTime& time, bool written)
{
    // While the link is off, announcements are not collected at all.
    if (!m_running)
        return;
    announce({PlantAnnouncement::Kind::Row, channelIndex, written, 0, cells, time,
              m_addressText ? m_addressText() : QString()});
}

void PlantLink::noSignalReceived(int channelIndex, int sensorAddress, const QDateTime& time)
{
    if (!m_running)
        return;
    announce({PlantAnnouncement::Kind::NoSignal,
              channelIndex,
              false,
              sensorAddress,
              {},
              time,
              m_addressText ? m_addressText() : QString()});
}

void PlantLink::channelBlanked(int channelIndex)
{
    if (!m_running)
        return;
    // A blanked channel carries no cells, time or address.
    announce({PlantAnnouncement::Kind::Blanked, channelIndex, false, 0, {}, {}, {}});
}

void PlantLink::announce(PlantAnnouncement&& announcement)
{
    m_announced.push_back(std::move(announcement));
    // Only the first announcement of a turn posts an event; the later ones just join the list.
    if (m_handOverPosted)
        return;
    // Once the turn of the event loop has done the rest of its work: one event for its records.
    m_handOverPosted = true;
    // postEvent takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(this, new QEvent(handOverEventType()), Qt::LowEventPriority);
}

bool PlantLink::event(QEvent* event)
{
    if (event->type() != handOverEventType())
        return QObject::event(event);
    // Cleared first, so an announcement made during or after this hand-over posts a new event.
    m_handOverPosted = false;
    handOver();
    return true;
}

void PlantLink::handOver()
{
    // Also reached from stop() and the destructor, where nothing may be pending.
    if (m_announced.empty())
        return;
    // std::exchange moves the list into the event and leaves m_announced empty; the event is
    // delivered on the worker's thread.
    QCoreApplication::postEvent(m_worker, new PlantAnnouncementsEvent(std::exchange(m_announced, {})));
    // The list left behind by the exchange has no capacity, so room is made again here.
    m_announced.reserve(kTypicalAnnouncementsPerTurn);
}
