/*
 * Converts the plant link's MQTT settings to and from the app's Settings store, and builds the
 * keyring key under which the broker password is kept. read checks each value and falls back to
 * the struct's defaults. write stores every value, with the enabled flag last.
 */
#include "plantlink/PlantLinkSettings.h"

#include "app/Settings.h"

namespace {
constexpr int kMaxPort = 65535;

bool readFlag(const Settings& settings, const char* name)
{
    // Only the exact text "1" reads as true; anything else, including a missing value, is false.
    return settings.read(name) == QLatin1String("1");
}
} // namespace

bool PlantLinkSettings::operator==(const PlantLinkSettings& other) const
{
    return enabled == other.enabled && host == other.host && port == other.port && prefix == other.prefix &&
           user == other.user && tls == other.tls && caFile == other.caFile;
}

PlantLinkSettings PlantLinkSettings::read(const Settings& settings)
{
    PlantLinkSettings link;
    link.enabled = readFlag(settings, Settings::kMqttEnabled);
    link.host = settings.read(Settings::kMqttHost).trimmed();
    // Read before the port, because the fallback port depends on it.
    link.tls = readFlag(settings, Settings::kMqttTls);
    bool portOk = false;
    const int port = settings.read(Settings::kMqttPort).toInt(&portOk);
    // A value that is not a number, or lies outside 1..65535, such as "0", "70000" or "abc", falls
    // back to 8883 with TLS or 1883 without.
    link.port = portOk && port > 0 && port <= kMaxPort ? port : (link.tls ? kDefaultTlsPort : kDefaultPort);
    const QString prefix = settings.read(Settings::kMqttPrefix).trimmed();
    // An empty or all-blank prefix keeps the default "vt2m" rather than producing topics that
    // start with "/".
    if (!prefix.isEmpty())
        link.prefix = prefix;
    link.user = settings.read(Settings::kMqttUser);
    link.caFile = settings.read(Settings::kMqttCaFile);
    return link;
}

bool PlantLinkSettings::write(const Settings& settings) const
{
    bool ok = settings.write(Settings::kMqttHost, host);
    // The write comes before "&& ok" so that every value is still attempted after an earlier one
    // failed.
    ok = settings.write(Settings::kMqttPort, QString::number(port)) && ok;
    ok = settings.write(Settings::kMqttPrefix, prefix) && ok;
    ok = settings.write(Settings::kMqttUser, user) && ok;
    ok = settings.write(Settings::kMqttTls, tls ? QStringLiteral("1") : QStringLiteral("0")) && ok;
    ok = settings.write(Settings::kMqttCaFile, caFile) && ok;
    // Last, so that a link switched on always finds the rest of its settings stored.
    ok = settings.write(Settings::kMqttEnabled, enabled ? QStringLiteral("1") : QStringLiteral("0")) && ok;
    return ok;
}

QString plantLinkPasswordKey(const PlantLinkSettings& settings)
{
    // For example, user "op", host "broker" and port 1883 give "op@broker:1883", so each account
    // on each broker and port has its own password.
    return settings.user + QLatin1Char('@') + settings.host + QLatin1Char(':') +
           QString::number(settings.port);
}
