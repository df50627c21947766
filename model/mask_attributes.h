// The non-animated attributes of a mask.
#pragma once

#include "model/vocabulary.h"

#include <QColor>
#include <QString>

namespace qv::model {

// The non-animated attributes of a mask, set together. An empty name or an invalid colour keeps the mask's own.
struct MaskAttributes
{
    QString name;
    QColor color;
    MaskMode mode = MaskModeAdd;
    bool inverted = false;
    bool locked = false;
};

} // namespace qv::model
