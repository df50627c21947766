#pragma once

// Builds small test projects: folders, footage, solids and compositions with layers made by the schema builder.
// Header-only so any test executable can use it without linking order concerns. Fill the builder first, then
// take snapshots: the items are shared with every snapshot taken.
#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <map>
#include <memory>

namespace qv::test {

// A layer of the type with its built-in properties, visible from 0 to 10 s.
inline model::Layer makeTestLayer(model::LayerType type, model::Id id, model::Id source = 0,
                                  const QString& name = QString())
{
    model::Layer layer = model::schema::makeLayer(type);
    layer.id = id;
    layer.source = source;
    layer.name = name;
    layer.out = 10.0;
    return layer;
}

class ProjectBuilder
{
public:
    model::Item& addFolder(model::Id id, const QString& name, model::Id parent = 0)
    {
        return addItem(id, model::ItemTypeFolder, name, parent);
    }

    model::Item& addFootage(model::Id id, const QString& name, const QSize& size, double duration,
                            model::FootageKind kind = model::FootageKindVideo, model::Id parent = 0)
    {
        model::Item& item = addItem(id, model::ItemTypeFootage, name, parent);
        item.footage.kind = kind;
        item.footage.width = size.width();
        item.footage.height = size.height();
        item.footage.duration = duration;
        item.footage.hasVideo = kind != model::FootageKindAudio;
        item.footage.hasAudio = kind == model::FootageKindVideo || kind == model::FootageKindAudio;
        return item;
    }

    model::Item& addSolid(model::Id id, const QString& name, const QSize& size, const QColor& color = Qt::black,
                          model::Id parent = 0)
    {
        model::Item& item = addItem(id, model::ItemTypeSolid, name, parent);
        item.solidSize = size;
        item.solidColor = color;
        return item;
    }

    model::Composition& addComposition(model::Id id, const QString& name, const QSize& size = QSize(1920, 1080),
                                       double duration = 10.0, model::Id parent = 0)
    {
        model::Item& item = addItem(id, model::ItemTypeComposition, name, parent);
        auto composition = std::make_shared<model::Composition>();
        composition->id = id;
        composition->size = size;
        composition->duration = duration;
        composition->workArea = {0.0, duration};
        item.composition = composition;
        m_compositions[id] = composition;
        return *composition;
    }

    // Appends the layer at the bottom of the composition's stack; the composition must have been added.
    model::Layer& addLayer(model::Id compId, const model::Layer& layer)
    {
        auto shared = std::make_shared<model::Layer>(layer);
        m_compositions.at(compId)->layers.append(shared);
        return *shared;
    }

    model::Item& item(model::Id id) { return *m_items.at(id); }
    model::Composition& composition(model::Id id) { return *m_compositions.at(id); }

    model::ProjectSnapshot snapshot() const
    {
        auto data = std::make_shared<model::ProjectData>();
        for (const auto& [id, item] : m_items)
            data->items.append(item); // the map keeps them in ascending id order
        return model::ProjectSnapshot(std::move(data));
    }

private:
    model::Item& addItem(model::Id id, model::ItemType type, const QString& name, model::Id parent)
    {
        auto item = std::make_shared<model::Item>();
        item->id = id;
        item->type = type;
        item->name = name;
        item->parent = parent;
        m_items[id] = item;
        return *item;
    }

    std::map<model::Id, std::shared_ptr<model::Item>> m_items;
    std::map<model::Id, std::shared_ptr<model::Composition>> m_compositions;
};

} // namespace qv::test
