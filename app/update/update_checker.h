// UpdateChecker: fetches the update feed on a schedule or on demand and reports whether a newer version exists. It
// shows nothing itself.
#pragma once

#include "app/update/update_feed.h"

#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace qv::update {

class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    explicit UpdateChecker(QObject* parent = nullptr);
    ~UpdateChecker() override;

    void setFeed(const UpdateFeed& feed);
    // The channel name and address as last set by setFeed, or the default feed.
    UpdateFeed feed() const { return {m_channelName, m_feedUrl}; }
    void setSchedule(const UpdateSchedule& schedule);
    bool isScheduled() const;
    UpdateState state() const { return m_state; }
    UpdateInfo lastUpdate() const { return m_lastUpdate; }

    // Does nothing while a check runs; the outcome comes only through the signals.
    void checkNow();

public slots:
    // Handles only the reply in m_reply; once that is cleared, a call returns at once.
    void onCheckReplyFinished();

signals:
    void updateAvailable(qv::update::UpdateInfo info);
    void updateCheckFailed(QString error);
    void upToDate(QString latestVersion);
    void stateChanged(qv::update::UpdateState newState);

private:
    void setState(UpdateState state);
    void fail(const QString& error);

    QNetworkAccessManager* m_network = nullptr;
    // The reply of the check now running; null between checks.
    QNetworkReply* m_reply = nullptr;
    QTimer* m_periodicTimer = nullptr;
    QTimer* m_firstCheckTimer = nullptr;
    QString m_channelName;
    QUrl m_feedUrl;
    // The update last reported as available; it stays until another one is.
    UpdateInfo m_lastUpdate;
    UpdateState m_state = UpdateState::Idle;
    // Tells the first-check timeout to start the periodic timer.
    bool m_scheduleEnabled = false;
};

} // namespace qv::update
