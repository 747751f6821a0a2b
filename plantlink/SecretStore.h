#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// Where the broker password is kept: the system's keyring, never the settings file. Answers come
// later, from the event loop, since a keyring may have to ask its daemon.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    // `found` is false when there is no entry; `error` is set when the keyring cannot be used.
    using ReadDone = std::function<void(const QString& secret, bool found, const QString& error)>;
    using WriteDone = std::function<void(const QString& error)>;
    virtual void read(const QString& key, ReadDone done) = 0;
    // An empty secret removes the entry.
    virtual void write(const QString& key, const QString& secret, WriteDone done) = 0;
};

// The keyring of the desktop (Secret Service or KWallet; the Windows credential store) through
// Qt Keychain.
class KeychainSecretStore : public SecretStore
{
public:
    void read(const QString& key, ReadDone done) override;
    void write(const QString& key, const QString& secret, WriteDone done) override;
};

// A keyring in memory, or none at all (every call fails with `unavailableError`), for tests.
class MemorySecretStore : public SecretStore
{
public:
    explicit MemorySecretStore(QString unavailableError = {}) : m_unavailable(std::move(unavailableError)) {}
    void read(const QString& key, ReadDone done) override;
    void write(const QString& key, const QString& secret, WriteDone done) override;
    QHash<QString, QString> secrets;

private:
    QString m_unavailable;
};
