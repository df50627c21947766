// UpdateDownloader: fetches an update's installer into the user's private updates folder.
#pragma once

#include "app/update/update_feed.h"

#include <QObject>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

namespace qv::update {

// "quorvane-updates" in the per-user cache location, created owner-only; empty when it cannot be made safely.
QString updatesFolder();
// The address's last path segment when that is a plain file name, else one made from the version.
QString updateFileName(const UpdateInfo& info);

class UpdateDownloader : public QObject
{
    Q_OBJECT

public:
    explicit UpdateDownloader(QObject* parent = nullptr);
    ~UpdateDownloader() override;

    void start(const UpdateInfo& info);
    // Stops a running transfer and removes the file, also a completed one.
    void cancel();
    // True only when the file exists and matches the update's SHA-256 digest.
    bool verify() const;
    QString filePath() const { return m_path; }

public slots:
    void onDownloadProgress(qlonglong received, qlonglong total);
    void onDownloadFinished();

signals:
    void downloadProgress(qlonglong received, qlonglong total);
    void downloadComplete(QString filePath);
    void downloadFailed(QString error);

private:
    void onReadyRead();
    // Writes what the reply holds; false when the transfer must stop (the reason is kept).
    bool takeAvailable(QNetworkReply* reply);
    void stopTransfer(const QString& reason);
    void discardFile();

    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer* m_idleTimer = nullptr;
    std::unique_ptr<QSaveFile> m_file;
    UpdateInfo m_info;
    QString m_path;
    qint64 m_received = 0;
    qint64 m_limit = 0;
    // Why this side stopped the transfer; empty when it did not.
    QString m_stopReason;
};

} // namespace qv::update
