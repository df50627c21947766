// What the user has selected in the document and which composition is active; follows one project and drops
// whatever its edits remove.
#pragma once

#include "model/id.h"
#include "model/property_ref.h"

#include <QList>
#include <QObject>

#include <memory>

namespace qv::model {

class Project;
struct ChangeSet;

struct MaskRef
{
    Id layerId = 0;
    Id maskId = 0;

    friend bool operator==(const MaskRef&, const MaskRef&) = default;
};

// One vertex of an editable path: a mask's path, or the path of a shape path element when isMask is false
// (maskId then holds the element's id).
struct MaskVertexRef
{
    Id layerId = 0;
    Id maskId = 0;
    int vertex = 0;
    bool isMask = true;

    friend bool operator==(const MaskVertexRef&, const MaskVertexRef&) = default;
};

class Selection : public QObject
{
    Q_OBJECT

public:
    explicit Selection(QObject* parent = nullptr);
    ~Selection() override;

    // Follows project's changes from now on; nothing is pruned until its next change.
    void setProject(Project* project);

    Id activeComp() const;
    // Another composition empties every list but the items.
    void setActiveComp(Id comp);

    double currentTime(Id comp) const;
    void setCurrentTime(Id comp, double time);

    QList<Id> items() const;
    QList<Id> layers() const;
    QList<PropertyRef> properties() const;
    QList<KeyRef> keyframes() const;
    QList<MaskRef> masks() const;
    QList<MaskVertexRef> pathVertices() const;

    void setItems(const QList<Id>& items);
    // Drops 0 and repeated ids.
    void setLayers(const QList<Id>& layers);
    void setProperties(const QList<PropertyRef>& properties);
    // Drops keys of the same property at exactly the same time.
    void setKeyframes(const QList<KeyRef>& keys);
    void setMasks(const QList<MaskRef>& masks);
    void setPathVertices(const QList<MaskVertexRef>& vertices);

    bool isLayerSelected(Id layer) const;
    bool isPropertySelected(const PropertyRef& ref) const;
    // Within the key tolerance.
    bool isKeyframeSelected(const KeyRef& key) const;

    void selectLayer(Id layer, bool add);
    void toggleLayer(Id layer);
    void selectProperty(const PropertyRef& ref, bool add);
    void deselectProperty(const PropertyRef& ref);
    void selectKeyframe(const KeyRef& key, bool add);
    // Removes every selected key within the tolerance of key.
    void deselectKeyframe(const KeyRef& key);
    void selectMask(Id layer, Id mask, bool add);
    // Keeps the active composition and the current times.
    void clear();

signals:
    void activeCompChanged(qv::model::Id compId);
    void currentTimeChanged(qv::model::Id compId, double time);
    void layersChanged();
    void propertiesChanged();
    void keyframesChanged();
    void masksChanged();
    void itemsChanged();

private:
    void prune();

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::model
