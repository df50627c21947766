// Small helpers shared by the interpolation, velocity and graph code of the model.
#pragma once

#include "model/keyframe.h"

#include <QList>

namespace qv::model {

// Entry `index` of an ease list; a shorter list repeats its first entry, an empty one gives the default ease.
inline Ease easeEntry(const QList<Ease>& eases, qsizetype index)
{
    if (eases.isEmpty())
        return Ease{};
    return index >= 0 && index < eases.size() ? eases.at(index) : eases.front();
}

// Component `index`, 0 when the value has no such component.
inline double componentOrZero(const QList<double>& components, qsizetype index)
{
    return index >= 0 && index < components.size() ? components.at(index) : 0.0;
}

} // namespace qv::model
