/*
 * Checks the shared project that the timeline tests build on. buildTimelineProject fills a
 * session's project and returns the id of each role in a TimelineProject record. One test reads a
 * snapshot of the result and confirms the main composition's settings, every layer's stack
 * position, type, switches, parent and matte, and the nested precomposition. It also checks that
 * the footage records agree with probing their files, and that an expression evaluates to another
 * layer's value. The other test calls ViewerPanelStub by method name through the meta-object
 * system.
 */
#include "support/timeline_project.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/expressions/expression_engine.h"
#include "services/footage_probe.h"
#include "services/session.h"
#include "support/session_fixture.h"
#include "support/viewer_panel_stub.h"

#include <QSet>

#include <gtest/gtest.h>

using qv::model::Id;
using qv::model::Layer;

namespace {

// Adds nothing to SessionFixture; it only gives these tests their own suite name.
class TimelineProjectTest : public qv::test::SessionFixture
{
};

} // namespace

TEST_F(TimelineProjectTest, HoldsEveryRoleTheTimelineTestsUse)
{
    qv::services::Session session;
    qv::model::Project& project = *session.project();
    qv::test::TimelineProject ids;
    QString error;
    // folder comes from SessionFixture. Errors come back through the out string, which must stay
    // empty when the build succeeds.
    ASSERT_TRUE(qv::test::buildTimelineProject(project, folder(QStringLiteral("media")), &ids, &error))
        << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    // A test's first undo must not take the fixture apart.
    EXPECT_FALSE(project.canUndo());
    // Building must also leave the session unmodified, so the fixture itself is not an unsaved
    // change.
    EXPECT_FALSE(session.isModified());

    // Every read below goes through this one snapshot taken after the build.
    const qv::model::ProjectSnapshot snapshot = project.snapshot();
    const qv::model::Item* mainItem = snapshot.itemById(ids.mainComp);
    ASSERT_NE(mainItem, nullptr);
    EXPECT_EQ(mainItem->name, QStringLiteral("Main"));
    const qv::model::Composition& main = *mainItem->composition;
    EXPECT_EQ(main.size, QSize(1920, 1080));
    EXPECT_EQ(main.frameRate, (qv::model::FrameRate{25, 1}));
    EXPECT_EQ(main.duration, 10.0);
    // The work area runs from 2 to 5 seconds inside the 10-second duration, and the markers sit at
    // 1, 3 and 6 seconds.
    EXPECT_EQ(main.workArea, (std::pair<double, double>(2.0, 5.0)));
    QList<double> markerTimes;
    for (const qv::model::Marker& marker : main.markers)
        markerTimes.append(marker.time);
    EXPECT_EQ(markerTimes, (QList<double>{1.0, 3.0, 6.0}));

    struct Role
    {
        const char* name;
        Id id;
        qv::model::LayerType type;
    };
    // The table is in stack order: row i must be the layer at index i, so reordering the fixture's
    // layers breaks these checks.
    const Role roles[] = {
        {"text", ids.textLayer, qv::model::LayerTypeText},
        {"null", ids.nullLayer, qv::model::LayerTypeNull},
        {"shape", ids.shapeLayer, qv::model::LayerTypeShape},
        {"matte", ids.matteLayer, qv::model::LayerTypeShape},
        {"matted", ids.mattedLayer, qv::model::LayerTypeSolid},
        {"solid", ids.solidLayer, qv::model::LayerTypeSolid},
        {"plain", ids.plainLayer, qv::model::LayerTypeSolid},
        {"locked", ids.lockedLayer, qv::model::LayerTypeSolid},
        {"shy", ids.shyLayer, qv::model::LayerTypeSolid},
        {"adjustment", ids.adjustmentLayer, qv::model::LayerTypeSolid},
        {"precomposition", ids.precompLayer, qv::model::LayerTypeFootage},
        {"footage", ids.footageLayer, qv::model::LayerTypeFootage},
        {"audio", ids.audioLayer, qv::model::LayerTypeAudio},
    };
    // Exactly thirteen layers, so the other layer ids in the record, such as parentedLayer or
    // expressionLayer, must each be one of these roles.
    ASSERT_EQ(main.layers.size(), qsizetype(std::size(roles)));
    QSet<Id> distinct;
    for (int i = 0; i < int(std::size(roles)); ++i) {
        SCOPED_TRACE(roles[i].name);
        EXPECT_EQ(main.layerIndex(roles[i].id), i); // the documented stack order
        const Layer* layer = main.layerById(roles[i].id);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->type, roles[i].type);
        // Each switch must be on for exactly its named role and off for every other layer.
        EXPECT_EQ(layer->switches.locked, roles[i].id == ids.lockedLayer);
        EXPECT_EQ(layer->switches.shy, roles[i].id == ids.shyLayer);
        EXPECT_EQ(layer->switches.adjustment, roles[i].id == ids.adjustmentLayer);
        // The matte only shapes the matted layer; an audio layer has no picture.
        EXPECT_EQ(layer->switches.video, roles[i].id != ids.matteLayer && roles[i].id != ids.audioLayer);
        // Only the parented layer has a parent and only the matted layer a matte; 0 means none.
        EXPECT_EQ(layer->parent, roles[i].id == ids.parentedLayer ? ids.parentLayer : 0);
        EXPECT_EQ(layer->matte, roles[i].id == ids.mattedLayer ? ids.matteLayer : 0);
        distinct.insert(roles[i].id);
    }
    // The set size catches two roles sharing one layer id.
    EXPECT_EQ(distinct.size(), qsizetype(std::size(roles)));
    EXPECT_EQ(main.layerById(ids.mattedLayer)->matteType, qv::model::TrackMatteTypeAlpha);
    EXPECT_EQ(main.layerByName(QStringLiteral("Controller"))->id, ids.nullLayer);
    EXPECT_FALSE(main.layerById(ids.shapeLayer)->contents.isEmpty());
    // Nothing depends on the plain layer, which carries two keyframes each on position and
    // opacity.
    EXPECT_TRUE(main.dependentLayers(ids.plainLayer).isEmpty());
    EXPECT_EQ(main.layerById(ids.plainLayer)->property(QStringLiteral("transform.position"))->keyframes.size(), 2);
    EXPECT_EQ(main.layerById(ids.plainLayer)->property(QStringLiteral("transform.opacity"))->keyframes.size(), 2);

    const Layer& precompLayer = *main.layerById(ids.precompLayer);
    EXPECT_EQ(precompLayer.source, ids.precompItem);
    EXPECT_TRUE(snapshot.isPrecompLayer(precompLayer));
    const qv::model::Composition* pre = snapshot.compositionById(ids.precompItem);
    ASSERT_NE(pre, nullptr);
    EXPECT_EQ(snapshot.itemById(ids.precompItem)->name, QStringLiteral("Pre"));
    ASSERT_EQ(pre->layers.size(), 1);
    EXPECT_EQ(pre->layers.first()->id, ids.precompInnerLayer);

    // The hand-made footage records must say what an import would read from the files.
    for (const Id itemId : {ids.footageItem, ids.audioItem}) {
        const qv::model::Item* item = snapshot.itemById(itemId);
        ASSERT_NE(item, nullptr);
        SCOPED_TRACE(item->name.toStdString());
        qv::model::ItemFootage probed;
        // Probing the recorded path gives what an import would read. The duration may differ by up
        // to 0.05 s; every other field must match exactly.
        ASSERT_TRUE(qv::services::probeFootage(item->footage.path, false, nullptr, nullptr, &probed, nullptr, &error))
            << error.toStdString();
        EXPECT_EQ(item->footage.path, probed.path);
        EXPECT_EQ(item->footage.kind, probed.kind);
        EXPECT_EQ(item->footage.hasVideo, probed.hasVideo);
        EXPECT_EQ(QSize(item->footage.width, item->footage.height), QSize(probed.width, probed.height));
        EXPECT_EQ(item->footage.frameRate, probed.frameRate);
        EXPECT_NEAR(item->footage.duration, probed.duration, 0.05);
        // Both the footage item and the audio item must carry audio.
        EXPECT_TRUE(probed.hasAudio);
        EXPECT_EQ(item->footage.hasAudio, probed.hasAudio);
        EXPECT_EQ(item->footage.audioChannels, probed.audioChannels);
        EXPECT_EQ(item->footage.audioSampleRate, probed.audioSampleRate);
    }
    EXPECT_EQ(snapshot.itemById(ids.footageItem)->footage.kind, qv::model::FootageKindVideo);
    EXPECT_EQ(main.layerById(ids.footageLayer)->source, ids.footageItem);
    EXPECT_EQ(main.layerById(ids.audioLayer)->source, ids.audioItem);

    const Layer& expressionLayer = *main.layerById(ids.expressionLayer);
    ASSERT_FALSE(expressionLayer.property(ids.expressionPath)->expression.isEmpty());
    // The context evaluates the main composition at 1.0 second.
    qv::render::ExpressionEngine engine(2000);
    const qv::model::EvalContext context(snapshot, ids.mainComp, 1.0, &engine);
    const QPointF source = context.pointValue(*main.layerById(ids.expressionSourceLayer), ids.expressionSourcePath);
    EXPECT_EQ(source, QPointF(480, 270));
    // The result differs from the property's static value, so it came from the expression, and it
    // equals the source layer's point.
    EXPECT_NE(context.pointValue(expressionLayer, ids.expressionPath),
              expressionLayer.property(ids.expressionPath)->value.toPointF());
    EXPECT_EQ(context.pointValue(expressionLayer, ids.expressionPath), source);
    EXPECT_TRUE(engine.errors().isEmpty());
}

TEST_F(TimelineProjectTest, ViewerPanelStubAnswersCallsByName)
{
    QObject host;
    auto* stub = new qv::test::ViewerPanelStub(&host);
    // The stub is found among the host's children by the object name viewerPanel, and the host
    // deletes it as its parent.
    QObject* found = host.findChild<QObject*>(QStringLiteral("viewerPanel"));
    ASSERT_EQ(found, stub);
    bool answer = false;
    // Each method is invoked by name with a qlonglong id; it must return true and record that id
    // in its own list.
    ASSERT_TRUE(QMetaObject::invokeMethod(found, "openLayerViewer", Q_RETURN_ARG(bool, answer), Q_ARG(qlonglong, 7)));
    EXPECT_TRUE(answer);
    answer = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(found, "openFootageViewer", Q_RETURN_ARG(bool, answer), Q_ARG(qlonglong, 3)));
    EXPECT_TRUE(answer);
    EXPECT_EQ(stub->openedLayers, (QList<qlonglong>{7}));
    EXPECT_EQ(stub->openedFootage, (QList<qlonglong>{3}));
}
