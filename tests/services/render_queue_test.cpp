/*
 * Tests the render queue's item list against a real project that holds one composition, "Main", at
 * 640x360 and two seconds long. Each test adds items through the queue or the fixture helpers. It
 * then checks the order of ids, the stored fields, the itemsChanged and itemChanged signals and
 * the modified flag. Ids count up from 1 and keep counting across clear and load, and every edit
 * on an unknown id returns false without signalling. Output paths are built from a path template,
 * the project file name and a default folder that the settings can override.
 */
#include "services/render_queue.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "services/output_module_templates.h"
#include "services/render_item_json.h"
#include "services/settings.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv::services;
using qv::model::Id;

namespace {

// Each test gets a fresh environment, project and queue, so ids, signals and settings start over
// every time.
class RenderQueueList : public ::testing::Test
{
protected:
    // The composition is created before any test body runs, and its id is kept in comp for the
    // helpers and for the expected values.
    RenderQueueList()
    {
        qv::model::CompSettings settings;
        settings.name = QStringLiteral("Main");
        settings.size = QSize(640, 360);
        settings.duration = 2.0;
        comp = project.newComposition(settings);
    }

    // Reads the ids in queue order, so a comparison against a list checks both which items exist
    // and where they sit.
    QList<Id> ids() const
    {
        QList<Id> result;
        for (const RenderItem& item : queue.items())
            result.append(item.id);
        return result;
    }

    // Only the composition and the path are set, and the rest stays default. A non-blank path is
    // what makes insertItem file the item as queued rather than needing output.
    RenderItem itemWithPath(const QString& path) const
    {
        RenderItem item;
        item.comp = comp;
        item.path = path;
        return item;
    }

    // Members are built in declaration order, so the environment exists before the project and the
    // queue and is destroyed after them.
    qv::test::InProcessEnvironment environment;
    qv::model::Project project;
    // The queue is given the project, so it can read composition names and sizes and follow
    // renames; the other three arguments are null.
    RenderQueue queue{&project, nullptr, nullptr, nullptr};
    // Holds 0 until the constructor stores the new composition's id.
    Id comp = 0;
};

} // namespace

// An empty or unknown module template falls back to "H.264 High Quality" with path "{comp}". A
// known template and a non-empty file name are used as given.
TEST_F(RenderQueueList, AddCompositionFallsBackToTheDefaultModuleAndPath)
{
    OutputModule h264;
    ASSERT_TRUE(outputModuleTemplate(QStringLiteral("H.264 High Quality"), h264));
    OutputModule prores;
    ASSERT_TRUE(outputModuleTemplate(QStringLiteral("ProRes 422"), prores));

    // Each module field is a reference to one of the two modules above, and both outlive the loop.
    const struct
    {
        const char* moduleTemplate;
        const char* fileName;
        const OutputModule& module;
        const char* path;
    } cases[] = {
        {"", "", h264, "{comp}"},
        {"No Such Template", "", h264, "{comp}"},
        {"ProRes 422", "out/{comp}_{date}", prores, "out/{comp}_{date}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moduleTemplate);
        const Id id = queue.addComposition(comp, QString::fromUtf8(c.moduleTemplate), QString::fromUtf8(c.fileName));
        ASSERT_NE(id, 0);
        const RenderItem* item = queue.item(id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->output, c.module);
        EXPECT_EQ(item->path, QString::fromUtf8(c.path));
        EXPECT_EQ(item->settings.templateName, QStringLiteral("Best"));
        EXPECT_EQ(item->compName, QStringLiteral("Main"));
        EXPECT_EQ(item->outputSize, QSize(640, 360));
        EXPECT_EQ(item->status, StatusQueued);
        EXPECT_EQ(item->conflict, ConflictIncrement);
    }
    // The three adds receive ids 1, 2 and 3 in order.
    EXPECT_EQ(ids(), (QList<Id>{1, 2, 3}));
    // An id that names no composition returns 0 and adds nothing, so the count stays at three.
    EXPECT_EQ(queue.addComposition(9999), 0);
    EXPECT_EQ(queue.items().size(), 3);
}

// Insertion throws away the id and the run state of the item passed in, and decides between
// needs-output and queued from the path.
TEST_F(RenderQueueList, InsertGivesAFreshIdAndRunStateAndFollowsThePathForNeedsOutput)
{
    QSignalSpy changed(&queue, &RenderQueue::itemsChanged);
    // A path of only spaces counts as no path, which is why the item comes back as
    // StatusNeedsOutput.
    RenderItem stale = itemWithPath(QStringLiteral("  "));
    stale.id = 77;
    stale.status = StatusDone;
    stale.log = {QStringLiteral("old line")};
    stale.framesDone = 12;
    stale.resolvedPath = QStringLiteral("/old.mp4");
    stale.output.format = FormatMp4;
    stale.output.codec = qv::media::ProRes422Codec; // not allowed in MP4: normalised away

    // Position 57 lies past the end of the empty list, and the item is still inserted. The stored
    // id 77 is ignored and the first fresh id, 1, is given instead.
    const Id id = queue.insertItem(stale, 57);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(queue.isModified());
    const RenderItem* item = queue.item(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->status, StatusNeedsOutput);
    EXPECT_TRUE(item->log.isEmpty());
    EXPECT_EQ(item->framesDone, 0);
    EXPECT_TRUE(item->resolvedPath.isEmpty());
    EXPECT_NE(item->output.codec, qv::media::ProRes422Codec);

    // Giving the item a path moves it from needs-output to queued and also stores the conflict
    // mode.
    EXPECT_TRUE(queue.setOutput(id, QStringLiteral("{comp}"), ConflictSkip));
    EXPECT_EQ(queue.item(id)->status, StatusQueued);
    EXPECT_EQ(queue.item(id)->conflict, ConflictSkip);
    // Asking for needsOutput on an item with a path ends queued, and still succeeds.
    EXPECT_TRUE(queue.setStatus(id, StatusNeedsOutput));
    EXPECT_EQ(queue.item(id)->status, StatusQueued);

    // Index 0 puts the new item ahead of the existing one.
    const Id front = queue.insertItem(itemWithPath(QStringLiteral("a")), 0);
    EXPECT_EQ(ids(), (QList<Id>{front, id}));
    // The copy gets a new id and lands right after its source.
    const Id copy = queue.duplicateItem(front);
    EXPECT_EQ(ids(), (QList<Id>{front, copy, id}));
    EXPECT_EQ(queue.duplicateItem(424242), 0);
}

// A done item refuses a switch to rendering. Writing values it already holds succeeds without any
// signal, and a real settings change requeues it.
TEST_F(RenderQueueList, EditsReportFalseForUnknownItemsAndSignalOnlyRealChanges)
{
    const Id id = queue.insertItem(itemWithPath(QStringLiteral("out")));
    queue.setStatus(id, StatusDone);
    QSignalSpy listChanged(&queue, &RenderQueue::itemsChanged);
    QSignalSpy itemChanged(&queue, &RenderQueue::itemChanged);

    // StatusRendering cannot be set directly on this done item, so the call returns false.
    EXPECT_FALSE(queue.setStatus(id, StatusRendering));
    EXPECT_TRUE(queue.setStatus(id, StatusDone));
    EXPECT_TRUE(queue.setOutput(id, QStringLiteral("out"), ConflictIncrement));
    EXPECT_TRUE(queue.setOutputModule(id, queue.item(id)->output));
    EXPECT_EQ(listChanged.count(), 0);
    EXPECT_EQ(queue.item(id)->status, StatusDone);

    RenderSettings settings = queue.item(id)->settings;
    // Auto resolution is stored as Full. Turning off motion blur is a real change, so the done
    // item goes back to queued and one itemsChanged is emitted.
    settings.resolution = ResolutionAuto;
    settings.motionBlur = false;
    EXPECT_TRUE(queue.setRenderSettings(id, settings));
    EXPECT_EQ(queue.item(id)->settings.resolution, ResolutionFull);
    EXPECT_FALSE(queue.item(id)->settings.motionBlur);
    EXPECT_EQ(queue.item(id)->status, StatusQueued);
    EXPECT_EQ(listChanged.count(), 1);

    // A status change emits itemsChanged and also itemChanged, whose first argument is the changed
    // item's id.
    EXPECT_TRUE(queue.setStatus(id, StatusFailed));
    EXPECT_EQ(listChanged.count(), 2);
    ASSERT_EQ(itemChanged.count(), 1);
    EXPECT_EQ(itemChanged.first().first().value<Id>(), id);

    // Id 9999 was never handed out. Every edit returns false, itemProblems reports the missing
    // item, and the signal count stays at 2.
    const Id unknown = 9999;
    EXPECT_FALSE(queue.setStatus(unknown, StatusQueued));
    EXPECT_FALSE(queue.setOutput(unknown, QStringLiteral("x"), ConflictSkip));
    EXPECT_FALSE(queue.setOutputModule(unknown, OutputModule()));
    EXPECT_FALSE(queue.setRenderSettings(unknown, RenderSettings()));
    EXPECT_FALSE(queue.removeItem(unknown));
    EXPECT_FALSE(queue.moveItem(unknown, 0));
    EXPECT_EQ(queue.itemProblems(unknown), QStringList{QStringLiteral("The item is not in the queue.")});
    EXPECT_EQ(listChanged.count(), 2);
}

TEST_F(RenderQueueList, MoveClampsTheIndexAndRemoveDropsTheItem)
{
    const Id a = queue.insertItem(itemWithPath(QStringLiteral("a")));
    const Id b = queue.insertItem(itemWithPath(QStringLiteral("b")));
    const Id c = queue.insertItem(itemWithPath(QStringLiteral("c")));
    QSignalSpy changed(&queue, &RenderQueue::itemsChanged);

    // Index 99 is clamped to the last slot and -5 to the first, and each of these two moves
    // signals once.
    EXPECT_TRUE(queue.moveItem(a, 99));
    EXPECT_EQ(ids(), (QList<Id>{b, c, a}));
    EXPECT_TRUE(queue.moveItem(a, -5));
    EXPECT_EQ(ids(), (QList<Id>{a, b, c}));
    EXPECT_EQ(changed.count(), 2);
    // Moving b to index 1, where it already is, returns true but emits no signal.
    EXPECT_TRUE(queue.moveItem(b, 1));
    EXPECT_EQ(changed.count(), 2);

    EXPECT_TRUE(queue.removeItem(b));
    EXPECT_EQ(ids(), (QList<Id>{a, c}));
    EXPECT_EQ(changed.count(), 3);
}

// clear empties the list and marks the queue unmodified, but the id counter carries on. After ids
// 1 and 2, the next insert gets 3.
TEST_F(RenderQueueList, ClearKeepsTheIdCounterAndTheCleanFlag)
{
    queue.insertItem(itemWithPath(QStringLiteral("a")));
    queue.insertItem(itemWithPath(QStringLiteral("b")));
    EXPECT_TRUE(queue.isModified());
    QSignalSpy changed(&queue, &RenderQueue::itemsChanged);
    queue.clear();
    EXPECT_TRUE(queue.items().isEmpty());
    EXPECT_FALSE(queue.isModified());
    EXPECT_EQ(changed.count(), 1);
    // Clearing an empty queue emits nothing.
    queue.clear();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(queue.insertItem(itemWithPath(QStringLiteral("c"))), 3);
}

TEST_F(RenderQueueList, LoadRenumbersRepeatedIdsDropsItemsWithoutCompositionAndTakesNames)
{
    // Builds one stored item and leaves out the "comp" key when itemComp is 0.
    auto element = [&](Id id, Id itemComp, const char* status) {
        QJsonObject object{{QStringLiteral("id"), double(id)},
                           {QStringLiteral("path"), QStringLiteral("{comp}")},
                           {QStringLiteral("status"), QString::fromUtf8(status)},
                           {QStringLiteral("compName"), QStringLiteral("Stored Name")}};
        if (itemComp)
            object.insert(QStringLiteral("comp"), double(itemComp));
        return object;
    };
    // Entry 0 has no composition, so it is dropped with a warning. The second id 5 repeats and
    // becomes 6, and id 0 becomes 7. Composition 4242 is not in the project, yet that entry still
    // loads.
    const QJsonArray array{element(3, 0, "queued"), element(5, comp, "done"), element(5, comp, "rendering"),
                           element(0, 4242, "queued")};
    // The item inserted here is replaced by the load, not kept alongside it.
    queue.insertItem(itemWithPath(QStringLiteral("replaced")));
    QSignalSpy changed(&queue, &RenderQueue::itemsChanged);
    QStringList warnings;
    EXPECT_TRUE(queue.loadJson(array, &warnings));

    EXPECT_EQ(changed.count(), 1);
    // A fresh load counts as unmodified, and one itemsChanged covers the whole replacement.
    EXPECT_FALSE(queue.isModified());
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_EQ(warnings.first(), QStringLiteral("renderQueue[0].comp: a render-queue item needs a composition"));
    EXPECT_EQ(ids(), (QList<Id>{5, 6, 7}));
    EXPECT_EQ(queue.items().at(0).status, StatusDone);
    // The stored status "rendering" comes back as queued, while "done" is kept.
    EXPECT_EQ(queue.items().at(1).status, StatusQueued);
    // The composition in the project names the item; a missing one keeps the stored name.
    EXPECT_EQ(queue.items().at(0).compName, QStringLiteral("Main"));
    EXPECT_EQ(queue.items().at(0).outputSize, QSize(640, 360));
    EXPECT_EQ(queue.items().at(2).compName, QStringLiteral("Stored Name"));
    // The next fresh id follows the highest loaded id, 7.
    EXPECT_EQ(queue.insertItem(itemWithPath(QStringLiteral("next"))), 8);

    // Saving writes all four items and keeps the loaded ids.
    const QJsonArray saved = queue.toJson();
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved.at(0).toObject().value(QStringLiteral("id")).toInt(), 5);
}

// Renaming the composition updates the stored name and emits itemsChanged, yet leaves the queue
// unmodified. Deleting the composition leaves the item in place, with its status and its last
// name.
TEST_F(RenderQueueList, ProjectChangesRefreshNamesButNotStatuses)
{
    const Id id = queue.insertItem(itemWithPath(QStringLiteral("out")));
    queue.setStatus(id, StatusDone);
    queue.setClean();
    QSignalSpy changed(&queue, &RenderQueue::itemsChanged);

    ASSERT_TRUE(project.setItemName(comp, QStringLiteral("Renamed")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(queue.item(id)->compName, QStringLiteral("Renamed"));
    EXPECT_FALSE(queue.isModified());

    ASSERT_TRUE(project.deleteItems({comp}, true).ok);
    EXPECT_EQ(queue.item(id)->status, StatusDone);
    EXPECT_EQ(queue.item(id)->compName, QStringLiteral("Renamed"));
    // With the composition gone, the range is invalid and its frame rate is the default FrameRate.
    EXPECT_FALSE(queue.renderRange(*queue.item(id)).valid);
    EXPECT_EQ(queue.renderRange(*queue.item(id)).frameRate, qv::model::FrameRate());
}

// With no project path, the folder comes from defaultOutputFolder, {project} becomes "Untitled",
// {width}x{height} becomes 640x360 and ".mp4" is added.
TEST_F(RenderQueueList, OutputPathsUseTheDefaultFolderAndProjectName)
{
    const Id id = queue.insertItem(itemWithPath(QStringLiteral("{project}_{comp}_{width}x{height}")));
    const RenderItem& item = *queue.item(id);

    const QString movies = queue.defaultOutputFolder();
    EXPECT_FALSE(movies.isEmpty());
    EXPECT_EQ(queue.resolvedOutputPath(item), QDir::cleanPath(movies + "/Untitled_Main_640x360.mp4"));

    const QString projectFolder = environment.root() + QStringLiteral("/projects");
    // A project path makes its directory the default folder. {project} drops only the last suffix,
    // so "Show.v2.qvfray" gives "Show.v2".
    queue.setProjectPath(projectFolder + QStringLiteral("/Show.v2.qvfray"));
    EXPECT_EQ(queue.defaultOutputFolder(), projectFolder);
    EXPECT_EQ(queue.resolvedOutputPath(item), projectFolder + QStringLiteral("/Show.v2_Main_640x360.mp4"));

    const QString chosen = environment.root() + QStringLiteral("/renders");
    // A folder set in the settings overrides the project folder.
    settings::setOutputDefaultFolder(chosen);
    EXPECT_EQ(queue.defaultOutputFolder(), chosen);
    EXPECT_TRUE(queue.resolvedOutputPath(item).startsWith(chosen + QLatin1Char('/')));

    // A relative folder is taken from where an empty one would put the output, not from the working folder.
    const struct
    {
        const char* stored;
        QString project;
        QString folder;
    } relative[] = {
        {"relative/out dir", projectFolder + "/Show.v2.qvfray", projectFolder + "/relative/out dir"},
        {"./renders/", projectFolder + "/Show.v2.qvfray", projectFolder + "/renders"},
        {"../renders", projectFolder + "/Show.v2.qvfray", environment.root() + "/renders"},
        {"relative/out dir", QString(), movies + "/relative/out dir"},
    };
    for (const auto& c : relative) {
        SCOPED_TRACE(c.stored);
        settings::setOutputDefaultFolder(QString::fromUtf8(c.stored));
        queue.setProjectPath(c.project);
        EXPECT_EQ(queue.defaultOutputFolder(), c.folder);
        EXPECT_TRUE(queue.resolvedOutputPath(item).startsWith(c.folder + QLatin1Char('/')));
    }
}
