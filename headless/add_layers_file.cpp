#include "headless/add_layers_file.h"

#include "core/file_writing.h"
#include "headless/headless_text_p.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::headless {

namespace {

QString tooLarge(qint64 limit)
{
    return headlessText("the file is larger than %1 MiB.").arg(limit / (1024 * 1024));
}

QString systemReason(int error)
{
    return core::systemErrorText(error) + QLatin1Char('.');
}

} // namespace

bool readRegularFile(const QString& path, qint64 limit, QByteArray* bytes, QString* reason)
{
    // The first look gives the plain reasons; the checks on the open descriptor below are the ones that hold, since
    // the path may change in between.
    const QFileInfo info(path);
    // /dev and /proc hold devices and this process's own descriptors (/dev/stdin is the console's input), whatever
    // the entry itself looks like.
    const auto special = [](const QString& p) {
        return p.startsWith(QLatin1String("/dev/")) || p.startsWith(QLatin1String("/proc/"));
    };
    if (special(info.absoluteFilePath()) || special(info.canonicalFilePath())) {
        *reason = headlessText("it is not a regular file.");
        return false;
    }
    if (!info.exists()) {
        *reason = headlessText("there is no such file.");
        return false;
    }
    if (!info.isFile()) {
        *reason = headlessText("it is not a regular file.");
        return false;
    }
    if (info.size() > limit) {
        *reason = tooLarge(limit);
        return false;
    }

    // Non-blocking, so a FIFO swapped in after the look cannot hold the session up.
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *reason = systemReason(errno);
        return false;
    }
    struct stat status;
    bool ok = false;
    if (::fstat(fd, &status) != 0) {
        *reason = systemReason(errno);
    } else if (!S_ISREG(status.st_mode)) {
        *reason = headlessText("it is not a regular file.");
    } else if (status.st_size > limit) {
        *reason = tooLarge(limit);
    } else {
        // Room for one byte more than fstat saw, so a file that grew since is noticed; it may grow to limit + 1.
        QByteArray data(qsizetype(status.st_size) + 1, Qt::Uninitialized);
        qint64 filled = 0;
        ok = true;
        while (true) {
            if (filled == data.size()) {
                if (filled > limit)
                    break;
                data.resize(qsizetype(std::min<qint64>(limit + 1, filled * 2)));
            }
            const ssize_t got = ::read(fd, data.data() + filled, size_t(data.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                *reason = systemReason(errno);
                ok = false;
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        if (ok && filled > limit) {
            *reason = tooLarge(limit);
            ok = false;
        }
        if (ok) {
            data.truncate(qsizetype(filled));
            *bytes = std::move(data);
        }
    }
    ::close(fd);
    return ok;
}

} // namespace qv::headless
