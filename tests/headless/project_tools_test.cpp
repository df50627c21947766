/*
 * Tests the headless project tools (project_info, new_project, open_project, save_project, undo,
 * redo, list_items) by calling them by name through a Session and comparing either the JSON value
 * or the error text of each Result. Most tests set up state with ProjectBuilder and load, or with
 * direct edits on the project, then check what the tool reports and what it leaves behind in the
 * model, the undo history and the files in a temporary directory. The last test calls the item
 * description helpers directly on a built snapshot, without a session.
 */
#include "headless/item_descriptions.h"
#include "headless/session.h"
#include "model/document/project.h"
#include "model/project_data.h"
#include "services/session.h"
#include "support/headless_session.h"
#include "support/media_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qv::headless::Session;
using qv::test::jsonObject;
using qv::test::jsonValue;

namespace {

// Fixture that adds a temporary directory and small call helpers; the base fixture supplies the
// session, call, project and load used throughout.
class ProjectToolsTest : public qv::test::HeadlessSessionTest
{
protected:
    // Fails the test early if the temporary directory could not be made, since every file path
    // below lives inside it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Joins a Latin-1 file name onto the temporary directory; the result is not normalised or
    // given an extension here.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Unlike call, which takes its arguments as JSON text, this passes an already built object,
    // which the path tests need because the path is only known at run time.
    Session::Result callWith(const char* tool, const QJsonObject& arguments)
    {
        return session.call(QString::fromLatin1(tool), arguments);
    }

    // Builds the {"path": file} object that the save and open tools read.
    QJsonObject pathArgument(const QString& file) const { return QJsonObject{{QStringLiteral("path"), file}}; }

    // Edits the project directly rather than through a tool; the tests rely on this leaving an
    // undo entry labelled "New Folder" and marking the project modified.
    qv::model::Id newFolder(const char* name) { return project().newFolder(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

} // namespace

// A fresh session has no file, the name "Untitled", zero counts, no compositions and null undo and
// redo labels; missingFootage is absent from the counts.
TEST_F(ProjectToolsTest, ProjectInfoOfAFreshSession)
{
    const Session::Result info = call("project_info");
    ASSERT_TRUE(info.ok()) << info.error.toStdString();
    EXPECT_EQ(info.value, jsonObject(R"({"path": null, "name": "Untitled", "modified": false,
        "items": {"compositions": 0, "folders": 0, "footage": 0, "solids": 0},
        "compositions": [], "undo": null, "redo": null})"));
}

// Builds one folder, two footage items (one missing), a solid and a composition, then adds a
// second folder by an edit, so the expected counts are folders 2, footage 2 and missingFootage 1.
TEST_F(ProjectToolsTest, ProjectInfoCountsItemsAndDescribesCompositionsBriefly)
{
    qv::test::ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Bin"));
    builder.addFootage(2, QStringLiteral("clip"), QSize(64, 48), 2.0).footage.missing = true;
    builder.addFootage(3, QStringLiteral("still"), QSize(8, 8), 0.0, qv::model::FootageKindStill);
    builder.addSolid(4, QStringLiteral("Red"), QSize(10, 10), Qt::red);
    builder.addComposition(5, QStringLiteral("Main"), QSize(320, 240), 4.0);
    load(builder);
    // This edit, made after the load, sets the undo label and the modified flag that the last two
    // checks expect.
    newFolder("Second");

    const Session::Result info = call("project_info");
    ASSERT_TRUE(info.ok()) << info.error.toStdString();
    EXPECT_EQ(info.value.value(QLatin1String("items")),
              jsonValue(R"({"compositions": 1, "folders": 2, "footage": 2, "solids": 1, "missingFootage": 1})"));
    const QJsonArray compositions = info.value.value(QLatin1String("compositions")).toArray();
    ASSERT_EQ(compositions.size(), 1);
    EXPECT_EQ(compositions.at(0).toObject().value(QLatin1String("name")), QJsonValue("Main"));
    // project_info lists compositions briefly: the layer count that describeItem gives a
    // composition is left out here.
    EXPECT_FALSE(compositions.at(0).toObject().contains(QLatin1String("layers")));
    EXPECT_EQ(info.value.value(QLatin1String("undo")), QJsonValue("New Folder"));
    EXPECT_EQ(info.value.value(QLatin1String("modified")), QJsonValue(true));
}

// The arguments are deliberately wrong (a numeric path, zero steps), yet each call gets the batch
// refusal, so the batch check comes before any argument check.
TEST_F(ProjectToolsTest, ToolsThatReplaceOrWriteTheProjectRefuseInsideABatch)
{
    newFolder("F");
    // Kept so the end of the loop can show that no refused call and no cancelled batch left an
    // undo entry.
    const QStringList history = project().historyLabels();
    const struct
    {
        const char* tool;
        const char* arguments;
        const char* error;
    } cases[] = {
        {"new_project", "{}", "new_project cannot be part of a batch."},
        {"open_project", R"({"path": 5})", "open_project cannot be part of a batch."},
        {"save_project", R"({"path": "/nowhere/x"})", "save_project cannot be part of a batch."},
        {"undo", R"({"steps": 0})", "undo / redo cannot be part of a batch."},
        {"redo", "{}", "undo / redo cannot be part of a batch."},
    };
    for (const auto& c : cases) {
        Session::Result inside;
        session.batch(QStringLiteral("B"), [&] {
            inside = call(c.tool, c.arguments);
            return QString();
        });
        // Streams the tool name so a failure shows which case broke.
        EXPECT_EQ(inside.error, QString::fromLatin1(c.error)) << c.tool;

        // An edit left open on the project counts as a batch too.
        project().beginBatch(QStringLiteral("Open"));
        EXPECT_EQ(call(c.tool, c.arguments).error, QString::fromLatin1(c.error)) << c.tool;
        // Closes the open edit before the next case, so each case starts with no batch in
        // progress.
        project().cancelBatch();
    }
    EXPECT_EQ(project().historyLabels(), history);

    // A read-only tool is still allowed inside a batch, which shows the refusal is limited to
    // tools that replace, write or walk the project.
    Session::Result info;
    session.batch(QStringLiteral("B"), [&] {
        info = call("project_info");
        return info.error;
    });
    EXPECT_TRUE(info.ok()) << info.error.toStdString();
}

// discardedUnsavedChanges appears only when the project was modified; after a save the key is
// absent rather than false.
TEST_F(ProjectToolsTest, NewProjectReportsDiscardedChangesOnlyWhenThereWereAny)
{
    newFolder("F");
    const Session::Result discarded = call("new_project");
    ASSERT_TRUE(discarded.ok()) << discarded.error.toStdString();
    EXPECT_EQ(discarded.value.value(QLatin1String("discardedUnsavedChanges")), QJsonValue(true));
    EXPECT_EQ(discarded.value.value(QLatin1String("items")).toObject().value(QLatin1String("folders")), 0);
    EXPECT_EQ(discarded.value.value(QLatin1String("undo")), QJsonValue(QJsonValue::Null));

    newFolder("G");
    // Saving clears the modified flag, so the following new_project has nothing to discard and
    // also drops the file path.
    ASSERT_TRUE(callWith("save_project", pathArgument(path("saved.qvfray"))).ok());
    const Session::Result clean = call("new_project");
    ASSERT_TRUE(clean.ok()) << clean.error.toStdString();
    EXPECT_FALSE(clean.value.contains(QLatin1String("discardedUnsavedChanges")));
    EXPECT_EQ(clean.value.value(QLatin1String("path")), QJsonValue(QJsonValue::Null));
}

TEST_F(ProjectToolsTest, SaveProjectNeedsAPathUntilThereIsOne)
{
    newFolder("F");
    // With no file and no pending path, a path is required; a non-text path is refused with a type
    // message instead.
    EXPECT_EQ(call("save_project").error,
              QStringLiteral("The project has no file yet: give \"path\" (a .qvfray file)."));
    EXPECT_EQ(call("save_project", R"({"path": 7})").error, QStringLiteral("\"path\" must be text."));

    // Without an extension the file gets one, and the answer names the file written.
    const Session::Result saved = callWith("save_project", pathArgument(path("sub/../first")));
    // The path "sub/../first" names a folder that does not exist, yet the file lands at
    // first.qvfray, so the path is cleaned and given the .qvfray extension before writing.
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
    const QString written = path("first.qvfray");
    // Paths in answers use the platform's native separators, so the expectation converts as well.
    EXPECT_EQ(saved.value.value(QLatin1String("path")), QJsonValue(QDir::toNativeSeparators(written)));
    // bytes reports the size of the written file, checked against the file on disk.
    EXPECT_EQ(saved.value.value(QLatin1String("bytes")).toInteger(), QFileInfo(written).size());
    EXPECT_GT(QFileInfo(written).size(), 0);
    EXPECT_EQ(saved.value.value(QLatin1String("modified")), QJsonValue(false));

    // Then a plain save writes the same file again.
    newFolder("G");
    const Session::Result again = call("save_project");
    ASSERT_TRUE(again.ok()) << again.error.toStdString();
    EXPECT_EQ(again.value.value(QLatin1String("path")), QJsonValue(QDir::toNativeSeparators(written)));
    EXPECT_EQ(again.value.value(QLatin1String("modified")), QJsonValue(false));
    const Session::Result info = call("project_info");
    // The project name is the file's base name without the extension.
    EXPECT_EQ(info.value.value(QLatin1String("name")), QJsonValue("first"));
    EXPECT_EQ(info.value.value(QLatin1String("path")), QJsonValue(QDir::toNativeSeparators(written)));
}

// A pending path set on the session stands in for a file path while the project is untitled; it
// stays set after the save.
TEST_F(ProjectToolsTest, SaveProjectWritesThePendingPathOfAnUntitledProject)
{
    const QString pending = path("pending.qvfray");
    session.setPendingPath(pending);
    newFolder("F");
    const Session::Result saved = call("save_project");
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
    EXPECT_EQ(saved.value.value(QLatin1String("path")), QJsonValue(QDir::toNativeSeparators(pending)));
    EXPECT_TRUE(QFileInfo::exists(pending));
    EXPECT_EQ(session.pendingPath(), pending);

    // Once the project has a file, an explicit path still wins over both.
    const Session::Result other = callWith("save_project", pathArgument(path("other.qvfray")));
    ASSERT_TRUE(other.ok()) << other.error.toStdString();
    EXPECT_EQ(other.value.value(QLatin1String("path")), QJsonValue(QDir::toNativeSeparators(path("other.qvfray"))));
}

// A regular file named blocker sits where the save needs a folder, so writing inside it must fail.
TEST_F(ProjectToolsTest, SaveProjectFailureLeavesTheProjectModified)
{
    newFolder("F");
    ASSERT_TRUE(qv::test::writeText(path("blocker"), "a file, not a folder"));
    const Session::Result failed = callWith("save_project", pathArgument(path("blocker/inside.qvfray")));
    EXPECT_FALSE(failed.ok());
    // On failure the value is empty and the project keeps its modified flag and has no file path,
    // so nothing looks saved.
    EXPECT_TRUE(failed.value.isEmpty());
    EXPECT_TRUE(session.services()->isModified());
    EXPECT_TRUE(session.services()->filePath().isEmpty());
}

// The checks run in order: a non-text path, a blank (whitespace-only) path, then a path with no
// file, whose message names the path in native separators.
TEST_F(ProjectToolsTest, OpenProjectChecksThePathThenReplacesTheProject)
{
    const QString missing = path("missing.qvfray");
    const struct
    {
        QJsonObject arguments;
        QString error;
    } refusals[] = {
        {jsonObject(R"({"path": 5})"), QStringLiteral("\"path\" must be text.")},
        {jsonObject(R"({"path": "  "})"), QStringLiteral("\"path\" is the full path of a .qvfray file.")},
        {pathArgument(missing), QStringLiteral("There is no file at ") + QDir::toNativeSeparators(missing)},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(session.call(QStringLiteral("open_project"), c.arguments).error, c.error);

    // Opening a file that is not valid JSON fails and leaves the current project in place, still
    // holding its one folder "Kept".
    ASSERT_TRUE(qv::test::writeText(path("broken.qvfray"), "{ not json"));
    newFolder("Kept");
    const Session::Result broken = callWith("open_project", pathArgument(path("broken.qvfray")));
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(project().snapshot()->items.size(), 1);

    ASSERT_TRUE(callWith("save_project", pathArgument(path("kept.qvfray"))).ok());
    ASSERT_TRUE(call("new_project").ok());
    newFolder("Unsaved");
    // The "/./" segment is cleaned away: the reported path equals the plain kept.qvfray path, the
    // name is "kept", and the discarded "Unsaved" folder sets discardedUnsavedChanges while the
    // loaded file brings back its one folder.
    const Session::Result opened =
        callWith("open_project", pathArgument(dir.path() + QStringLiteral("/./kept.qvfray")));
    ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
    EXPECT_EQ(opened.value.value(QLatin1String("path")), QJsonValue(QDir::toNativeSeparators(path("kept.qvfray"))));
    EXPECT_EQ(opened.value.value(QLatin1String("name")), QJsonValue("kept"));
    EXPECT_EQ(opened.value.value(QLatin1String("modified")), QJsonValue(false));
    EXPECT_EQ(opened.value.value(QLatin1String("discardedUnsavedChanges")), QJsonValue(true));
    EXPECT_EQ(opened.value.value(QLatin1String("items")).toObject().value(QLatin1String("folders")), 1);
}

// Saves an empty project, then writes only the first half of its bytes to Cut.qvfray, so the open
// must report a file cut off at that byte; for example a 200-byte file is cut at 100 and the
// message says byte 100.
TEST_F(ProjectToolsTest, OpenProjectCallsACutOffFileDamagedAndNamesItsAutoSaveCopies)
{
    ASSERT_TRUE(callWith("save_project", pathArgument(path("Shot.qvfray"))).ok());
    QFile saved(path("Shot.qvfray"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray whole = saved.readAll();
    saved.close();
    ASSERT_TRUE(call("new_project").ok());

    const QString file = path("Cut.qvfray");
    const QString copies = path("Auto-Save");
    ASSERT_TRUE(qv::test::writeText(file, whole.left(whole.size() / 2)));
    const QString damaged =
        QStringLiteral("%1 is not a Frayline project (the file is damaged: it is cut off at byte %2).")
            .arg(QDir::toNativeSeparators(file))
            .arg(whole.size() / 2);
    EXPECT_EQ(callWith("open_project", pathArgument(file)).error, damaged);

    // Once an Auto-Save folder beside the file holds a copy named after the file's base name, the
    // same error gains a sentence naming that folder.
    ASSERT_TRUE(QDir().mkpath(copies));
    ASSERT_TRUE(QFile::copy(path("Shot.qvfray"), QDir(copies).filePath(QStringLiteral("Cut auto-save 1.qvfray"))));
    EXPECT_EQ(callWith("open_project", pathArgument(file)).error,
              damaged +
                  QStringLiteral(" Auto-save copies of it are kept in %1.").arg(QDir::toNativeSeparators(copies)));
}

// Two edits give two undo entries; the rename's label is read back rather than assumed, and only
// checked to differ from "New Folder".
TEST_F(ProjectToolsTest, UndoAndRedoWalkTheHistoryByLabel)
{
    const qv::model::Id folder = newFolder("F");
    project().setItemName(folder, QStringLiteral("Renamed"));
    const QString rename = project().undoText();
    ASSERT_NE(rename, QStringLiteral("New Folder"));

    // Asking for 5 steps with only 2 entries undoes both and is not an error; labels come back
    // newest first and the redo label becomes the oldest undone edit.
    const Session::Result undone = call("undo", R"({"steps": 5})");
    ASSERT_TRUE(undone.ok()) << undone.error.toStdString();
    EXPECT_EQ(undone.value.value(QLatin1String("undone")), (QJsonArray{rename, QStringLiteral("New Folder")}));
    EXPECT_EQ(undone.value.value(QLatin1String("undo")), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(undone.value.value(QLatin1String("redo")), QJsonValue("New Folder"));
    EXPECT_TRUE(project().snapshot()->items.isEmpty());
    // With the history empty, undo is an error rather than a success that undid nothing.
    EXPECT_EQ(call("undo").error, QStringLiteral("There is nothing to undo."));

    // Redo with no steps redoes one entry and reports the labels now at the head of each stack.
    const Session::Result redone = call("redo");
    ASSERT_TRUE(redone.ok()) << redone.error.toStdString();
    EXPECT_EQ(redone.value, (QJsonObject{{QStringLiteral("redone"), QJsonArray{QStringLiteral("New Folder")}},
                                         {QStringLiteral("undo"), QStringLiteral("New Folder")},
                                         {QStringLiteral("redo"), rename}}));
    // The second redo restores the rename, which the name check below confirms.
    ASSERT_TRUE(call("redo").ok());
    EXPECT_EQ(call("redo", R"({"steps": 1000})").error, QStringLiteral("There is nothing to redo."));
    EXPECT_EQ(project().snapshot().itemById(folder)->name, QStringLiteral("Renamed"));

    // Zero, 1001, a fraction and a numeric string are all refused with one message, and the
    // unchanged name afterwards shows that a refused step count changes nothing.
    for (const char* steps : {R"({"steps": 0})", R"({"steps": 1001})", R"({"steps": 1.5})", R"({"steps": "2"})"}) {
        EXPECT_EQ(call("undo", steps).error, QStringLiteral("\"steps\" must be a whole number from 1 to 1000."))
            << steps;
    }
    EXPECT_EQ(project().snapshot().itemById(folder)->name, QStringLiteral("Renamed"));
}

TEST_F(ProjectToolsTest, ListItemsFiltersByExactTypeName)
{
    qv::test::ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Bin"));
    // The trailing 1 puts this footage inside folder 1, as the folder field in the description
    // test shows; list_items still returns items in id order 1 to 4.
    builder.addFootage(2, QStringLiteral("clip"), QSize(64, 48), 2.0, qv::model::FootageKindVideo, 1);
    builder.addSolid(3, QStringLiteral("Red"), QSize(10, 10), Qt::red);
    builder.addFootage(4, QStringLiteral("still"), QSize(8, 8), 0.0, qv::model::FootageKindStill);
    load(builder);

    const Session::Result all = call("list_items");
    ASSERT_TRUE(all.ok()) << all.error.toStdString();
    EXPECT_EQ(all.value.value(QLatin1String("count")), 4);
    const QJsonArray items = all.value.value(QLatin1String("items")).toArray();
    ASSERT_EQ(items.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items.at(i).toObject().value(QLatin1String("id")), i + 1);

    const Session::Result footage = call("list_items", R"({"type": "footage"})");
    ASSERT_TRUE(footage.ok()) << footage.error.toStdString();
    EXPECT_EQ(footage.value.value(QLatin1String("count")), 2);
    // A valid type with no matches gives a count of 0 and an empty array, not an error.
    EXPECT_EQ(call("list_items", R"({"type": "composition"})").value, jsonObject(R"({"count": 0, "items": []})"));

    // Type names are matched exactly, so a capitalised name and a number are both refused with the
    // list of accepted names.
    for (const char* type : {R"({"type": "Footage"})", R"({"type": 1})"}) {
        EXPECT_EQ(call("list_items", type).error,
                  QStringLiteral("\"type\" must be one of: folder, footage, solid, composition."))
            << type;
    }
}

// Checks the JSON that describeItem gives each kind of item; the keys present depend on the kind
// and on the item's flags.
TEST(ItemDescriptions, DescribeEachKindOfItem)
{
    qv::test::ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Bin"));
    // With the builder's rate of 30 fps, 10 seconds gives 300 frames; the two footage layers added
    // to composition 9 give this clip its usedByLayers of 2.
    qv::model::Item& video = builder.addFootage(2, QStringLiteral("clip"), QSize(64, 48), 10.0);
    video.footage.path = QStringLiteral("/media/clip.mov");
    video.footage.audioChannels = 2;
    video.footage.audioSampleRate = 48000;
    qv::model::Item& slowed =
        builder.addFootage(3, QStringLiteral("slow"), QSize(64, 48), 10.0, qv::model::FootageKindVideo, 1);
    slowed.footage.hasAudio = false;
    slowed.footage.hasAlpha = true;
    // The override of 15 fps keeps 300 frames, so the duration becomes 300 / 15 = 20 seconds.
    slowed.footage.frameRateOverridden = true;
    slowed.footage.frameRateOverride = {15, 1};
    slowed.footage.missing = true;
    builder.addFootage(4, QStringLiteral("still"), QSize(8, 6), 0.0, qv::model::FootageKindStill);
    // Audio footage is described without width, height, frame rate or frame count.
    qv::model::Item& sound = builder.addFootage(5, QStringLiteral("sound"), QSize(), 1.5, qv::model::FootageKindAudio);
    sound.footage.audioChannels = 1;
    sound.footage.audioSampleRate = 44100;
    qv::model::Item& ntsc =
        builder.addFootage(6, QStringLiteral("ntsc"), QSize(4, 4), 1.001, qv::model::FootageKindSequence);
    ntsc.footage.hasAudio = false;
    // At 30000/1001 fps, 1.001 seconds gives exactly 30 frames, and the rate is reported as 29.97.
    ntsc.footage.frameRate = {30000, 1001};
    builder.addSolid(7, QStringLiteral("Red"), QSize(10, 20), QColor(255, 0, 0));
    // An alpha of 128 puts 80 in front of the colour, giving #800000ff, while the opaque red solid
    // gets plain #ff0000.
    builder.addSolid(8, QStringLiteral("Glass"), QSize(2, 2), QColor(0, 0, 255, 128));
    builder.addComposition(9, QStringLiteral("Main"), QSize(320, 240), 4.0);
    builder.addLayer(9, qv::test::makeTestLayer(qv::model::LayerTypeFootage, 100, 2));
    builder.addLayer(9, qv::test::makeTestLayer(qv::model::LayerTypeFootage, 101, 2));
    const qv::model::ProjectSnapshot snapshot = builder.snapshot();

    const struct
    {
        qv::model::Id id;
        const char* json;
    } cases[] = {
        {1, R"({"id": 1, "name": "Bin", "type": "folder"})"},
        {2, R"({"id": 2, "name": "clip", "type": "footage", "usedByLayers": 2, "kind": "video",
                "path": "/media/clip.mov", "width": 64, "height": 48, "frameRate": 30, "frames": 300, "duration": 10,
                "hasAudio": true, "audioChannels": 2, "audioSampleRate": 48000, "hasAlpha": false})"},
        // The override rate stretches the playing length and counts the frames.
        {3, R"({"id": 3, "name": "slow", "type": "footage", "folder": 1, "usedByLayers": 0, "kind": "video",
                "path": "", "width": 64, "height": 48, "frameRate": 15, "frames": 300, "duration": 20,
                "hasAudio": false, "hasAlpha": true, "missing": true})"},
        {4, R"({"id": 4, "name": "still", "type": "footage", "usedByLayers": 0, "kind": "still", "path": "",
                "width": 8, "height": 6, "hasAudio": false, "hasAlpha": false})"},
        {5, R"({"id": 5, "name": "sound", "type": "footage", "usedByLayers": 0, "kind": "audio", "path": "",
                "duration": 1.5, "hasAudio": true, "audioChannels": 1, "audioSampleRate": 44100,
                "hasAlpha": false})"},
        {6, R"({"id": 6, "name": "ntsc", "type": "footage", "usedByLayers": 0, "kind": "sequence", "path": "",
                "width": 4, "height": 4, "frameRate": 29.97, "frames": 30, "duration": 1.001, "hasAudio": false,
                "hasAlpha": false})"},
        {7, R"({"id": 7, "name": "Red", "type": "solid", "usedByLayers": 0, "width": 10, "height": 20,
                "color": "#ff0000"})"},
        {8, R"({"id": 8, "name": "Glass", "type": "solid", "usedByLayers": 0, "width": 2, "height": 2,
                "color": "#800000ff"})"},
        {9, R"({"id": 9, "name": "Main", "type": "composition", "usedByLayers": 0, "width": 320, "height": 240,
                "frameRate": 30, "duration": 4, "layers": 2})"},
    };
    // The folder key appears only for the item placed in a folder, and missing only for missing
    // footage.
    for (const auto& c : cases)
        EXPECT_EQ(qv::headless::describeItem(snapshot, *snapshot.itemById(c.id)), jsonObject(c.json)) << c.id;

    QJsonArray described;
    // Id 42 is not in the snapshot and is skipped, so only two entries are appended, in the order
    // given; with the flag true, the first entry is checked for alreadyInProject.
    qv::headless::appendItemDescriptions(snapshot, {7, 42, 1}, described, true);
    ASSERT_EQ(described.size(), 2);
    EXPECT_EQ(described.at(0).toObject().value(QLatin1String("alreadyInProject")), QJsonValue(true));
    EXPECT_EQ(described.at(1).toObject().value(QLatin1String("id")), 1);
}
