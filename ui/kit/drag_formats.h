// The drag-and-drop formats the panels exchange, and the reader of the item-id list.
#pragma once

#include "model/id.h"

#include <QByteArray>
#include <QList>

namespace qv::ui {

// Project item ids as decimal numbers separated by commas.
inline constexpr char itemIdsMimeType[] = "application/x-qvfy-item-ids";
// One effect id as UTF-8 text.
inline constexpr char effectMimeType[] = "application/x-qvfy-effect";
// An effect instance dragged out of a layer.
inline constexpr char effectInstanceMimeType[] = "application/x-qvfy-effect-instance";

// The ids in order: pieces are trimmed; pieces that are not whole decimal numbers, zeros, negatives and ids of 2^53
// or more are dropped.
QList<model::Id> parseItemIds(const QByteArray& bytes);
// One id read by the same rules; 0 unless the bytes hold exactly one.
model::Id parseEffectInstanceId(const QByteArray& bytes);

} // namespace qv::ui
