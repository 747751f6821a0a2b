/*
 * Implements the two keyring stores behind one callback interface. The keychain store starts one
 * asynchronous Qt Keychain job per call and turns the job's outcome into the callback's arguments
 * when it finishes. The memory store answers from its hash but posts the answer through a
 * zero-delay timer. Either way the call returns first and the callback runs later from the event
 * loop. An empty secret passed to write removes the entry in both stores.
 */
#include "plantlink/SecretStore.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {
// Every key of the program is filed under this one service name, so read finds what write stored.
const QString kService = QStringLiteral("vt2m-mqtt");
} // namespace

void KeychainSecretStore::read(const QString& key, ReadDone done)
{
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    // The lambda holds its own copy of `done`, so the callback is still valid when the job
    // finishes after read has returned.
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
        auto* reader = static_cast<QKeychain::ReadPasswordJob*>(finished);
        // A missing entry is not an error: found is false and the error is empty, so a caller can
        // tell "nothing saved" from a keyring that failed.
        if (reader->error() == QKeychain::NoError)
            done(reader->textData(), true, {});
        else if (reader->error() == QKeychain::EntryNotFound)
            done({}, false, {});
        else
            done({}, false, reader->errorString());
    });
    job->start();
}

void KeychainSecretStore::write(const QString& key, const QString& secret, WriteDone done)
{
    QKeychain::Job* job = nullptr;
    // An empty secret deletes the entry instead of storing an empty password.
    if (secret.isEmpty()) {
        auto* remover = new QKeychain::DeletePasswordJob(kService);
        remover->setKey(key);
        job = remover;
    } else {
        auto* writer = new QKeychain::WritePasswordJob(kService);
        writer->setKey(key);
        writer->setTextData(secret);
        job = writer;
    }
    QObject::connect(job, &QKeychain::Job::finished,
                     [done, removing = secret.isEmpty()](QKeychain::Job* finished) {
                         // Removing an entry that does not exist counts as success, so clearing a
                         // password that was never saved reports no error.
                         const bool fine = finished->error() == QKeychain::NoError ||
                                           (removing && finished->error() == QKeychain::EntryNotFound);
                         done(fine ? QString() : finished->errorString());
                     });
    job->start();
}

void MemorySecretStore::read(const QString& key, ReadDone done)
{
    // A non-empty unavailable text makes the read fail with it, and nothing is found even if the
    // hash holds the key.
    const QString error = m_unavailable;
    const bool found = error.isEmpty() && secrets.contains(key);
    const QString secret = found ? secrets.value(key) : QString();
    // The answer goes through the event loop, so tests get the same asynchronous order as the
    // keychain store.
    QTimer::singleShot(0, [done, secret, found, error] { done(secret, found, error); });
}

void MemorySecretStore::write(const QString& key, const QString& secret, WriteDone done)
{
    // When the store is unavailable, the hash stays untouched and only the error is reported.
    if (m_unavailable.isEmpty()) {
        if (secret.isEmpty())
            secrets.remove(key);
        else
            secrets.insert(key, secret);
    }
    QTimer::singleShot(0, [done, error = m_unavailable] { done(error); });
}
