/*
 * Checks the defaults of the model records (composition, comp settings, layer, item, footage,
 * project settings) and how project snapshots share data. Two helpers build a composition item
 * whose layers each carry a transform list with keyframes, an audio list and a mask. The last two
 * tests copy records along the path from project to one layer and compare pointers and Qt
 * container sharing (isSharedWith). Objects off that path must stay the very same objects, which
 * shows that an edit copies only what it changes.
 */
#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QPointF>

#include <memory>

namespace qv::model {
namespace {

// CompSettings must match Composition field by field, so a changed default in one record has to be
// made in the other as well.
TEST(RecordsTest, DefaultCompositionAndCompSettings)
{
    const Composition comp;
    EXPECT_EQ(comp.id, 0);
    EXPECT_EQ(comp.size, QSize(1920, 1080));
    EXPECT_EQ(comp.frameRate, (FrameRate{30, 1}));
    EXPECT_EQ(comp.duration, 10.0);
    EXPECT_EQ(comp.startTimecode, 0.0);
    EXPECT_EQ(comp.background, QColor(Qt::black));
    EXPECT_EQ(comp.workArea.first, 0.0);
    EXPECT_EQ(comp.workArea.second, 10.0);
    EXPECT_EQ(comp.shutterAngle, 180.0);
    EXPECT_EQ(comp.shutterPhase, -90.0);
    EXPECT_EQ(comp.samplesPerFrame, 16);
    EXPECT_EQ(comp.adaptiveSampleLimit, 128);
    // The flags are joined into one expectation, so a failure does not say which flag was set.
    EXPECT_FALSE(comp.hideShy || comp.enableMotionBlur || comp.draft);
    EXPECT_TRUE(comp.markers.isEmpty() && comp.guides.isEmpty() && comp.layers.isEmpty() && comp.extra.isEmpty());

    const CompSettings settings;
    EXPECT_EQ(settings.name, QStringLiteral("Comp 1"));
    EXPECT_EQ(settings.size, comp.size);
    EXPECT_EQ(settings.frameRate, comp.frameRate);
    EXPECT_EQ(settings.duration, comp.duration);
    EXPECT_EQ(settings.background, comp.background);
    EXPECT_EQ(settings.shutterAngle, comp.shutterAngle);
    EXPECT_EQ(settings.shutterPhase, comp.shutterPhase);
    EXPECT_EQ(settings.samplesPerFrame, comp.samplesPerFrame);
    EXPECT_EQ(settings.adaptiveSampleLimit, comp.adaptiveSampleLimit);
}

TEST(RecordsTest, DefaultLayerIsAnEmptyNullLayer)
{
    const Layer layer;
    EXPECT_EQ(layer.type, LayerTypeNull);
    EXPECT_EQ(layer.stretch, 100.0);
    EXPECT_EQ(layer.in, 0.0);
    EXPECT_EQ(layer.out, 0.0);
    EXPECT_EQ(layer.source, 0);
    EXPECT_EQ(layer.parent, 0);
    EXPECT_EQ(layer.matte, 0);
    EXPECT_EQ(layer.blendMode, BlendModeNormal);
    EXPECT_EQ(layer.matteType, TrackMatteTypeNone);
    EXPECT_EQ(layer.autoOrient, AutoOrientOff);
    EXPECT_FALSE(layer.preserveTransparency || layer.separated || layer.timeRemapEnabled);

    // By default only video, audio and effects are on; every other switch is off.
    const LayerSwitches& s = layer.switches;
    EXPECT_TRUE(s.video && s.audio && s.effects);
    EXPECT_EQ(s.quality, QualityBest);
    EXPECT_FALSE(s.solo || s.locked || s.shy || s.motionBlur || s.adjustment || s.guide || s.collapse || s.threeD ||
                 s.frameBlending);

    EXPECT_TRUE(layer.transform.isEmpty() && layer.audio.isEmpty() && layer.masks.isEmpty() &&
                layer.effects.isEmpty() && layer.markers.isEmpty() && layer.contents.isEmpty());
    EXPECT_TRUE(layer.text.properties.isEmpty() && layer.text.animators.isEmpty());
    EXPECT_EQ(layer.text.pathMask, 0);
    // An invalid QVariant means time remap starts with no static value.
    EXPECT_FALSE(layer.timeRemap.value.isValid());
    EXPECT_TRUE(layer.timeRemap.keyframes.isEmpty());
}

TEST(RecordsTest, DefaultItemAndFootage)
{
    const ItemFootage footage;
    EXPECT_EQ(footage.kind, FootageKindStill);
    EXPECT_EQ(footage.frameRate, (FrameRate{30, 1}));
    EXPECT_EQ(footage.frameRateOverride, (FrameRate{30, 1}));
    EXPECT_FALSE(footage.frameRateOverridden);
    EXPECT_EQ(footage.alphaMode, AlphaModeStraight);
    EXPECT_EQ(footage.matteColor, QColor(Qt::black));
    EXPECT_EQ(footage.loopCount, 1);
    EXPECT_FALSE(footage.hasVideo || footage.hasAudio || footage.hasAlpha || footage.missing);

    const Item item;
    EXPECT_EQ(item.type, ItemTypeFolder);
    EXPECT_FALSE(item.solidSize.isValid());
    EXPECT_EQ(item.solidColor, QColor(Qt::black));
    EXPECT_EQ(item.composition, nullptr);
    EXPECT_EQ(item.footage, footage);
}

TEST(RecordsTest, DefaultProjectSettingsCarryTheLabelTable)
{
    const ProjectSettings settings;
    EXPECT_EQ(settings.sampleRate, 48000);
    EXPECT_EQ(settings.stillDuration, 0.0);
    EXPECT_EQ(settings.sequenceFrameRate, (FrameRate{30, 1}));
    // ASSERT rather than EXPECT, so first() and last() below are never called on a list of the
    // wrong size.
    ASSERT_EQ(settings.labelNames.size(), 17);
    ASSERT_EQ(settings.labelColors.size(), 17);
    EXPECT_EQ(settings.labelNames.first(), QStringLiteral("None"));
    EXPECT_EQ(settings.labelNames.last(), QStringLiteral("Dark Green"));
    // The colour table must equal defaultLabelColors(), so that function and the settings default
    // cannot drift apart.
    EXPECT_EQ(settings.labelColors, defaultLabelColors());
}

// A default snapshot and one built from a null pointer must both point at one common empty
// ProjectData. Dereferencing a snapshot therefore never meets null, and that project still has the
// 17 default labels.
TEST(RecordsTest, DefaultAndNullSnapshotsShareOneEmptyProject)
{
    const ProjectSnapshot a;
    const ProjectSnapshot b;
    const ProjectSnapshot fromNull{std::shared_ptr<const ProjectData>()};
    EXPECT_EQ(a.shared().get(), b.shared().get());
    EXPECT_EQ(fromNull.shared().get(), a.shared().get());
    EXPECT_TRUE(a->items.isEmpty());
    EXPECT_EQ(a->settings.labelNames.size(), 17);

    // A non-null pointer must be kept as given, not copied.
    const auto own = std::make_shared<const ProjectData>();
    EXPECT_EQ(ProjectSnapshot(own).shared(), own);
}

// A layer with a transform list, an audio list and a mask, so sharing of each list shows.
std::shared_ptr<const Layer> layerWithLists(Id id)
{
    // The metas are static, so every layer built here points at the same three PropertyMeta
    // objects on every call.
    static const PropertyMetaPtr position =
        std::make_shared<const PropertyMeta>("position", "Position", ValueTypeVec2, QPointF(960, 540));
    static const PropertyMetaPtr opacity =
        std::make_shared<const PropertyMeta>("opacity", "Opacity", ValueTypePercent, 100.0);
    static const PropertyMetaPtr levels =
        std::make_shared<const PropertyMeta>("audioLevels", "Audio Levels", ValueTypeScalar, 0.0);

    auto layer = std::make_shared<Layer>();
    layer->id = id;
    layer->type = LayerTypeSolid;
    layer->name = QStringLiteral("Layer %1").arg(id);
    // The first keyframe keeps its default time. The second sits at t 1.0 and moves x from 0 to
    // 100, so position has a non-empty keyframe list whose sharing can be checked.
    Property moving(position);
    Keyframe first;
    first.v = QPointF(0, 0);
    Keyframe second;
    second.t = 1.0;
    second.v = QPointF(100, 0);
    moving.keyframes = {first, second};
    layer->transform = {moving, Property(opacity)};
    layer->audio = {Property(levels)};
    Mask mask;
    // Mask ids are the layer id times 100, so layer 11 gets mask 1100.
    mask.id = id * 100;
    layer->masks = {mask};
    return layer;
}

// The item and its composition take the same id, and layers are appended in the order of layerIds.
std::shared_ptr<const Item> makeCompItem(Id id, std::initializer_list<Id> layerIds)
{
    auto comp = std::make_shared<Composition>();
    comp->id = id;
    for (Id layerId : layerIds)
        comp->layers.append(layerWithLists(layerId));
    auto item = std::make_shared<Item>();
    item->id = id;
    item->type = ItemTypeComposition;
    item->name = QStringLiteral("Comp %1").arg(id);
    item->composition = comp;
    return item;
}

TEST(RecordsTest, ReplacingALayerInACopiedCompositionLeavesTheFirstUnchanged)
{
    const std::shared_ptr<const Item> item = makeCompItem(1, {10, 11, 12});
    const Composition& first = *item->composition;

    // Copying the composition copies its list of layer pointers, so the copy can replace a slot
    // without touching the first composition.
    Composition copy = first;
    copy.layers[1] = layerWithLists(99);

    ASSERT_EQ(first.layers.size(), 3);
    EXPECT_EQ(first.layers[1]->id, 11);
    EXPECT_EQ(copy.layers[1]->id, 99);
    // The slots that were not replaced still point at the very same Layer objects.
    EXPECT_EQ(copy.layers[0].get(), first.layers[0].get());
    EXPECT_EQ(copy.layers[2].get(), first.layers[2].get());
}

TEST(RecordsTest, EditingOnePropertyCopiesOnlyThePathToIt)
{
    auto base = std::make_shared<ProjectData>();
    base->items = {makeCompItem(1, {10, 11, 12}), makeCompItem(2, {20, 21})};
    const ProjectSnapshot before(base);

    // The edit of layer 11's opacity: copy the project, the item, the composition and the layer.
    auto data = std::make_shared<ProjectData>(before.data());
    auto item = std::make_shared<Item>(*data->items[0]);
    auto comp = std::make_shared<Composition>(*item->composition);
    auto layer = std::make_shared<Layer>(*comp->layers[1]);
    // setPropertyValue returns false when no entry has that id; ASSERT stops the test before a
    // layer that was not edited is published.
    ASSERT_TRUE(setPropertyValue(layer->transform, u"opacity", 50.0));
    comp->layers[1] = layer;
    item->composition = comp;
    data->items[0] = item;
    const ProjectSnapshot after(data);

    const Layer& oldLayer = *before->items[0]->composition->layers[1];
    const Layer& newLayer = *after->items[0]->composition->layers[1];

    // The previous state is untouched.
    EXPECT_EQ(findProperty(oldLayer.transform, u"opacity")->value, QVariant(100.0));
    EXPECT_EQ(findProperty(newLayer.transform, u"opacity")->value, QVariant(50.0));
    EXPECT_NE(before->items[0].get(), after->items[0].get());
    EXPECT_NE(before->items[0]->composition.get(), after->items[0]->composition.get());

    // Everything off the path is shared.
    EXPECT_EQ(after->items[1].get(), before->items[1].get());
    const auto& oldLayers = before->items[0]->composition->layers;
    const auto& newLayers = after->items[0]->composition->layers;
    EXPECT_EQ(newLayers[0].get(), oldLayers[0].get());
    EXPECT_EQ(newLayers[2].get(), oldLayers[2].get());
    // The settings were copied along with ProjectData, yet the label list still shares its storage
    // with the old one.
    EXPECT_TRUE(after->settings.labelNames.isSharedWith(before->settings.labelNames));

    // Inside the edited layer only the transform list was detached; its untouched property
    // still shares its keyframes and every property its entry.
    EXPECT_TRUE(newLayer.audio.isSharedWith(oldLayer.audio));
    EXPECT_TRUE(newLayer.masks.isSharedWith(oldLayer.masks));
    EXPECT_FALSE(newLayer.transform.isSharedWith(oldLayer.transform));
    // Index 0 is position. Editing opacity detached the transform list, but position's keyframe
    // list is still shared.
    EXPECT_TRUE(newLayer.transform[0].keyframes.isSharedWith(oldLayer.transform[0].keyframes));
    // Index 1 is opacity: its value changed, but it still points at the same meta object.
    EXPECT_EQ(newLayer.transform[1].metaPtr.get(), oldLayer.transform[1].metaPtr.get());
}

} // namespace
} // namespace qv::model
