// Identifiers of the model's records.
#pragma once

#include <QtGlobal>

namespace qv::model {

// Identifier of items, layers, masks, effects, shape nodes, animators and selectors; 0 means none.
using Id = qint64;

} // namespace qv::model
