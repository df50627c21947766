// The update feed, the version order, the address rule and the checker against a local HTTPS server.
#include "app/update/update_checker.h"
#include "app/update/update_feed.h"

#include "update/local_https_server.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace update_checker_test {

using namespace qv::update;
using update_test_server::CannedResponse;
using update_test_server::LocalHttpsServer;

// Same path as the Stable channel's feed, routed on the local server.
const char kFeedPath[] = "/stable/latest.json";
const char kParseFailure[] = "Failed to parse update feed";

QByteArray feedJson(const QString& version, const QString& url)
{
    return QStringLiteral(R"({"version":"%1","url":"%2","notes":"Fixes.","size":10,"sha256":"%3"})")
        .arg(version, url, QString(64, QLatin1Char('a')))
        .toUtf8();
}

TEST(UpdateVersionOrder, ComparesReleaseNumbersThenPreReleaseRanks)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // The cases require that missing or empty parts count as zero ("1.1" equals "1.1.0", "2..1"
    // equals "2.0.1") and that parts compare as numbers ("1.10" above "1.9"). A pre-release ranks
    // below its release, in the order dev, alpha, beta, rc. The number after the pre-release word
    // does not count: beta2 equals beta10.
    const Case cases[] = {
        {"1.0.1", "1.0.0", 1},
        {"1.0.0", "1.0.0", 0},
        {"1.1.0-rc1", "1.1.0", -1},
        {"1.1.0-beta2", "1.1.0-beta10", 0},
        {"1.1.0-dev", "1.1.0-alpha", -1},
        {"1.1", "1.1.0", 0},
        {"1.10.0", "1.9.0", 1},
        {"1.1.0-alpha", "1.1.0-beta", -1},
        {"1.1.0-rc1", "1.1.0-beta9", 1},
        {"v2.0", "0.0", 0},
        {"2..1", "2.0.1", 0},
        {"1.2", "1.10", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << c.a << " vs " << c.b;
        // Each case is also checked with its operands swapped, so the order must be antisymmetric.
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.expected)
            << c.b << " vs " << c.a;
    }
    UpdateInfo info;
    info.version = QStringLiteral("1.0.1");
    EXPECT_TRUE(info.isNewerThan(QStringLiteral("1.0.0")));
    EXPECT_FALSE(info.isNewerThan(QStringLiteral("1.0.1")));
}

TEST(UpdateAddressRule, AcceptsOnlyHttpsAndLoopbackHttpWhenAllowed)
{
    struct Case
    {
        const char* url;
        bool allowLoopback;
        const char* expectedStart;
    };
    // An empty result means the address is accepted. Plain http passes only for a loopback host
    // with allowLoopback set; the host name is compared without case, and [::1] counts as
    // loopback. An https address without a host, and an empty string, are both invalid.
    const Case cases[] = {
        {"https://updates.example.com/latest.json", false, ""},
        {"HTTPS://updates.example.com/latest.json", false, ""},
        {"http://updates.example.com/latest.json", true, "Refusing an insecure (http://) update address: "},
        {"http://127.0.0.1:8080/latest.json", false, "Refusing an insecure (http://) update address: "},
        {"http://127.0.0.1:8080/latest.json", true, ""},
        {"http://LocalHost/latest.json", true, ""},
        {"http://[::1]/latest.json", true, ""},
        {"ftp://updates.example.com/latest.json", false, "Unsupported update address (only https:// is allowed): "},
        {"https:///latest.json", false, "The update address is not a valid URL: "},
        {"", false, "The update address is not a valid URL: "},
    };
    for (const Case& c : cases) {
        const QString error = checkUpdateAddress(QUrl(QString::fromLatin1(c.url)), c.allowLoopback);
        const QString expected = QString::fromLatin1(c.expectedStart);
        if (expected.isEmpty())
            EXPECT_TRUE(error.isEmpty()) << c.url << ": " << error.toStdString();
        else
            EXPECT_TRUE(error.startsWith(expected)) << c.url << ": " << error.toStdString();
    }
    // The whole message, not just its start: the refused address and the HTTPS sentence must both
    // appear.
    EXPECT_EQ(checkUpdateAddress(QUrl(QStringLiteral("http://example.com/a")), false),
              QStringLiteral("Refusing an insecure (http://) update address: http://example.com/a. Updates are only "
                             "fetched over HTTPS."));
}

TEST(UpdateChannels, NameTheirFeedsAndFallBackToStable)
{
    struct Case
    {
        UpdateChannel channel;
        const char* name;
        const char* path;
    };
    // An out-of-range channel value falls back to Stable. Each feed must pass the rule without the
    // loopback exemption.
    const Case cases[] = {
        {UpdateChannel::Stable, "Stable", "/stable/latest.json"},
        {UpdateChannel::Beta, "Beta", "/beta/latest.json"},
        {UpdateChannel::Dev, "Dev", "/dev/latest.json"},
        {UpdateChannel(7), "Stable", "/stable/latest.json"},
    };
    for (const Case& c : cases) {
        const UpdateFeed feed = feedForChannel(c.channel);
        EXPECT_EQ(feed.channelName, QLatin1String(c.name));
        EXPECT_EQ(feed.url.scheme(), QStringLiteral("https"));
        EXPECT_TRUE(feed.url.path().endsWith(QLatin1String(c.path))) << feed.url.toString().toStdString();
        EXPECT_TRUE(checkUpdateAddress(feed.url, false).isEmpty());
    }
}

TEST(UpdateFeedFormat, ReadsTypedFieldsAndIgnoresOthers)
{
    bool ok = false;
    // The date with "Z" must come out as UTC, the encoded space must come back in the path, notes
    // keep their markup, and the unknown "other" field is ignored.
    const UpdateInfo full = parseUpdateFeed(R"({"version":"1.2.0-beta2","date":"2026-03-01T10:00:00Z",
        "url":"https://example.com/a b.msi","notes":"<b>x</b>","size":1234,"sha256":"AB","mandatory":true,"other":1})",
                                            &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(full.version, QStringLiteral("1.2.0-beta2"));
    EXPECT_EQ(full.date, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(full.url.path(), QStringLiteral("/a b.msi"));
    EXPECT_EQ(full.notes, QStringLiteral("<b>x</b>"));
    EXPECT_EQ(full.size, 1234);
    EXPECT_EQ(full.sha256, QStringLiteral("AB"));
    EXPECT_TRUE(full.mandatory);

    // Fields of the wrong type become defaults without failing the parse; 12.5 gives size 0, not
    // 12.
    const UpdateInfo loose =
        parseUpdateFeed(R"({"version":"2","date":5,"url":7,"size":12.5,"sha256":false,"mandatory":"yes"})", &ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(loose.date.isValid());
    EXPECT_TRUE(loose.url.isEmpty());
    EXPECT_EQ(loose.size, 0);
    EXPECT_TRUE(loose.sha256.isEmpty());
    EXPECT_FALSE(loose.mandatory);

    // A feed fails when it is not a JSON object or when its version is missing, not a string or
    // empty.
    for (const char* body : {"[1]", "{}", R"({"version":2})", R"({"version":""})", "not json"}) {
        parseUpdateFeed(body, &ok);
        EXPECT_FALSE(ok) << body;
    }
    // A null result pointer must be accepted.
    parseUpdateFeed("{}", nullptr);
}

TEST(UpdateSchedule, OnlyBothFlagsEnableChecks)
{
    const UpdateSchedule on = scheduleFor(true, true);
    EXPECT_TRUE(on.enabled);
    // One minute before the first check, then once a day.
    EXPECT_EQ(on.firstCheckDelayMs, 60000);
    EXPECT_EQ(on.intervalMs, 86400000);
    for (const auto& [allowed, autoCheck] : {std::pair{true, false}, std::pair{false, true}, std::pair{false, false}}) {
        const UpdateSchedule off = scheduleFor(allowed, autoCheck);
        EXPECT_FALSE(off.enabled);
        EXPECT_EQ(off.firstCheckDelayMs, 0);
        EXPECT_EQ(off.intervalMs, 0);
    }
}

class UpdateCheckerTest : public update_test_server::LocalFeedTest
{
protected:
    void SetUp() override
    {
        LocalFeedTest::SetUp();
        // A custom feed on the local server; being https, it passes the address rule without the
        // loopback exemption.
        checker.setFeed({QStringLiteral("Custom"), server.url(QLatin1String(kFeedPath))});
    }

    // Runs one check to its end; the spies hold its outcome.
    void runCheck()
    {
        // Counts all outcome signals before the check and waits for any new one, whichever kind it
        // is.
        const int before = available.count() + upToDate.count() + failed.count();
        checker.checkNow();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return available.count() + upToDate.count() + failed.count() > before; }, 10000));
    }
    QString lastFailure() const { return failed.isEmpty() ? QString() : failed.last().at(0).toString(); }

    UpdateChecker checker;
    QSignalSpy available{&checker, &UpdateChecker::updateAvailable};
    QSignalSpy upToDate{&checker, &UpdateChecker::upToDate};
    QSignalSpy failed{&checker, &UpdateChecker::updateCheckFailed};
};

TEST_F(UpdateCheckerTest, NewerVersionIsOfferedWithTheRequestHeadersAndRecordsTheCheck)
{
    server.routeFeed(kFeedPath, feedJson(QStringLiteral("1.0.1"), QStringLiteral("https://example.com/f.msi")));
    runCheck();
    ASSERT_EQ(available.count(), 1) << lastFailure().toStdString();
    const auto info = available.at(0).at(0).value<UpdateInfo>();
    EXPECT_EQ(info.version, QStringLiteral("1.0.1"));
    EXPECT_EQ(info.notes, QStringLiteral("Fixes."));
    EXPECT_EQ(checker.state(), UpdateState::Available);
    EXPECT_TRUE(QSettings().value(QStringLiteral("update/lastCheck")).toDateTime().isValid());
    const QByteArray head = server.heads.value(0).toLower();
    // The head is lowercased so header names match regardless of case; 1.0.0 is the version
    // LocalFeedTest sets.
    EXPECT_TRUE(head.contains("user-agent: quorvanefrayline/1.0.0")) << head.constData();
    EXPECT_TRUE(head.contains("cache-control: no-cache")) << head.constData();
}

TEST_F(UpdateCheckerTest, SameOrSkippedVersionIsUpToDate)
{
    server.routeFeed(kFeedPath, feedJson(QStringLiteral("1.0.0"), QStringLiteral("https://example.com/f.msi")));
    runCheck();
    ASSERT_EQ(upToDate.count(), 1) << lastFailure().toStdString();
    EXPECT_EQ(upToDate.at(0).at(0).toString(), QStringLiteral("1.0.0"));
    // Being up to date leaves the checker Idle rather than in a state of its own.
    EXPECT_EQ(checker.state(), UpdateState::Idle);

    server.routeFeed(kFeedPath, feedJson(QStringLiteral("1.0.1"), QStringLiteral("https://example.com/f.msi")));
    // A skipped version is reported as up to date even though it is newer than 1.0.0.
    QSettings().setValue(QStringLiteral("update/skippedVersion"), QStringLiteral("1.0.1"));
    runCheck();
    EXPECT_EQ(upToDate.count(), 2);
    EXPECT_EQ(available.count(), 0);
}

TEST_F(UpdateCheckerTest, BodiesThatAreNoFeedFail)
{
    // Well-formed JSON with 70 KiB of notes still gives the parse failure, so the body size is
    // bounded as well as its shape.
    const QByteArray oversized = "{\"version\":\"9.0.0\",\"notes\":\"" + QByteArray(70 * 1024, 'x') + "\"}";
    for (const QByteArray& body : {QByteArray("[]"), QByteArray("{}"), QByteArray(R"({"version":2})"), oversized}) {
        server.routeFeed(kFeedPath, body);
        runCheck();
        EXPECT_EQ(lastFailure(), QLatin1String(kParseFailure)) << body.left(40).constData();
        EXPECT_EQ(checker.state(), UpdateState::Failed);
    }
    EXPECT_EQ(available.count() + upToDate.count(), 0);
}

TEST_F(UpdateCheckerTest, InsecureDownloadAddressFailsWithoutRecordingTheCheck)
{
    server.routeFeed(kFeedPath, feedJson(QStringLiteral("1.0.1"), QStringLiteral("http://example.com/f.msi")));
    runCheck();
    EXPECT_EQ(lastFailure(), QStringLiteral("Refusing an insecure (http://) update address: http://example.com/f.msi. "
                                            "Updates are only fetched over HTTPS."));
    // A refused download address leaves no record of the check and no stored update.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("update/lastCheck")));
    EXPECT_TRUE(checker.lastUpdate().version.isEmpty());
}

TEST_F(UpdateCheckerTest, SecondCheckWhileOneRunsSendsNoRequest)
{
    // Half a body that never finishes keeps the first check running for the whole test.
    server.route(kFeedPath, update_test_server::stalledResponse("{}"));
    QSignalSpy states(&checker, &UpdateChecker::stateChanged);
    checker.checkNow();
    checker.checkNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount(QLatin1String(kFeedPath)) == 1; }, 10000));
    // Gives a second request time to arrive before counting.
    QTest::qWait(100);
    EXPECT_EQ(server.requests.size(), 1);
    // A single state change, to Checking: the second call changes nothing.
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(checker.state(), UpdateState::Checking);
}

TEST_F(UpdateCheckerTest, RedirectToHttpFails)
{
    CannedResponse redirect;
    redirect.status = 302;
    redirect.headers = {"Location: http://127.0.0.1:9/latest.json"};
    server.route(kFeedPath, redirect);
    runCheck();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(lastFailure().contains(QLatin1String("redirect"), Qt::CaseInsensitive)) << lastFailure().toStdString();
    EXPECT_EQ(checker.state(), UpdateState::Failed);
}

TEST_F(UpdateCheckerTest, RefusedFeedAddressesFailAtOnce)
{
    // The variable is read when the checker is constructed, since it is unset before use, and
    // surrounding spaces are trimmed. Loopback http from it is still refused.
    qputenv("QUORVANE_UPDATE_FEED", "  http://127.0.0.1:8080/latest.json ");
    UpdateChecker loopback;
    qunsetenv("QUORVANE_UPDATE_FEED");
    EXPECT_EQ(loopback.feed().channelName, QStringLiteral("Custom"));
    QSignalSpy refused(&loopback, &UpdateChecker::updateCheckFailed);
    loopback.checkNow();
    // No wait is needed: the refusal is reported inside checkNow.
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(),
              QStringLiteral("Refusing an insecure (http://) update address: http://127.0.0.1:8080/latest.json. "
                             "Updates are only fetched over HTTPS."));
    EXPECT_EQ(loopback.state(), UpdateState::Failed);

    // A blank value counts as no value, so the default Stable feed is used.
    qputenv("QUORVANE_UPDATE_FEED", "   ");
    const UpdateFeed blank = defaultFeed();
    qunsetenv("QUORVANE_UPDATE_FEED");
    EXPECT_EQ(blank.channelName, QStringLiteral("Stable"));
    EXPECT_EQ(blank.url.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(blank.url.path().endsWith(QStringLiteral("/stable/latest.json")));
}

TEST_F(UpdateCheckerTest, FirstScheduledCheckStartsTheRepeatingOne)
{
    // Version 1.0.0 is up to date, so the empty download address never fails the check.
    server.routeFeed(kFeedPath, feedJson(QStringLiteral("1.0.0"), QString()));
    EXPECT_FALSE(checker.isScheduled());
    // Enabled, first check after 10 ms, then hourly; being still scheduled after the first check
    // shows the repeating one was started.
    checker.setSchedule({true, 10, 3600000});
    EXPECT_TRUE(checker.isScheduled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return upToDate.count() == 1; }, 10000));
    EXPECT_TRUE(checker.isScheduled());
    // A schedule for checks that are allowed but not automatic is disabled, so it stops the
    // timers.
    checker.setSchedule(scheduleFor(true, false));
    EXPECT_FALSE(checker.isScheduled());
}

} // namespace update_checker_test
