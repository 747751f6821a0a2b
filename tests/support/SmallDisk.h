#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// A small tmpfs mounted on a folder, for tests of a disk that fills up or turns read-only. It
// needs the right to mount (root, as in CI); where that is refused, isMounted() is false and
// the test skips itself.
class SmallDisk
{
public:
    // Mounts a tmpfs of sizeKiB on `folder`, creating the folder first.
    SmallDisk(const QString& folder, int sizeKiB);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNotMounted() const { return m_error; }

    // Takes every free block with a filler file, so the next write that needs a block fails.
    bool fill();
    // Removes the filler again.
    void makeRoom();
    // Remounts the disk read-only, or writable again.
    bool setReadOnly(bool readOnly);
    // Puts the writable file `source` (kept elsewhere) in the place of the file `target` on this
    // disk: once the disk is read-only, `target` can still be written in place, while nothing can
    // be created beside it, not even by root.
    bool bindFile(const QString& source, const QString& target);

    // Mounts a 64 KiB disk over a folder the program already uses, with the files the folder held
    // copied onto it, and fills it: the next write that needs room fails.
    static std::unique_ptr<SmallDisk> fullOver(const QString& folder);

private:
    QString m_folder;
    QString m_filler;
    QString m_options;
    QString m_error;
    QStringList m_boundFiles;
    bool m_mounted = false;
};
