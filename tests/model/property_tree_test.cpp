/*
 * These tests check `buildPropertyTree`, which turns a `Layer` into a `PropertyNode` tree. Its
 * group nodes depend on the layer type and its leaves point at the layer's own `Property` objects,
 * not at copies. Fixed groups use dotted paths such as "transform.position". Items in lists
 * (animators, selectors, masks, effects, shape nodes) use their id after a slash, as in
 * "masks/7/path". The helpers collect child keys or paths, walk the tree in pre-order and build
 * layers from schema defaults; `richTextLayer` also registers a test effect so its parameters and
 * display name can appear. The last test checks the tree against `Layer::property` and
 * `forEachProperty`, so the tree and path lookup must agree.
 */
#include "model/property_tree.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/effect_schema.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/text_schema.h"

#include "support/qt_printers.h"

#include <QRectF>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace {

QStringList childKeys(const PropertyNode& node)
{
    QStringList keys;
    for (const PropertyNode& child : node.children)
        keys.append(child.key);
    return keys;
}

QStringList childPaths(const PropertyNode& node)
{
    QStringList paths;
    for (const PropertyNode& child : node.children)
        paths.append(child.path);
    return paths;
}

// Visits the node before its children, in pre-order.
void forEachNode(const PropertyNode& node, const std::function<void(const PropertyNode&)>& visit)
{
    visit(node);
    for (const PropertyNode& child : node.children)
        forEachNode(child, visit);
}

// The schema gives the type's default groups and properties. The id and name are set so tests can
// check the root node, for example "Layer 3".
Layer layerOfType(LayerType type, Id id)
{
    Layer layer = schema::makeLayer(type);
    layer.id = id;
    layer.name = QStringLiteral("Layer %1").arg(id);
    return layer;
}

// Adds an effect with one float parameter, "radius", to the registry instance. `makeEffect` can
// then build its parameter and the tree can show "Tree Glow" as its name.
void registerTreeEffect()
{
    core::EffectDescriptor descriptor;
    descriptor.id = QStringLiteral("test.treeGlow");
    descriptor.displayName = QStringLiteral("Tree Glow");
    descriptor.category = QStringLiteral("Test");
    core::ParamDescriptor radius;
    radius.key = QStringLiteral("radius");
    radius.label = QStringLiteral("Radius");
    radius.kind = core::ParamKindFloat;
    radius.defaultValue = 5.0;
    descriptor.params = {radius};
    effects::EffectRegistry::instance().add(descriptor, {}, {});
}

// A text layer with one animator and selector, a mask and two effects: every kind of inner node.
Layer richTextLayer()
{
    // This must run before `makeEffect`, or the glow effect would not get its radius parameter.
    registerTreeEffect();
    Layer layer = layerOfType(LayerTypeText, 1);
    TextAnimator animator = schema::makeTextAnimator(QStringLiteral("Fade"), {QStringLiteral("opacity")});
    animator.id = 4;
    // The selector is given an empty name, and the tree later shows it as "Range Selector 1".
    animator.selectors = {schema::makeRangeSelector(QString())};
    animator.selectors[0].id = 5;
    layer.text.animators = {animator};
    Mask mask = schema::makeMask(PathShape::fromRect(QRectF(0, 0, 10, 10)), QStringLiteral("Cut"));
    mask.id = 7;
    layer.masks = {mask};
    Effect glow = schema::makeEffect(QStringLiteral("test.treeGlow"));
    glow.id = 9;
    // This effect id is not registered. Its node falls back to the id for both key and name and
    // has no children.
    Effect missing = schema::makeEffect(QStringLiteral("fy.notRegisteredAnywhere"));
    missing.id = 10;
    layer.effects = {glow, missing};
    return layer;
}

TEST(PropertyTreeTest, SolidLayerHasOnlyItsTransform)
{
    const Layer layer = layerOfType(LayerTypeSolid, 3);
    const PropertyNode root = buildPropertyTree(layer);
    EXPECT_TRUE(root.path.isEmpty());
    EXPECT_EQ(root.key, QStringLiteral("layer"));
    EXPECT_EQ(root.name, QStringLiteral("Layer 3"));
    // The root id is the layer id, while fixed groups and their leaves get id 0.
    EXPECT_EQ(root.id, 3);
    EXPECT_TRUE(root.isGroup);
    ASSERT_EQ(childKeys(root), QStringList({"transform"}));

    const PropertyNode& transform = root.children.at(0);
    EXPECT_EQ(transform.path, QStringLiteral("transform"));
    EXPECT_EQ(transform.name, QStringLiteral("Transform"));
    EXPECT_EQ(transform.id, 0);
    EXPECT_EQ(childKeys(transform), QStringList({"anchorPoint", "position", "scale", "rotation", "opacity"}));
    const PropertyNode& position = transform.children.at(1);
    EXPECT_EQ(position.path, QStringLiteral("transform.position"));
    EXPECT_EQ(position.name, QStringLiteral("Position"));
    EXPECT_FALSE(position.isGroup);
    EXPECT_EQ(position.id, 0);
    // The leaf points at the `Property` inside `layer.transform`, not at a copy.
    EXPECT_EQ(position.property, findProperty(layer.transform, u"position"));
    EXPECT_TRUE(position.children.isEmpty());
}

TEST(PropertyTreeTest, SeparatedPositionShowsItsTwoCoordinates)
{
    Layer layer = layerOfType(LayerTypeNull, 2);
    // With separated position, the x and y coordinates take the place of "position" in the same
    // slot.
    layer.separated = true;
    const PropertyNode root = buildPropertyTree(layer);
    EXPECT_EQ(childKeys(root.children.at(0)),
              QStringList({"anchorPoint", "xPosition", "yPosition", "scale", "rotation", "opacity"}));
    EXPECT_EQ(root.children.at(0).children.at(1).name, QStringLiteral("X Position"));
}

TEST(PropertyTreeTest, GroupsFollowTheLayerType)
{
    struct Case
    {
        LayerType type;
        QStringList groups;
    };
    const Case cases[] = {
        {LayerTypeFootage, {"transform", "audio"}},
        {LayerTypeSolid, {"transform"}},
        {LayerTypeText, {"text", "transform"}},
        {LayerTypeShape, {"contents", "transform"}},
        {LayerTypeNull, {"transform"}},
        {LayerTypeAudio, {"audio"}},
    };
    for (const Case& c : cases) {
        // `nameOf` turns the enum into a readable label for the failure trace.
        SCOPED_TRACE(nameOf(layerTypeNames(), c.type).toStdString());
        const Layer layer = layerOfType(c.type, 1);
        const PropertyNode root = buildPropertyTree(layer);
        EXPECT_EQ(childKeys(root), c.groups);
        EXPECT_EQ(childPaths(root), c.groups); // the fixed groups' paths are their keys
    }

    // A footage layer whose source is a composition has the same groups.
    Layer precomp = layerOfType(LayerTypeFootage, 1);
    // Only the source is changed, and the expected groups are the same as for any footage layer.
    precomp.source = 50;
    const PropertyNode root = buildPropertyTree(precomp);
    ASSERT_EQ(childKeys(root), QStringList({"transform", "audio"}));
    const PropertyNode& audio = root.children.at(1);
    EXPECT_EQ(audio.name, QStringLiteral("Audio"));
    ASSERT_EQ(audio.children.size(), 1);
    EXPECT_EQ(audio.children.at(0).path, QStringLiteral("audio.levels"));
    EXPECT_EQ(audio.children.at(0).name, QStringLiteral("Audio Levels"));

    // An empty shape layer still shows its Contents group.
    const PropertyNode shape = buildPropertyTree(layerOfType(LayerTypeShape, 1));
    EXPECT_EQ(shape.children.at(0).name, QStringLiteral("Contents"));
    EXPECT_TRUE(shape.children.at(0).children.isEmpty());
}

TEST(PropertyTreeTest, TimeRemapLeafOnlyWhenEnabledAndCreated)
{
    Layer layer = layerOfType(LayerTypeFootage, 1);
    EXPECT_EQ(childKeys(buildPropertyTree(layer)), QStringList({"transform", "audio"}));

    // The leaf appears between transform and audio only while time remapping is enabled and
    // `timeRemap` is not empty. Resetting it to an empty `Property` removes the leaf even while
    // the flag stays on.
    layer.timeRemapEnabled = true;
    const PropertyNode root = buildPropertyTree(layer);
    ASSERT_EQ(childKeys(root), QStringList({"transform", "timeRemap", "audio"}));
    const PropertyNode& leaf = root.children.at(1);
    EXPECT_EQ(leaf.path, QStringLiteral("timeRemap"));
    EXPECT_EQ(leaf.name, QStringLiteral("Time Remap"));
    EXPECT_FALSE(leaf.isGroup);
    EXPECT_EQ(leaf.property, &layer.timeRemap);

    layer.timeRemap = Property();
    EXPECT_EQ(childKeys(buildPropertyTree(layer)), QStringList({"transform", "audio"}));
}

TEST(PropertyTreeTest, TextMasksAndEffectsInDisplayOrder)
{
    Layer layer = richTextLayer();
    // A third effect with its own id and name is added, to show its node takes the name set here.
    layer.effects.append(schema::makeEffect(QStringLiteral("test.treeGlow")));
    layer.effects.last().id = 11;
    layer.effects.last().name = QStringLiteral("Second Glow");
    const PropertyNode root = buildPropertyTree(layer);
    ASSERT_EQ(childKeys(root), QStringList({"text", "masks", "effects", "transform"}));

    const PropertyNode& text = root.children.at(0);
    EXPECT_EQ(text.name, QStringLiteral("Text"));
    // The expected text children are the text properties in order, followed by the animator at
    // "text.animators/<id>".
    QStringList expectedText;
    for (const Property& property : layer.text.properties)
        expectedText.append(QStringLiteral("text.") + property.id());
    expectedText.append(QStringLiteral("text.animators/4"));
    EXPECT_EQ(childPaths(text), expectedText);

    // Inside an animator the selectors come before its own properties.
    const PropertyNode& animator = text.children.last();
    EXPECT_EQ(animator.key, QStringLiteral("animator"));
    EXPECT_EQ(animator.name, QStringLiteral("Fade"));
    EXPECT_EQ(animator.id, 4);
    // Selector paths nest under their animator's path.
    EXPECT_EQ(childPaths(animator), QStringList({"text.animators/4/selectors/5", "text.animators/4/opacity"}));
    const PropertyNode& selector = animator.children.at(0);
    EXPECT_EQ(selector.key, QStringLiteral("rangeSelector"));
    EXPECT_EQ(selector.name, QStringLiteral("Range Selector 1"));
    EXPECT_EQ(selector.id, 5);
    EXPECT_EQ(selector.children.size(), layer.text.animators.at(0).selectors.at(0).properties.size());
    EXPECT_EQ(selector.children.at(0).path, QStringLiteral("text.animators/4/selectors/5/start"));

    const PropertyNode& masks = root.children.at(1);
    EXPECT_EQ(masks.name, QStringLiteral("Masks"));
    ASSERT_EQ(masks.children.size(), 1);
    const PropertyNode& mask = masks.children.at(0);
    EXPECT_EQ(mask.path, QStringLiteral("masks/7"));
    EXPECT_EQ(mask.key, QStringLiteral("mask"));
    EXPECT_EQ(mask.name, QStringLiteral("Cut"));
    EXPECT_EQ(mask.id, 7);
    EXPECT_EQ(childPaths(mask),
              QStringList({"masks/7/path", "masks/7/feather", "masks/7/opacity", "masks/7/expansion"}));

    const PropertyNode& effects = root.children.at(2);
    EXPECT_EQ(effects.name, QStringLiteral("Effects"));
    ASSERT_EQ(effects.children.size(), 3);
    const PropertyNode& glow = effects.children.at(0);
    EXPECT_EQ(glow.path, QStringLiteral("effects/9"));
    EXPECT_EQ(glow.key, QStringLiteral("test.treeGlow"));
    EXPECT_EQ(glow.name, QStringLiteral("Tree Glow")); // the registered display name
    EXPECT_EQ(glow.id, 9);
    EXPECT_EQ(childPaths(glow), QStringList({"effects/9/radius"}));
    // The effect leaf points into the effect's own parameter list.
    EXPECT_EQ(glow.children.at(0).property, &layer.effects.at(0).params.at(0));
    const PropertyNode& missing = effects.children.at(1);
    EXPECT_EQ(missing.key, QStringLiteral("fy.notRegisteredAnywhere"));
    EXPECT_EQ(missing.name, QStringLiteral("fy.notRegisteredAnywhere"));
    EXPECT_TRUE(missing.children.isEmpty());
    EXPECT_EQ(effects.children.at(2).name, QStringLiteral("Second Glow"));
}

TEST(PropertyTreeTest, ShapeGroupsListTheirChildrenBeforeTheirOwnProperties)
{
    Layer layer = layerOfType(LayerTypeShape, 1);
    ShapeNode rect = schema::makeShapeNode(ShapeTypeRectangle, QString());
    rect.id = 12;
    ShapeNode fill = schema::makeShapeNode(ShapeTypeFill, QString());
    fill.id = 13;
    // `inner` holds the rectangle, and `outer` holds `inner` and then the fill.
    ShapeNode inner = schema::makeShapeGroup(QStringLiteral("Inner"), {rect});
    inner.id = 11;
    ShapeNode outer = schema::makeShapeGroup(QStringLiteral("Outer"), {inner, fill});
    outer.id = 10;
    layer.contents = {outer};

    const PropertyNode root = buildPropertyTree(layer);
    const PropertyNode& contents = root.children.at(0);
    ASSERT_EQ(childPaths(contents), QStringList({"contents/10"}));
    const PropertyNode& outerNode = contents.children.at(0);
    EXPECT_EQ(outerNode.key, QStringLiteral("group"));
    EXPECT_EQ(outerNode.name, QStringLiteral("Outer"));
    EXPECT_EQ(outerNode.id, 10);
    const QStringList outerPaths = childPaths(outerNode);
    ASSERT_GE(outerPaths.size(), 3);
    // The group's child nodes ("contents/11", "contents/13") come first, then its own properties,
    // which are addressed as "contents/<group id>/<property id>".
    EXPECT_EQ(outerPaths.mid(0, 3),
              QStringList({"contents/11", "contents/13", "contents/10/" + outer.properties.at(0).id()}));
    // The count is the two child nodes plus one leaf per property of the group.
    EXPECT_EQ(outerPaths.size(), 2 + outer.properties.size());

    // A nested node is addressed by its own id alone.
    const PropertyNode& rectNode = outerNode.children.at(0).children.at(0);
    // The path skips the ids of the enclosing groups, 10 and 11.
    EXPECT_EQ(rectNode.path, QStringLiteral("contents/12"));
    EXPECT_EQ(rectNode.key, QStringLiteral("rectangle"));
    EXPECT_EQ(rectNode.name, QStringLiteral("Rectangle 1"));
    const PropertyNode* size = root.nodeByPath(QStringLiteral("contents/12/size"));
    ASSERT_NE(size, nullptr);
    EXPECT_FALSE(size->isGroup);
    EXPECT_EQ(size->property, findProperty(layer.contents.at(0).contents.at(0).contents.at(0).properties, u"size"));
    // A property id can itself contain a dot; here "transform.position" sits under the shape
    // group.
    ASSERT_NE(root.nodeByPath(QStringLiteral("contents/10/transform.position")), nullptr);

    // A shape type outside the list has an empty key.
    layer.contents[0].type = ShapeType(99);
    EXPECT_TRUE(buildPropertyTree(layer).children.at(0).children.at(0).key.isEmpty());
}

TEST(PropertyTreeTest, NodeByPathSearchesDepthFirst)
{
    const Layer layer = richTextLayer();
    const PropertyNode root = buildPropertyTree(layer);
    // An empty path matches the node the search starts from.
    EXPECT_EQ(root.nodeByPath(QString()), &root);

    const PropertyNode* start = root.nodeByPath(QStringLiteral("text.animators/4/selectors/5/start"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->key, QStringLiteral("start"));
    EXPECT_EQ(start->property, &layer.text.animators.at(0).selectors.at(0).properties.at(0));

    const PropertyNode* selector = root.nodeByPath(QStringLiteral("text.animators/4/selectors/5"));
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->isGroup);
    // A search started at a group node finds leaves below it.
    EXPECT_EQ(selector->nodeByPath(QStringLiteral("text.animators/4/selectors/5/start")), start);
    EXPECT_EQ(selector->nodeByPath(QStringLiteral("transform")), nullptr); // only below the start

    EXPECT_EQ(root.nodeByPath(QStringLiteral("effects/9/radius"))->key, QStringLiteral("radius"));
    EXPECT_EQ(root.nodeByPath(QStringLiteral("transform"))->name, QStringLiteral("Transform"));
    EXPECT_EQ(root.nodeByPath(QStringLiteral("transform.xPosition")), nullptr); // filtered out
    // Path matching is case-sensitive, so "Transform" does not find the "transform" group.
    EXPECT_EQ(root.nodeByPath(QStringLiteral("Transform")), nullptr);
}

TEST(PropertyTreeTest, LeafPathsAreThePropertyPaths)
{
    Layer layer = richTextLayer();
    layer.timeRemapEnabled = true;
    const PropertyNode root = buildPropertyTree(layer);

    QSet<QString> leafPaths;
    forEachNode(root, [&](const PropertyNode& node) {
        if (node.isGroup)
            return;
        leafPaths.insert(node.path);
        // Each leaf's pointer must be the same object `layer.property` returns for that path.
        EXPECT_EQ(node.property, layer.property(node.path)) << node.path.toStdString();
    });
    // The tree shows every property except the unused form of the position and, for a text
    // layer, the audio list.
    QSet<QString> visited;
    forEachProperty(layer, [&](const QString& path, const Property&) { visited.insert(path); });
    // The layer is not separated, so the tree shows "position" and not the x and y forms. A text
    // layer has no audio group.
    visited.remove(QStringLiteral("transform.xPosition"));
    visited.remove(QStringLiteral("transform.yPosition"));
    visited.remove(QStringLiteral("audio.levels"));
    EXPECT_EQ(leafPaths, visited);
}

} // namespace
} // namespace qv::model
