/*
 * Describes the update feeds and the rules applied to their contents. Each channel maps to an id,
 * a display name and a feed address under one base, and defaultFeed lets QUORVANE_UPDATE_FEED
 * replace the stable feed. checkUpdateAddress returns an empty string for an accepted address and
 * a translated reason otherwise, so callers test isEmpty. parseUpdateFeed reads the JSON object
 * and requires only a version. compareVersions orders versions by their numeric parts, then by
 * pre-release rank.
 */
#include "app/update/update_feed.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace qv::update {

namespace {

const char kDownloadBase[] = "https://updates.quorvane.com/frayline";

struct ChannelNames
{
    const char* id;
    const char* displayName;
};

// Any number outside the enumeration is the stable channel.
ChannelNames channelNames(UpdateChannel channel)
{
    switch (channel) {
    case UpdateChannel::Beta:
        return {"beta", "Beta"};
    case UpdateChannel::Dev:
        return {"dev", "Dev"};
    default:
        return {"stable", "Stable"};
    }
}

qint64 partValue(const QString& part)
{
    bool ok = false;
    const qint64 value = part.toLongLong(&ok, 10);
    // A part that is not a number counts as 0, so "1.x" equals "1.0".
    return ok ? value : 0;
}

} // namespace

bool UpdateInfo::isNewerThan(const QString& otherVersion) const
{
    return compareVersions(version, otherVersion) == 1;
}

UpdateSchedule scheduleFor(bool allowed, bool autoCheck)
{
    if (!allowed || !autoCheck)
        return {};
    // Enabled, with a one-minute and a one-day value in milliseconds, in UpdateSchedule's field
    // order; otherwise a default schedule.
    return {true, 60000, 86400000};
}

QString channelId(UpdateChannel channel)
{
    return QLatin1String(channelNames(channel).id);
}

QString channelDisplayName(UpdateChannel channel)
{
    return QLatin1String(channelNames(channel).displayName);
}

QUrl channelFeedUrl(UpdateChannel channel)
{
    // For example, Beta gives the base, then "/beta/latest.json".
    return QUrl(QLatin1String(kDownloadBase) + QLatin1Char('/') + channelId(channel) + QStringLiteral("/latest.json"));
}

UpdateFeed feedForChannel(UpdateChannel channel)
{
    return {channelDisplayName(channel), channelFeedUrl(channel)};
}

UpdateFeed defaultFeed()
{
    const QString custom = qEnvironmentVariable("QUORVANE_UPDATE_FEED").trimmed();
    if (!custom.isEmpty())
        return {QStringLiteral("Custom"), QUrl(custom, QUrl::TolerantMode)};
    return feedForChannel(UpdateChannel::Stable);
}

QString checkUpdateAddress(const QUrl& url, bool allowLoopbackHttp)
{
    const QString written = url.toString();
    // Requiring a host rules out relative and host-less addresses before the scheme is looked at.
    if (!url.isValid() || url.host().isEmpty())
        return QCoreApplication::translate("qv::update", "The update address is not a valid URL: %1").arg(written);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return QString();
    if (scheme == QLatin1String("http")) {
        const QString host = url.host();
        const bool loopback =
            host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
        if (allowLoopbackHttp && loopback)
            return QString();
        return QCoreApplication::translate(
                   "qv::update",
                   "Refusing an insecure (http://) update address: %1. Updates are only fetched over HTTPS.")
            .arg(written);
    }
    return QCoreApplication::translate("qv::update", "Unsupported update address (only https:// is allowed): %1")
        .arg(written);
}

UpdateInfo parseUpdateFeed(const QByteArray& body, bool* ok)
{
    UpdateInfo info;
    // ok stays false on each early return, whose info is left at its defaults.
    if (ok)
        *ok = false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return info;
    const QJsonObject feed = document.object();
    info.version = feed.value(QLatin1String("version")).toString();
    // Only the version is required; every other field may be missing.
    if (info.version.isEmpty())
        return info;
    const QJsonValue date = feed.value(QLatin1String("date"));
    if (date.isString())
        info.date = QDateTime::fromString(date.toString(), Qt::ISODate);
    const QJsonValue url = feed.value(QLatin1String("url"));
    if (url.isString())
        info.url = QUrl(url.toString(), QUrl::TolerantMode);
    info.notes = feed.value(QLatin1String("notes")).toString();
    const QJsonValue size = feed.value(QLatin1String("size"));
    if (size.isDouble()) {
        const double bytes = size.toDouble();
        // Beyond 2^53 a double no longer holds every integer.
        if (bytes >= 0 && bytes <= 9007199254740992.0 && std::floor(bytes) == bytes)
            info.size = qint64(bytes);
    }
    info.sha256 = feed.value(QLatin1String("sha256")).toString();
    info.mandatory = feed.value(QLatin1String("mandatory")).toBool(false);
    if (ok)
        *ok = true;
    return info;
}

VersionParts parseVersion(const QString& version)
{
    VersionParts parts;
    // Only the first dash splits: "1.2.0-rc.1" gives the numbers "1", "2", "0" and the pre-release
    // "rc.1".
    const qsizetype dash = version.indexOf(QLatin1Char('-'));
    const QString release = dash < 0 ? version : version.left(dash);
    // Empty parts are kept and count as 0, so "1..2" compares like "1.0.2".
    parts.numbers = release.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (dash >= 0)
        parts.preRelease = version.mid(dash + 1);
    return parts;
}

int compareVersions(const QString& a, const QString& b)
{
    const VersionParts left = parseVersion(a);
    const VersionParts right = parseVersion(b);
    const qsizetype count = std::max(left.numbers.size(), right.numbers.size());
    // A missing part reads as an empty string, then as 0, so "1.2" equals "1.2.0".
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 l = partValue(left.numbers.value(i));
        const qint64 r = partValue(right.numbers.value(i));
        if (l != r)
            return l < r ? -1 : 1;
    }
    // Ranks decide only after the numbers tie: "2.0-beta" is below "2.0" because 1 is below 3.
    const int leftRank = preReleaseRank(left.preRelease);
    const int rightRank = preReleaseRank(right.preRelease);
    if (leftRank == rightRank)
        return 0;
    return leftRank < rightRank ? -1 : 1;
}

int preReleaseRank(const QString& preRelease)
{
    // A release ranks above every pre-release, and an unknown label ranks below alpha. Only the
    // prefix counts, so "beta1" and "beta2" compare equal.
    if (preRelease.isEmpty())
        return 3;
    if (preRelease.startsWith(QLatin1String("alpha")))
        return 0;
    if (preRelease.startsWith(QLatin1String("beta")))
        return 1;
    if (preRelease.startsWith(QLatin1String("rc")))
        return 2;
    return -1;
}

bool isSha256Digest(const QString& text)
{
    // 64 hex digits make 256 bits; upper and lower case are both accepted.
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace qv::update
