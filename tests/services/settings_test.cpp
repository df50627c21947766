/*
 * Exercises the settings service's typed getters and setters against a store that lives in the
 * fixture's temporary environment. store and stored bypass the service, either to plant raw values
 * or to read back exactly what a setter wrote. Most tests plant out-of-range or wrongly typed
 * values, then check that the getters clamp or fall back when reading while the setters keep what
 * they are given. The pure rules previewCacheBytesFor and previewThreadsFor are tested without the
 * fixture. The recent-projects tests create real files with touch, because the list hides paths
 * that do not exist.
 */
#include "services/settings.h"

#include "model/frame_rate.h"
#include "services/physical_memory.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>

using namespace qv::services;
namespace settings = qv::services::settings;

namespace {

// Byte counts for one mebibyte and one gibibyte, so each expected cache budget below reads as a
// plain size.
constexpr qint64 kMiB = 1048576;
constexpr qint64 kGiB = 1024 * kMiB;

class ServiceSettings : public ::testing::Test
{
protected:
    // A fatal failure in SetUp skips the test body, so no test runs without a valid environment.
    void SetUp() override { ASSERT_TRUE(environment.isValid()); }

    // Writes a raw value under the full key with a fresh QSettings, bypassing the setters, so a
    // test can plant values those setters would never store.
    static void store(const char* key, const QVariant& value) { QSettings().setValue(QLatin1String(key), value); }
    // Reads back what is stored, before any clamping a service getter applies.
    static QVariant stored(const char* key) { return QSettings().value(QLatin1String(key)); }

    // Creates an empty file and returns its absolute path.
    QString touch(const QString& name) const
    {
        const QString path = QDir(environment.root()).filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value; on failure the path is still returned and later checks fail instead.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // Owns the temporary root and settings folder; gtest builds a new fixture for each TEST_F, so
    // no test sees another's values.
    qv::test::InProcessEnvironment environment;
};

} // namespace

TEST_F(ServiceSettings, DefaultsWhenNothingIsStored)
{
    EXPECT_TRUE(settings::autosaveEnabled());
    EXPECT_EQ(settings::autosaveIntervalMinutes(), 5);
    EXPECT_EQ(settings::autosaveCopies(), 5);
    // Any machine this runs on has more than the cache's floor; a wrong memory unit would not.
    EXPECT_GT(totalPhysicalMemory(), 64 * kMiB);
    // With nothing stored, the cache budget must equal the rule's automatic result, which the rule
    // test below reaches with a stored value of zero.
    EXPECT_EQ(settings::previewCacheBytes(), settings::previewCacheBytesFor(0, totalPhysicalMemory()));
    // Automatic preview threads leave one core free but never drop below one: on a single core
    // this is max(0, 1) = 1.
    EXPECT_EQ(settings::previewThreads(), std::max(QThread::idealThreadCount() - 1, 1));
    EXPECT_EQ(settings::adaptiveResolution(), ResolutionQuarter);
    EXPECT_TRUE(settings::audioOutputDevice().isEmpty());
    EXPECT_TRUE(settings::outputDefaultFolder().isEmpty());
    // The default sequence rate is the rational 30/1, not a double.
    EXPECT_EQ(settings::importSequenceFps(), (qv::model::FrameRate{30, 1}));
    EXPECT_EQ(settings::importStillDuration(), 0.0);
    EXPECT_TRUE(settings::recentProjects().isEmpty());
}

TEST_F(ServiceSettings, ValuesGoToIniFilesInTheSettingsFolder)
{
    settings::setOutputDefaultFolder(QStringLiteral("/renders"));
    settings::setAudioOutputDevice(QStringLiteral("alsa_output.usb"));
    EXPECT_EQ(settings::outputDefaultFolder(), QStringLiteral("/renders"));
    EXPECT_EQ(settings::audioOutputDevice(), QStringLiteral("alsa_output.usb"));
    // The search recurses, so the .ini may sit in a subfolder of the settings folder; the first
    // file found must hold the value under the key defaultFolder.
    QDirIterator files(environment.settingsFolder(), {QStringLiteral("*.ini")}, QDir::Files,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(files.hasNext());
    QFile ini(files.next());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("defaultFolder=/renders"));
}

TEST_F(ServiceSettings, AutosaveValuesAreClampedWhenRead)
{
    // Each row plants a raw value and gives what the getter must return. The interval is read
    // within 1 to 120 minutes and the copies within 1 to 50. The text "abc" reads as 1, while the
    // text "12" converts to 12.
    const struct
    {
        const char* key;
        QVariant value;
        int read;
    } cases[] = {
        {"autosave/intervalMinutes", 0, 1},
        {"autosave/intervalMinutes", 7, 7},
        {"autosave/intervalMinutes", 500, 120},
        {"autosave/intervalMinutes", QStringLiteral("abc"), 1},
        {"autosave/copies", -3, 1},
        {"autosave/copies", 80, 50},
        {"autosave/copies", QStringLiteral("12"), 12},
    };
    for (const auto& c : cases) {
        store(c.key, c.value);
        // The key picks which getter to call, so one table covers both settings.
        const int read = QLatin1String(c.key) == QLatin1String("autosave/copies") ? settings::autosaveCopies()
                                                                                  : settings::autosaveIntervalMinutes();
        EXPECT_EQ(read, c.read) << c.key << " = " << c.value.toString().toStdString();
    }
    // The setters store what they are given; only reading clamps.
    settings::setAutosaveIntervalMinutes(500);
    // Checked with stored rather than the getter, since the getter would report 120 and hide that
    // 500 was written.
    EXPECT_EQ(stored("autosave/intervalMinutes").toInt(), 500);
    settings::setAutosaveCopies(0);
    // The 0 was stored as given, and reading raises it to 1.
    EXPECT_EQ(settings::autosaveCopies(), 1);

    settings::setAutosaveEnabled(false);
    EXPECT_FALSE(settings::autosaveEnabled());
    settings::setAutosaveEnabled(true);
    EXPECT_TRUE(settings::autosaveEnabled());
    store("autosave/enabled", QStringLiteral("abc"));
    // Text that does not convert to a boolean reads as false, not as the default true.
    EXPECT_FALSE(settings::autosaveEnabled());
}

TEST(ServiceSettingsRules, PreviewCacheBudgetFromStoredMebibytesAndMemory)
{
    // Rows give the stored MiB, the total memory in bytes and the expected budget. With 0 or a
    // negative value, 16 GiB of memory gives 4 GiB, 4 GiB gives 2 GiB, unknown memory (0) gives 2
    // GiB, and 64 MiB of memory gives 64 MiB. Explicit values are raised to 64 MiB and 3000 MiB is
    // kept. With 16 GiB, 100000 MiB and the largest qint64 are both limited to 8 GiB without
    // overflowing; with unknown memory, 100000 MiB gives 2 GiB.
    const struct
    {
        qint64 stored;
        qint64 memory;
        qint64 bytes;
    } cases[] = {
        {0, 16 * kGiB, 4 * kGiB},
        {-7, 16 * kGiB, 4 * kGiB},
        {0, 4 * kGiB, 2 * kGiB},
        {0, 0, 2 * kGiB},
        {10, 16 * kGiB, 64 * kMiB},
        {100000, 16 * kGiB, 8 * kGiB},
        {3000, 16 * kGiB, 3000 * kMiB},
        {100000, 0, 2 * kGiB},
        {std::numeric_limits<qint64>::max(), 16 * kGiB, 8 * kGiB},
        {0, 64 * kMiB, 64 * kMiB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::previewCacheBytesFor(c.stored, c.memory), c.bytes) << c.stored << " MiB, " << c.memory;
}

TEST_F(ServiceSettings, PreviewCacheSetterStoresZeroForAutomatic)
{
    settings::setPreviewCacheMemoryMb(-5);
    // A negative size is stored as 0, the automatic value.
    EXPECT_EQ(stored("previews/cacheMemoryMb").toInt(), 0);
    settings::setPreviewCacheMemoryMb(10);
    // 10 MiB is read back raised to the 64 MiB floor.
    EXPECT_EQ(settings::previewCacheBytes(), 64 * kMiB);
}

TEST(ServiceSettingsRules, PreviewThreadsFromStoredCountAndCores)
{
    // With 0 or a negative value the result is cores minus one, with a minimum of one; for
    // example, -4 with 3 cores gives 2. An explicit count may exceed the cores, as 12 on 4 or 64
    // on 1, but 100 is cut to 64.
    const struct
    {
        int stored;
        int cores;
        int threads;
    } cases[] = {{0, 1, 1}, {0, 2, 1}, {0, 8, 7}, {0, 16, 15}, {-4, 3, 2}, {12, 4, 12}, {100, 16, 64}, {64, 1, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(settings::previewThreadsFor(c.stored, c.cores), c.threads) << c.stored << ", " << c.cores << " cores";
}

TEST_F(ServiceSettings, PreviewThreadsSetterStoresZeroForAutomatic)
{
    settings::setPreviewThreads(-2);
    EXPECT_EQ(stored("performance/previewThreads").toInt(), 0);
    // Passing the stored 0 through the rule with 16 cores shows it is taken as automatic: 16 - 1 =
    // 15.
    EXPECT_EQ(settings::previewThreadsFor(stored("performance/previewThreads").toInt(), 16), 15);
    settings::setPreviewThreads(100);
    // The request of 100 is read back capped at 64.
    EXPECT_EQ(settings::previewThreads(), 64);
}

TEST_F(ServiceSettings, AdaptiveResolution)
{
    // Matching is exact. "off" and "full" both read as full resolution, while "auto", the
    // capitalised "Half" and "none" all read as quarter.
    const struct
    {
        QString text;
        Resolution read;
    } cases[] = {
        {QStringLiteral("off"), ResolutionFull},        {QStringLiteral("full"), ResolutionFull},
        {QStringLiteral("half"), ResolutionHalf},       {QStringLiteral("third"), ResolutionThird},
        {QStringLiteral("quarter"), ResolutionQuarter}, {QStringLiteral("auto"), ResolutionQuarter},
        {QStringLiteral("Half"), ResolutionQuarter},    {QStringLiteral("none"), ResolutionQuarter},
    };
    for (const auto& c : cases) {
        store("previews/adaptiveResolution", c.text);
        EXPECT_EQ(settings::adaptiveResolution(), c.read) << c.text.toStdString();
    }
    // Auto and Full are both written as "off", so Auto does not survive a round trip and reads
    // back as Full.
    const struct
    {
        Resolution given;
        const char* stored;
    } writes[] = {
        {ResolutionAuto, "off"}, {ResolutionFull, "off"}, {ResolutionHalf, "half"}, {ResolutionQuarter, "quarter"}};
    for (const auto& w : writes) {
        settings::setAdaptiveResolution(w.given);
        EXPECT_EQ(stored("previews/adaptiveResolution").toString(), QLatin1String(w.stored));
    }
    settings::setAdaptiveResolution(ResolutionAuto);
    EXPECT_EQ(settings::adaptiveResolution(), ResolutionFull);
}

TEST_F(ServiceSettings, ImportSequenceRateAndStillDuration)
{
    // Stored rates become rationals: 29.97 becomes 30000/1001 and 12.5 becomes 12500/1000. Zero,
    // negative, non-numeric and 0.0001 all fall back to 30/1.
    const struct
    {
        QVariant stored;
        qv::model::FrameRate rate;
    } rates[] = {
        {29.97, {30000, 1001}},
        {-5, {30, 1}},
        {0, {30, 1}},
        {24, {24, 1}},
        {12.5, {12500, 1000}},
        {0.0001, {30, 1}},
        {QStringLiteral("abc"), {30, 1}},
    };
    for (const auto& r : rates) {
        store("import/sequenceFps", r.stored);
        EXPECT_EQ(settings::importSequenceFps(), r.rate) << r.stored.toString().toStdString();
    }
    settings::setImportSequenceFps(59.94);
    // 59.94 goes in through the setter and comes back as 60000/1001.
    EXPECT_EQ(settings::importSequenceFps(), (qv::model::FrameRate{60000, 1001}));

    settings::setImportStillDuration(-2);
    // The setter stores a negative duration as 0.
    EXPECT_EQ(stored("import/stillDuration").toDouble(), 0.0);
    settings::setImportStillDuration(2.5);
    EXPECT_EQ(settings::importStillDuration(), 2.5);
    store("import/stillDuration", -3);
    // A negative value planted directly also reads as 0.
    EXPECT_EQ(settings::importStillDuration(), 0.0);
}

TEST_F(ServiceSettings, RecentProjectsNewestFirstAtMostTwelve)
{
    // Thirteen real files, one more than the list keeps; they must exist because the list hides
    // missing paths.
    QStringList paths;
    for (int i = 1; i <= 13; ++i)
        paths.append(touch(QStringLiteral("shot%1.qvfray").arg(i)));
    for (const QString& path : paths)
        settings::addRecentProject(path);
    // Newest first, shot13 down to shot2; shot1, added first, has been pushed out.
    QStringList expected;
    for (int i = 12; i >= 1; --i)
        expected.append(paths[i]);
    EXPECT_EQ(settings::recentProjects(), expected);

    // Adding a listed project moves it to the front without a second entry.
    settings::addRecentProject(paths[5]);
    expected.removeAll(paths[5]);
    expected.prepend(paths[5]);
    EXPECT_EQ(settings::recentProjects(), expected);

    settings::clearRecentProjects();
    EXPECT_TRUE(settings::recentProjects().isEmpty());
}

TEST_F(ServiceSettings, ReopeningTheLatestProjectLeavesTheFileAlone)
{
    const QString first = touch(QStringLiteral("first.qvfray"));
    const QString second = touch(QStringLiteral("second.qvfray"));
    settings::addRecentProject(first);
    settings::addRecentProject(second);
    // The value qv::test::settingsFileIdentity returns is compared before and after each call
    // below.
    const QString written = qv::test::settingsFileIdentity();
    ASSERT_FALSE(written.isEmpty());

    // second is already at the front, so adding it again must leave that value unchanged.
    settings::addRecentProject(second);
    EXPECT_EQ(qv::test::settingsFileIdentity(), written);

    // first is second in the list, so moving it to the front must change the value.
    settings::addRecentProject(first);
    EXPECT_NE(qv::test::settingsFileIdentity(), written);
    EXPECT_EQ(settings::recentProjects(), (QStringList{first, second}));
}

TEST_F(ServiceSettings, RecentProjectsCompareExactlyAndHideMissingFiles)
{
    const QString upper = touch(QStringLiteral("Shot.qvfray"));
    const QString lower = touch(QStringLiteral("shot.qvfray"));
    settings::addRecentProject(lower);
    settings::addRecentProject(upper);
    // Names that differ only in case stay two entries, newest first.
    EXPECT_EQ(settings::recentProjects(), (QStringList{upper, lower}));

    // A missing file is hidden but stays stored, so it comes back when it reappears.
    ASSERT_TRUE(QFile::remove(lower));
    // lower is hidden while its file is gone.
    EXPECT_EQ(settings::recentProjects(), QStringList{upper});
    touch(QStringLiteral("shot.qvfray"));
    EXPECT_EQ(settings::recentProjects(), (QStringList{upper, lower}));

    // Relative paths are stored absolute.
    const QString relative = QDir::current().relativeFilePath(upper);
    // The relative path resolves to upper's absolute path, so it moves that entry to the front
    // instead of adding a third.
    settings::addRecentProject(relative);
    EXPECT_EQ(settings::recentProjects(), (QStringList{QFileInfo(relative).absoluteFilePath(), lower}));
}
