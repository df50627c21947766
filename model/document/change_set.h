// What changed between two project states, as listeners of the document see it: items, compositions, layers,
// property paths and the time ranges whose pictures may differ.
#pragma once

#include "model/id.h"
#include "model/property_ref.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace qv::model {

struct Composition;
struct Layer;
class ActiveExpressionCache;
class ProjectSnapshot;

enum ChangeDirection {
    ChangeDirectionEdit = 0,
    ChangeDirectionUndo = 1,
    ChangeDirectionRedo = 2,
    ChangeDirectionReset = 3,
};

enum LayerChangeKind {
    LayerChangeModified = 0,
    LayerChangeAdded = 1,
    LayerChangeRemoved = 2,
    // The layer itself is unchanged; what it shows or depends on changed.
    LayerChangeAffected = 3,
};

struct LayerChange
{
    Id layer = 0;
    int kind = LayerChangeModified;
    bool timingChanged = false;
    bool switchesChanged = false;
    bool attributesChanged = false;
    bool masksChanged = false;
    bool effectsChanged = false;
    bool contentsChanged = false;
    bool textChanged = false;
    bool markersChanged = false;
    // Paths of properties that differ, appeared or disappeared.
    QStringList changedPaths;
    // Where this layer's contribution to the picture may differ.
    TimeRange dirty{0.0, 0.0};

    friend bool operator==(const LayerChange&, const LayerChange&) = default;
};

struct CompositionChange
{
    Id comp = 0;
    bool added = false;
    bool removed = false;
    bool settingsChanged = false;
    bool layersChanged = false;
    bool markersChanged = false;
    bool guidesChanged = false;
    bool workAreaChanged = false;
    // Only carries dirty ranges caused elsewhere (footage, solids, nested compositions, expressions).
    bool affected = false;
    QList<LayerChange> layers;
    // Where the composition's pictures may differ.
    TimeRange dirty{0.0, 0.0};

    const LayerChange* layerChange(Id layer) const;
    // Dirties the layer over the range, widened by its motion blur in comp; an empty result adds nothing.
    void addLayerRange(const Layer& layer, const Composition& comp, const TimeRange& range);

    friend bool operator==(const CompositionChange&, const CompositionChange&) = default;
};

struct ChangeSet
{
    int direction = ChangeDirectionEdit;
    QString label;
    bool settingsChanged = false;
    QList<Id> addedItems;
    QList<Id> removedItems;
    QList<Id> changedItems;
    QList<CompositionChange> compositions;

    // Nothing changed: a commit of such a diff publishes nothing. Direction and label are not looked at.
    bool isEmpty() const;
    const CompositionChange* compositionChange(qint64 comp) const;
    // The composition's dirty range, (0, 0) when it has no record.
    TimeRange dirtyRange(qint64 comp) const;
    // The composition's record, appended as an `affected` one when missing.
    CompositionChange& compositionRecord(qint64 comp);

    friend bool operator==(const ChangeSet&, const ChangeSet&) = default;
};

// The diff of two states, direction 0 and no label. A change anywhere also dirties every composition holding a
// live expression over the whole time line, since the expression may read what changed. The cache, when given,
// must only ever see states that are no longer written (published states, or a draft at its commit).
ChangeSet diffSnapshots(const ProjectSnapshot& before, const ProjectSnapshot& after,
                        ActiveExpressionCache* cache = nullptr);
CompositionChange diffComposition(const Composition& before, const Composition& after);
// comp is the composition the layer is in after the change; whole: other layers depend on it.
LayerChange diffLayer(const Layer& before, const Layer& after, const Composition& comp, bool whole);
// The ids whose place in the stack changed between two orders of the same ids: one dragged layer reports only
// itself, anything else every layer between the first and last difference.
QList<Id> movedLayers(const QList<Id>& before, const QList<Id>& after);

// The stored expression errors a change may have fixed: every {comp, layer, path} of the change's changed paths
// that the store holds, in record order, each once.
QList<PropertyRef> staleExpressionErrors(const ChangeSet& change, const QHash<PropertyRef, QString>& store);

} // namespace qv::model

Q_DECLARE_METATYPE(qv::model::ChangeSet)
