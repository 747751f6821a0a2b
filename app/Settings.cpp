#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// QSettings waits for ever for the lock file beside the settings file before it writes. Where
// that lock cannot be had (a folder or a FIFO of that name, a program that hangs holding it),
// writing through QSettings would stop this program.
bool lockCanBeTaken(const QString& settingsFile)
{
    const QString lockPath = settingsFile + QStringLiteral(".lock");
    if (!isRegularOrMissing(lockPath))
        return false;
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    QLockFile lock(lockPath);
    if (!lock.tryLock(kLockWaitMs))
        return false;
    lock.unlock();
    return true;
}

// Writes one value without the settings lock: QSettings edits a copy in a folder of its own,
// and the result replaces the settings file whole, so other values and a reader never see
// half a file.
bool writeWithoutLock(const QString& settingsFile, const QString& name, const QString& value)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString copy = scratch.filePath(QStringLiteral("settings.conf"));
    if (QFileInfo(settingsFile).isFile() && !QFile::copy(settingsFile, copy))
        return false;
    {
        QSettings store(copy, QSettings::IniFormat);
        store.setValue(name, value);
        store.sync();
        if (store.status() != QSettings::NoError)
            return false;
    }
    QFile edited(copy);
    if (!edited.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = edited.readAll();
    QSaveFile target(settingsFile);
    return target.open(QIODevice::WriteOnly) && target.write(content) == content.size() && target.commit();
}
} // namespace

QString Settings::read(const char* name) const
{
    // A settings file that is no regular file holds no values. Reading takes no lock.
    if (!isRegularOrMissing(storeFilePath(m_iniPath)))
        return {};
    return openStore(m_iniPath)->value(QLatin1String(name)).toString();
}

void Settings::write(const char* name, const QString& value) const
{
    const QString file = storeFilePath(m_iniPath);
    // Nothing is stored where the settings file is no regular file: it is left as it stands.
    if (!isRegularOrMissing(file))
        return;
    if (!file.isEmpty() && !lockCanBeTaken(file)) {
        writeWithoutLock(file, QLatin1String(name), value);
        return;
    }
    auto store = openStore(m_iniPath);
    // Always a string, so the registry holds REG_SZ as the unit tools expect.
    store->setValue(QLatin1String(name), value);
    store->sync();
}
