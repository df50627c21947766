// The document's private data, the draft of one edit and the editors every edit operation runs through.
// Edit operations of the model add themselves to Project through this header.
#pragma once

#include "model/document/active_expression_cache.h"
#include "model/document/change_set.h"
#include "model/document/project.h"
#include "model/id.h"
#include "model/project_data.h"
#include "model/property_ref.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace qv::model {

class Draft;
class Property;
struct CompSettings;
struct Composition;
struct Item;
struct Layer;
struct TextDocument;

class Project::Private
{
public:
    struct HistoryEntry
    {
        QString label;
        std::shared_ptr<const ProjectData> snapshot;
    };

    explicit Private(Project* owner);

    // The private data of a document, for the model's own code.
    static Private* get(Project& project) { return project.d.get(); }

    Project* q;
    std::shared_ptr<const ProjectData> current;
    qint64 nextId = 1;
    QList<HistoryEntry> history;
    int historyIndex = 0;
    int undoLimit = 200;
    std::shared_ptr<const ProjectData> cleanSnapshot;
    bool clean = true;
    int batchDepth = 0;
    QString batchLabel;
    int batchMode = 0;
    std::shared_ptr<const ProjectData> batchStart;
    QString lastError;
    QHash<PropertyRef, QString> expressionErrors;
    // Which compositions hold live expressions, remembered per published object so diffs stay cheap.
    ActiveExpressionCache expressionCache;

    // Editors: each clears lastError, resolves its target through one draft, runs fn and commits when fn returns
    // true. A false return from fn publishes nothing and leaves whatever fn wrote in lastError.
    bool withComposition(Id comp, const QString& label, const std::function<bool(Composition&, Draft&)>& fn);
    bool withLayer(Id comp, Id layer, const QString& label,
                   const std::function<bool(Layer&, Composition&, Draft&)>& fn);
    bool withProperty(const PropertyRef& ref, const QString& label,
                      const std::function<bool(Property&, Layer&, Composition&)>& fn);
    // fn edits the source text as keyed at that time; the result is stored back at that time.
    bool editText(Id comp, Id layer, double time, const QString& label, const std::function<void(TextDocument&)>& fn);
    // fn runs once per distinct property with the ascending indexes of its listed keys.
    bool withKeyframes(const QList<KeyRef>& keys, const QString& label,
                       const std::function<bool(Property&, const QList<int>&)>& fn);

    // Publishes the draft as one step; a draft equal to the current state publishes nothing and returns true.
    // The draft is spent either way: its data is published or discarded, never written again.
    bool commit(const QString& label, Draft& draft);
    void emitChanged(ChangeSet change, int direction, const QString& label);
    // Makes a stored state current and reports the difference.
    void restoreSnapshot(const std::shared_ptr<const ProjectData>& snapshot, int direction, const QString& label);

    // Gives masks, effects, shape nodes, text animators and range selectors of the layer unique, non-zero ids;
    // with renewAll every one of them gets a new id. The text path mask follows its renewed mask.
    static void assignOwnedIds(Draft& draft, Layer& layer, bool renewAll);
    // "base 1", "base 2", ...: the first that no layer of the composition is named.
    static QString uniqueLayerName(const Composition& comp, const QString& base);
    // One edit that adds a layer: fill fills a default layer, which then gets a fresh id and fresh owned ids and goes
    // in at index. Returns the new layer's id, 0 when the composition is missing or fill refuses.
    Id addLayer(Id comp, const QString& label, const std::function<bool(Draft&, Composition&, Layer*)>& fill,
                int index);

    // Messages name a layer as the user knows it (its own name, else its source's); its id means nothing to them.
    QString layerName(const Layer& layer) const;
    QString notATextLayer(const Layer& layer) const;

    // History bookkeeping shared by commits and batch ends.
    void appendHistoryEntry(const QString& label);
    void checkClean();
};

// The working copy of one edit. Items, compositions and layers are cloned on first write; everything else
// stays shared with published states and is never written.
class Draft
{
public:
    explicit Draft(Project::Private* project);
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;

    Item* item(Id id);
    Composition* composition(Id id);
    Layer* layer(Composition* comp, Id id);
    // Stores a copy of layer at index (negative or past the end: the bottom); returns the stored copy.
    Layer* insertLayer(Composition& comp, const Layer& layer, int index);
    Id newId();
    // Adds a copy of a new item (and of its composition) in id order; returns the stored copy.
    Item* insertItem(const Item& item);
    // The first solid of that size and colour (and name, when given) anywhere in the project, else a new one in the
    // top-level "Solids" folder, made when missing.
    Id findOrCreateSolid(const QString& name, const QSize& size, const QColor& color);

    Project::Private* project;
    std::shared_ptr<ProjectData> data;
    // Objects this draft made and alone owns.
    QSet<const void*> cloned;
};

// Empty when the settings make a valid composition, else the first failing check's message.
QString validateCompSettings(const CompSettings& settings);
// Empty when the layer may be placed in composition comp of the snapshot, else the first failing check's message.
QString validateLayer(const Layer& layer, const ProjectSnapshot& snapshot, Id comp);
// The refusal of an item that is not footage: by its name, or by the caller's id when there is no such item.
QString notFootageMessage(const Item* item, Id id);

// Project items
// Removes the layers from comp and clears every parent, track matte and layer parameter that named one of them.
void removeLayers(Draft& draft, Composition& comp, const QList<Id>& layers);

// Layers
// A layer of that type showing source, centred in comp and timed from placement (index is not used here).
Layer makePlacedLayer(LayerType type, const Composition& comp, const ProjectSnapshot& snapshot, Id source,
                      const LayerPlacement& placement);
// The duplicate's name: a trailing number goes up by one, else " 2" is appended; empty stays empty.
QString nextNumberedName(const QString& name);
// Whether following the active track mattes from layer `from` comes to `target`. Bounded by the layer count, so a
// loop elsewhere in the stack cannot keep the walk going.
bool matteChainReaches(const Composition& comp, Id from, Id target);
// The layer's own size, or the composition's when it has none.
QSizeF layerFrameSize(const ProjectSnapshot& snapshot, const Composition& comp, const Layer& layer);

} // namespace qv::model
