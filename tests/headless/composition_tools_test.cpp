/*
 * Tests composition presets and the create_composition and modify_composition tools of the
 * headless Session. HeadlessSessionTest supplies load() to replace the project from a
 * ProjectBuilder, call() to run a tool with JSON text, and project() to inspect snapshots and undo
 * history. Successful calls are compared with the session's composition descriptions and their
 * undo entry names. Refused calls are matched against exact error texts, and each refusal must
 * leave no composition and no undo step behind. The order in which arguments are read is pinned
 * too: which error wins, and that a duration is read at the rate given in the same call.
 */
#include "headless/composition_settings.h"
#include "headless/descriptions.h"
#include "headless/session.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "services/session.h"
#include "support/footage_fixtures.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>

using qv::headless::Session;
using qv::test::HeadlessSessionTest;
using qv::test::jsonObject;
using qv::test::jsonValue;

namespace {

// Only composition items are counted, so folders and footage in the same project do not change the
// result.
int compositionCount(const qv::model::ProjectSnapshot& snapshot)
{
    int count = 0;
    for (const auto& item : snapshot->items)
        count += item->type == qv::model::ItemTypeComposition ? 1 : 0;
    return count;
}

} // namespace

TEST(CompositionPresets, FoundIgnoringCaseInTheirListedOrder)
{
    const auto& presets = qv::headless::compositionPresets();
    // Eight presets, with the first and last pinned, so their order also fixes the list printed in
    // the unknown-preset error below.
    ASSERT_EQ(presets.size(), 8);
    EXPECT_STREQ(presets.first().name, "hd1080p24");
    EXPECT_STREQ(presets.last().name, "vertical1080");
    const qv::headless::CompositionPreset* vertical =
        qv::headless::findCompositionPreset(QStringLiteral("VERTICAL1080"));
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->width, 1080);
    EXPECT_EQ(vertical->height, 1920);
    // Partial names and an empty name find no preset.
    EXPECT_EQ(qv::headless::findCompositionPreset(QStringLiteral("hd1080")), nullptr);
    EXPECT_EQ(qv::headless::findCompositionPreset(QString()), nullptr);
}

TEST_F(HeadlessSessionTest, CreateCompositionTakesPresetsDefaultsAndExplicitSettings)
{
    // Each case pairs the tool arguments with a subset of keys the answer must hold; keys left out
    // are not checked.
    const struct
    {
        const char* arguments;
        // Keys of the detailed answer that must hold these values.
        const char* expected;
    } cases[] = {
        {R"({"preset": "HD1080P60"})",
         R"({"name": "Comp 1", "width": 1920, "height": 1080, "frameRate": 60, "duration": 10, "frames": 600})"},
        {R"({})", R"({"name": "Comp 1", "width": 1920, "height": 1080, "frameRate": 30, "duration": 10,
                      "background": "#000000", "workArea": [0, 10], "layers": []})"},
        {R"({"preset": "uhd4k30", "frameRate": 24})", R"({"width": 3840, "height": 2160, "frameRate": 24})"},
        {R"({"preset": "square1080", "height": 720})", R"({"width": 1080, "height": 720, "frameRate": 30})"},
        {R"({"duration": 10800})", R"({"duration": 10800})"},
        {R"({"duration": "0:01:00:00"})", R"({"duration": 60})"},
        {R"({"duration": "1:00:00:00"})", R"({"duration": 3600})"},
        // The duration is read at the rate given in the same call.
        {R"({"frameRate": [24000, 1001], "duration": {"frame": 48}})",
         R"({"frameRate": 23.976, "duration": 2.002, "frames": 48})"},
        {R"({"name": "Titles", "width": 640, "height": 360, "background": [0, 0.2, 1]})",
         R"({"name": "Titles", "width": 640, "height": 360, "background": "#0033ff"})"},
    };
    // Worked cases: "0:01:00:00" is 60 seconds and 10800 seconds is the three-hour limit. At
    // 24000/1001 fps, 48 frames last 48 × 1001 / 24000 = 2.002 s. The background [0, 0.2, 1]
    // scales 0.2 × 255 = 51 = 0x33, giving "#0033ff".
    for (const auto& c : cases) {
        // Each case starts from an empty project, so the default name is "Comp 1" and exactly one
        // composition exists afterwards.
        load(qv::test::ProjectBuilder());
        const Session::Result result = call("create_composition", c.arguments);
        ASSERT_TRUE(result.ok()) << c.arguments << ": " << result.error.toStdString();
        const QJsonObject expected = jsonObject(c.expected);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(result.value.value(it.key()), QJsonValue(it.value()))
                << c.arguments << " key " << it.key().toStdString();
        const auto snapshot = project().snapshot();
        EXPECT_EQ(compositionCount(snapshot), 1);
        // The answer must equal the detailed description of the created item, not a reduced form.
        EXPECT_EQ(result.value, qv::headless::describeComposition(
                                    snapshot, *snapshot.itemById(result.value.value("id").toInteger()), true));
        EXPECT_EQ(project().undoText(), QStringLiteral("New Composition")) << c.arguments;
    }
}

TEST_F(HeadlessSessionTest, CreateCompositionRefusesBadSettingsBeforeAnyEdit)
{
    // The presets appear in the same order as compositionPresets().
    const QString presets = QStringLiteral("hd1080p24, hd1080p25, hd1080p30, hd1080p60, hd720p30, uhd4k30, "
                                           "square1080, vertical1080");
    const QString threeHours = QStringLiteral("\"duration\" must be more than 0 and at most 3 hours.");
    const QString badWidth = QStringLiteral("\"width\" must be a whole number from 1 to 16384.");
    const QString badBackground = QStringLiteral("\"background\" is a colour such as \"#101820\".");
    const struct
    {
        const char* arguments;
        QString error;
    } cases[] = {
        {R"({"preset": "hd2k"})", QStringLiteral("There is no preset \"hd2k\". Presets: %1.").arg(presets)},
        {R"({"preset": 3, "width": 0})", QStringLiteral("\"preset\" must be text.")},
        {R"({"duration": 10800.01})", threeHours},
        {R"({"duration": 0})", threeHours},
        {R"({"duration": "-0:00:01:00"})", threeHours},
        {R"({"width": 0})", badWidth},
        {R"({"height": 1.5})", QStringLiteral("\"height\" must be a whole number from 1 to 16384.")},
        // An ordinary error read earlier keeps the duration check from running ...
        {R"({"width": 0, "duration": 0})", badWidth},
        // ... while the checks that stop at once win over it.
        {R"({"width": 0, "background": "teal-ish"})", badBackground},
        {R"({"width": 0, "frameRate": 241})",
         QStringLiteral("\"frameRate\" must be between 1 and 240 frames per second")},
        {R"({"frameRate": "fast"})",
         QStringLiteral("\"frameRate\" is a number such as 30 or 29.97, or [numerator, denominator]")},
        {R"({"background": null})", badBackground},
        {R"({"name": "   "})", QStringLiteral("\"name\" cannot be empty.")},
        // Not text: the name stays empty, which is refused as such.
        {R"({"name": 5})", QStringLiteral("\"name\" cannot be empty.")},
        {R"({"from_item": 1, "duration": 5, "width": 3})",
         QStringLiteral("With \"from_item\" the composition takes the footage's size, rate and duration: leave out "
                        "\"width\" (modify_composition changes it afterwards).")},
        {R"({"from_item": null, "preset": "hd1080p24"})",
         QStringLiteral("With \"from_item\" the composition takes the footage's size, rate and duration: leave out "
                        "\"preset\" (modify_composition changes it afterwards).")},
        {R"({"from_item": null})", QString()},
    };
    // A case with an empty error text only needs the call to fail; its message is not pinned.
    for (const auto& c : cases) {
        const Session::Result result = call("create_composition", c.arguments);
        if (c.error.isEmpty())
            EXPECT_FALSE(result.ok()) << c.arguments;
        else
            EXPECT_EQ(result.error, c.error) << c.arguments;
        // A refusal carries no answer object alongside its error.
        EXPECT_TRUE(result.value.isEmpty());
    }
    // All cases ran on the same project, so this proves none of them created a composition or left
    // an undo step.
    EXPECT_EQ(compositionCount(project().snapshot()), 0);
    EXPECT_FALSE(project().canUndo());
}

TEST_F(HeadlessSessionTest, CreateCompositionNamesTheFirstFreeCompNumber)
{
    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Comp 1"));
    builder.addComposition(2, QStringLiteral("Comp 3"));
    builder.addFolder(3, QStringLiteral("Comp 2")); // only compositions take a number
    load(builder);
    // With "Comp 1" and "Comp 3" taken, the first free number is 2; once "Comp 2" exists the next
    // is 4. The folder named "Comp 2" is ignored.
    EXPECT_EQ(call("create_composition").value.value("name"), QJsonValue("Comp 2"));
    EXPECT_EQ(call("create_composition").value.value("name"), QJsonValue("Comp 4"));
    // An explicit name is used as given, even when a composition already has it.
    EXPECT_EQ(call("create_composition", R"({"name": "Comp 1"})").value.value("name"), QJsonValue("Comp 1"));
}

TEST_F(HeadlessSessionTest, CreateCompositionFromFootageTakesItsSizeRateAndDuration)
{
    // The clip is 64×48 with 10 frames at 25 fps, so the composition made from it should last 10 /
    // 25 = 0.4 s.
    const QString clip = QDir(environment.root()).filePath(QStringLiteral("shot.mp4"));
    qv::test::VideoFixture fixture;
    fixture.width = 64;
    fixture.height = 48;
    fixture.frames = 10;
    fixture.rateNumerator = 25;
    QString writeError;
    ASSERT_TRUE(qv::test::writeVideo(clip, fixture, &writeError)) << writeError.toStdString();
    const qv::services::ImportReport report =
        session.services()->footageManager()->importFilesBlocking({clip}, qv::services::ImportOptions{});
    ASSERT_EQ(report.itemIds().size(), 1) << report.summary().toStdString();
    const qint64 item = report.itemIds().first();
    // The history text is kept so a single undo can be shown to return exactly to it.
    const QString historyBefore = project().undoText();

    const Session::Result named =
        session.call(QStringLiteral("create_composition"), QJsonObject{{"from_item", item}, {"name", "Plate"}});
    ASSERT_TRUE(named.ok()) << named.error.toStdString();
    EXPECT_EQ(named.value.value("name"), QJsonValue("Plate"));
    EXPECT_EQ(named.value.value("width"), QJsonValue(64));
    EXPECT_EQ(named.value.value("height"), QJsonValue(48));
    EXPECT_EQ(named.value.value("frameRate"), QJsonValue(25));
    EXPECT_EQ(named.value.value("duration"), QJsonValue(0.4));
    ASSERT_EQ(named.value.value("layers").toArray().size(), 1);
    EXPECT_EQ(named.value.value("layers")[0].toObject().value("source").toObject().value("id"), QJsonValue(item));
    EXPECT_EQ(project().undoText(), QStringLiteral("New Composition from Footage"));

    // One step: the rename goes with the composition.
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(compositionCount(project().snapshot()), 0);
    EXPECT_EQ(project().undoText(), historyBefore);

    // The source item can also be named by its item name instead of its id.
    const Session::Result byName = call("create_composition", R"({"from_item": "shot.mp4"})");
    ASSERT_TRUE(byName.ok()) << byName.error.toStdString();
    EXPECT_EQ(byName.value.value("width"), QJsonValue(64));

    // A composition cannot be made from a composition: the project's refusal leaves nothing behind.
    const Session::Result fromComp =
        session.call(QStringLiteral("create_composition"), QJsonObject{{"from_item", byName.value.value("id")}});
    EXPECT_FALSE(fromComp.ok());
    EXPECT_FALSE(fromComp.error.isEmpty());
    EXPECT_EQ(compositionCount(project().snapshot()), 1);
}

TEST_F(HeadlessSessionTest, ModifyCompositionChangesOnlyWhatIsNamed)
{
    qv::test::ProjectBuilder builder;
    qv::model::Composition& main = builder.addComposition(1, QStringLiteral("Main"));
    main.background = QColor(16, 24, 32);
    main.shutterAngle = 90.0;
    main.hideShy = true;
    load(builder);
    // The settings are copied before any edit, so fields the calls do not name can be compared
    // afterwards.
    const qv::model::Composition before = *project().snapshot().compositionById(1);

    const Session::Result draft = call("modify_composition", R"({"draft": true})");
    ASSERT_TRUE(draft.ok()) << draft.error.toStdString();
    // modify_composition answers with a short description that has a layer count, and the whole
    // object must match exactly.
    EXPECT_EQ(draft.value, jsonObject(R"({"id": 1, "name": "Main", "width": 1920, "height": 1080, "frameRate": 30,
                                          "duration": 10, "frames": 300, "layerCount": 0})"));
    EXPECT_EQ(project().undoText(), QStringLiteral("Composition Settings"));
    qv::model::Composition after = *project().snapshot().compositionById(1);
    EXPECT_TRUE(after.draft);
    EXPECT_TRUE(after.hideShy);
    after.draft = false;
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.background, before.background);
    EXPECT_EQ(after.shutterAngle, before.shutterAngle);
    EXPECT_EQ(after.workArea, before.workArea);

    // Settings first, then the duration at the new rate, then the switches.
    const Session::Result several =
        call("modify_composition", R"({"comp": "Main", "name": "Edit", "width": 1280, "frameRate": 25,
                                  "duration": {"frame": 50}, "motionBlur": {"adaptiveSampleLimit": 64},
                                  "hideShy": false, "enableMotionBlur": true, "startTimecode": 3600})");
    ASSERT_TRUE(several.ok()) << several.error.toStdString();
    EXPECT_EQ(several.value.value("name"), QJsonValue("Edit"));
    // The rate changes to 25 before the duration is read, so {"frame": 50} gives 50 / 25 = 2 s.
    EXPECT_EQ(several.value.value("duration"), QJsonValue(2));
    const auto snapshot = project().snapshot();
    const qv::model::Composition& changed = *snapshot.compositionById(1);
    // Only the width was given, so the height stays 1080.
    EXPECT_EQ(changed.size, QSize(1280, 1080));
    EXPECT_EQ(changed.frameRate, (qv::model::FrameRate{25, 1}));
    // motionBlur named only adaptiveSampleLimit, so the shutter angle keeps its earlier 90
    // degrees.
    EXPECT_EQ(changed.shutterAngle, 90.0);
    EXPECT_EQ(changed.adaptiveSampleLimit, 64);
    EXPECT_EQ(changed.startTimecode, 3600.0);
    EXPECT_FALSE(changed.hideShy);
    EXPECT_TRUE(changed.enableMotionBlur);
    // Draft mode set by the earlier call stays on because this call does not name it.
    EXPECT_TRUE(changed.draft);
    EXPECT_EQ(changed.background, QColor(16, 24, 32));

    // One undo reverts the whole call, name and frame rate together.
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(project().snapshot().itemById(1)->name, QStringLiteral("Main"));
    EXPECT_EQ(project().snapshot().compositionById(1)->frameRate, (qv::model::FrameRate{30, 1}));
}

TEST_F(HeadlessSessionTest, ModifyCompositionRefusesBeforeAnyEdit)
{
    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"));
    builder.addComposition(2, QStringLiteral("Other"));
    load(builder);
    // Several cases pair a bad key with a valid one, such as draft or hideShy, to show nothing is
    // applied when any key is refused.
    const struct
    {
        const char* arguments;
        const char* error;
    } cases[] = {
        {R"({"comp": 1, "motionBlur": {"shutterAngle": 800}})", "\"shutterAngle\" must be a number from 0 to 720."},
        {R"({"comp": 1, "motionBlur": {"angle": 90}})",
         "Unknown key \"angle\" in \"motionBlur\". Accepted keys: shutterAngle, shutterPhase, samplesPerFrame, "
         "adaptiveSampleLimit."},
        {R"({"comp": 1, "name": "   "})", "\"name\" cannot be empty."},
        {R"({"comp": 1, "name": 5})", "\"name\" must be text."},
        {R"({"comp": 1, "draft": 1})", "\"draft\" must be true or false."},
        {R"({"comp": 1, "duration": 0, "draft": true})", "\"duration\" must be more than 0 and at most 3 hours."},
        {R"({"comp": 1, "width": 16385, "hideShy": "yes"})", "\"width\" must be a whole number from 1 to 16384."},
        {R"({"comp": 1, "startTimecode": "soon"})",
         "\"startTimecode\": \"soon\" is not a time (seconds, a timecode such as \"0:00:01:15\", or "
         "{\"frame\": n})."},
        {R"({"comp": 1, "motionBlur": true})",
         "\"motionBlur\" is an object: {shutterAngle, shutterPhase, samplesPerFrame, "
         "adaptiveSampleLimit}."},
        {R"({"comp": 1, "motionBlur": {"samplesPerFrame": 1}})",
         "\"samplesPerFrame\" must be a whole number from 2 to 64."},
    };
    for (const auto& c : cases) {
        const Session::Result result = call("modify_composition", c.arguments);
        EXPECT_EQ(result.error, QString::fromUtf8(c.error)) << c.arguments;
    }
    // Which composition: the lookup's own message.
    EXPECT_FALSE(call("modify_composition", R"({"draft": true})").ok());
    EXPECT_FALSE(call("modify_composition", R"({"comp": 9, "draft": true})").ok());
    // No case in this test left an undo step.
    EXPECT_FALSE(project().canUndo());
}
