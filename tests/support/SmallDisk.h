#pragma once

#include <QString>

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

private:
    QString m_folder;
    QString m_filler;
    QString m_options;
    QString m_error;
    bool m_mounted = false;
};
