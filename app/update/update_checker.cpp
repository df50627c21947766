/*
 * Checks an update feed either on demand or from two timers: setSchedule arms a one-shot first
 * check, and that check starts the periodic timer. checkNow refuses a second check while one runs,
 * refuses a feed address without HTTPS, then fetches the feed with caching off and cuts off a body
 * over kMaxFeedBytes. onCheckReplyFinished takes m_reply, parses it, compares the feed version
 * with the application's version, saves the check time and emits one result signal. Every state
 * change goes through setState, which emits stateChanged only when the state really changes.
 */
#include "app/update/update_checker.h"

#include "app/update/update_reply_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

namespace qv::update {

namespace {

const char kLastCheckKey[] = "update/lastCheck";
const char kSkippedVersionKey[] = "update/skippedVersion";
// A dynamic property set on a reply this checker aborted for size. It lets the finish handler tell
// that abort apart from a network error.
const char kOversizedProperty[] = "qv.oversized";

} // namespace

UpdateChecker::UpdateChecker(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_periodicTimer(new QTimer(this)),
      m_firstCheckTimer(new QTimer(this))
{
    // The first check runs once; after that, the periodic timer carries the schedule.
    m_firstCheckTimer->setSingleShot(true);
    const UpdateFeed initial = defaultFeed();
    m_channelName = initial.channelName;
    m_feedUrl = initial.url;
    connect(m_periodicTimer, &QTimer::timeout, this, &UpdateChecker::checkNow);
    connect(m_firstCheckTimer, &QTimer::timeout, this, [this] {
        checkNow();
        // The periodic interval is counted from the first check, not from setSchedule.
        if (m_scheduleEnabled)
            m_periodicTimer->start();
    });
}

UpdateChecker::~UpdateChecker()
{
    dropReply(m_reply, this);
}

void UpdateChecker::setFeed(const UpdateFeed& feed)
{
    m_channelName = feed.channelName;
    m_feedUrl = feed.url;
}

void UpdateChecker::setSchedule(const UpdateSchedule& schedule)
{
    // Both timers stop first, so a new schedule replaces the old one and a disabled schedule
    // leaves neither running.
    m_periodicTimer->stop();
    m_firstCheckTimer->stop();
    m_scheduleEnabled = schedule.enabled;
    if (!schedule.enabled)
        return;
    m_periodicTimer->setInterval(schedule.intervalMs);
    m_firstCheckTimer->setInterval(schedule.firstCheckDelayMs);
    m_firstCheckTimer->start();
}

bool UpdateChecker::isScheduled() const
{
    return m_periodicTimer->isActive() || m_firstCheckTimer->isActive();
}

void UpdateChecker::checkNow()
{
    // 3 is a state this checker never enters but still refuses, as a check would.
    if (m_state == UpdateState::Checking || int(m_state) == 3)
        return;
    // False here means plain http is refused even for a loopback host.
    const QString refused = checkUpdateAddress(m_feedUrl, false);
    if (!refused.isEmpty()) {
        fail(refused);
        return;
    }
    setState(UpdateState::Checking);

    QNetworkRequest request(m_feedUrl);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("QuorvaneFrayline/%1").arg(QCoreApplication::applicationVersion()));
    // Redirects are followed only when they do not drop from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The feed always comes from the network, so a cached copy cannot hide a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    // The transfer is aborted after 30 seconds with no data.
    request.setTransferTimeout(30000);
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    // A feed is small; a longer body is cut off rather than held in memory whole.
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        // The flag ensures the abort happens only once, and onCheckReplyFinished reads it to spot
        // this cut.
        if (reply->bytesAvailable() > kMaxFeedBytes && !reply->property(kOversizedProperty).toBool()) {
            reply->setProperty(kOversizedProperty, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &UpdateChecker::onCheckReplyFinished);
}

void UpdateChecker::onCheckReplyFinished()
{
    QNetworkReply* reply = m_reply;
    // With no reply in hand there is nothing to finish, so the call returns.
    if (!reply)
        return;
    m_reply = nullptr;
    // Deleted later, so its body and error can still be read below.
    reply->deleteLater();

    // The size is checked again on what the reply holds now, in case a body over the limit was
    // never caught by readyRead.
    const bool oversized = reply->property(kOversizedProperty).toBool() || reply->bytesAvailable() > kMaxFeedBytes;
    if (!oversized && reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    bool ok = false;
    // An oversized reply is never parsed; ok stays false, so it is reported as a parse failure
    // rather than as the abort's error.
    const UpdateInfo info = oversized ? UpdateInfo() : parseUpdateFeed(reply->readAll(), &ok);
    if (!ok) {
        fail(QCoreApplication::translate("qv::update", "Failed to parse update feed"));
        return;
    }
    // For example, feed "1.3.0" against application "1.2.9" is newer; equal versions are not.
    const bool newer = info.isNewerThan(QCoreApplication::applicationVersion());
    if (newer) {
        // The download address is vetted only when the feed offers something to fetch.
        const QString refused = checkUpdateAddress(info.url, false);
        if (!refused.isEmpty()) {
            fail(refused);
            return;
        }
    }
    QSettings settings;
    // Only a check that parsed, with a vetted address when newer, reaches this point and records
    // its time; failed checks leave the last time alone.
    settings.setValue(QLatin1String(kLastCheckKey), QDateTime::currentDateTimeUtc());
    // A newer version that the user skipped is reported through upToDate with the feed's version,
    // and m_lastUpdate keeps its old value.
    if (newer && settings.value(QLatin1String(kSkippedVersionKey)).toString() != info.version) {
        m_lastUpdate = info;
        setState(UpdateState::Available);
        emit updateAvailable(info);
        return;
    }
    setState(UpdateState::Idle);
    emit upToDate(info.version);
}

void UpdateChecker::setState(UpdateState state)
{
    // Setting the same state again emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void UpdateChecker::fail(const QString& error)
{
    // Failed is not refused by checkNow, so the next scheduled or manual check can run.
    setState(UpdateState::Failed);
    emit updateCheckFailed(error);
}

} // namespace qv::update
