#include "model/keyframe.h"

namespace qv::model {

bool Keyframe::operator==(const Keyframe& other) const
{
    // Tangents come out of arithmetic (auto tangents, scaling), so they compare fuzzily like QPointF does.
    return t == other.t && v == other.v && inInterpolation == other.inInterpolation &&
           outInterpolation == other.outInterpolation && easeIn == other.easeIn && easeOut == other.easeOut &&
           ti == other.ti && to == other.to && autoBezier == other.autoBezier && continuous == other.continuous &&
           spatialAuto == other.spatialAuto && spatialContinuous == other.spatialContinuous && roving == other.roving;
}

} // namespace qv::model
