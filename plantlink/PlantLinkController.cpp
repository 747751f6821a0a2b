/*
 * Connects the measurement monitor's three announcements to a PlantLink, shows the link's status
 * in the dialog while one exists, and starts the link from the stored settings or from the dialog.
 * Passwords come from a SecretStore asynchronously. Every start, dialog apply or shutdown
 * increments m_passwordRequest, and a keyring answer whose request number is no longer current is
 * dropped, so an older read cannot restart the link later. The dialog is made at the first
 * showDialog and kept; accepting it writes the settings and password, then restarts the link.
 */
#include "plantlink/PlantLinkController.h"

#include "monitor/MeasurementMonitor.h"
#include "plantlink/PlantLinkDialog.h"

#include <QLineEdit>

PlantLinkController::PlantLinkController(MeasurementMonitor& monitor, const Settings& settings,
                                         const QString& workingFolder, std::unique_ptr<SecretStore> secrets,
                                         QObject* parent)
    : QObject(parent), m_settings(settings), m_secrets(std::move(secrets)), m_link(workingFolder)
{
    connect(&monitor, &MeasurementMonitor::rowArchived, &m_link, &PlantLink::rowArchived);
    connect(&monitor, &MeasurementMonitor::noSignalReceived, &m_link, &PlantLink::noSignalReceived);
    connect(&monitor, &MeasurementMonitor::channelBlanked, &m_link, &PlantLink::channelBlanked);
    connect(&m_link, &PlantLink::statusChanged, this, [this](const QString& text) {
        // m_dialog is a QPointer, so it is null here once the dialog has been deleted.
        if (m_dialog)
            m_dialog->setStatus(text);
    });
}

PlantLinkController::~PlantLinkController()
{
    // Stops the link and invalidates pending keyring answers; m_link's destructor then waits for
    // the link's thread.
    shutdown();
    // Deleting a null pointer does nothing, so this is harmless when no dialog was ever shown.
    delete m_dialog;
}

void PlantLinkController::setUnitAddressSource(std::function<QString()> currentAddressText)
{
    m_link.setUnitAddressSource(std::move(currentAddressText));
}

void PlantLinkController::startFromSettings()
{
    const PlantLinkSettings settings = PlantLinkSettings::read(m_settings);
    if (settings.enabled)
        startWithPassword(settings, true);
}

void PlantLinkController::startWithPassword(const PlantLinkSettings& settings, bool resume)
{
    // Incremented before the branch, so even a start without a user invalidates reads still
    // pending.
    const int request = ++m_passwordRequest;
    // With no user, the link starts at once with an empty password, and the keyring is not
    // consulted.
    if (settings.user.isEmpty()) {
        m_link.start(settings, {}, resume);
        return;
    }
    // Without a keyring the link goes on without a password: the broker says whether that serves.
    m_secrets->read(plantLinkPasswordKey(settings),
                    [this, settings, resume, request](const QString& secret, bool, const QString&) {
                        // Ignored when a newer start, a dialog apply or a shutdown has come since
                        // this read was made.
                        if (request == m_passwordRequest)
                            m_link.start(settings, secret, resume);
                    });
}

void PlantLinkController::showDialog(QWidget* anchor)
{
    if (!m_dialog) {
        // Made once and reused; later calls only refill it.
        m_dialog = new PlantLinkDialog(anchor);
        connect(m_dialog, &PlantLinkDialog::settingsAccepted, this, &PlantLinkController::applyDialog);
    }
    const PlantLinkSettings settings = PlantLinkSettings::read(m_settings);
    m_dialog->setSettings(settings);
    // Cleared before the asynchronous read fills it, so no password from an earlier showing
    // remains.
    m_dialog->setPassword({});
    m_dialog->setKeyringProblem({});
    m_dialog->setStatus(m_link.statusText());
    {
        // Read even without a user: the user learns now whether a password can be kept.
        QPointer<PlantLinkDialog> dialog = m_dialog;
        m_secrets->read(plantLinkPasswordKey(settings),
                        [dialog](const QString& secret, bool, const QString& error) {
                            // The dialog may have been deleted before the keyring answered.
                            if (!dialog)
                                return;
                            // An empty error hides the keyring label again.
                            dialog->setKeyringProblem(error);
                            // What the user typed meanwhile stands.
                            if (dialog->password().isEmpty())
                                dialog->setPassword(secret);
                        });
    }
    m_dialog->showInFront();
}

void PlantLinkController::applyDialog()
{
    // Read before the write, so the restart can tell whether the link was already on.
    const PlantLinkSettings before = PlantLinkSettings::read(m_settings);
    const PlantLinkSettings after = m_dialog->settings();
    const QString password = m_dialog->password();
    after.write(m_settings);
    // With no user, no password is stored.
    if (!after.user.isEmpty()) {
        QPointer<PlantLinkDialog> dialog = m_dialog;
        m_secrets->write(plantLinkPasswordKey(after), password, [dialog](const QString& error) {
            if (dialog)
                dialog->setKeyringProblem(error);
        });
    }
    // Makes a pending read from startWithPassword stale, so it cannot restart the link with older
    // settings; for example, when the link was on and stays on, the restart resumes.
    ++m_passwordRequest;
    // Switched on anew, the link starts with the archive as it stands; changed while on, it goes
    // on from where the broker had acknowledged.
    m_link.start(after, password, before.enabled && after.enabled);
}

void PlantLinkController::shutdown()
{
    // After this, no pending keyring answer can start the link again.
    ++m_passwordRequest;
    m_link.stop();
}
