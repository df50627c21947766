#include "services/untitled_folders_p.h"

#include "services/footage_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <mutex>
#include <sys/stat.h>

namespace qv::services {

namespace {

// More leftovers of one process id than this are no accident; the search for a free name stops there.
constexpr int kMaxInstanceFolderNumber = 1000;

struct InstanceFolder
{
    // Absolute.
    QString path;
    // 1 for "unsaved-<pid>", n for "unsaved-<pid>-<n>".
    int number = 1;
    // Made by this process: only then is it ours.
    bool made = false;
};

struct InstanceFolders
{
    std::mutex mutex;
    // By root: the root follows the standard paths, which tests move while the process runs.
    QHash<QString, InstanceFolder> byRoot;
};

InstanceFolders& instanceFolders()
{
    static InstanceFolders instance;
    return instance;
}

QString instanceFolderName(int number)
{
    const QString name = QStringLiteral("unsaved-%1").arg(QCoreApplication::applicationPid());
    return number == 1 ? name : name + QStringLiteral("-%1").arg(number);
}

// A dangling symlink takes a name too.
bool isNameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void chooseFreeName(const QString& root, int from, InstanceFolder* folder)
{
    int number = from;
    while (number < kMaxInstanceFolderNumber && isNameTaken(QDir(root).filePath(instanceFolderName(number))))
        ++number;
    folder->number = number;
    folder->path = QDir(root).filePath(instanceFolderName(number));
}

// Called with the mutex held; key is the root's path key.
InstanceFolder& instanceFolderFor(InstanceFolders& all, const QString& key)
{
    auto it = all.byRoot.find(key);
    if (it == all.byRoot.end()) {
        it = all.byRoot.insert(key, InstanceFolder());
        chooseFreeName(key, 1, &it.value());
    }
    return it.value();
}

} // namespace

QString untitledLockIn(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("unsaved.lock"));
}

QString untitledInstanceFolder(const QString& root)
{
    InstanceFolders& all = instanceFolders();
    const std::lock_guard lock(all.mutex);
    return instanceFolderFor(all, footageKey(root)).path;
}

bool createUntitledInstanceFolder(const QString& root, bool* created)
{
    if (created)
        *created = false;
    InstanceFolders& all = instanceFolders();
    const std::lock_guard lock(all.mutex);
    const QString key = footageKey(root);
    InstanceFolder& folder = instanceFolderFor(all, key);
    if (folder.made) {
        const QFileInfo info(folder.path);
        if (info.isDir() && !info.isSymLink())
            return true;
        // Removed behind our back: made anew, under another name if something else stands there now.
        folder.made = false;
    }
    if (!QDir().mkpath(key))
        return false;
    // Exclusive: a folder that exists already, even under our process id, was left by another process.
    while (::mkdir(QFile::encodeName(folder.path).constData(), 0700) != 0) {
        if (errno != EEXIST || folder.number >= kMaxInstanceFolderNumber)
            return false;
        chooseFreeName(key, folder.number + 1, &folder);
    }
    folder.made = true;
    if (created)
        *created = true;
    return true;
}

QStringList otherUntitledInstanceFolders(const QString& root)
{
    QString own;
    {
        InstanceFolders& all = instanceFolders();
        const std::lock_guard lock(all.mutex);
        const auto it = all.byRoot.constFind(footageKey(root));
        if (it != all.byRoot.cend())
            own = it->path;
    }
    QStringList folders;
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (path != own && untitledFolderMaker(path) > 0)
            folders.append(path);
    }
    return folders;
}

qint64 untitledFolderMaker(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral("^unsaved-([1-9][0-9]{0,17})(?:-[1-9][0-9]{0,8})?$"));
    const QRegularExpressionMatch match = name.match(QFileInfo(folder).fileName());
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

} // namespace qv::services
