// One checked element of a list-shaped edit tool.
#pragma once

#include "model/id.h"

#include <QJsonObject>
#include <QString>

namespace qv::headless {

struct EditEntry
{
    // The layer, effect or other object the element was resolved to.
    model::Id target = 0;
    // The element as the caller wrote it.
    QJsonObject changes;
    // "layers[%1]", "effects[%1]", ...: every message about the element starts with it.
    QString label;
};

} // namespace qv::headless
