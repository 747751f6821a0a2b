#pragma once

#include "app/Settings.h"
#include "plantlink/PlantLink.h"
#include "plantlink/PlantLinkDialog.h"
#include "plantlink/SecretStore.h"

#include <QObject>
#include <QPointer>

#include <memory>

class MeasurementMonitor;
class PlantLinkDialog;
class QWidget;

// The plant link of the program: fed by the measurement monitor, configured from the settings
// and the keyring at start and from the dialog "Передача данных".
class PlantLinkController : public QObject
{
    Q_OBJECT
public:
    PlantLinkController(MeasurementMonitor& monitor, const Settings& settings, const QString& workingFolder,
                        std::unique_ptr<SecretStore> secrets, QObject* parent = nullptr);
    ~PlantLinkController() override;

    void setUnitAddressSource(std::function<QString()> currentAddressText);
    // Starts the link when the stored settings switch it on; goes on from the saved position.
    void startFromSettings();
    void showDialog(QWidget* anchor);
    // The end of the program: "offline" to the broker.
    void shutdown();

    PlantLink& link() { return m_link; }
    PlantLinkDialog* dialog() const { return m_dialog; }

private:
    void applyDialog();
    void startWithPassword(const PlantLinkSettings& settings, bool resume);

    Settings m_settings;
    std::unique_ptr<SecretStore> m_secrets;
    PlantLink m_link;
    QPointer<PlantLinkDialog> m_dialog;
    // Answers of the keyring that come after a newer request are not used.
    int m_passwordRequest = 0;
};
