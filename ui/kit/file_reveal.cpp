/*
 * revealInExplorer prefers the revealPath hook. Otherwise revealRequest turns the path into the
 * URL of its folder and, when the entry exists, of the entry itself. The request then goes to
 * revealLauncher when that is set, else to launchOnDesktop. launchOnDesktop tries
 * FileManager1.ShowItems over the session bus for an existing entry and falls back to opening the
 * folder's URL.
 */
#include "ui/kit/file_reveal.h"

#include "ui/kit/dialog_hooks.h"
#include "ui/kit/file_reveal_p.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace qv::ui {

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// Sends ShowItems without waiting for the answer; false when no file manager offers the service.
bool showItemOverDBus(const QUrl& item)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* names = bus.interface();
    if (!names)
        return false;
    // A file manager is usually started by the bus on the first call, so an activatable name counts too.
    if (!names->isServiceRegistered(kFileManagerService).value() &&
        !names->activatableServiceNames().value().contains(kFileManagerService))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kFileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                       kFileManagerService, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    call << QStringList{item.toString(QUrl::FullyEncoded)} << QString();
    // The result only says whether the message could be queued, not whether a window showed the
    // entry.
    return bus.send(call);
}

void launchOnDesktop(const RevealRequest& request)
{
    // Without an item (the entry is missing) D-Bus is skipped and the folder is opened directly.
    if (!request.item.isEmpty() && showItemOverDBus(request.item))
        return;
    QDesktopServices::openUrl(request.folder);
}

} // namespace

std::optional<RevealRequest> revealRequest(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    // absolutePath gives the parent folder even for a missing file: "/tmp/a/b.txt" gives "/tmp/a".
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    RevealRequest request;
    if (info.exists())
        request.item = QUrl::fromLocalFile(info.absoluteFilePath());
    request.folder = QUrl::fromLocalFile(folder);
    return request;
}

std::function<void(const RevealRequest&)>& revealLauncher()
{
    // Function-local static shared by the whole process; empty until a caller assigns it.
    static std::function<void(const RevealRequest&)> launcher;
    return launcher;
}

void revealInExplorer(const QString& path)
{
    if (const auto& hook = dialogHooks().revealPath) {
        hook(path);
        return;
    }
    const std::optional<RevealRequest> request = revealRequest(path);
    if (!request)
        return;
    if (const auto& launcher = revealLauncher())
        launcher(*request);
    else
        launchOnDesktop(*request);
}

} // namespace qv::ui
