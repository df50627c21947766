// The JSON descriptions of project items that list_items and import_footage answer with.
#pragma once

#include "model/id.h"

#include <QJsonObject>
#include <QList>

class QJsonArray;

namespace qv::model {
class ProjectSnapshot;
struct Item;
} // namespace qv::model

namespace qv::headless {

// Id, name, type, folder, layer use, and what the item's type adds (footage metadata, solid size and colour,
// composition settings).
QJsonObject describeItem(const model::ProjectSnapshot& snapshot, const model::Item& item);
// Appends the description of each id's item, marked "alreadyInProject" when asked; ids the snapshot lacks are
// skipped.
void appendItemDescriptions(const model::ProjectSnapshot& snapshot, const QList<model::Id>& itemIds, QJsonArray& target,
                            bool alreadyInProject);

} // namespace qv::headless
