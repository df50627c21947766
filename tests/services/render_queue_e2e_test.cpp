/*
 * Renders a real queue item from start to end in a process-local environment. A one-second 64x36
 * composition with a red solid half its width is queued with the "PNG Sequence + Alpha" preset
 * into out/{comp}, rendered through RenderQueue with a PreviewEngine, and the test checks the
 * item's status, its last log line, the number of files written and the order of the queue's
 * signals.
 */
#include "services/render_queue.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "services/preview_engine.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv::services;

TEST(RenderQueueEndToEnd, ThirtyFramesToAPngSequence)
{
    qv::test::InProcessEnvironment environment;
    qv::model::Project project;
    qv::model::CompSettings settings;
    settings.name = QStringLiteral("Seq");
    settings.size = QSize(64, 36);
    settings.duration = 1.0;
    const qv::model::Id comp = project.newComposition(settings);
    project.addSolidLayer(comp, QStringLiteral("Red"), QSize(32, 36), Qt::red, qv::model::LayerPlacement());
    PreviewEngine preview(&project, nullptr);
    RenderQueue queue(&project, nullptr, &preview, nullptr);
    QStringList log;
    QObject::connect(&queue, &RenderQueue::queueStarted,
                     [&](int n) { log << QStringLiteral("queueStarted %1").arg(n); });
    QObject::connect(&queue, &RenderQueue::itemChanged, [&] { log << "itemChanged"; });
    QObject::connect(&queue, &RenderQueue::itemStarted, [&] { log << "itemStarted"; });
    // A run sends many progress reports; back-to-back ones are folded into one entry, so the
    // expected order does not depend on how many frames report.
    QObject::connect(&queue, &RenderQueue::itemProgress, [&] {
        if (log.last() != "itemProgress")
            log << "itemProgress";
    });
    QObject::connect(&queue, &RenderQueue::itemPreview, [&] {});
    QObject::connect(&queue, &RenderQueue::itemFinished, [&] { log << "itemFinished"; });
    QObject::connect(&queue, &RenderQueue::itemsChanged, [&] { log << "itemsChanged"; });
    QObject::connect(&queue, &RenderQueue::queueFinished, [&] { log << "queueFinished"; });
    const qv::model::Id id = queue.addComposition(comp, QStringLiteral("PNG Sequence + Alpha"),
                                                  environment.root() + QStringLiteral("/out/{comp}"));
    // Cleared after addComposition, so only the signals of the run itself are compared.
    log.clear();
    ASSERT_TRUE(queue.start().ok());
    ASSERT_TRUE(queue.waitForFinished(30000));
    const RenderItem* item = queue.item(id);
    // The item's whole log is printed on failure to show why the render ended differently.
    EXPECT_EQ(item->status, StatusDone) << item->log.join("\n").toStdString();
    EXPECT_TRUE(item->log.last().startsWith(QStringLiteral("Frames: 30 in "))) << item->log.join("\n").toStdString();
    // One second of composition is expected to give 30 image files in the output folder.
    EXPECT_EQ(QDir(environment.root() + "/out").entryList(QDir::Files).size(), 30);
    // itemChanged comes once as the item starts and once after its progress; itemsChanged follows
    // itemFinished and comes before queueFinished.
    EXPECT_EQ(log, (QStringList{"queueStarted 1", "itemChanged", "itemStarted", "itemProgress", "itemChanged",
                                "itemFinished", "itemsChanged", "queueFinished"}));
}
