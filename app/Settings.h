#pragma once

#include <QString>

// The three per-user settings, kept as strings. On Windows they live in the registry key
// HKEY_CURRENT_USER\ConfigVT2M; elsewhere in ConfigVT2M.conf under [General] in the user's
// configuration folder. A missing value reads as an empty string. Every access opens the
// store, reads or writes one value and closes it: nothing is cached. A settings file whose lock
// cannot be taken is written without it rather than waited for. Only the first 64 KiB of the
// settings file count, and a write replaces it whole or not at all.
class Settings
{
public:
    static constexpr const char* kMainTableClearTimeOut = "MainTableClearTimeOut";
    static constexpr const char* kCurrCOMM = "CurrCOMM";
    static constexpr const char* kAdrBO = "AdrBO";
    // The plant link, in a group of its own (a subkey MQTT in the registry). Its password is not
    // here: it is kept in the system's keyring.
    static constexpr const char* kMqttEnabled = "MQTT/Enabled";
    static constexpr const char* kMqttHost = "MQTT/Host";
    static constexpr const char* kMqttPort = "MQTT/Port";
    static constexpr const char* kMqttPrefix = "MQTT/Prefix";
    static constexpr const char* kMqttUser = "MQTT/User";
    static constexpr const char* kMqttTls = "MQTT/Tls";
    static constexpr const char* kMqttCaFile = "MQTT/CaFile";

    // The per-user store of this platform.
    Settings() = default;
    // An INI file at the given path, for tests and tools.
    explicit Settings(const QString& iniPath) : m_iniPath(iniPath) {}

    QString read(const char* name) const;
    // False when the value could not be stored; the store is then as it was.
    bool write(const char* name, const QString& value) const;

    QString mainTableClearTimeOut() const { return read(kMainTableClearTimeOut); }
    void setMainTableClearTimeOut(const QString& value) const { write(kMainTableClearTimeOut, value); }
    QString currCOMM() const { return read(kCurrCOMM); }
    void setCurrCOMM(const QString& value) const { write(kCurrCOMM, value); }
    QString adrBO() const { return read(kAdrBO); }
    void setAdrBO(const QString& value) const { write(kAdrBO, value); }

private:
    QString m_iniPath;
};
