/*
 * Edits to a layer's masks, its shape content nodes, its text animators with their range
 * selectors, and its text document. Each edit runs as a lambda inside d->withLayer, or d->editText
 * for the text document, under a label. The lambda checks the layer type and whether the target
 * exists, and sets lastError and returns false to refuse. The adding methods copy what they are
 * given and take new ids from the draft. They hand the new id out through a captured variable,
 * which stays 0 on refusal. Shape nodes form a tree that listHolding, findNode and containsNode
 * search depth first.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/document/project_p.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/mask_attributes.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/text_document.h"
#include "model/text_schema.h"

namespace qv::model {

namespace {

QString notAnAnimatorProperty(const QString& id)
{
    return QStringLiteral("'%1' is not a text animator property (%2).")
        .arg(id, schema::textAnimatorPropertyIds().join(QStringLiteral(", ")));
}

QString missingShape(Id node)
{
    return QStringLiteral("Shape %1 does not exist.").arg(node);
}

QString missingAnimator(Id animator)
{
    return QStringLiteral("Text animator %1 does not exist.").arg(animator);
}

qsizetype maskIndex(const Layer& layer, Id mask)
{
    for (qsizetype i = 0; i < layer.masks.size(); ++i) {
        if (layer.masks.at(i).id == mask)
            return i;
    }
    return -1;
}

bool containsNode(const QList<ShapeNode>& nodes, Id id)
{
    for (const ShapeNode& node : nodes) {
        if (node.nodeById(id))
            return true;
    }
    return false;
}

// The list that holds the node: this level first, then each node's subtree in order.
QList<ShapeNode>* listHolding(QList<ShapeNode>& nodes, Id id)
{
    // This level is checked before any subtree, so the node is found in the shallowest list that
    // holds its id.
    for (const ShapeNode& node : std::as_const(nodes)) {
        if (node.id == id)
            return &nodes;
    }
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        // Only the first child whose subtree holds the id is followed. The check goes through a
        // const view, so searching detaches nothing.
        if (!std::as_const(nodes)[i].nodeById(id))
            continue;
        // nodes[i] is non-const here, so the list returned from the recursion can be written to.
        return listHolding(nodes[i].contents, id);
    }
    return nullptr;
}

ShapeNode* findNode(QList<ShapeNode>& nodes, Id id)
{
    QList<ShapeNode>* list = listHolding(nodes, id);
    if (!list)
        return nullptr;
    for (qsizetype i = 0; i < list->size(); ++i) {
        if (std::as_const(*list)[i].id == id)
            return &(*list)[i];
    }
    return nullptr;
}

// Every node of the subtree gets a new id, the node first and then its contents depth first.
void renewNodeIds(Draft& draft, ShapeNode& node)
{
    node.id = draft.newId();
    for (ShapeNode& child : node.contents)
        renewNodeIds(draft, child);
}

TextAnimator* findAnimator(Layer& layer, Id animator)
{
    for (TextAnimator& candidate : layer.text.animators) {
        if (candidate.id == animator)
            return &candidate;
    }
    return nullptr;
}

} // namespace

// --- Masks

Id Project::addMask(Id comp, Id layer, const Mask& mask, int index)
{
    Id added = 0;
    const bool ok =
        d->withLayer(comp, layer, QStringLiteral("Add Mask"), [&](Layer& target, Composition&, Draft& draft) {
            // Only audio layers are refused; every other layer type accepts masks.
            if (target.type == LayerTypeAudio) {
                d->lastError = QStringLiteral("An audio layer cannot have masks.");
                return false;
            }
            // The mask must carry a "path" property. Its other properties are not checked here.
            if (!findProperty(mask.properties, u"path")) {
                d->lastError = QStringLiteral("The mask has no path (build it with schema::makeMask).");
                return false;
            }
            Mask copy = mask;
            copy.id = draft.newId();
            // The default name counts the masks already on the layer. With two masks the new one
            // is "Mask 3", even if that name is already taken.
            if (copy.name.isEmpty())
                copy.name = QStringLiteral("Mask %1").arg(target.masks.size() + 1);
            // An index outside 0..size, such as -1, appends the mask at the end.
            if (index >= 0 && index <= target.masks.size())
                target.masks.insert(index, copy);
            else
                target.masks.append(copy);
            added = copy.id;
            return true;
        });
    // added is set only inside the lambda, so a refusal returns 0.
    return ok ? added : 0;
}

Id Project::addMaskFromPath(Id comp, Id layer, const PathShape& path, const QString& name, MaskMode mode)
{
    Mask mask = schema::makeMask(path, name);
    mask.mode = mode;
    // -1 makes addMask append the new mask after the existing ones.
    return addMask(comp, layer, mask, -1);
}

bool Project::removeMasks(Id comp, Id layer, const QList<Id>& masks)
{
    d->lastError.clear();
    // An empty list succeeds at once, without starting an edit.
    if (masks.isEmpty())
        return true;
    return d->withLayer(comp, layer, QStringLiteral("Delete Mask"), [&](Layer& target, Composition&, Draft&) {
        for (Id mask : masks) {
            // Ids are resolved one by one. The call returns false at the first missing id, after
            // earlier masks have already been removed from the draft.
            const qsizetype index = maskIndex(target, mask);
            if (index < 0) {
                d->lastError = QStringLiteral("Mask %1 does not exist.").arg(mask);
                return false;
            }
            target.masks.removeAt(index);
            // If the removed mask was the text layer's path mask, that link is reset to 0 so no
            // dangling mask id remains.
            if (target.text.pathMask == mask)
                target.text.pathMask = 0;
        }
        return true;
    });
}

bool Project::setMaskAttributes(Id comp, Id layer, Id mask, const MaskAttributes& attributes)
{
    return d->withLayer(comp, layer, QStringLiteral("Change Mask"), [&](Layer& target, Composition&, Draft&) {
        const qsizetype index = maskIndex(target, mask);
        if (index < 0) {
            d->lastError = QStringLiteral("Mask %1 does not exist.").arg(mask);
            return false;
        }
        Mask& edited = target.masks[index];
        // An empty name or an invalid colour keeps the current value. Mode, inversion and lock are
        // always overwritten.
        if (!attributes.name.isEmpty())
            edited.name = attributes.name;
        if (attributes.color.isValid())
            edited.color = attributes.color;
        edited.mode = attributes.mode;
        edited.inverted = attributes.inverted;
        edited.locked = attributes.locked;
        return true;
    });
}

// --- Shape contents

Id Project::addShapeNode(Id comp, Id layer, const ShapeNode& node, Id parentGroup, int index)
{
    Id added = 0;
    const QString label = QStringLiteral("Add %1").arg(schema::shapeTypeDisplayName(node.type));
    const bool ok = d->withLayer(comp, layer, label, [&](Layer& target, Composition&, Draft& draft) {
        if (target.type != LayerTypeShape) {
            d->lastError = QStringLiteral("Only shape layers have contents.");
            return false;
        }
        // Without a parent group, the node goes to the top level of the layer's contents.
        QList<ShapeNode>* list = &target.contents;
        if (parentGroup != 0) {
            ShapeNode* group = findNode(target.contents, parentGroup);
            // The parent must be a group; a node with that id of any other type is refused.
            if (!group || group->type != ShapeTypeGroup) {
                d->lastError = QStringLiteral("Shape group %1 does not exist.").arg(parentGroup);
                return false;
            }
            list = &group->contents;
        }
        ShapeNode copy = node;
        // The copy's whole subtree gets new ids, so adding the same node twice never produces
        // duplicate ids.
        renewNodeIds(draft, copy);
        if (index >= 0 && index <= list->size())
            list->insert(index, copy);
        else
            list->append(copy);
        added = copy.id;
        return true;
    });
    return ok ? added : 0;
}

bool Project::removeShapeNodes(Id comp, Id layer, const QList<Id>& nodes)
{
    d->lastError.clear();
    if (nodes.isEmpty())
        return true;
    return d->withLayer(comp, layer, QStringLiteral("Delete Shape"), [&](Layer& target, Composition&, Draft&) {
        for (Id node : nodes) {
            // All ids are checked first, so one missing id refuses the call before anything is
            // removed.
            if (!containsNode(target.contents, node)) {
                d->lastError = missingShape(node);
                return false;
            }
        }
        for (Id node : nodes) {
            // Gone already with an ancestor removed earlier in this call.
            QList<ShapeNode>* list = listHolding(target.contents, node);
            if (!list)
                continue;
            // removeIf drops every entry at this level that has the id.
            list->removeIf([node](const ShapeNode& candidate) { return candidate.id == node; });
        }
        return true;
    });
}

bool Project::setShapeNodeEnabled(Id comp, Id layer, Id node, bool enabled)
{
    const QString label = enabled ? QStringLiteral("Show Shape") : QStringLiteral("Hide Shape");
    return d->withLayer(comp, layer, label, [&](Layer& target, Composition&, Draft&) {
        ShapeNode* found = containsNode(target.contents, node) ? findNode(target.contents, node) : nullptr;
        if (!found) {
            d->lastError = missingShape(node);
            return false;
        }
        found->enabled = enabled;
        return true;
    });
}

bool Project::setShapeNodeName(Id comp, Id layer, Id node, const QString& name)
{
    return d->withLayer(comp, layer, QStringLiteral("Rename Shape"), [&](Layer& target, Composition&, Draft&) {
        ShapeNode* found = containsNode(target.contents, node) ? findNode(target.contents, node) : nullptr;
        if (!found) {
            d->lastError = missingShape(node);
            return false;
        }
        found->name = name;
        return true;
    });
}

// --- Text animators and range selectors

Id Project::addTextAnimator(Id comp, Id layer, const QStringList& propertyIds, const QString& name)
{
    Id added = 0;
    const bool ok =
        d->withLayer(comp, layer, QStringLiteral("Add Text Animator"), [&](Layer& target, Composition&, Draft& draft) {
            if (target.type != LayerTypeText) {
                d->lastError = d->notATextLayer(target);
                return false;
            }
            for (const QString& id : propertyIds) {
                // All property ids are checked before the animator is built, so one unknown id
                // refuses the whole call.
                if (!schema::textAnimatorPropertyIds().contains(id)) {
                    d->lastError = notAnAnimatorProperty(id);
                    return false;
                }
            }
            // The default name counts the existing animators plus one, whether or not that name is
            // already taken.
            const QString animatorName =
                name.isEmpty() ? QStringLiteral("Animator %1").arg(target.text.animators.size() + 1) : name;
            TextAnimator animator = schema::makeTextAnimator(animatorName, propertyIds);
            animator.id = draft.newId();
            // The selectors that makeTextAnimator creates also get ids from the draft.
            for (RangeSelector& selector : animator.selectors)
                selector.id = draft.newId();
            target.text.animators.append(animator);
            added = animator.id;
            return true;
        });
    return ok ? added : 0;
}

bool Project::addTextAnimatorProperty(Id comp, Id layer, Id animator, const QString& propertyId)
{
    return d->withLayer(comp, layer, QStringLiteral("Add Animator Property"), [&](Layer& target, Composition&, Draft&) {
        TextAnimator* found = findAnimator(target, animator);
        if (!found) {
            d->lastError = missingAnimator(animator);
            return false;
        }
        const QStringList& schemaIds = schema::textAnimatorPropertyIds();
        if (!schemaIds.contains(propertyId)) {
            d->lastError = notAnAnimatorProperty(propertyId);
            return false;
        }
        // A property that is already present counts as success and changes nothing.
        if (findProperty(found->properties, propertyId))
            return true;
        // The list is rebuilt in schema order, so the new property takes its schema position
        // rather than going to the end. Example: with schema A B C and existing A C, adding B
        // gives A B C.
        QList<Property> rebuilt;
        rebuilt.reserve(found->properties.size() + 1);
        for (const QString& id : schemaIds) {
            if (const Property* existing = findProperty(found->properties, id))
                rebuilt.append(*existing);
            else if (id == propertyId)
                rebuilt.append(schema::makeTextAnimatorProperty(id));
        }
        // Anything outside the schema stays, after the schema's properties.
        for (const Property& property : std::as_const(found->properties)) {
            if (!schemaIds.contains(property.id()))
                rebuilt.append(property);
        }
        found->properties = std::move(rebuilt);
        return true;
    });
}

bool Project::removeTextAnimator(Id comp, Id layer, Id animator)
{
    return d->withLayer(comp, layer, QStringLiteral("Delete Text Animator"), [&](Layer& target, Composition&, Draft&) {
        const auto removed = target.text.animators.removeIf(
            [animator](const TextAnimator& candidate) { return candidate.id == animator; });
        // removeIf returns how many entries it removed; 0 means the id was not there.
        if (removed == 0) {
            d->lastError = missingAnimator(animator);
            return false;
        }
        return true;
    });
}

bool Project::setTextAnimatorAttributes(Id comp, Id layer, Id animator, const QString& name, bool enabled)
{
    return d->withLayer(comp, layer, QStringLiteral("Change Text Animator"), [&](Layer& target, Composition&, Draft&) {
        TextAnimator* found = findAnimator(target, animator);
        if (!found) {
            d->lastError = missingAnimator(animator);
            return false;
        }
        // An empty name keeps the old one. enabled is always written.
        if (!name.isEmpty())
            found->name = name;
        found->enabled = enabled;
        return true;
    });
}

Id Project::addRangeSelector(Id comp, Id layer, Id animator)
{
    Id added = 0;
    const bool ok =
        d->withLayer(comp, layer, QStringLiteral("Add Range Selector"), [&](Layer& target, Composition&, Draft& draft) {
            TextAnimator* found = findAnimator(target, animator);
            if (!found) {
                d->lastError = missingAnimator(animator);
                return false;
            }
            RangeSelector selector =
                schema::makeRangeSelector(QStringLiteral("Range Selector %1").arg(found->selectors.size() + 1));
            selector.id = draft.newId();
            found->selectors.append(selector);
            added = selector.id;
            return true;
        });
    return ok ? added : 0;
}

bool Project::removeRangeSelector(Id comp, Id layer, Id animator, Id selector)
{
    return d->withLayer(comp, layer, QStringLiteral("Delete Range Selector"), [&](Layer& target, Composition&, Draft&) {
        TextAnimator* found = findAnimator(target, animator);
        if (!found) {
            d->lastError = missingAnimator(animator);
            return false;
        }
        const auto removed =
            found->selectors.removeIf([selector](const RangeSelector& candidate) { return candidate.id == selector; });
        if (removed == 0) {
            d->lastError = QStringLiteral("Range selector %1 does not exist.").arg(selector);
            return false;
        }
        return true;
    });
}

// --- Text document

bool Project::setTextString(Id comp, Id layer, const QString& text, double time)
{
    return d->editText(comp, layer, time, QStringLiteral("Edit Text"),
                       [&](TextDocument& document) { document.replaceText(0, int(document.text.size()), text); });
}

bool Project::setParagraphStyle(Id comp, Id layer, const ParagraphStyle& style, double time)
{
    // The whole paragraph style is replaced, not merged with the old one.
    return d->editText(comp, layer, time, QStringLiteral("Change Paragraph Style"),
                       [&](TextDocument& document) { document.paragraph = style; });
}

} // namespace qv::model
