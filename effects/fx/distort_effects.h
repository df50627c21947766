// The Distort category of the fx family: its registration and the transform matrix of "fy.transform".
#pragma once

namespace qv::core {
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

// Acts on column vectors (x, y) in pixels, y downwards.
struct TransformMatrix
{
    double m00 = 1.0;
    double m01 = 0.0;
    double m10 = 0.0;
    double m11 = 1.0;

    bool isIdentity() const { return m00 == 1.0 && m01 == 0.0 && m10 == 0.0 && m11 == 1.0; }
};

// Scale, then skew along the skew axis, then rotation; positive angles turn clockwise on screen.
TransformMatrix transformMatrix(const core::EffectContext& context);

void registerDistortEffects();

} // namespace qv::effects::fx
