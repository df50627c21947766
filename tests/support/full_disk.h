#pragma once

// A 2 MiB file system that the test fills to the last block, to see what every writer does when the disk is full.
// Mounting needs root; elsewhere `available()` is false and `whyNot()` says so, and the test skips.
#include <QString>
#include <QTemporaryDir>

namespace qv::test {

class FullDisk
{
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool available() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    // The mount point; files put here before `fill` stay readable.
    QString path() const { return m_mountPoint.path(); }
    QString filePath(const QString& name) const;
    // Takes every free block; writes after this fail with "No space left on device".
    bool fill();
    // Gives the space back.
    void drain();

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace qv::test

// Skips the current test where no small file system can be mounted.
#define QV_REQUIRE_FULL_DISK(disk)                                                                                     \
    do {                                                                                                               \
        if (!(disk).available())                                                                                       \
            GTEST_SKIP() << (disk).whyNot().toStdString();                                                             \
    } while (false)
