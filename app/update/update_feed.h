// The update feed: its record, the channels and their addresses, the address rule, the version order and the
// check schedule.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

class QByteArray;

namespace qv::update {

struct UpdateInfo
{
    QString version;
    // Invalid when the feed gives none.
    QDateTime date;
    QUrl url;
    // Plain text.
    QString notes;
    // As announced; 0 when unknown.
    qint64 size = 0;
    // Hexadecimal; empty when the feed gives none.
    QString sha256;
    bool mandatory = false;

    bool isNewerThan(const QString& otherVersion) const;
};

enum class UpdateState { Idle = 0, Checking = 1, Available = 2, Failed = 5 };

enum class UpdateChannel { Stable = 0, Beta = 1, Dev = 2 };

struct UpdateFeed
{
    // A channel's display name, or "Custom".
    QString channelName;
    QUrl url;
};

struct UpdateSchedule
{
    bool enabled = false;
    int firstCheckDelayMs = 0;
    int intervalMs = 0;
};

struct VersionParts
{
    QStringList numbers;
    QString preRelease;
};

// The largest feed body read; a longer one is no feed.
constexpr qint64 kMaxFeedBytes = 64 * 1024;

UpdateSchedule scheduleFor(bool allowed, bool autoCheck);
QString channelId(UpdateChannel channel);
QString channelDisplayName(UpdateChannel channel);
QUrl channelFeedUrl(UpdateChannel channel);
UpdateFeed feedForChannel(UpdateChannel channel);
// QUORVANE_UPDATE_FEED when set, else the stable channel.
UpdateFeed defaultFeed();
// Empty when the address may be fetched, else why not.
QString checkUpdateAddress(const QUrl& url, bool allowLoopbackHttp);
UpdateInfo parseUpdateFeed(const QByteArray& body, bool* ok);
VersionParts parseVersion(const QString& version);
// -1, 0 or 1 as a is older than, equal to or newer than b.
int compareVersions(const QString& a, const QString& b);
int preReleaseRank(const QString& preRelease);
// Exactly 64 hexadecimal digits: the only digest a download is checked against.
bool isSha256Digest(const QString& text);

} // namespace qv::update

Q_DECLARE_METATYPE(qv::update::UpdateInfo)
