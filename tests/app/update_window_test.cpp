// The main window's side of updates: scheduling, prompts, the indicator, downloading, verifying and handing over.
#include "app/main_window.h"
#include "app/update/update_checker.h"
#include "app/update/update_downloader.h"
#include "app/update/update_installer.h"

#include "support/ui_fixtures.h"
#include "update/local_https_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace update_window_test {

using namespace qv::ui;
using qv::update::UpdateInfo;
using update_test_server::CannedResponse;
using update_test_server::LocalHttpsServer;

// Paths on the local HTTPS server. SetUp points the window's checker at the feed path, and
// offered() uses the file path as the download URL.
const char kFeedPath[] = "/stable/latest.json";
const char kFilePath[] = "/files/frayline-1.0.1.msi";

// Refuses every close, as a declined unsaved-changes prompt does.
class RefuseWindowClose : public QObject
{
public:
    // Ignores every Close event and returns true, so the close never reaches the window and it
    // stays open. Any other event returns false and passes through unchanged.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

// updateFileName keeps the percent-decoded last path segment when it is a plain name. Otherwise it
// falls back to "quorvane-update-" followed by the version.
TEST(UpdateFileLocation, PlainLastSegmentOrANameFromTheVersion)
{
    struct Case
    {
        const char* url;
        const char* version;
        const char* expected;
    };
    // These fall back: an empty segment, no path, a decoded "..", a name starting with a dot, and
    // an encoded slash or backslash. In the last case the version "1.2/../x y" becomes
    // "1.2_.._x_y", with each slash and space turned into an underscore.
    const Case cases[] = {
        {"https://example.com/files/Frayline%20Setup.msi", "1.2.0", "Frayline Setup.msi"},
        {"https://example.com/files/", "1.2.0", "quorvane-update-1.2.0"},
        {"https://example.com", "1.2.0", "quorvane-update-1.2.0"},
        {"https://example.com/files/%2E%2E", "1.2.0", "quorvane-update-1.2.0"},
        {"https://example.com/files/.profile", "1.2.0", "quorvane-update-1.2.0"},
        {"https://example.com/files/a%2Fb.msi", "1.2.0", "quorvane-update-1.2.0"},
        {"https://example.com/files/a%5Cb.msi", "1.2.0", "quorvane-update-1.2.0"},
        {"https://example.com/files/", "1.2/../x y", "quorvane-update-1.2_.._x_y"},
    };
    for (const Case& c : cases) {
        UpdateInfo info;
        info.url = QUrl(QString::fromLatin1(c.url));
        info.version = QString::fromLatin1(c.version);
        // The URL is streamed into the failure message so a failing case can be told apart.
        EXPECT_EQ(qv::update::updateFileName(info), QString::fromLatin1(c.expected)) << c.url;
    }
}

class UpdateWindowTest : public update_test_server::LocalFeedTest
{
protected:
    // The process-wide installer launcher is saved and then cleared before the window exists, so
    // no test starts a real installer unless it installs its own launch function. The payload is
    // "installer bytes " repeated 64 times, which is 1024 bytes.
    void SetUp() override
    {
        LocalFeedTest::SetUp();
        // If the base fixture failed fatally, the feed server can't be relied on, so setup stops
        // here.
        if (HasFatalFailure())
            return;
        savedLauncher = qv::update::installerLauncher();
        qv::update::installerLauncher() = {};
        window = std::make_unique<MainWindow>();
        window->updateCheckerObject()->setFeed({QStringLiteral("Custom"), server.url(QLatin1String(kFeedPath))});
        payload = QByteArray("installer bytes ").repeated(64);
    }
    void TearDown() override
    {
        // The window is destroyed before the saved launcher comes back, so anything it does while
        // being torn down still sees the test's launcher.
        window.reset();
        qv::update::installerLauncher() = savedLauncher;
    }

    QString digest() const
    {
        // Lowercase hex SHA-256 of the payload, 64 characters long. Tests also pass it upper-cased
        // or cut to 40 characters to probe digest checking.
        return QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
    }
    // Describes version 1.0.1 at the local file route, announcing the payload's exact size. The
    // caller chooses the digest.
    UpdateInfo offered(const QString& sha256) const
    {
        UpdateInfo info;
        info.version = QStringLiteral("1.0.1");
        info.url = server.url(QLatin1String(kFilePath));
        info.size = payload.size();
        info.sha256 = sha256;
        return info;
    }
    void serveFeed()
    {
        // The feed's url names example.com, not the local server. Tests that use serveFeed only
        // look at prompts and the indicator, so nothing is downloaded from it. The HTML notes are
        // expected back unchanged as the prompt's informative text.
        server.routeFeed(kFeedPath, R"({"version":"1.0.1","url":"https://example.com/f.msi","notes":"<i>Fixes</i>"})");
    }
    QPushButton* indicator() const { return window->findChild<QPushButton*>(QStringLiteral("updateIndicator")); }
    // Object names of the dialogs ScriptedDialogs has recorded, in the order they were shown.
    QStringList dialogIds() const
    {
        QStringList ids;
        for (const auto& dialog : dialogs.dialogs)
            ids.append(dialog.objectName);
        return ids;
    }
    QString downloadFolder() const { return qv::update::updatesFolder(); }
    // Hidden and system entries are listed too, so a leftover file whose name starts with a dot
    // still counts as left behind.
    QStringList filesInDownloadFolder() const
    {
        return QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Answers the next message box with that button, keeping its texts.
    void answerBox(int button)
    {
        // The answer is queued on dialogs. Texts are appended for every dialog, with empty strings
        // for one that isn't a QMessageBox, so boxTexts and boxDetails stay indexed by answer
        // order. If no "messageButtonN" exists, nothing is clicked and the dialog's current result
        // is returned.
        dialogs.answer([this, button](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            boxTexts.append(box ? box->text() : QString());
            boxDetails.append(box ? box->informativeText() : QString());
            if (auto* chosen = dialog->findChild<QPushButton*>(QStringLiteral("messageButton%1").arg(button)))
                chosen->click();
            return dialog->result();
        });
    }
    bool waitForDialog(const QString& id)
    {
        // Polls for up to ten seconds, so a dialog raised after network traffic still counts.
        return QTest::qWaitFor([&] { return dialogIds().contains(id); }, 10000);
    }

    qv::test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    QByteArray payload;
    QStringList boxTexts;
    QStringList boxDetails;
    qv::update::InstallerLauncher savedLauncher;
};

// Scheduling needs both permission and the updates/autoCheck setting. Before permission,
// applyUpdateSchedule leaves the checker idle. Granting permission schedules it at once, a false
// setting unschedules it despite permission, and revoking permission unschedules it whatever the
// setting says.
TEST_F(UpdateWindowTest, AutomaticChecksNeedPermissionAndTheSetting)
{
    qv::update::UpdateChecker* checker = window->updateCheckerObject();
    window->applyUpdateSchedule();
    EXPECT_FALSE(checker->isScheduled());
    window->setUpdateChecksAllowed(true);
    EXPECT_TRUE(checker->isScheduled());
    QSettings().setValue(QStringLiteral("updates/autoCheck"), false);
    window->applyUpdateSchedule();
    EXPECT_FALSE(checker->isScheduled());
    QSettings().setValue(QStringLiteral("updates/autoCheck"), true);
    window->applyUpdateSchedule();
    EXPECT_TRUE(checker->isScheduled());
    window->setUpdateChecksAllowed(false);
    EXPECT_FALSE(checker->isScheduled());
}

// The fixture's "Custom" feed is replaced by applyUpdateFeed with the stored channel, which is
// Stable when none is stored. A new window picks up the stored "beta" channel at construction. The
// environment variable overrides the stored channel and is unset straight after the apply so it
// can't leak into later tests.
TEST_F(UpdateWindowTest, StoredChannelPicksTheFeedUnlessTheEnvironmentNamesOne)
{
    EXPECT_EQ(window->updateCheckerObject()->feed().channelName, QStringLiteral("Custom"));
    window->applyUpdateFeed();
    EXPECT_EQ(window->updateCheckerObject()->feed().channelName, QStringLiteral("Stable"));

    QSettings().setValue(QStringLiteral("updates/channel"), QStringLiteral("beta"));
    window = std::make_unique<MainWindow>();
    EXPECT_EQ(window->updateCheckerObject()->feed().channelName, QStringLiteral("Beta"));
    EXPECT_TRUE(window->updateCheckerObject()->feed().url.path().endsWith(QStringLiteral("/beta/latest.json")));

    qputenv("QUORVANE_UPDATE_FEED", server.url(QLatin1String(kFeedPath)).toString().toUtf8());
    window = std::make_unique<MainWindow>();
    window->applyUpdateFeed();
    qunsetenv("QUORVANE_UPDATE_FEED");
    EXPECT_EQ(window->updateCheckerObject()->feed().channelName, QStringLiteral("Custom"));
    EXPECT_EQ(window->updateCheckerObject()->feed().url, server.url(QLatin1String(kFeedPath)));
}

// checkNow behaves as an automatic check: the indicator shows with no dialog. Clicking the
// indicator opens the prompt, and answering button 1 leaves the indicator up. checkForUpdates, as
// a requested check, prompts again and gives a second "updatePrompt".
TEST_F(UpdateWindowTest, AutomaticCheckOnlyShowsTheIndicatorAndAManualOnePrompts)
{
    serveFeed();
    window->updateCheckerObject()->checkNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !indicator()->isHidden(); }, 10000));
    EXPECT_TRUE(dialogs.dialogs.isEmpty());
    EXPECT_EQ(indicator()->text(), QStringLiteral("Update available: 1.0.1"));
    EXPECT_EQ(indicator()->accessibleName(), QStringLiteral("Update available: 1.0.1"));

    // Later: the indicator stays for another click.
    answerBox(1);
    QTest::mouseClick(indicator(), Qt::LeftButton);
    ASSERT_EQ(dialogIds(), QStringList{QStringLiteral("updatePrompt")});
    EXPECT_EQ(boxTexts.value(0), QStringLiteral("Frayline 1.0.1 is available."));
    EXPECT_EQ(boxDetails.value(0), QStringLiteral("<i>Fixes</i>"));
    EXPECT_FALSE(indicator()->isHidden());

    window->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.dialogs.size() == 2; }, 10000));
    EXPECT_EQ(dialogIds().at(1), QStringLiteral("updatePrompt"));
}

// "[]" is not a feed object, so parsing fails. The automatic check fails silently, while the
// requested one shows the parse error as the box's details. After that, a feed naming 1.0.0 is
// silent on an automatic check, so the count stays at 1. The up-to-date text is at index 1 because
// the earlier answer filled index 0.
TEST_F(UpdateWindowTest, OnlyRequestedChecksReportFailureOrUpToDate)
{
    server.routeFeed(kFeedPath, "[]");
    qv::update::UpdateChecker* checker = window->updateCheckerObject();
    checker->checkNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker->state() == qv::update::UpdateState::Failed; }, 10000));
    EXPECT_TRUE(dialogs.dialogs.isEmpty());

    answerBox(0);
    window->checkForUpdates();
    ASSERT_TRUE(waitForDialog(QStringLiteral("updateCheckFailed")));
    EXPECT_EQ(boxTexts.value(0), QStringLiteral("Couldn't contact the update server. Please try again later."));
    EXPECT_EQ(boxDetails.value(0), QStringLiteral("Failed to parse update feed"));

    server.routeFeed(kFeedPath, R"({"version":"1.0.0"})");
    checker->checkNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker->state() == qv::update::UpdateState::Idle; }, 10000));
    EXPECT_EQ(dialogs.dialogs.size(), 1);
    answerBox(0);
    window->checkForUpdates();
    ASSERT_TRUE(waitForDialog(QStringLiteral("updateUpToDate")));
    EXPECT_EQ(boxTexts.value(1), QStringLiteral("You're up to date. Frayline 1.0.0 is the latest version."));
    EXPECT_TRUE(indicator()->isHidden());
}

// The upper-cased digest is accepted, so digest comparison ignores case. SetUp cleared the
// launcher, so the verified file is revealed in the file manager and "updateInstallUnsupported"
// explains why.
TEST_F(UpdateWindowTest, VerifiedDownloadIsShownInTheFileManager)
{
    server.route(kFilePath, update_test_server::plainResponse(payload));
    answerBox(0);
    window->downloadUpdate(offered(digest().toUpper()));
    ASSERT_TRUE(waitForDialog(QStringLiteral("updateInstallUnsupported")));
    EXPECT_EQ(boxTexts.value(0), QStringLiteral("Frayline 1.0.1 has been downloaded and verified."));
    EXPECT_EQ(boxDetails.value(0), QStringLiteral("Installing updates is not supported on this system. The file is "
                                                  "shown in your file manager."));

    const QString path = downloadFolder() + QStringLiteral("/frayline-1.0.1.msi");
    EXPECT_EQ(dialogs.revealed, QStringList{path});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), payload);
    // Masking with 0x7777 keeps the read, write and execute flags of all four QFile permission
    // classes. The result must hold only the owner and user flags, so group and others get no
    // access to the folder.
    EXPECT_EQ(QFileInfo(downloadFolder()).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner |
                                                                      QFile::ExeOwner | QFile::ReadUser |
                                                                      QFile::WriteUser | QFile::ExeUser);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->findChild<QProgressDialog*>(); }, 5000));
}

// A zero digest is fetched once and then rejected. No digest, or a 40-character one, is refused
// before any request. Announcing half the real size makes the download fail after one request.
// Every case must leave the folder empty and reveal nothing.
TEST_F(UpdateWindowTest, UncheckedOrOversizedDownloadsLeaveNoFile)
{
    struct Case
    {
        const char* name;
        QString sha256;
        qint64 announcedSize;
        const char* expectedBox;
        int fileRequests;
    };
    const Case cases[] = {
        {"digest mismatch", QString(64, QLatin1Char('0')), payload.size(), "updateVerificationFailed", 1},
        {"no digest", QString(), payload.size(), "updateVerificationFailed", 0},
        {"short digest", digest().left(40), payload.size(), "updateVerificationFailed", 0},
        {"larger than announced", digest(), payload.size() / 2, "updateDownloadFailed", 1},
    };
    server.route(kFilePath, update_test_server::plainResponse(payload));
    for (const Case& c : cases) {
        // The server is shared by all cases, so requests are counted from this case's start.
        const qsizetype before = server.requests.size();
        UpdateInfo info = offered(c.sha256);
        info.size = c.announcedSize;
        window->downloadUpdate(info);
        ASSERT_TRUE(waitForDialog(QString::fromLatin1(c.expectedBox))) << c.name;
        EXPECT_EQ(dialogs.dialogs.size(), 1) << c.name;
        EXPECT_EQ(server.requests.size() - before, c.fileRequests) << c.name;
        EXPECT_TRUE(filesInDownloadFolder().isEmpty())
            << c.name << ": " << filesInDownloadFolder().join(' ').toStdString();
        EXPECT_TRUE(dialogs.revealed.isEmpty()) << c.name;
        // Clearing stops waitForDialog and the count of 1 from matching the previous case's box,
        // which can have the same id.
        dialogs.dialogs.clear();
    }
}

TEST_F(UpdateWindowTest, ProgressFollowsTheAnnouncedLengthAndCancelLeavesNothing)
{
    // A stalled response keeps the download open long enough to inspect and cancel it. With
    // sendLength false, no length is announced.
    update_test_server::CannedResponse unsized = update_test_server::stalledResponse(payload);
    unsized.sendLength = false;
    for (const bool sized : {true, false}) {
        server.route(kFilePath, sized ? update_test_server::stalledResponse(payload) : unsized);
        window->downloadUpdate(offered(digest()));
        QProgressDialog* progress = window->findChild<QProgressDialog*>(QStringLiteral("updateDownload"));
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->windowTitle(), QStringLiteral("Downloading Update"));
        EXPECT_EQ(progress->labelText(), QStringLiteral("Downloading Frayline 1.0.1..."));
        // With a length, progress must reach 50. With none, a maximum of 0 gives QProgressDialog's
        // busy indicator.
        if (sized)
            EXPECT_TRUE(QTest::qWaitFor([&] { return progress->value() == 50; }, 10000)) << progress->value();
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return progress->maximum() == 0; }, 10000));
        // The first push button in the progress dialog is taken to be its cancel button.
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        // The partial file must be gone as soon as the click returns, before the dialog closes.
        EXPECT_TRUE(filesInDownloadFolder().isEmpty()) << filesInDownloadFolder().join(' ').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->findChild<QProgressDialog*>(); }, 5000));
    }
    // A short wait lets late signals from the cancelled downloads run. No dialog may follow, so a
    // cancel reports nothing.
    QTest::qWait(50);
    EXPECT_TRUE(dialogs.dialogs.isEmpty());
}

// The second URL has an empty last segment, so its file would be named from version 1.2.0. Its
// response stalls, so the first file must already be removed when the new download starts, not
// when it finishes.
TEST_F(UpdateWindowTest, SecondDownloadRemovesTheFirstFile)
{
    server.route(kFilePath, update_test_server::plainResponse(payload));
    window->downloadUpdate(offered(digest()));
    ASSERT_TRUE(waitForDialog(QStringLiteral("updateInstallUnsupported")));
    ASSERT_EQ(filesInDownloadFolder(), QStringList{QStringLiteral("frayline-1.0.1.msi")});

    server.route(QStringLiteral("/files/"), update_test_server::stalledResponse(payload));
    UpdateInfo second = offered(digest());
    second.version = QStringLiteral("1.2.0");
    second.url = server.url(QStringLiteral("/files/"));
    window->downloadUpdate(second);
    EXPECT_FALSE(filesInDownloadFolder().contains(QStringLiteral("frayline-1.0.1.msi")));
}

// The launcher is replaced to record each command and report success. With closing refused,
// answering the install prompt with button 0 launches nothing and the window stays visible. Once
// the filter is removed, the window closes before msiexec is started with /passive, and the
// downloaded file is kept for the installer.
TEST_F(UpdateWindowTest, InstallNowClosesTheWindowBeforeTheInstallerStarts)
{
    QList<QStringList> launches;
    qv::update::installerLauncher().launch = [&launches](const QString& program, const QStringList& arguments) {
        launches.append(QStringList{program} + arguments);
        return true;
    };
    server.route(kFilePath, update_test_server::plainResponse(payload));
    window->show();
    RefuseWindowClose refuse;
    window->installEventFilter(&refuse);
    // The answer is queued before downloadUpdate, because the install prompt appears only once the
    // download is verified.
    dialogs.clickButton(0);
    window->downloadUpdate(offered(digest()));
    ASSERT_TRUE(waitForDialog(QStringLiteral("updateInstall")));
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_TRUE(window->isVisible());

    window->removeEventFilter(&refuse);
    dialogs.clickButton(0);
    window->downloadUpdate(offered(digest()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launches.isEmpty(); }, 10000));
    const QString path = downloadFolder() + QStringLiteral("/frayline-1.0.1.msi");
    EXPECT_EQ(launches.at(0), (QStringList{QStringLiteral("msiexec"), QStringLiteral("/i"), path,
                                           QStringLiteral("/passive"), QStringLiteral("/norestart")}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(UpdateWindowTest, InstallerThatCannotStartIsReportedAfterTheWindowClosed)
{
    // Every launch fails. The window has already closed, so the failure box explains how to carry
    // on.
    qv::update::installerLauncher().launch = [](const QString&, const QStringList&) { return false; };
    server.route(kFilePath, update_test_server::plainResponse(payload));
    window->show();
    dialogs.clickButton(0);
    // clickButton answers the install prompt and records no text, so the failure box's texts land
    // at index 0.
    answerBox(0);
    window->downloadUpdate(offered(digest()));
    ASSERT_TRUE(waitForDialog(QStringLiteral("updateInstallFailed")));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(boxTexts.value(0), QStringLiteral("The installer could not be started."));
    EXPECT_EQ(boxDetails.value(0), QStringLiteral("Failed to launch msiexec.exe. Verify it is on PATH and you have "
                                                  "permission to invoke it.\n\nStart Frayline again to keep working."));
}

// UpdateInstaller is driven directly. A missing file, an empty digest and a wrong digest each emit
// launchFailed without reaching the launcher. A matching upper-case digest reaches it, and false
// as the last argument gives /quiet instead of /passive. The launcher's false return is the fourth
// failure.
TEST_F(UpdateWindowTest, InstallerRefusesWhatItCannotCheck)
{
    QStringList launched;
    qv::update::installerLauncher().launch = [&launched](const QString&, const QStringList& arguments) {
        launched = arguments;
        return false;
    };
    const QString path = environment.root() + QStringLiteral("/setup.msi");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(payload);
    file.close();

    qv::update::UpdateInstaller installer;
    QSignalSpy failures(&installer, &qv::update::UpdateInstaller::launchFailed);
    EXPECT_FALSE(installer.install(path + QStringLiteral(".missing"), digest(), true));
    EXPECT_FALSE(installer.install(path, QString(), true));
    EXPECT_FALSE(installer.install(path, QString(64, QLatin1Char('1')), true));
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_FALSE(installer.install(path, digest().toUpper(), false));
    EXPECT_EQ(launched,
              (QStringList{QStringLiteral("/i"), path, QStringLiteral("/quiet"), QStringLiteral("/norestart")}));
    ASSERT_EQ(failures.count(), 4);
    EXPECT_TRUE(failures.at(0).at(0).toString().startsWith(QStringLiteral("MSI file does not exist: ")));
    EXPECT_TRUE(failures.at(1).at(0).toString().startsWith(QStringLiteral("MSI hash mismatch \u2014 refusing")));
    // An empty digest gets the same message as a wrong one.
    EXPECT_EQ(failures.at(2).at(0), failures.at(1).at(0));
    EXPECT_TRUE(failures.at(3).at(0).toString().startsWith(QStringLiteral("Failed to launch msiexec.exe.")));
}

} // namespace update_window_test
