// The whole document as one immutable value: settings, items, the next id, and its lookups.
#pragma once

#include "model/frame_rate.h"
#include "model/id.h"
#include "model/property_ref.h"
#include "model/vocabulary.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QSizeF>
#include <QStringList>

#include <memory>

namespace qv::model {

struct Composition;
struct Item;
struct Layer;
class Property;

struct ProjectSettings
{
    ProjectSettings();

    int sampleRate = 48000;
    double stillDuration = 0.0;
    FrameRate sequenceFrameRate;
    QStringList labelNames;
    QList<QColor> labelColors;
};

// The whole document; immutable once published. Items are sorted by ascending id.
struct ProjectData
{
    ProjectSettings settings;
    QList<std::shared_ptr<const Item>> items;
    QJsonObject extra;
};

// A cheap, thread-safe handle on one published ProjectData; never null.
class ProjectSnapshot
{
public:
    ProjectSnapshot();
    explicit ProjectSnapshot(std::shared_ptr<const ProjectData> data);

    const ProjectData& data() const { return *m_data; }
    const std::shared_ptr<const ProjectData>& shared() const { return m_data; }
    const ProjectData* operator->() const { return m_data.get(); }

    const Property* property(const PropertyRef& ref) const;

    const Item* itemById(Id id) const;
    std::shared_ptr<const Item> sharedItemById(Id id) const;
    const Composition* compositionById(Id id) const;
    const Item* itemByName(const QString& name, ItemType type) const;
    const Composition* compositionByName(const QString& name) const;
    QList<const Item*> childItems(Id folder) const;
    const Layer* layerById(Id compId, Id layerId) const;
    const Layer* findLayer(Id layerId, Id* compId) const;
    bool isPrecompLayer(const Layer& layer) const;
    QString layerDisplayName(const Layer& layer) const;
    QSizeF layerSize(const Layer& layer) const;
    double layerSourceDuration(const Layer& layer) const;
    QList<PropertyRef> layersUsingItem(Id itemId) const;
    int itemUseCount(Id itemId) const;
    QList<Id> compositionsUsingItem(Id itemId) const;
    bool compositionContains(Id outer, Id inner) const;
    // The footage items that the composition's layers show or play, nested compositions' included: each once, in the
    // order found.
    QList<Id> footageUsedBy(Id compId) const;
    bool isInsideFolder(Id itemId, Id folderId) const;

private:
    std::shared_ptr<const ProjectData> m_data;
};

// The size of the layer's source (`layerSize`), or the composition's size when that is empty.
QSizeF layerOrCompositionSize(const ProjectSnapshot& snapshot, const Composition& composition, const Layer& layer);

} // namespace qv::model
