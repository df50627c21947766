// What deleting project items reports.
#pragma once

#include "model/id.h"

#include <QList>
#include <QString>

namespace qv::model {

// A layer of a composition whose source is an item.
struct ItemUse
{
    Id item = 0;
    Id comp = 0;
    Id layer = 0;

    friend bool operator==(const ItemUse&, const ItemUse&) = default;
};

struct DeleteItemsResult
{
    // At least one item went and none stayed behind for being in use.
    bool ok = false;
    QList<Id> deleted;
    // Layers of compositions that are not deleted and show one of the items considered.
    QList<ItemUse> uses;
    // The report lines joined with line feeds.
    QString message;
};

} // namespace qv::model
