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

// 10 "transform", 8 "masks", 9 "effects", 6 "contents", 7 "text", 11 "audio"; under them: 5 a text selector, 4 a text
// animator, 1 a mask, 2 an effect, 3 a shape element (or one of their properties); 0 anything else.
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
