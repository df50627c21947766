/*
 * Downloads an update installer in one pass. start vets the address and digest, makes the private
 * updates folder, opens a QSaveFile there and sends the request. Each readyRead writes what has
 * arrived, within a byte limit, and restarts an idle timer. When this side stops a transfer,
 * stopTransfer or takeAvailable keeps a reason and aborts, so onDownloadFinished reports that
 * reason, drops the partial file, or else commits the file and emits its path. verify checks the
 * SHA-256 digest of the finished file afterwards.
 */
#include "app/update/update_downloader.h"

#include "app/update/update_installer.h"
#include "app/update/update_reply_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::update {

namespace {

// 4 GiB caps every download, even one whose announced size is missing or larger.
constexpr qint64 kMaxDownloadBytes = qint64(4) * 1024 * 1024 * 1024;
// 60 seconds without data or progress stops the transfer.
constexpr int kIdleTimeoutMs = 60000;

QString writeFailedText()
{
    return QCoreApplication::translate("qv::update", "Failed to write update file");
}

} // namespace

QString updatesFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The cache parent is made with default modes, and only the child below is made owner-only.
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return QString();
    const QString folder = QDir::cleanPath(cache + QStringLiteral("/quorvane-updates"));
    const QByteArray native = QFile::encodeName(folder);
    // An existing entry is allowed here and examined below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // An existing entry must be our own real folder: not a link planted by someone else.
    struct stat info = {};
    // lstat does not follow links, so a link to a folder fails the S_ISDIR test, and a folder
    // another user owns fails the owner test.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return QString();
    // An existing folder with looser modes is tightened to 0700; if that fails, the folder is not
    // used.
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return QString();
    return folder;
}

QString updateFileName(const UpdateInfo& info)
{
    // The last segment as sent, decoded only then, so an encoded separator cannot hide inside it.
    const QString encodedPath = info.url.path(QUrl::FullyEncoded);
    // For example, a path ending in "a%2Fb.exe" decodes to "a/b.exe", which holds a separator, so
    // the version-based name is used.
    const QString segment =
        QUrl::fromPercentEncoding(encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    // A leading dot rules out hidden names as well as "." and "..".
    const bool plain = !segment.isEmpty() && segment != QLatin1String("..") && !segment.startsWith(QLatin1Char('.')) &&
                       !segment.contains(QLatin1Char('/')) && !segment.contains(QLatin1Char('\\')) &&
                       !segment.contains(QChar(0));
    if (plain)
        return segment;
    QString version = info.version;
    // Characters outside letters, digits, '.', '_' and '-' become '_'; version "1.2 beta/3" gives
    // the prefix then "1.2_beta_3".
    for (QChar& c : version) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        if (!kept)
            c = QLatin1Char('_');
    }
    return QStringLiteral("quorvane-update-%1").arg(version);
}

UpdateDownloader::UpdateDownloader(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_idleTimer(new QTimer(this))
{
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(kIdleTimeoutMs);
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        stopTransfer(QCoreApplication::translate("qv::update", "The update server stopped sending data."));
    });
}

UpdateDownloader::~UpdateDownloader()
{
    // A completed file stays: it may have been handed to the installer.
    if (m_reply) {
        dropReply(m_reply, this);
        discardFile();
    }
}

void UpdateDownloader::start(const UpdateInfo& info)
{
    // A previous transfer and its partial file are dropped before the new one starts.
    cancel();
    m_info = info;
    m_stopReason.clear();
    m_received = 0;

    const QString refused = checkUpdateAddress(info.url, false);
    if (!refused.isEmpty()) {
        emit downloadFailed(refused);
        return;
    }
    // A file that cannot be checked is not worth fetching.
    if (!isSha256Digest(info.sha256)) {
        emit downloadFailed(
            QCoreApplication::translate("qv::update", "The update feed gives no valid SHA-256 digest for this file."));
        return;
    }
    const QString folder = updatesFolder();
    if (folder.isEmpty()) {
        emit downloadFailed(writeFailedText());
        return;
    }
    m_path = folder + QLatin1Char('/') + updateFileName(info);
    // A file already at that path, such as an earlier download, is removed before writing starts.
    QFile::remove(m_path);
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_file.reset();
        m_path.clear();
        emit downloadFailed(writeFailedText());
        return;
    }
    // For example, an announced size of 10 MB sets the limit to 10 MB, so one byte more stops the
    // transfer; a size of 0 or less gives the 4 GiB cap.
    m_limit = info.size > 0 ? std::min(info.size, kMaxDownloadBytes) : kMaxDownloadBytes;

    QNetworkRequest request(info.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateDownloader::onDownloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownloader::onDownloadFinished);
    // Armed before the first byte, so a server that never answers also times out.
    m_idleTimer->start();
}

void UpdateDownloader::cancel()
{
    m_idleTimer->stop();
    dropReply(m_reply, this);
    discardFile();
}

bool UpdateDownloader::verify() const
{
    if (m_path.isEmpty() || !QFileInfo(m_path).isFile())
        return false;
    return isSha256Digest(m_info.sha256) && UpdateInstaller::fileMatchesSha256(m_path, m_info.sha256);
}

void UpdateDownloader::onDownloadProgress(qlonglong received, qlonglong total)
{
    m_idleTimer->start();
    emit downloadProgress(received, total);
}

void UpdateDownloader::onReadyRead()
{
    if (!m_reply)
        return;
    m_idleTimer->start();
    // The abort's finished signal then reports the reason that takeAvailable kept.
    if (!takeAvailable(m_reply))
        m_reply->abort();
}

bool UpdateDownloader::takeAvailable(QNetworkReply* reply)
{
    // After a stop, later data is neither written nor counted, and true avoids a second abort.
    if (!m_file || !m_stopReason.isEmpty())
        return true;
    const QByteArray chunk = reply->readAll();
    // Bytes are counted before writing, so a chunk that crosses the limit is never written.
    m_received += chunk.size();
    if (m_received > m_limit)
        m_stopReason = QCoreApplication::translate("qv::update", "The update is larger than announced.");
    else if (m_file->write(chunk) != chunk.size())
        m_stopReason = writeFailedText();
    return m_stopReason.isEmpty();
}

void UpdateDownloader::onDownloadFinished()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    m_idleTimer->stop();
    // Data still buffered at the end is written only when the transfer succeeded.
    if (reply->error() == QNetworkReply::NoError)
        takeAvailable(reply);

    if (!m_stopReason.isEmpty() || reply->error() != QNetworkReply::NoError) {
        // This side's reason comes before the abort's own error text.
        const QString error = m_stopReason.isEmpty() ? reply->errorString() : m_stopReason;
        discardFile();
        emit downloadFailed(error);
        return;
    }
    // commit puts the written data in place at m_path; on failure, the path is cleared.
    if (!m_file || !m_file->commit()) {
        m_file.reset();
        m_path.clear();
        emit downloadFailed(writeFailedText());
        return;
    }
    m_file.reset();
    emit downloadComplete(m_path);
}

void UpdateDownloader::stopTransfer(const QString& reason)
{
    // Only the first reason counts, and nothing happens once the transfer has ended.
    if (!m_reply || !m_stopReason.isEmpty())
        return;
    m_stopReason = reason;
    // The abort's end notice reports the reason.
    m_reply->abort();
}

void UpdateDownloader::discardFile()
{
    if (m_file) {
        // The data written so far is thrown away without replacing anything at m_path.
        m_file->cancelWriting();
        m_file.reset();
    }
    // A file already committed at the path is removed too.
    if (!m_path.isEmpty() && QFileInfo::exists(m_path))
        QFile::remove(m_path);
    m_path.clear();
}

} // namespace qv::update
