#include "core/file_writing.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::core {

namespace {

void setErrorText(QString* error, int errorNumber)
{
    if (error)
        *error = systemErrorText(errorNumber);
}

// Closes; 0, or the errno of a failed close. Some file systems report a failed write-back only at close.
int closeChecked(int fd)
{
    return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

// Syncs and closes; the first failure's errno, or 0.
int syncAndClose(int fd)
{
    const int failure = ::fsync(fd) == 0 ? 0 : errno;
    const int closing = closeChecked(fd);
    return failure != 0 ? failure : closing;
}

// The folder entry of a rename survives a crash only once the folder itself is synced; a failure here loses
// nothing that was there before, so it is not reported.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A new file beside target, created exclusively and locked for as long as the descriptor is open, so that a sweep
// of left-over files can tell a live writer's file from a killed one's; its descriptor, or -1 with errno set.
int createSibling(const QByteArray& target, QByteArray* name)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    const QByteArray base = target.mid(slash + 1);
    for (int attempt = 0; attempt < 64; ++attempt) {
        *name = folder + '.' + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return fd;
        // A sweep that came between the creation and the lock has removed the name: take another one.
        struct stat own;
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &own) == 0 && own.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Whether name is exactly "." + base + "." + base 36 digits + ".tmp", as createSibling names its files.
bool isTemporaryNameOf(const char* name, const QByteArray& base)
{
    const QByteArray text(name);
    const QByteArray head = '.' + base + '.';
    const QByteArray tail(".tmp");
    if (text.size() <= head.size() + tail.size() || !text.startsWith(head) || !text.endsWith(tail))
        return false;
    const QByteArray digits = text.mid(head.size(), text.size() - head.size() - tail.size());
    return std::all_of(digits.cbegin(), digits.cend(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

} // namespace

QString systemErrorText(int errorNumber)
{
    char buffer[256] = {};
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text ? text : buffer);
}

int writeAllOrErrno(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing without an error is a device that is full.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

bool writeAll(int fd, const char* data, qint64 size, QString* error)
{
    const int failure = writeAllOrErrno(fd, data, size);
    if (failure != 0)
        setErrorText(error, failure);
    return failure == 0;
}

bool writeNewFile(const QString& path, const QByteArray& bytes, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        setErrorText(error, errno);
        return false;
    }
    int failure = writeAllOrErrno(fd, bytes.constData(), bytes.size());
    const int closing = closeChecked(fd);
    if (failure == 0)
        failure = closing;
    if (failure != 0) {
        ::unlink(name.constData());
        setErrorText(error, failure);
    }
    return failure == 0;
}

bool syncFiles(const QStringList& paths, qsizetype* failedIndex, QString* error)
{
    // Each sync mostly waits on the disk, so a few more threads than cores cost nothing and overlap the waits.
    constexpr qsizetype kMostAtOnce = 8;
    std::vector<int> failures(size_t(paths.size()), 0);
    std::atomic<qsizetype> next{0};
    const auto syncSome = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++) {
            const int fd = ::open(QFile::encodeName(paths[i]).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            failures[size_t(i)] = fd < 0 ? errno : syncAndClose(fd);
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (qsizetype t = 1; t < std::min(kMostAtOnce, paths.size()); ++t)
            helpers.emplace_back(syncSome);
    } catch (const std::system_error&) {
        // Fewer helpers only make it slower.
    }
    syncSome();
    for (std::thread& helper : helpers)
        helper.join();
    const auto failed = std::find_if(failures.begin(), failures.end(), [](int failure) { return failure != 0; });
    if (failed == failures.end())
        return true;
    if (failedIndex)
        *failedIndex = failed - failures.begin();
    setErrorText(error, *failed);
    return false;
}

bool writeFileAtomically(const QString& target, const QByteArray& bytes, QString* error)
{
    QString path = target;
    // Written through a symlink, as an editor saving the file would: the link stays a link.
    const QFileInfo info(target);
    if (info.isSymLink() && info.exists())
        path = info.canonicalFilePath();
    const QByteArray targetName = QFile::encodeName(path);

    struct stat old;
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        setErrorText(error, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        return false;
    }

    QByteArray temporaryName;
    const int fd = createSibling(targetName, &temporaryName);
    if (fd < 0) {
        setErrorText(error, errno);
        return false;
    }
    // The lock lives while any descriptor of the file is open: this one keeps it past the checked close, up to
    // the rename.
    const int lockHolder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    int failure = 0;
    // The new file keeps the old one's permissions, as a save over it should.
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0)
        failure = errno;
    if (failure == 0)
        failure = writeAllOrErrno(fd, bytes.constData(), bytes.size());
    const int closing = syncAndClose(fd);
    if (failure == 0)
        failure = closing;
    if (failure == 0 && ::rename(temporaryName.constData(), targetName.constData()) != 0)
        failure = errno;
    if (failure != 0)
        ::unlink(temporaryName.constData());
    if (lockHolder >= 0)
        ::close(lockHolder);
    if (failure != 0) {
        setErrorText(error, failure);
        return false;
    }
    const qsizetype slash = targetName.lastIndexOf('/');
    syncFolder(slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : targetName.left(slash));
    return true;
}

int removeLeftOverTemporaries(const QString& target)
{
    const QByteArray targetName = QFile::encodeName(QFileInfo(target).absoluteFilePath());
    const qsizetype slash = targetName.lastIndexOf('/');
    const QByteArray folder = slash == 0 ? QByteArray("/") : targetName.left(slash);
    const QByteArray base = targetName.mid(slash + 1);
    if (base.isEmpty())
        return 0;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryNameOf(entry->d_name, base))
            continue;
        // Only plain files are opened: a device or FIFO under that name is nothing a writer made.
        struct stat named;
        if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A writer that still runs holds its lock; a killed one's lock went with it.
        struct stat opened;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

} // namespace qv::core
