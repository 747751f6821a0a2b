#include "app/Settings.h"

#include "unitconfig/ConstantsTextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

namespace {
// How long a write waits for another program that holds the settings file's lock.
constexpr int kLockWaitMs = 300;

std::unique_ptr<QSettings> openStore(const QString& iniPath)
{
    if (!iniPath.isEmpty())
        return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\ConfigVT2M"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("ConfigVT2M"));
#endif
}

// The file the store keeps the values in; none for the registry.
QString storeFilePath(const QString& iniPath)
{
    if (!iniPath.isEmpty())
        return iniPath;
#ifdef Q_OS_WIN
    return {};
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ConfigVT2M.conf");
#endif
}

// Opening anything but a regular file may wait for ever (a FIFO waits for a writer), and QSettings
// reads its file as soon as it is made.
bool isRegularOrMissing(const QString& path)
{
    const QFileInfo info(path);
    return path.isEmpty() || !info.exists() || info.isFile();
}

// The settings file holds three short values; this much of it is read, so a file grown huge costs
// no time. Keys past it do not count.
constexpr qint64 kSettingsReadLimit = 64 * 1024;

// The settings file as far as it is read: whole lines of its first part.
QByteArray storedSettingsText(const QString& settingsFile)
{
    QFile file(settingsFile);
    if (!QFileInfo(settingsFile).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.read(kSettingsReadLimit);
    if (!file.atEnd())
        text.truncate(text.lastIndexOf('\n') + 1);
    return text;
}

// A copy of the settings as far as they are read, in a folder of its own, for QSettings to parse
// or edit without touching the settings file.
class SettingsCopy
{
public:
    explicit SettingsCopy(const QString& settingsFile)
    {
        if (!m_scratch.isValid())
            return;
        m_path = m_scratch.filePath(QStringLiteral("settings.conf"));
        m_valid = replaceFileContent(m_path, storedSettingsText(settingsFile));
    }
    bool isValid() const { return m_valid; }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_scratch;
    QString m_path;
    bool m_valid = false;
};

// QSettings waits for ever for the lock file beside the settings file. Where that lock cannot be
// had (a folder or a FIFO of that name, a program that hangs holding it), the value is written
// without it rather than stopping this program.
std::unique_ptr<QLockFile> lockIfPossible(const QString& settingsFile)
{
    const QString lockPath = settingsFile + QStringLiteral(".lock");
    if (!isRegularOrMissing(lockPath))
        return nullptr;
    auto lock = std::make_unique<QLockFile>(lockPath);
    if (!lock->tryLock(kLockWaitMs))
        return nullptr;
    return lock;
}

// True when the edited copy holds every value of the original, with this one changed: a copy
// that a full disk cut short is never put in place.
bool editedCopyIsWhole(const QString& copy, const QVariantMap& before, const QString& name,
                       const QString& value)
{
    QSettings edited(copy, QSettings::IniFormat);
    if (edited.status() != QSettings::NoError || edited.value(name).toString() != value)
        return false;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() != name && edited.value(it.key()) != it.value())
            return false;
    }
    return true;
}

// Writes one value: QSettings edits a copy, and the result replaces the settings file whole, so
// other values and a reader never see half a file, and a full disk leaves the old file as it was.
bool writeThroughCopy(const QString& settingsFile, const QString& name, const QString& value)
{
    const SettingsCopy copy(settingsFile);
    if (!copy.isValid())
        return false;
    QVariantMap before;
    {
        QSettings store(copy.path(), QSettings::IniFormat);
        for (const QString& key : store.allKeys())
            before.insert(key, store.value(key));
        store.setValue(name, value);
        store.sync();
        if (store.status() != QSettings::NoError)
            return false;
    }
    if (!editedCopyIsWhole(copy.path(), before, name, value))
        return false;
    QFile edited(copy.path());
    if (!edited.open(QIODevice::ReadOnly))
        return false;
    return replaceFileContent(settingsFile, edited.readAll());
}
} // namespace

QString Settings::read(const char* name) const
{
    const QString file = storeFilePath(m_iniPath);
    // A settings file that is no regular file holds no values. Reading takes no lock.
    if (!isRegularOrMissing(file))
        return {};
    if (file.isEmpty())
        return openStore(m_iniPath)->value(QLatin1String(name)).toString();
    const SettingsCopy copy(file);
    if (!copy.isValid())
        return {};
    return QSettings(copy.path(), QSettings::IniFormat).value(QLatin1String(name)).toString();
}

bool Settings::write(const char* name, const QString& value) const
{
    const QString file = storeFilePath(m_iniPath);
    // Nothing is stored where the settings file is no regular file: it is left as it stands.
    if (!isRegularOrMissing(file))
        return false;
    if (file.isEmpty()) {
        auto store = openStore(m_iniPath);
        // Always a string, so the registry holds REG_SZ as the unit tools expect.
        store->setValue(QLatin1String(name), value);
        store->sync();
        return store->status() == QSettings::NoError;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    const std::unique_ptr<QLockFile> lock = lockIfPossible(file);
    return writeThroughCopy(file, QLatin1String(name), value);
}
