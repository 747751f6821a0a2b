#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>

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
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    const int fd = ::open(QFile::encodeName(m_filler).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    char block[4096] = {};
    // Whole blocks first, then single bytes for whatever a last block leaves.
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallDisk::makeRoom()
{
    ::unlink(QFile::encodeName(m_filler).constData());
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    const QByteArray options = m_options.toLatin1();
    return ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", flags, options.constData()) ==
           0;
}
