#pragma once

#include <QString>

class Settings;

// Where the plant link publishes: stored per user beside the other settings, group MQTT.
struct PlantLinkSettings
{
    static constexpr int kDefaultPort = 1883;
    static constexpr int kDefaultTlsPort = 8883;

    bool enabled = false;
    QString host;
    int port = kDefaultPort;
    QString prefix = QStringLiteral("vt2m");
    QString user;
    bool tls = false;
    QString caFile;

    bool operator==(const PlantLinkSettings& other) const;
    bool operator!=(const PlantLinkSettings& other) const { return !(*this == other); }

    // Missing or unreadable values read as the defaults: the link is off.
    static PlantLinkSettings read(const Settings& settings);
    // False when a value could not be stored.
    bool write(const Settings& settings) const;
};

// The keyring entry of the password for a broker account.
QString plantLinkPasswordKey(const PlantLinkSettings& settings);
