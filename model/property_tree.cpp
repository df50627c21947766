/*
 * Builds a display tree for one layer. A root node holds fixed groups for text, shape contents,
 * masks, effects, transform, time remap and audio. Under these groups there is a node for each
 * animator, selector, shape, mask or effect, and each of those holds one leaf per property. Each
 * node's path is its owner's path plus its own id or schema id, so nodeByPath can find any node
 * again by a depth-first search. Leaves hold pointers into the layer's property lists rather than
 * copies of the properties.
 */
#include "model/property_tree.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/vocabulary.h"

namespace qv::model {

namespace {

// Group nodes keep isGroup true and a null property pointer; fixed groups such as "transform" pass
// no id and stand for no part.
PropertyNode groupNode(const QString& path, const QString& key, const QString& name, Id id = 0)
{
    PropertyNode node;
    node.path = path;
    node.key = key;
    node.name = name;
    node.id = id;
    return node;
}

// One leaf per property, in list order, each at prefix + its schema id.
void appendLeaves(PropertyNode& parent, const QString& prefix, const QList<Property>& properties)
{
    for (const Property& property : properties) {
        const PropertyMeta& meta = property.meta();
        PropertyNode leaf;
        // The prefix ends in '.' under fixed groups and '/' under parts: "transform." + "opacity"
        // gives "transform.opacity", and "masks/4/" + "feather" gives "masks/4/feather".
        leaf.path = prefix + meta.id;
        leaf.key = meta.id;
        leaf.name = meta.displayName;
        leaf.isGroup = false;
        // Points at the element inside the caller's list, so that list has to outlive the tree.
        leaf.property = &property;
        parent.children.append(leaf);
    }
}

QString idText(Id id)
{
    return QString::number(id);
}

PropertyNode animatorNode(const TextAnimator& animator)
{
    // For animator 3 this is "text.animators/3"; its selector 7 becomes
    // "text.animators/3/selectors/7".
    const QString path = QStringLiteral("text.animators/") + idText(animator.id);
    PropertyNode node = groupNode(path, QStringLiteral("animator"), animator.name, animator.id);
    // Selector groups are appended before the animator's own leaves, so they come first among its
    // children.
    for (const RangeSelector& selector : animator.selectors) {
        const QString selectorPath = path + QStringLiteral("/selectors/") + idText(selector.id);
        PropertyNode selectorNode =
            groupNode(selectorPath, QStringLiteral("rangeSelector"), selector.name, selector.id);
        appendLeaves(selectorNode, selectorPath + QLatin1Char('/'), selector.properties);
        node.children.append(selectorNode);
    }
    appendLeaves(node, path + QLatin1Char('/'), animator.properties);
    return node;
}

PropertyNode shapeNode(const ShapeNode& shape)
{
    // Nested nodes are addressed by their own id alone, whatever group holds them.
    const QString path = QStringLiteral("contents/") + idText(shape.id);
    // The key is the type's entry in shapeTypeNames, so shape kinds are told apart by key while
    // the name is the user-visible one.
    PropertyNode node = groupNode(path, nameOf(shapeTypeNames(), shape.type), shape.name, shape.id);
    // Child shapes come before the shape's own leaves; because paths are flat, a shape 9 inside
    // group 2 is still "contents/9".
    for (const ShapeNode& child : shape.contents)
        node.children.append(shapeNode(child));
    appendLeaves(node, path + QLatin1Char('/'), shape.properties);
    return node;
}

PropertyNode maskNode(const Mask& mask)
{
    const QString path = QStringLiteral("masks/") + idText(mask.id);
    PropertyNode node = groupNode(path, QStringLiteral("mask"), mask.name, mask.id);
    appendLeaves(node, path + QLatin1Char('/'), mask.properties);
    return node;
}

QString effectName(const Effect& effect)
{
    // A user-given name wins, then the registry's display name for the match name, and the raw
    // match name when the registry has no descriptor.
    if (!effect.name.isEmpty())
        return effect.name;
    if (const core::EffectDescriptor* descriptor = effects::EffectRegistry::instance().descriptor(effect.matchName))
        return descriptor->displayName;
    return effect.matchName;
}

PropertyNode effectNode(const Effect& effect)
{
    const QString path = QStringLiteral("effects/") + idText(effect.id);
    // Unlike the other part nodes, the key is the effect's match name rather than a fixed word.
    PropertyNode node = groupNode(path, effect.matchName, effectName(effect), effect.id);
    appendLeaves(node, path + QLatin1Char('/'), effect.params);
    return node;
}

PropertyNode transformGroup(const Layer& layer)
{
    PropertyNode node =
        groupNode(QStringLiteral("transform"), QStringLiteral("transform"), QStringLiteral("Transform"));
    appendLeaves(node, QStringLiteral("transform."), layer.transform);
    // Only one way of holding the position is shown at a time.
    node.children.removeIf([&layer](const PropertyNode& leaf) {
        // A separated layer drops the combined "position" leaf, and an unseparated one drops
        // "xPosition" and "yPosition", so exactly one form remains.
        if (layer.separated)
            return leaf.key == QLatin1String("position");
        return leaf.key == QLatin1String("xPosition") || leaf.key == QLatin1String("yPosition");
    });
    return node;
}

} // namespace

const PropertyNode* PropertyNode::nodeByPath(const QString& wanted) const
{
    // Group nodes are compared too, so "masks/4" returns the mask's group node; an empty query
    // matches the root, whose path is empty.
    if (path == wanted)
        return this;
    for (const PropertyNode& child : children) {
        if (const PropertyNode* found = child.nodeByPath(wanted))
            return found;
    }
    return nullptr;
}

PropertyNode buildPropertyTree(const Layer& layer)
{
    // The groups follow in a fixed order: text, contents, masks, effects, transform, time remap,
    // audio.
    PropertyNode root = groupNode(QString(), QStringLiteral("layer"), layer.name, layer.id);

    // Text and contents groups depend only on the layer type and appear even when empty; masks and
    // effects appear only when the layer has any.
    if (layer.type == LayerTypeText) {
        PropertyNode text = groupNode(QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("Text"));
        appendLeaves(text, QStringLiteral("text."), layer.text.properties);
        for (const TextAnimator& animator : layer.text.animators)
            text.children.append(animatorNode(animator));
        root.children.append(text);
    }
    if (layer.type == LayerTypeShape) {
        PropertyNode contents =
            groupNode(QStringLiteral("contents"), QStringLiteral("contents"), QStringLiteral("Contents"));
        for (const ShapeNode& shape : layer.contents)
            contents.children.append(shapeNode(shape));
        root.children.append(contents);
    }
    if (!layer.masks.isEmpty()) {
        PropertyNode masks = groupNode(QStringLiteral("masks"), QStringLiteral("masks"), QStringLiteral("Masks"));
        for (const Mask& mask : layer.masks)
            masks.children.append(maskNode(mask));
        root.children.append(masks);
    }
    if (!layer.effects.isEmpty()) {
        PropertyNode effects =
            groupNode(QStringLiteral("effects"), QStringLiteral("effects"), QStringLiteral("Effects"));
        for (const Effect& effect : layer.effects)
            effects.children.append(effectNode(effect));
        root.children.append(effects);
    }
    // Every layer type except audio gets a transform group.
    if (layer.type != LayerTypeAudio)
        root.children.append(transformGroup(layer));
    // Time remap shows only when it is enabled and has a schema entry, because its display name is
    // read from that entry.
    if (layer.timeRemapEnabled && layer.timeRemap.metaPtr) {
        PropertyNode leaf;
        leaf.path = QStringLiteral("timeRemap");
        leaf.key = QStringLiteral("timeRemap");
        leaf.name = layer.timeRemap.meta().displayName;
        leaf.isGroup = false;
        leaf.property = &layer.timeRemap;
        root.children.append(leaf);
    }
    // Both footage and audio layers get the audio group, with leaf paths such as "audio." followed
    // by the schema id.
    if (layer.type == LayerTypeFootage || layer.type == LayerTypeAudio) {
        PropertyNode audio = groupNode(QStringLiteral("audio"), QStringLiteral("audio"), QStringLiteral("Audio"));
        appendLeaves(audio, QStringLiteral("audio."), layer.audio);
        root.children.append(audio);
    }
    return root;
}

} // namespace qv::model
