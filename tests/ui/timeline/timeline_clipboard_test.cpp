/*
 * Checks the copy and paste path of the timeline. controller->copy() fills the shared payload
 * returned by ui::timelineClipboard() and publishes the same record as JSON under kFormat on the
 * system clipboard. paste() applies the payload by its kind: layers, keyframes, effects, shapes or
 * masks. In the cases shown here, each paste that changes the project records one undo entry, and
 * refused targets are reported as status messages. readTimelineClipboard parses the system
 * clipboard and keeps the payload when the content is foreign or malformed. The fixture resets
 * both the payload and the system clipboard before each test, because both outlive a single test.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "support/keyframe_builders.h"
#include "support/qt_printers.h"
#include "support/timeline_fixture.h"
#include "ui/timeline/timeline_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPointF>
#include <QRectF>
#include <gtest/gtest.h>

#include <limits>

namespace timeline_clipboard_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimelineController;

// The MIME type under which the timeline publishes its JSON record, and which the reader looks
// for.
const QString kFormat = QString::fromLatin1(ui::timelineFragmentMimeType);
const QString kOpacity = QStringLiteral("transform.opacity");
const QString kRotation = QStringLiteral("transform.rotation");
const QString kPosition = QStringLiteral("transform.position");

class TimelineClipboardTest : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        test::TimelineTest::SetUp();
        // The payload is a shared object reached by reference. Resetting it stops a copy from one
        // test from being pasted in the next.
        ui::timelineClipboard() = ui::TimelineClipboard();
        QGuiApplication::clipboard()->clear();
    }

    static QByteArray clipboardBytes()
    {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        // Returns an empty array when the clipboard holds no data, or none in kFormat, so tests
        // can compare bytes directly.
        return mime ? mime->data(kFormat) : QByteArray();
    }

    static void putOnClipboard(const QString& format, const QByteArray& bytes)
    {
        // The clipboard takes ownership of the QMimeData passed to setMimeData, so it is not
        // deleted here.
        auto* mime = new QMimeData;
        mime->setData(format, bytes);
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    const model::Layer* layer(Id id, Id comp = 0)
    {
        // The returned pointer points into layerState, which the next call replaces. Values needed
        // across calls are copied, as with the shape nodes and copiedTwo below.
        layerState = project().snapshot();
        // A comp of 0 stands for the main composition.
        return layerState.layerById(comp ? comp : sample.mainComp, id);
    }

    QList<double> keyTimes(Id layerId, const QString& path, Id comp = 0)
    {
        QList<double> times;
        // A missing layer or property gives an empty list rather than a failure, so tests can
        // assert emptiness.
        if (const model::Layer* found = layer(layerId, comp)) {
            if (const model::Property* property = found->property(path)) {
                for (const model::Keyframe& key : property->keyframes)
                    times.append(key.t);
            }
        }
        return times;
    }

    QList<model::KeyRef> keysOf(Id layerId, const QString& path)
    {
        QList<model::KeyRef> keys;
        // Every key found becomes a reference in the main composition, ready for
        // selection().setKeyframes.
        for (const double t : keyTimes(layerId, path))
            keys.append({sample.mainComp, layerId, path, t});
        return keys;
    }

    void setKeys(Id layerId, const QString& path, const QList<model::Keyframe>& keys)
    {
        // ASSERT inside a void helper only returns from the helper. The failure is recorded, but
        // the calling test keeps running.
        ASSERT_TRUE(project().setKeyframes({sample.mainComp, layerId, path}, keys))
            << project().lastError().toStdString();
    }

    void selectOnly(const QList<Id>& layers)
    {
        // The selection and the controller's selected property rows are cleared separately,
        // because copy looks at both.
        selection().clear();
        controller->setSelectedProperties({});
        selection().setLayers(layers);
    }

    Id addMask(Id layerId, const QString& name)
    {
        // Adds a 50 × 50 mask at (10, 10) in add mode. An id of 0 reports a failure, with the
        // project's error text.
        const Id mask = project().addMaskFromPath(
            sample.mainComp, layerId, model::PathShape::fromRect(QRectF(10, 10, 50, 50)), name, model::MaskModeAdd);
        EXPECT_NE(mask, 0) << project().lastError().toStdString();
        return mask;
    }

    model::ProjectSnapshot layerState;
};

// A layer copy sets the baseline. Each case then copies a selection with nothing copyable: nothing
// at all, a transform group row, or a mask row on a layer outside the main composition. Every such
// copy must leave the published bytes and the payload untouched.
TEST_F(TimelineClipboardTest, CopyWithoutAnythingToCopyKeepsPayloadAndSystemClipboard)
{
    selectOnly({sample.plainLayer});
    controller->copy();
    const QByteArray published = clipboardBytes();
    ASSERT_FALSE(published.isEmpty());
    ASSERT_EQ(ui::timelineClipboard().kind, QStringLiteral("layers"));
    const QJsonArray parts = ui::timelineClipboard().parts;

    const struct
    {
        const char* name;
        QList<TimelineController::SelectedProperty> rows;
    } cases[] = {
        {"nothing selected", {}},
        {"a transform row", {{sample.plainLayer, QStringLiteral("transform")}}},
        {"a mask row of a layer in another composition", {{sample.precompInnerLayer, QStringLiteral("masks/1")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        selectOnly({});
        controller->setSelectedProperties(c.rows);
        controller->copy();
        EXPECT_EQ(clipboardBytes(), published);
        EXPECT_EQ(ui::timelineClipboard().kind, QStringLiteral("layers"));
        EXPECT_EQ(ui::timelineClipboard().parts, parts);
    }

    // The kept payload is what a paste repeats.
    selectOnly({});
    // Pasting with nothing selected repeats the kept layer copy. It gives a new layer named
    // "Plain" with a fresh id, and that layer becomes the selection.
    controller->paste();
    ASSERT_EQ(selection().layers().size(), 1);
    const model::Layer* pasted = layer(selection().layers().first());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->name, QStringLiteral("Plain"));
    EXPECT_NE(pasted->id, sample.plainLayer);
}

// Keys: Controller's rotation at 2 and 3 s, Solid's opacity at 0.5 and 2 s, Plain's opacity at 1
// and 4 s. The earliest key is at 0.5 s, so the offsets are 2 − 0.5 = 1.5, 0 and 1 − 0.5 = 0.5.
TEST_F(TimelineClipboardTest, KeyframesOfThreeLayersAreCopiedTopDownWithOffsetsToTheEarliestKey)
{
    // Stack order: Controller, then Solid, then Plain (keys at 1 and 4 s). Solid holds the earliest key.
    setKeys(sample.nullLayer, kRotation, {test::key(2.0, 0.0), test::key(3.0, 90.0)});
    setKeys(sample.solidLayer, kOpacity, {test::key(0.5, 10.0), test::key(2.0, 60.0)});
    // Keys are gathered bottom-up on purpose. The payload must still list the layers top-down.
    QList<model::KeyRef> keys = keysOf(sample.plainLayer, kOpacity);
    keys += keysOf(sample.solidLayer, kOpacity);
    keys += keysOf(sample.nullLayer, kRotation);
    ASSERT_EQ(keys.size(), 6);
    selection().setKeyframes(keys);

    controller->copy();

    const ui::TimelineClipboard& payload = ui::timelineClipboard();
    EXPECT_EQ(payload.kind, QStringLiteral("keyframes"));
    EXPECT_EQ(payload.sourceComp, sample.mainComp);
    EXPECT_EQ(payload.sourceLayers, (QList<Id>{sample.nullLayer, sample.solidLayer, sample.plainLayer}));
    EXPECT_EQ(payload.offsets, (QList<double>{1.5, 0.0, 0.5}));
    ASSERT_EQ(payload.parts.size(), 3);

    // The system clipboard carries the same record in plain JSON numbers.
    const QJsonObject published = QJsonDocument::fromJson(clipboardBytes()).object();
    EXPECT_EQ(published.value(QStringLiteral("kind")).toString(), QStringLiteral("keyframes"));
    EXPECT_EQ(published.value(QStringLiteral("parts")).toArray(), payload.parts);
    EXPECT_EQ(published.value(QStringLiteral("sourceLayers")).toArray(),
              (QJsonArray{double(sample.nullLayer), double(sample.solidLayer), double(sample.plainLayer)}));
    EXPECT_EQ(published.value(QStringLiteral("offsets")).toArray(), (QJsonArray{1.5, 0.0, 0.5}));
    EXPECT_EQ(published.value(QStringLiteral("sourceComp")).toDouble(), double(sample.mainComp));
}

TEST_F(TimelineClipboardTest, KeyframesOfTwoLayersPasteOntoTheirSourcesOrOntoSelectedLayers)
{
    // Solid's opacity is set to a single key at 0.5 s. Plain keeps its keys at 1 and 4 s, so the
    // offsets are Solid 0 and Plain 0.5.
    setKeys(sample.solidLayer, kOpacity, {test::key(0.5, 10.0)});
    selection().setKeyframes(keysOf(sample.plainLayer, kOpacity) + keysOf(sample.solidLayer, kOpacity));
    controller->copy();
    ASSERT_EQ(ui::timelineClipboard().offsets, (QList<double>{0.0, 0.5}));

    // In the same composition with nothing selected: back onto Solid and Plain, keeping the half second between.
    selectOnly({});
    controller->setCurrentTime(6.0);
    const int entries = project().historyIndex();
    // Pasting at 6 s puts Solid's key at 6.0 and Plain's keys at 6.5 and 9.5, keeping the 3 s
    // between them. Everything is one "Paste Keyframes" entry.
    controller->paste();
    EXPECT_EQ(project().historyIndex(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Paste Keyframes"));
    EXPECT_EQ(keyTimes(sample.solidLayer, kOpacity), (QList<double>{0.5, 6.0}));
    EXPECT_EQ(keyTimes(sample.plainLayer, kOpacity), (QList<double>{1.0, 4.0, 6.5, 9.5}));

    // Elsewhere nothing names the layers to paste onto, unless exactly one layer per part is selected.
    const Id other = addComposition(QStringLiteral("Other"));
    const Id lower = addNullLayer(other);
    const Id upper = addNullLayer(other);
    selection().setActiveComp(other);
    ASSERT_EQ(controller->compId(), other);
    controller->setCurrentTime(2.0);
    const int before = project().historyIndex();
    // In another composition with no layers selected there is no target, so the history index must
    // stay put.
    controller->paste();
    EXPECT_EQ(project().historyIndex(), before);
    EXPECT_TRUE(keyTimes(upper, kOpacity, other).isEmpty());
    EXPECT_TRUE(keyTimes(lower, kOpacity, other).isEmpty());

    // Two parts and two selected layers give one layer per part. Upper receives Solid's key at 2.0
    // and lower receives Plain's keys at 2.5 and 5.5, even though setLayers lists lower first.
    selection().setLayers({lower, upper});
    controller->paste();
    EXPECT_EQ(project().historyIndex(), before + 1);
    EXPECT_EQ(keyTimes(upper, kOpacity, other), (QList<double>{2.0}));
    EXPECT_EQ(keyTimes(lower, kOpacity, other), (QList<double>{2.5, 5.5}));
    // Both pastes above must finish without any status message.
    EXPECT_TRUE(recorded.statuses.isEmpty()) << recorded.statuses.join(u'\n').toStdString();
}

TEST_F(TimelineClipboardTest, OneTrackGoesOntoTheSelectedPropertyElseItsOwnPathElseWarns)
{
    const model::Layer* shape = layer(sample.shapeLayer);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->contents.size(), 1);
    // The size path of the rectangle, the first child of the shape layer's only group. Its keys at
    // 0 and 1 s land at 2 and 3 s when pasted at 2 s.
    const QString rectangleSize = QStringLiteral("contents/%1/size").arg(shape->contents.first().contents.first().id);
    setKeys(sample.shapeLayer, rectangleSize, {test::key(0.0, QPointF(10, 20)), test::key(1.0, QPointF(30, 40))});
    const model::Layer* matte = layer(sample.matteLayer);
    ASSERT_NE(matte, nullptr);
    const QString ellipseSize = QStringLiteral("contents/%1/size").arg(matte->contents.first().contents.first().id);

    // Each case copies one track and pastes it at 2 s onto the selected properties. In the third
    // case, Plain's rotation neither fits the size track nor has a property at that path, so the
    // status is reported. The ellipse size on the matte layer then takes the keys.
    const struct
    {
        const char* name;
        Id sourceLayer;
        QString sourcePath;
        QList<model::PropertyRef> targets;
        // Where the keys land, at 2 and 5 s or 2 and 3 s.
        Id landsOn;
        QString landingPath;
        QString message;
    } cases[] = {
        {"a compatible property",
         sample.plainLayer,
         kOpacity,
         {{sample.mainComp, sample.solidLayer, kRotation}},
         sample.solidLayer,
         kRotation,
         QString()},
        {"an incompatible property: the track's own",
         sample.plainLayer,
         kOpacity,
         {{sample.mainComp, sample.solidLayer, kPosition}},
         sample.solidLayer,
         kOpacity,
         QString()},
        {"neither fits, then a second property that does",
         sample.shapeLayer,
         rectangleSize,
         {{sample.mainComp, sample.plainLayer, kRotation}, {sample.mainComp, sample.matteLayer, ellipseSize}},
         sample.matteLayer,
         ellipseSize,
         QStringLiteral("The layer has no property '%1'.").arg(rectangleSize)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        selectOnly({});
        selection().setKeyframes(keysOf(c.sourceLayer, c.sourcePath));
        controller->copy();
        ASSERT_EQ(ui::timelineClipboard().parts.size(), 1);

        selectOnly({});
        selection().setProperties(c.targets);
        controller->setCurrentTime(2.0);
        // Statuses are cleared per case, so only this paste's message is compared.
        recorded.statuses.clear();
        const int entries = project().historyIndex();
        controller->paste();

        // Even when one target is refused, the paste records exactly one entry.
        EXPECT_EQ(project().historyIndex(), entries + 1);
        const QList<double> landed = keyTimes(c.landsOn, c.landingPath);
        EXPECT_EQ(landed.size(), 2);
        EXPECT_TRUE(landed.contains(2.0));
        EXPECT_EQ(recorded.statuses, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Undo resets the project so each case starts from the same keys.
        ASSERT_TRUE(project().undo());
    }
}

TEST_F(TimelineClipboardTest, EffectsPastedOntoSeveralLayersAreOneUndoStep)
{
    // Puts a Gaussian blur on Plain, whose effect row is then copied alone, so the payload kind is
    // "effects".
    const Id blur = project().addEffect(sample.mainComp, sample.plainLayer, QStringLiteral("fy.gaussianBlur"), -1);
    ASSERT_NE(blur, 0) << project().lastError().toStdString();
    selectOnly({});
    controller->setSelectedProperties({{sample.plainLayer, QStringLiteral("effects/%1").arg(blur)}});
    controller->copy();
    ASSERT_EQ(ui::timelineClipboard().kind, QStringLiteral("effects"));

    // The audio layer refuses; the others keep what they received.
    const QList<Id> targets{sample.textLayer, sample.shapeLayer, sample.solidLayer, sample.audioLayer};
    selectOnly(targets);
    const int entries = project().historyIndex();
    // One paste onto four layers records one "Paste Effects" entry. The audio layer only adds a
    // status message.
    controller->paste();
    EXPECT_EQ(project().historyIndex(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Paste Effects"));
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("An audio layer cannot have effects.")});
    QList<Id> copies;
    // mid(0, 3) leaves out the audio layer. Each of the other layers must hold its own copy with a
    // fresh id, different from the others and from the blur.
    for (const Id target : targets.mid(0, 3)) {
        const model::Layer* pasted = layer(target);
        ASSERT_NE(pasted, nullptr);
        ASSERT_EQ(pasted->effects.size(), 1);
        EXPECT_EQ(pasted->effects.first().matchName, QStringLiteral("fy.gaussianBlur"));
        EXPECT_FALSE(copies.contains(pasted->effects.first().id));
        copies.append(pasted->effects.first().id);
    }
    EXPECT_FALSE(copies.contains(blur));

    // One undo must strip the effect from every target.
    ASSERT_TRUE(project().undo());
    for (const Id target : targets)
        EXPECT_TRUE(layer(target)->effects.isEmpty());
}

TEST_F(TimelineClipboardTest, ShapesPastedOntoASelectedGroupLandAtItsFrontInCopyOrder)
{
    // The group holds a rectangle and a fill. Both are copied by value, because later calls to
    // layer() replace the snapshot they came from.
    const model::ShapeNode group = layer(sample.shapeLayer)->contents.first();
    ASSERT_EQ(group.contents.size(), 2);
    const model::ShapeNode rectangle = group.contents.at(0);
    const model::ShapeNode fill = group.contents.at(1);
    selectOnly({});
    // Fill first: the copy's order, not the layer's, is what a paste keeps.
    controller->setSelectedProperties({{sample.shapeLayer, QStringLiteral("contents/%1").arg(fill.id)},
                                       {sample.shapeLayer, QStringLiteral("contents/%1").arg(rectangle.id)}});
    controller->copy();
    ASSERT_EQ(ui::timelineClipboard().kind, QStringLiteral("shapes"));
    ASSERT_EQ(ui::timelineClipboard().parts.size(), 2);

    const model::ShapeNode ellipseGroup = layer(sample.matteLayer)->contents.first();
    selection().clear();
    selection().setLayers({sample.matteLayer, sample.plainLayer});
    controller->setSelectedProperties({{sample.matteLayer, QStringLiteral("contents/%1").arg(ellipseGroup.id)}});
    const int entries = project().historyIndex();
    // With a group row selected, the copied shapes go to the front of that group: fill, then
    // rectangle, then the group's two existing children. That makes 4 in total, and the pasted
    // nodes get fresh ids.
    controller->paste();

    EXPECT_EQ(project().historyIndex(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Paste Shapes"));
    const model::Layer* matte = layer(sample.matteLayer);
    ASSERT_EQ(matte->contents.size(), 1);
    const QList<model::ShapeNode>& inside = matte->contents.first().contents;
    ASSERT_EQ(inside.size(), 4);
    EXPECT_EQ(inside.at(0).type, fill.type);
    EXPECT_EQ(inside.at(0).properties, fill.properties);
    EXPECT_EQ(inside.at(1).type, rectangle.type);
    EXPECT_EQ(inside.at(1).properties, rectangle.properties);
    EXPECT_EQ(inside.at(2).id, ellipseGroup.contents.at(0).id);
    EXPECT_NE(inside.at(0).id, fill.id);
    EXPECT_NE(inside.at(1).id, rectangle.id);
    // The solid is no shape layer and is left alone, without a word.
    EXPECT_TRUE(layer(sample.plainLayer)->contents.isEmpty());
    EXPECT_TRUE(recorded.statuses.isEmpty());
}

TEST_F(TimelineClipboardTest, MasksPasteAfterTheTargetsOwnInCopyOrder)
{
    // Plain gets One and then Two, and Solid gets its own mask, so the paste must go after Own.
    const Id one = addMask(sample.plainLayer, QStringLiteral("One"));
    const Id two = addMask(sample.plainLayer, QStringLiteral("Two"));
    addMask(sample.solidLayer, QStringLiteral("Own"));
    selectOnly({});
    controller->setSelectedProperties({{sample.plainLayer, QStringLiteral("masks/%1").arg(two)},
                                       {sample.plainLayer, QStringLiteral("masks/%1").arg(one)}});
    // Two is copied before One. The pasted masks keep this order, not the layer's.
    controller->copy();
    ASSERT_EQ(ui::timelineClipboard().kind, QStringLiteral("masks"));

    selectOnly({sample.solidLayer, sample.audioLayer});
    const int entries = project().historyIndex();
    controller->paste();

    EXPECT_EQ(project().historyIndex(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Paste Masks"));
    // Two sits at index 1 on Plain because One was added first. Its properties must match Solid's
    // second mask.
    const model::Mask copiedTwo = layer(sample.plainLayer)->masks.at(1);
    QStringList names;
    for (const model::Mask& mask : layer(sample.solidLayer)->masks) {
        names.append(mask.name);
        EXPECT_NE(mask.id, one);
        EXPECT_NE(mask.id, two);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Own"), QStringLiteral("Two"), QStringLiteral("One")}));
    EXPECT_EQ(layer(sample.solidLayer)->masks.at(1).properties, copiedTwo.properties);
    // value(0) yields an empty string when no status was recorded, so a missing message fails the
    // comparison instead of crashing.
    EXPECT_EQ(recorded.statuses.value(0), QStringLiteral("An audio layer cannot have masks."));
}

TEST_F(TimelineClipboardTest, LayersRoundTripAsOneUndoEntryAndSelectThePastedLayers)
{
    selectOnly({sample.plainLayer, sample.solidLayer});
    controller->copy();
    const qsizetype count = controller->comp()->layers.size();
    const int entries = project().historyIndex();
    // Two copied layers are pasted as one "Paste 2 Layers" entry. They land at the top of the
    // stack in their top-down order, Solid above Plain, and become the selection.
    controller->paste();

    EXPECT_EQ(project().historyIndex(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Paste 2 Layers"));
    const model::ProjectSnapshot state = project().snapshot();
    const model::Composition* composition = state.compositionById(sample.mainComp);
    ASSERT_EQ(composition->layers.size(), count + 2);
    EXPECT_EQ(composition->layers.at(0)->name, QStringLiteral("Solid"));
    EXPECT_EQ(composition->layers.at(1)->name, QStringLiteral("Plain"));
    // The pasted Plain must carry the source layer's transform unchanged.
    EXPECT_EQ(composition->layers.at(1)->transform, state.layerById(sample.mainComp, sample.plainLayer)->transform);
    EXPECT_EQ(selection().layers(), (QList<Id>{composition->layers.at(0)->id, composition->layers.at(1)->id}));

    ASSERT_TRUE(project().undo());
    EXPECT_EQ(project().snapshot().compositionById(sample.mainComp)->layers.size(), count);
}

TEST_F(TimelineClipboardTest, OtherClipboardContentLeavesThePayload)
{
    selectOnly({sample.plainLayer});
    controller->copy();
    // A copy of the payload to compare against after each rejected read.
    const ui::TimelineClipboard kept = ui::timelineClipboard();

    const struct
    {
        const char* name;
        QString format;
        QByteArray bytes;
    } cases[] = {
        {"plain text", QStringLiteral("text/plain"), "{\"kind\":\"masks\",\"parts\":[{}]}"},
        {"not JSON", kFormat, "kind: masks"},
        {"a JSON array", kFormat, "[{\"kind\":\"masks\"}]"},
        {"an empty object", kFormat, "{}"},
        {"more than 64 MiB", kFormat,
         "{\"kind\":\"masks\",\"parts\":[{}],\"x\":\"" + QByteArray(64 * 1024 * 1024, 'a') + "\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        putOnClipboard(c.format, c.bytes);
        ui::readTimelineClipboard();
        EXPECT_EQ(ui::timelineClipboard().kind, kept.kind);
        EXPECT_EQ(ui::timelineClipboard().parts, kept.parts);
    }

    // Plain text on the system clipboard does not replace the payload, so the paste still produces
    // a "Plain" layer.
    QGuiApplication::clipboard()->setText(QStringLiteral("Plain"));
    selectOnly({});
    controller->paste();
    ASSERT_EQ(selection().layers().size(), 1);
    EXPECT_EQ(layer(selection().layers().first())->name, QStringLiteral("Plain"));
}

// Ids are read from JSON numbers. A value that is too large, negative, a string, null, or 2^53 =
// 9007199254740992 reads as 0. 2^53 − 1 is kept, and 12.9 truncates to 12.
TEST_F(TimelineClipboardTest, IdsADoubleCannotHoldReadAsZero)
{
    const struct
    {
        const char* text;
        Id id;
    } cases[] = {
        {"1e300", 0},
        {"-1e20", 0},
        {"-3", 0},
        {"9007199254740992", 0},
        {"\"12\"", 0},
        {"null", 0},
        {"9007199254740991", 9007199254740991},
        {"12.9", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray number(c.text);
        // The number is used both as the first source layer and as the source composition, so one
        // case checks both fields.
        putOnClipboard(kFormat, "{\"kind\":\"keyframes\",\"parts\":[{},{}],\"sourceLayers\":[" + number +
                                    ",7],\"offsets\":[0,0.5],\"sourceComp\":" + number + "}");
        ui::readTimelineClipboard();
        EXPECT_EQ(ui::timelineClipboard().kind, QStringLiteral("keyframes"));
        EXPECT_EQ(ui::timelineClipboard().sourceComp, c.id);
        // A bad id keeps its place, so the next part still finds its layer.
        EXPECT_EQ(ui::timelineClipboard().sourceLayers, (QList<Id>{c.id, 7}));
    }

    // NaN as a writer of the same record would put it.
    QJsonObject object{{QStringLiteral("kind"), QStringLiteral("keyframes")},
                       {QStringLiteral("parts"), QJsonArray{QJsonObject()}},
                       {QStringLiteral("sourceLayers"), QJsonArray{std::numeric_limits<double>::quiet_NaN()}},
                       {QStringLiteral("sourceComp"), std::numeric_limits<double>::quiet_NaN()}};
    putOnClipboard(kFormat, QJsonDocument(object).toJson(QJsonDocument::Compact));
    ui::readTimelineClipboard();
    EXPECT_EQ(ui::timelineClipboard().sourceComp, 0);
    EXPECT_EQ(ui::timelineClipboard().sourceLayers, QList<Id>{0});
}

} // namespace
} // namespace timeline_clipboard_test
