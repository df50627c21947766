// Helpers over the timeline's property paths, shape contents and drag data, shared by its commands and views.
#pragma once

#include "model/id.h"

#include <QList>
#include <QString>

class QMimeData;

namespace qv::model {
struct ShapeNode;
}

namespace qv::ui::Timeline {

// What a property path names; the group rows by their own kinds, and what lies under them.
enum PathKind : int {
    PathKindOther = 0,
    PathKindMask = 1,
    PathKindEffect = 2,
    PathKindShapeElement = 3,
    PathKindTextAnimator = 4,
    PathKindRangeSelector = 5,
    PathKindContents = 6,
    PathKindText = 7,
    PathKindMasks = 8,
    PathKindEffects = 9,
    PathKindTransform = 10,
    PathKindAudio = 11,
};

// A PathKind: the group paths exactly; then a text selector, a text animator, a mask, an effect or a shape element,
// or one of their properties, by prefix; anything else PathKindOther.
int pathKind(const QString& path);
// The last "/"-separated part read as a decimal id; 0 for fewer than two parts or a part that is not a number.
model::Id idFromPath(const QString& path);

// Project item ids of an item drag, in order, bad pieces dropped.
QList<model::Id> itemIdsFromMime(const QMimeData* data);
// The effect id of an effect drag; empty when there is none.
QString effectIdFromMime(const QMimeData* data);

// Sets the id of the node and of every node inside it to 0, so that adding it gives new ids.
void clearShapeNodeIds(model::ShapeNode& node);
// The group holding the node directly (0 for the top level) and the node's index in it; false when no node has the
// id.
bool findShapeParent(const QList<model::ShapeNode>& contents, model::Id node, model::Id* parent, int* index);

} // namespace qv::ui::Timeline
