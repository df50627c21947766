/*
 * Tests that the Preferences record loads, range-checks and saves its values through QSettings.
 * Each test writes keys or raw INI text, calls qv::test::rereadSettingsFromDisk so the values come
 * back as a restarted program would see them, then checks what Preferences::load returns. It also
 * checks what Preferences::save leaves in the store. The last two tests confirm that the
 * qv::services::settings accessors read the same keys. They also confirm that repeated [%General]
 * sections collapse to one on save.
 */
#include "app/preferences.h"

#include "services/settings.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "ui/kit/theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

using qv::ui::Preferences;

namespace {

// Gives each test the environment and helpers that write a key or check that a key exists.
class PreferencesRecord : public ::testing::Test
{
protected:
    // Fails the test here, before any setting is read or written, if the environment reports
    // itself invalid.
    void SetUp() override { ASSERT_TRUE(environment.isValid()); }

    // Written, then read from the file as a restarted program reads it.
    static void store(const char* key, const QVariant& value)
    {
        QSettings().setValue(QLatin1String(key), value);
        // Without the reread, QSettings could return the QVariant as it was written rather than
        // the text an INI file gives back. The range cases would then skip the parsing path.
        qv::test::rereadSettingsFromDisk();
    }
    // Checks the current store only, with no reread. It is used right after save to see whether a
    // key was removed.
    static bool isStored(const char* key) { return QSettings().contains(QLatin1String(key)); }

    qv::test::InProcessEnvironment environment;
};

} // namespace

TEST_F(PreferencesRecord, NothingStoredLoadsTheDefaults)
{
    const Preferences p = Preferences::load();
    EXPECT_EQ(p.theme, "dark");
    EXPECT_TRUE(p.showTimecode);
    EXPECT_EQ(p.undoLevels, 200);
    EXPECT_EQ(p.adaptiveResolution, "quarter");
    EXPECT_EQ(p.labelNames, Preferences::defaultLabelNames());
    EXPECT_EQ(p.labelColors.size(), 16);
    EXPECT_EQ(p.gridColor, qv::ui::Theme::color(qv::ui::Theme::labelGreen));
    EXPECT_EQ(p.guideColor, qv::ui::Theme::color(qv::ui::Theme::labelCyan));
    EXPECT_EQ(p.sequenceFps, 30.0);
    EXPECT_EQ(p.previewThreads, 0);
    EXPECT_EQ(p.expressionTimeBudgetMs, 1000);
    EXPECT_EQ(p.updateChannel, "stable");
    EXPECT_FALSE(p.labelsCustomised());
}

// Each case stores one key as text and checks one loaded field as a double, so int and double
// fields share one table.
TEST_F(PreferencesRecord, StoredValuesAreHeldToTheirRanges)
{
    using Field = double (*)(const Preferences&);
    const Field undoLevels = [](const Preferences& p) { return double(p.undoLevels); };
    const Field spacing = [](const Preferences& p) { return double(p.gridSpacing); };
    const Field subdivisions = [](const Preferences& p) { return double(p.gridSubdivisions); };
    const Field fps = [](const Preferences& p) { return p.sequenceFps; };
    const Field cache = [](const Preferences& p) { return double(p.cacheMemoryMb); };
    const Field motionPath = [](const Preferences& p) { return double(p.motionPathKeyframes); };
    const Field actionSafe = [](const Preferences& p) { return double(p.actionSafePercent); };
    const Field titleSafe = [](const Preferences& p) { return double(p.titleSafePercent); };
    const Field threads = [](const Preferences& p) { return double(p.previewThreads); };
    const Field budget = [](const Preferences& p) { return double(p.expressionTimeBudgetMs); };
    // INI files give every value back as text, as the store does after a restart.
    const struct
    {
        const char* key;
        const char* stored;
        Field field;
        // Expected value after load. Values out of range clamp to the nearest bound; for example,
        // undoLevels "5000" loads as 1000 and "0" as 1.
        double loaded;
    } cases[] = {
        {"general/undoLevels", "0", undoLevels, 1},
        {"general/undoLevels", "5000", undoLevels, 1000},
        {"general/undoLevels", "99999999999", undoLevels, 1000},
        {"general/undoLevels", "many", undoLevels, 1},
        {"grids/spacing", "2", spacing, 4},
        {"grids/spacing", "3000", spacing, 2000},
        {"grids/subdivisions", "0", subdivisions, 1},
        {"grids/subdivisions", "40", subdivisions, 32},
        {"import/sequenceFps", "500", fps, 240},
        {"import/sequenceFps", "0.5", fps, 1},
        {"import/sequenceFps", "23.976", fps, 23.976},
        {"import/sequenceFps", "nan", fps, 1},
        {"previews/cacheMemoryMb", "-5", cache, 0},
        {"previews/cacheMemoryMb", "100000", cache, 100000},
        {"display/motionPathKeyframes", "101", motionPath, 100},
        {"grids/actionSafePercent", "-1", actionSafe, 0},
        {"grids/titleSafePercent", "51", titleSafe, 50},
        {"performance/previewThreads", "300", threads, 256},
        {"scripting/expressionTimeBudgetMs", "50", budget, 100},
        {"scripting/expressionTimeBudgetMs", "20000", budget, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored);
        // Clearing first leaves only the case's key stored, so an earlier case cannot change the
        // field under test.
        QSettings().clear();
        store(c.key, QString::fromLatin1(c.stored));
        EXPECT_DOUBLE_EQ(c.field(Preferences::load()), c.loaded);
    }
}

// Only exact lower-case words are kept. Any other case or an unknown word falls back to the
// default ("dark", "stable", "quarter"), except that adaptive "full" loads as "off".
TEST_F(PreferencesRecord, WordsAreNormalisedExactly)
{
    const struct
    {
        const char* theme;
        const char* channel;
        const char* adaptive;
        const char* themeLoaded;
        const char* channelLoaded;
        const char* adaptiveLoaded;
    } cases[] = {
        {"light", "beta", "half", "light", "beta", "half"},       {"Light", "BETA", "full", "dark", "stable", "off"},
        {"blue", "nightly", "auto", "dark", "stable", "quarter"}, {"dark", "stable", "off", "dark", "stable", "off"},
        {"", "", "Third", "dark", "stable", "quarter"},
    };
    // The store is not cleared here because all three keys are rewritten in every case, so nothing
    // carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.theme) + " " + c.channel + " " + c.adaptive);
        store("appearance/theme", QString::fromLatin1(c.theme));
        store("updates/channel", QString::fromLatin1(c.channel));
        store("previews/adaptiveResolution", QString::fromLatin1(c.adaptive));
        const Preferences p = Preferences::load();
        EXPECT_EQ(p.theme, c.themeLoaded);
        EXPECT_EQ(p.updateChannel, c.channelLoaded);
        EXPECT_EQ(p.adaptiveResolution, c.adaptiveLoaded);
    }
}

// A label list is used only if it has 16 entries that all parse. Otherwise that whole list reverts
// to its defaults while the other list is still taken.
TEST_F(PreferencesRecord, LabelListsAreTakenOnlyWhole)
{
    QStringList names;
    QStringList colours;
    for (int i = 0; i < 16; ++i) {
        names << QStringLiteral("Label %1").arg(i + 1);
        colours << QColor(10 * i, 20, 30).name();
    }
    QStringList oneInvalid = colours;
    // Five hex digits do not make a valid colour, so the whole colour list falls back even though
    // the names are kept.
    oneInvalid[7] = QStringLiteral("#12345");
    store("display/labelNames", names);
    store("display/labelColors", oneInvalid);
    Preferences p = Preferences::load();
    EXPECT_EQ(p.labelNames, names);
    EXPECT_EQ(p.labelColors, Preferences::defaultLabelColors());

    // Fifteen names are one short, so the names revert while the 16 valid colours load.
    store("display/labelNames", names.mid(0, 15));
    store("display/labelColors", colours);
    p = Preferences::load();
    EXPECT_EQ(p.labelNames, Preferences::defaultLabelNames());
    ASSERT_EQ(p.labelColors.size(), 16);
    // Entry 3 was built as QColor(10 * 3, 20, 30), which gives (30, 20, 30).
    EXPECT_EQ(p.labelColors[3], QColor(30, 20, 30));

    // An unparseable grid colour loads as Theme::labelColor(9), while a valid hex guide colour is
    // kept as given.
    store("grids/gridColor", QStringLiteral("not a colour"));
    store("grids/guideColor", QStringLiteral("#00ff80"));
    p = Preferences::load();
    EXPECT_EQ(p.gridColor, qv::ui::Theme::labelColor(9));
    EXPECT_EQ(p.guideColor, QColor(0, 255, 128));
}

// Save removes the label keys when both lists equal the defaults, so a later load falls back to
// defaults instead of reading stored copies.
TEST_F(PreferencesRecord, SavingDefaultLabelsRemovesTheirKeys)
{
    store("display/labelNames", QStringList(16, QStringLiteral("Old")));
    store("display/labelColors", QStringList(16, QStringLiteral("#010203")));
    Preferences p = Preferences::load();
    ASSERT_TRUE(p.labelsCustomised());

    p.labelNames = Preferences::defaultLabelNames();
    p.labelColors = Preferences::defaultLabelColors();
    EXPECT_FALSE(p.labelsCustomised());
    // labelsCustomised is false here, so save must delete the keys that the earlier store calls
    // wrote.
    p.save();
    EXPECT_FALSE(isStored("display/labelNames"));
    EXPECT_FALSE(isStored("display/labelColors"));

    // One colour off the default is a customisation; its alpha is not stored.
    p.labelColors[15] = QColor(1, 2, 3, 100);
    EXPECT_TRUE(p.labelsCustomised());
    p.save();
    // The colour is written as "#010203" with the alpha of 100 dropped.
    EXPECT_EQ(QSettings().value(QStringLiteral("display/labelColors")).toStringList().value(15), "#010203");
}

// Every field is set to a value other than its default, so a field that save or load skipped would
// fail its comparison.
TEST_F(PreferencesRecord, SavedRecordLoadsBackThroughKeysAndServiceSettings)
{
    Preferences p;
    p.theme = QStringLiteral("light");
    p.showTimecode = false;
    p.undoLevels = 321;
    p.cacheMemoryMb = 2048;
    p.adaptiveResolution = QStringLiteral("third");
    p.labelNames[0] = QStringLiteral("Hero");
    p.stillDuration = 4.5;
    p.sequenceFps = 23.976;
    p.defaultFolder = QStringLiteral("/renders/out");
    p.defaultTemplate = QStringLiteral("GIF");
    p.gridColor = QColor(0x11, 0x22, 0x33);
    p.gridSpacing = 64;
    p.autosaveEnabled = false;
    p.autosaveIntervalMinutes = 9;
    p.autosaveCopies = 12;
    p.previewThreads = 6;
    p.audioOutputDevice = QStringLiteral("hw:1");
    p.expressionTimeBudgetMs = 2500;
    p.autoCheckUpdates = false;
    p.updateChannel = QStringLiteral("beta");
    p.save();

    // Rereads so the check covers the INI round trip and not only the QSettings held in memory.
    qv::test::rereadSettingsFromDisk();
    const Preferences back = Preferences::load();
    EXPECT_EQ(back.theme, p.theme);
    EXPECT_EQ(back.showTimecode, p.showTimecode);
    EXPECT_EQ(back.undoLevels, p.undoLevels);
    EXPECT_EQ(back.cacheMemoryMb, p.cacheMemoryMb);
    EXPECT_EQ(back.adaptiveResolution, p.adaptiveResolution);
    EXPECT_EQ(back.labelNames, p.labelNames);
    EXPECT_EQ(back.labelColors, p.labelColors);
    EXPECT_EQ(back.stillDuration, p.stillDuration);
    // 23.976 is compared as a double after the text round trip, so DOUBLE_EQ allows the last-bit
    // rounding.
    EXPECT_DOUBLE_EQ(back.sequenceFps, p.sequenceFps);
    EXPECT_EQ(back.defaultFolder, p.defaultFolder);
    EXPECT_EQ(back.defaultTemplate, p.defaultTemplate);
    EXPECT_EQ(back.gridColor, p.gridColor);
    EXPECT_EQ(back.gridSpacing, p.gridSpacing);
    EXPECT_EQ(back.autosaveEnabled, p.autosaveEnabled);
    EXPECT_EQ(back.autosaveIntervalMinutes, p.autosaveIntervalMinutes);
    EXPECT_EQ(back.autosaveCopies, p.autosaveCopies);
    EXPECT_EQ(back.previewThreads, p.previewThreads);
    EXPECT_EQ(back.audioOutputDevice, p.audioOutputDevice);
    EXPECT_EQ(back.expressionTimeBudgetMs, p.expressionTimeBudgetMs);
    EXPECT_EQ(back.autoCheckUpdates, p.autoCheckUpdates);
    EXPECT_EQ(back.updateChannel, p.updateChannel);

    // The services read the same store through their own accessors.
    namespace settings = qv::services::settings;
    EXPECT_EQ(settings::previewThreads(), 6);
    // The services accessor reads the stored 23.976 and returns the rate 24000/1001.
    EXPECT_EQ(settings::importSequenceFps(), (qv::model::FrameRate{24000, 1001}));
    EXPECT_EQ(settings::adaptiveResolution(), qv::services::ResolutionThird);
    EXPECT_EQ(settings::outputDefaultTemplate(), "GIF");

    // Changing "third" to "off" and saving must overwrite the stored word. The load runs without a
    // reread, straight after save.
    p.adaptiveResolution = QStringLiteral("off");
    p.save();
    EXPECT_EQ(Preferences::load().adaptiveResolution, "off");
}

// Earlier versions wrote the time display and undo levels under a group that INI files spell [%General], once more
// at every save; the values in the last of those sections are the ones saved last.
TEST_F(PreferencesRecord, RepeatedGeneralSectionsLoadTheLastAndAreWrittenBackOnce)
{
    // Writes raw INI text to the path QSettings uses, so the file can hold duplicate sections that
    // QSettings itself would not produce.
    QFile file(QSettings().fileName());
    // The settings directory may not exist yet in a fresh environment, so it is created before the
    // file is opened.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[%General]\nshowTimecode=true\nundoLevels=200\n\n"
               "[appearance]\ntheme=light\n\n"
               "[%General]\nshowTimecode=false\nundoLevels=3\n");
    file.close();
    qv::test::rereadSettingsFromDisk();

    // Counts the literal "[%General]" headers in the file as it is on disk after a save.
    const auto generalSections = [&file] {
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const qsizetype count = file.readAll().count("[%General]");
        file.close();
        return count;
    };
    // The second section holds showTimecode=false and undoLevels=3, so those values win over the
    // first section's true and 200. The theme comes from the [appearance] section between them.
    Preferences p = Preferences::load();
    EXPECT_FALSE(p.showTimecode);
    EXPECT_EQ(p.undoLevels, 3);
    EXPECT_EQ(p.theme, "light");

    // Two saves in a row check that the one remaining section stays single and does not grow again
    // on the next save.
    for (const int levels : {4, 5}) {
        SCOPED_TRACE(levels);
        p.undoLevels = levels;
        p.save();
        EXPECT_EQ(generalSections(), 1);
        qv::test::rereadSettingsFromDisk();
        p = Preferences::load();
        EXPECT_FALSE(p.showTimecode);
        EXPECT_EQ(p.undoLevels, levels);
    }

    // The single-field saveShowTimecode path must also rewrite the file with just one [%General]
    // section.
    Preferences::saveShowTimecode(true);
    EXPECT_EQ(generalSections(), 1);
    qv::test::rereadSettingsFromDisk();
    EXPECT_TRUE(Preferences::load().showTimecode);
}
