/*
 * Mounts a size-limited tmpfs over a test folder and then starves or freezes it: a filler file
 * takes the free blocks, a remount makes it read-only, and bind mounts keep chosen files writable.
 * The destructor removes the bind mounts first, then the tmpfs.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(const QString& folder, int sizeKiB)
    : m_folder(folder), m_options(QStringLiteral("size=%1k").arg(sizeKiB))
{
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder);
    const QByteArray options = m_options.toLatin1();
    // On failure m_error keeps the reason and m_mounted stays false; the folder made above is left
    // in place.
    if (::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) != 0) {
        m_error =
            QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
    // The filler lives outside the tree the program writes, so it never looks at it.
    m_filler = QDir(folder).filePath(QStringLiteral(".filler"));
}

SmallDisk::~SmallDisk()
{
    for (const QString& target : m_boundFiles)
        ::umount2(QFile::encodeName(target).constData(), MNT_DETACH);
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    // O_APPEND lets a later fill(), after makeRoom() or a partial fill, simply grow the filler.
    const int fd = ::open(QFile::encodeName(m_filler).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    char block[4096] = {};
    // Whole blocks first, then single bytes for whatever a last block leaves.
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    // Only running out of space counts as full; any other write error, such as on a read-only
    // disk, makes fill() return false.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallDisk::makeRoom()
{
    ::unlink(QFile::encodeName(m_filler).constData());
}

std::unique_ptr<SmallDisk> SmallDisk::fullOver(const QString& folder)
{
    // The files are read before mounting, because the tmpfs hides what the folder held; only plain
    // files at the top level are copied, not subfolders.
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    auto disk = std::make_unique<SmallDisk>(folder, 64);
    // An unmounted disk is returned all the same, for the caller to check isMounted() and skip.
    if (!disk->isMounted())
        return disk;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(dir.filePath(it.key()));
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            disk->m_error = QStringLiteral("cannot copy ") + it.key();
    }
    // A fill failure overwrites any copy error in m_error, so only the last problem is reported.
    if (!disk->fill())
        disk->m_error = QStringLiteral("cannot fill the disk");
    return disk;
}

bool SmallDisk::bindFile(const QString& source, const QString& target)
{
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr,
                MS_BIND, nullptr) != 0)
        return false;
    // Recorded so that the destructor unmounts it before the disk.
    m_boundFiles << target;
    return true;
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    // The remount passes the same size option, so the disk keeps its size; without MS_RDONLY it
    // becomes writable again.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    const QByteArray options = m_options.toLatin1();
    return ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", flags, options.constData()) ==
           0;
}
