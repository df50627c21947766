#include "services/settings.h"

#include "support/full_disk.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/mount.h>

namespace settings = qv::services::settings;

namespace {

// Collects what the settings report while it lives, and points the store at a folder of the test's choosing.
class SettingsFailureRecorder
{
public:
    SettingsFailureRecorder()
    {
        settings::setWriteFailureReporter([this](const QString& message) { messages.append(message); });
    }
    ~SettingsFailureRecorder() { settings::setWriteFailureReporter({}); }
    SettingsFailureRecorder(const SettingsFailureRecorder&) = delete;
    SettingsFailureRecorder& operator=(const SettingsFailureRecorder&) = delete;

    QStringList messages;
};

void useSettingsFolderForFailures(const QString& folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// The writers of the services, of the panels and of the window, each of which ends with the one check.
void writeSettingsSeveralWays(const QString& project)
{
    settings::setAutosaveCopies(7);
    settings::addRecentProject(project);
    settings::writeValue(QStringLiteral("general/showTimecode"), true);
    settings::removeValue(QStringLiteral("workspaces/modified/Standard"));
    QSettings store;
    store.setValue(QStringLiteral("appearance/theme"), QStringLiteral("light"));
    settings::finishWrite(store);
}

} // namespace

// A folder that cannot be written is reported once, however many writes follow, with the file and the system's
// reason; a writable folder is reported never. Root writes through permission bits, so the folders here are ones no
// user can write: a full disk, a path under a regular file, a file system mounted read-only.
TEST(SettingsWriteFailures, AFolderThatCannotBeWrittenIsReportedOnce)
{
    const qv::test::InProcessEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    qv::test::FullDisk fullDisk;
    qv::test::FullDisk readOnlyDisk;
    QV_REQUIRE_FULL_DISK(fullDisk);
    QV_REQUIRE_FULL_DISK(readOnlyDisk);
    ASSERT_TRUE(QDir().mkpath(fullDisk.filePath(QStringLiteral("settings"))));
    ASSERT_TRUE(fullDisk.fill());
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(readOnlyDisk.path()).constData(), "tmpfs",
                      MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=2m"),
              0);
    const QString plainFile = QDir(environment.root()).filePath(QStringLiteral("plain-file"));
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString project = QDir(environment.root()).filePath(QStringLiteral("p.qvfray"));
    {
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    const struct
    {
        const char* label;
        QString folder;
        QString reason;
    } cases[] = {
        {"full disk", fullDisk.filePath(QStringLiteral("settings")), QStringLiteral("No space left on device")},
        {"under a regular file", plainFile + QStringLiteral("/settings"), QStringLiteral("Not a directory")},
        {"read-only file system", readOnlyDisk.filePath(QStringLiteral("settings")),
         QStringLiteral("Read-only file system")},
        {"writable folder", QDir(environment.root()).filePath(QStringLiteral("writable")), QString()},
    };
    for (const auto& c : cases) {
        // A good write first: whatever the case before left, the failures start unreported.
        useSettingsFolderForFailures(environment.settingsFolder());
        settings::writeValue(QStringLiteral("test/reset"), QString::fromLatin1(c.label));

        SettingsFailureRecorder recorder;
        useSettingsFolderForFailures(c.folder);
        const QString file = QDir::toNativeSeparators(QSettings().fileName());
        writeSettingsSeveralWays(project);
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(recorder.messages.isEmpty()) << c.label << ": " << recorder.messages.join('\n').toStdString();
            EXPECT_EQ(QSettings().value(QStringLiteral("autosave/copies")).toInt(), 7) << c.label;
            continue;
        }
        EXPECT_EQ(recorder.messages,
                  QStringList{QStringLiteral("The settings could not be saved to %1: %2").arg(file, c.reason)})
            << c.label;
    }
    // Neither the store nor the look for a reason left a file behind.
    QStringList left;
    for (QDirIterator it(fullDisk.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        left.append(QFileInfo(it.next()).fileName());
    EXPECT_EQ(left, QStringList{QStringLiteral(".filler")});
}

// Once a write succeeds again, the next failure is news and is reported again.
TEST(SettingsWriteFailures, AFailureAfterAGoodWriteIsReportedAgain)
{
    const qv::test::InProcessEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    qv::test::FullDisk disk;
    QV_REQUIRE_FULL_DISK(disk);
    const QString folder = disk.filePath(QStringLiteral("settings"));
    useSettingsFolderForFailures(folder);
    settings::setAutosaveCopies(3);

    SettingsFailureRecorder recorder;
    ASSERT_TRUE(disk.fill());
    settings::setAutosaveCopies(4);
    settings::setAutosaveCopies(5);
    EXPECT_EQ(recorder.messages.size(), 1);

    disk.drain();
    settings::setAutosaveCopies(6);
    EXPECT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(QSettings().value(QStringLiteral("autosave/copies")).toInt(), 6);

    ASSERT_TRUE(disk.fill());
    settings::setAutosaveCopies(7);
    settings::setAutosaveCopies(8);
    ASSERT_EQ(recorder.messages.size(), 2);
    EXPECT_TRUE(recorder.messages.last().endsWith(QStringLiteral(": No space left on device")))
        << recorder.messages.last().toStdString();
}
