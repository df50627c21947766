/*
 * Implements the copy-on-write edit path of Project. Each edit builds a Draft whose ProjectData is
 * a copy of the current one, so it still shares every item with the published state. Draft::item,
 * composition and layer clone a published object the first time it is reached and record the clone
 * in `cloned`, so later lookups in the same draft return that same writable copy. The Private
 * with* helpers find a target, run the caller's function and then commit. Commit diffs the draft
 * against the current snapshot, publishes it and either records history and notifies, or inside a
 * batch notifies according to the batch mode. The file also renews ids of a layer's owned parts
 * and validates composition settings and layers.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/document/project_p.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/text_document.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

// Index of the item with that id in an id-sorted list, or -1.
qsizetype itemIndex(const QList<std::shared_ptr<const Item>>& items, Id id)
{
    // lower_bound requires items sorted by ascending id, and the index is returned only on an
    // exact match. With ids [2,5,9], id 5 gives 1; id 6 lands on 9, which does not match, so the
    // result is -1.
    const auto it = std::lower_bound(items.cbegin(), items.cend(), id,
                                     [](const std::shared_ptr<const Item>& item, Id key) { return item->id < key; });
    return it != items.cend() && (*it)->id == id ? it - items.cbegin() : -1;
}

// Hands out ids for one layer's owned parts: a part keeps its id unless every id is renewed, it has none, or an
// earlier part already took it.
class OwnedIds
{
public:
    // With renewAll every part gets a fresh id, even one that is nonzero and unique.
    OwnedIds(Draft& draft, bool renewAll) : m_draft(draft), m_renewAll(renewAll) {}

    // The id the part ends up with; joins the ids seen.
    Id assign(Id id)
    {
        // For two effects that both carry id 40 with renewAll off, the first keeps 40 and the
        // second draws a new id from the draft.
        if (m_renewAll || id == 0 || m_seen.contains(id)) {
            // A part may carry an id above the counter; never hand that one out a second time.
            do
                id = m_draft.newId();
            while (m_seen.contains(id));
        }
        // Kept ids are recorded too, so a later part carrying the same id is the one that gets
        // renewed.
        m_seen.insert(id);
        return id;
    }

    // Writes only the nodes whose id changes, so shared node lists stay shared.
    void assignNodes(QList<ShapeNode>& nodes)
    {
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            // Reading through as_const keeps the implicitly shared list from detaching, so a list
            // whose ids all stay is never copied.
            const Id old = std::as_const(nodes)[i].id;
            const Id id = assign(old);
            if (id != old)
                nodes[i].id = id;
            // Work on a shared copy of the children and store it back only when it was written.
            QList<ShapeNode> children = std::as_const(nodes)[i].contents;
            assignNodes(children);
            // The children copy detaches only if the recursion wrote to it, so a differing data
            // pointer means at least one nested id changed.
            if (children.constData() != std::as_const(nodes)[i].contents.constData())
                nodes[i].contents = std::move(children);
        }
    }

private:
    Draft& m_draft;
    bool m_renewAll;
    // Ids handed out so far across every part of the one layer: masks, effects, shape nodes,
    // animators and selectors share this set.
    QSet<Id> m_seen;
};

} // namespace

// --- Draft

Draft::Draft(Project::Private* owner) : project(owner), data(std::make_shared<ProjectData>(*owner->current)) {}

// Returns a writable item, cloning the published one on first access. Only the draft's own item
// list points at the clone; the published list keeps the original.
Item* Draft::item(Id id)
{
    const qsizetype index = itemIndex(data->items, id);
    if (index < 0)
        return nullptr;
    const Item* published = data->items.at(index).get();
    // cloned holds only objects this draft created, so writing through them cannot touch published
    // state.
    if (cloned.contains(published))
        return const_cast<Item*>(published); // made by this draft, never published
    auto clone = std::make_shared<Item>(*published);
    data->items[index] = clone;
    cloned.insert(clone.get());
    return clone.get();
}

Composition* Draft::composition(Id id)
{
    // Look before cloning: a miss must not clone an item of another type.
    const qsizetype index = itemIndex(data->items, id);
    if (index < 0)
        return nullptr;
    const Item& published = *data->items.at(index);
    // A non-composition item, or a composition item without composition data, gives null and is
    // left unshared.
    if (published.type != ItemTypeComposition || !published.composition)
        return nullptr;
    // The item is cloned first because the composition pointer lives on the item, and that pointer
    // is about to be replaced.
    Item* owner = item(id);
    const Composition* comp = owner->composition.get();
    if (cloned.contains(comp))
        return const_cast<Composition*>(comp);
    auto clone = std::make_shared<Composition>(*comp);
    owner->composition = clone;
    cloned.insert(clone.get());
    return clone.get();
}

// comp must already be a composition writable in this draft, as Draft::composition returns,
// because the clone is stored into comp->layers; a published composition would be changed in
// place.
Layer* Draft::layer(Composition* comp, Id id)
{
    if (!comp)
        return nullptr;
    const int index = comp->layerIndex(id);
    if (index < 0)
        return nullptr;
    const Layer* published = comp->layers.at(index).get();
    if (cloned.contains(published))
        return const_cast<Layer*>(published);
    auto clone = std::make_shared<Layer>(*published);
    comp->layers[index] = clone;
    cloned.insert(clone.get());
    return clone.get();
}

Id Draft::newId()
{
    // Ids come from the project-wide counter, so a draft that is later refused or finds nothing to
    // commit still uses up the ids it drew.
    return project->nextId++;
}

// --- Project

Project::Private::Private(Project* owner)
    : q(owner), current(ProjectSnapshot().shared()), history{{QStringLiteral("New Project"), current}},
      cleanSnapshot(current)
{
}

Project::Project(QObject* parent) : QObject(parent)
{
    // Registering the types lets ChangeSet and PropertyRef travel through queued signal
    // connections.
    qRegisterMetaType<ChangeSet>();
    qRegisterMetaType<PropertyRef>();
    d = std::make_unique<Private>(this);
}

Project::~Project() = default;

ProjectSnapshot Project::snapshot() const
{
    return ProjectSnapshot(d->current);
}

QString Project::lastError() const
{
    return d->lastError;
}

bool Project::editLayer(Id comp, Id layer, const QString& label, const std::function<bool(Layer&)>& fn)
{
    return d->withLayer(comp, layer, label, [&](Layer& target, Composition&, Draft& draft) {
        // A false return drops the draft, so whatever fn already changed is discarded.
        if (!fn(target)) {
            d->lastError = QStringLiteral("The edit was abandoned.");
            return false;
        }
        // The id is written back in case fn changed it.
        target.id = layer;
        // A NaN stretch is refused with 0: either would break every time conversion of the layer.
        if (!(target.out > target.in) || target.stretch == 0.0 || std::isnan(target.stretch)) {
            d->lastError =
                QStringLiteral("A layer's out point must be after its in point and its stretch cannot be 0.");
            return false;
        }
        // renewAll is off: parts keep their ids unless they are zero or repeat an earlier part's
        // id.
        Private::assignOwnedIds(draft, target, false);
        return true;
    });
}

QString Project::expressionError(const PropertyRef& ref) const
{
    return d->expressionErrors.value(ref);
}

void Project::setExpressionError(const PropertyRef& ref, const QString& message)
{
    // Clearing an error that was never stored emits nothing.
    if (message.isEmpty()) {
        if (d->expressionErrors.remove(ref))
            emit expressionErrorChanged(ref, QString());
        return;
    }
    const auto it = d->expressionErrors.constFind(ref);
    // Storing the same text again emits nothing.
    if (it != d->expressionErrors.constEnd() && *it == message)
        return;
    d->expressionErrors.insert(ref, message);
    emit expressionErrorChanged(ref, message);
}

// --- Editors

bool Project::Private::withComposition(Id comp, const QString& label,
                                       const std::function<bool(Composition&, Draft&)>& fn)
{
    // Cleared first, so an edit that succeeds leaves no stale message behind.
    lastError.clear();
    Draft draft(this);
    Composition* composition = draft.composition(comp);
    if (!composition) {
        lastError = QStringLiteral("Composition %1 does not exist.").arg(comp);
        return false;
    }
    // On refusal fn has set lastError; the draft is dropped unpublished.
    if (!fn(*composition, draft))
        return false;
    return commit(label, draft);
}

bool Project::Private::withLayer(Id comp, Id layer, const QString& label,
                                 const std::function<bool(Layer&, Composition&, Draft&)>& fn)
{
    return withComposition(comp, label, [&](Composition& composition, Draft& draft) {
        Layer* target = draft.layer(&composition, layer);
        if (!target) {
            lastError = QStringLiteral("Layer %1 does not exist in composition %2.").arg(layer).arg(comp);
            return false;
        }
        return fn(*target, composition, draft);
    });
}

bool Project::Private::withProperty(const PropertyRef& ref, const QString& label,
                                    const std::function<bool(Property&, Layer&, Composition&)>& fn)
{
    return withLayer(ref.compId, ref.layerId, label, [&](Layer& layer, Composition& composition, Draft&) {
        // The lookup runs on the cloned layer, so fn writes into the draft.
        Property* property = layer.property(ref.path);
        if (!property) {
            lastError = QStringLiteral("Layer \"%1\" has no property '%2'.").arg(layerName(layer), ref.path);
            return false;
        }
        return fn(*property, layer, composition);
    });
}

QString Project::Private::layerName(const Layer& layer) const
{
    // Names come from the published state, so a rename made earlier in the same draft does not
    // appear in the message.
    return ProjectSnapshot(current).layerDisplayName(layer);
}

QString Project::Private::notATextLayer(const Layer& layer) const
{
    return QStringLiteral("Layer \"%1\" is not a text layer.").arg(layerName(layer));
}

bool Project::Private::editText(Id comp, Id layer, double time, const QString& label,
                                const std::function<void(TextDocument&)>& fn)
{
    return withLayer(comp, layer, label, [&](Layer& target, Composition&, Draft&) {
        // sourceText is looked up only on text layers; any other layer type is refused with the
        // same message.
        Property* sourceText =
            target.type == LayerTypeText ? findMutableProperty(target.text.properties, u"sourceText") : nullptr;
        if (!sourceText) {
            lastError = notATextLayer(target);
            return false;
        }
        // The document is read at `time`, edited by fn and normalized before it is stored back at
        // that same time.
        TextDocument document = sourceText->valueAtTime(time).value<TextDocument>();
        fn(document);
        document.normalizeRuns();
        sourceText->setValueAtTime(time, QVariant::fromValue(document));
        return true;
    });
}

bool Project::Private::withKeyframes(const QList<KeyRef>& keys, const QString& label,
                                     const std::function<bool(Property&, const QList<int>&)>& fn)
{
    lastError.clear();
    // An empty list is refused rather than committed as an edit that changes nothing.
    if (keys.isEmpty()) {
        lastError = QStringLiteral("No keyframes were given.");
        return false;
    }

    // Groups in the order each property first occurs; each keeps its times in list order.
    struct Group
    {
        PropertyRef ref;
        QList<double> times;
    };
    QList<Group> groups;
    QHash<PropertyRef, qsizetype> groupOf;
    // Keys (A,1), (B,2), (A,3) give the groups A:[1,3] and B:[2], in the order A then B.
    for (const KeyRef& key : keys) {
        const PropertyRef ref = key.propertyRef();
        auto it = groupOf.constFind(ref);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(ref, groups.size());
            groups.append({ref, {}});
        }
        groups[*it].times.append(key.time);
    }

    Draft draft(this);
    for (const Group& group : std::as_const(groups)) {
        const PropertyRef& ref = group.ref;
        // draft.layer accepts a null composition, so a missing composition falls through to the
        // same property error.
        Layer* layer = draft.layer(draft.composition(ref.compId), ref.layerId);
        Property* property = layer ? layer->property(ref.path) : nullptr;
        if (!property) {
            // A missing layer has no name; the id is the caller's own.
            lastError =
                layer ? QStringLiteral("Property '%1' of layer \"%2\" does not exist.").arg(ref.path, layerName(*layer))
                      : QStringLiteral("Property '%1' of layer %2 does not exist.").arg(ref.path).arg(ref.layerId);
            return false;
        }
        QList<int> indexes;
        indexes.reserve(group.times.size());
        for (double time : group.times) {
            // Every listed time must hit an existing key; a single miss refuses the whole edit,
            // including groups already handled.
            const int index = property->keyIndexAt(time);
            if (index < 0) {
                lastError = QStringLiteral("'%1' has no keyframe at %2 s.").arg(ref.path).arg(time);
                return false;
            }
            indexes.append(index);
        }
        // Times 3, 1, 3 that map to indexes 2, 0, 2 reach fn as [0,2]: ascending, each key once.
        std::sort(indexes.begin(), indexes.end());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        if (!fn(*property, indexes))
            return false;
    }
    return commit(label, draft);
}

// --- Commit

bool Project::Private::commit(const QString& label, Draft& draft)
{
    // The comparison runs against the published state; expressionCache is handed to the diff.
    ChangeSet change = diffSnapshots(ProjectSnapshot(current), ProjectSnapshot(draft.data), &expressionCache);
    // An edit that changed nothing succeeds with no history entry and no signal, and the draft is
    // dropped.
    if (change.isEmpty())
        return true;

    // From here on the draft's data is published and must never be written again.
    current = std::move(draft.data);
    // With the list cleared, any later lookup through this draft clones again instead of writing
    // objects that are now published.
    draft.cloned.clear();

    // Outside any batch the edit becomes its own history entry and listeners are told. Inside a
    // batch with NotifyEachEdit only the change is sent, under the batch's label; with NotifyAtEnd
    // nothing is sent here.
    if (batchDepth < 1) {
        appendHistoryEntry(label);
        emitChanged(std::move(change), ChangeDirectionEdit, label);
        emit q->undoStateChanged();
        checkClean();
    } else if (batchMode == NotifyEachEdit) {
        emitChanged(std::move(change), ChangeDirectionEdit, batchLabel);
    }
    return true;
}

void Project::Private::emitChanged(ChangeSet change, int direction, const QString& label)
{
    change.direction = direction;
    change.label = label;
    // Errors the change may have fixed go before listeners hear of the change.
    if (!expressionErrors.isEmpty()) {
        // Errors the change made stale are removed and announced as cleared before changed is
        // emitted.
        for (const PropertyRef& ref : staleExpressionErrors(change, expressionErrors)) {
            expressionErrors.remove(ref);
            emit q->expressionErrorChanged(ref, QString());
        }
    }
    emit q->changed(change);
}

// --- Shared checks

void Project::Private::assignOwnedIds(Draft& draft, Layer& layer, bool renewAll)
{
    // One OwnedIds serves every kind of part, so no two parts of the layer end up sharing an id.
    OwnedIds ids(draft, renewAll);

    // renewedMasks maps an old mask id to its first replacement. With masks [7,7] and path mask 7,
    // the first mask keeps 7 and the text stays on it. With renewAll, mask 7 becomes, say, 51, and
    // the path mask follows it to 51.
    QHash<Id, Id> renewedMasks;
    QSet<Id> keptMasks;
    for (qsizetype i = 0; i < layer.masks.size(); ++i) {
        const Id old = std::as_const(layer.masks)[i].id;
        const Id id = ids.assign(old);
        if (id == old) {
            keptMasks.insert(id);
            continue;
        }
        layer.masks[i].id = id;
        if (old != 0 && !renewedMasks.contains(old))
            renewedMasks.insert(old, id);
    }
    // A duplicate of the path mask is renewed while the original keeps its id; the text stays on the original.
    if (layer.text.pathMask != 0 && !keptMasks.contains(layer.text.pathMask) &&
        renewedMasks.contains(layer.text.pathMask))
        layer.text.pathMask = renewedMasks.value(layer.text.pathMask);

    for (qsizetype i = 0; i < layer.effects.size(); ++i) {
        const Id old = std::as_const(layer.effects)[i].id;
        const Id id = ids.assign(old);
        if (id != old)
            layer.effects[i].id = id;
    }

    // Shape nodes are renewed recursively, including the contents of groups.
    ids.assignNodes(layer.contents);

    for (qsizetype i = 0; i < layer.text.animators.size(); ++i) {
        const Id animatorId = std::as_const(layer.text.animators)[i].id;
        const Id id = ids.assign(animatorId);
        if (id != animatorId)
            layer.text.animators[i].id = id;
        for (qsizetype j = 0; j < std::as_const(layer.text.animators)[i].selectors.size(); ++j) {
            const Id old = std::as_const(layer.text.animators)[i].selectors.at(j).id;
            const Id selectorId = ids.assign(old);
            if (selectorId != old)
                layer.text.animators[i].selectors[j].id = selectorId;
        }
    }
}

// Numbering starts at 1 and the bare base is never returned: with "Solid 1" and "Solid 2" taken,
// base "Solid" gives "Solid 3". The loop ends because only finitely many names are taken.
QString Project::Private::uniqueLayerName(const Composition& comp, const QString& base)
{
    QSet<QString> taken;
    taken.reserve(comp.layers.size());
    for (const auto& layer : comp.layers)
        taken.insert(layer->name);
    for (int n = 1;; ++n) {
        QString name = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!taken.contains(name))
            return name;
    }
}

// Returns the first failing rule's message, or an empty string when every setting is in range.
QString validateCompSettings(const CompSettings& settings)
{
    // Both bounds are inclusive, and a NaN fails both comparisons.
    const auto within = [](double value, double low, double high) { return value >= low && value <= high; };
    if (!within(settings.size.width(), 1, 30000) || !within(settings.size.height(), 1, 30000))
        return QStringLiteral("Composition width and height must be between 1 and 30000 pixels.");
    const FrameRate& rate = settings.frameRate;
    if (rate.numerator < 1 || rate.denominator < 1 || rate.fps() > 999.0)
        return QStringLiteral("The composition frame rate must be between 0 and 999 frames per second.");
    // The negated comparisons make a NaN duration fail as well.
    if (!(settings.duration > 0.0) || !(settings.duration <= 259200.0))
        return QStringLiteral("The composition duration must be longer than zero.");
    if (!settings.background.isValid())
        return QStringLiteral("The background colour is not valid.");
    if (!within(settings.shutterAngle, 0, 720) || !within(settings.shutterPhase, -360, 360) ||
        !within(settings.samplesPerFrame, 2, 64) || !within(settings.adaptiveSampleLimit, 2, 256))
        return QStringLiteral("Motion blur: shutter angle 0-720, phase -360-360, samples 2-64, adaptive limit 2-256.");
    return QString();
}

// Returns an empty string when the layer passes, otherwise the first rule it breaks.
QString validateLayer(const Layer& layer, const ProjectSnapshot& snapshot, Id comp)
{
    if (!(layer.out > layer.in))
        return QStringLiteral("A layer's out point must be after its in point.");
    if (layer.stretch == 0.0 || std::isnan(layer.stretch))
        return QStringLiteral("A layer's stretch cannot be 0.");
    // Only footage, solid and audio layers are checked for a source item; a folder does not count
    // as a source.
    if (layer.type == LayerTypeFootage || layer.type == LayerTypeSolid || layer.type == LayerTypeAudio) {
        const Item* source = snapshot.itemById(layer.source);
        // The item is gone (or never was), so its name is unknown; the id alone would mean nothing to the user.
        if (!source || source->type == ItemTypeFolder)
            return layer.name.isEmpty()
                       ? QStringLiteral("The layer's source item does not exist.")
                       : QStringLiteral("The source item of layer \"%1\" does not exist.").arg(layer.name);
        // This refuses placing a composition inside comp when that composition already contains
        // comp, which would form a cycle.
        if (source->type == ItemTypeComposition && snapshot.compositionContains(layer.source, comp))
            return QStringLiteral("'%1' cannot be placed inside this composition: a composition cannot contain itself.")
                .arg(source->name);
    }
    // A layer without a position property, or without time remap metadata, is rejected as not
    // built by the schema.
    if (!findProperty(layer.transform, u"position") || !layer.timeRemap.metaPtr)
        return QStringLiteral("The layer has no transform (build it with schema::makeLayer).");
    return QString();
}

} // namespace qv::model
