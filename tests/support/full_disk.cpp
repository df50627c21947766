/*
 * Mounts a 2 MiB tmpfs over a temporary folder so a test can use up all of its space. The
 * constructor tries the mount and stores the first reason it fails in m_whyNot. After that, fill
 * writes one filler file until writes stop, drain deletes that file, and the destructor detaches
 * the mount. fill and drain do nothing when nothing was mounted, so a skipped test never writes
 * into the plain temporary folder.
 */
#include "support/full_disk.h"

#include "core/file_writing.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace qv::test {

namespace {

const char kFillerName[] = ".filler";

} // namespace

FullDisk::FullDisk()
{
    // The temporary folder is the mount point, so without it there is nowhere to mount.
    if (!m_mountPoint.isValid()) {
        m_whyNot = QStringLiteral("No temporary folder for the small file system.");
        return;
    }
    // Checked before calling mount, so the skip reason names root rather than a bare permission
    // error.
    if (::geteuid() != 0) {
        m_whyNot = QStringLiteral("Mounting a small full file system needs root; not tested here.");
        return;
    }
    const QByteArray target = QFile::encodeName(m_mountPoint.path());
    if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0755") != 0) {
        m_whyNot = QStringLiteral("Cannot mount a small file system here: %1").arg(core::systemErrorText(errno));
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    // The body runs before m_mountPoint is destroyed, so the folder is unmounted before
    // QTemporaryDir removes it. MNT_DETACH detaches even while a file below it is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
}

QString FullDisk::filePath(const QString& name) const
{
    return QDir(path()).filePath(name);
}

bool FullDisk::fill()
{
    if (!m_mounted)
        return false;
    const QByteArray name = QFile::encodeName(filePath(QString::fromLatin1(kFillerName)));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Large blocks first, then single bytes, so not even a partial block stays free.
    static const char block[4096] = {};
    // The first pass writes 4096-byte blocks until one fails or writes nothing; the second writes
    // single bytes into whatever space is left.
    for (size_t size : {sizeof block, size_t(1)}) {
        for (;;) {
            const ssize_t n = ::write(fd, block, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
        }
    }
    // Success only when the last failing write reported a full disk; other errors, such as a
    // permission error, give false.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void FullDisk::drain()
{
    // Deleting the filler frees all the space it took; files written before fill stay.
    if (m_mounted)
        QFile::remove(filePath(QString::fromLatin1(kFillerName)));
}

} // namespace qv::test
