// Wave Warp, Turbulent Displace, Bulge, Twirl and Polar Coordinates: the Distort effects that bend by a formula.
#pragma once

namespace qv::core {
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

struct Geom;

// The twirl's reach in pixels: its percentage of the frame's longer side.
double twirlRadius(const core::EffectContext& context, const Geom& frame);

// Adds the five to "Distort" after the geometric ones.
void registerProceduralWarps();

} // namespace qv::effects::fx
