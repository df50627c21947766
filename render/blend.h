#pragma once

// Placing a layer image into the composition under one of the blend modes.

#include "core/stable_hash.h"
#include "model/id.h"
#include "model/vocabulary.h"

#include <QtGlobal>

#include <array>

class QPoint;

namespace qv::core {
class FrameBuffer;
}

namespace qv::render::detail {

struct CompImage;

// An unpremultiplied colour, R, G, B.
using Color3 = std::array<float, 3>;

// Blends source into destination, whose top-left pixel sits at destinationOrigin of the shared pixel frame.
void blendInto(core::FrameBuffer& destination, const QPoint& destinationOrigin, const CompImage& source, float opacity,
               model::BlendMode mode, bool preserveTransparency, quint32 seed);

// Writes every pixel of a destination whose pixels were never set exactly as blendInto would onto a cleared one,
// when the blend reaches them all (normal mode, no preserve, a positive opacity, the source covering the
// destination); false, leaving the destination untouched, otherwise.
bool blendOntoUncleared(core::FrameBuffer& destination, const QPoint& destinationOrigin, const CompImage& source,
                        float opacity, model::BlendMode mode, bool preserveTransparency);

// B(Cb, Cs) of one blend mode on unpremultiplied colours.
Color3 blendColor(model::BlendMode mode, const Color3& backdrop, const Color3& source);
// max - min of the three channels.
float saturation(const Color3& color);

// The stable hashes, also seeds of a layer's dissolve and of random selector order.
using core::fmix32;
using core::hashCombine;
using core::idHash;
// A number in [0, 1) fixed by the seed and the pixel position.
float dissolveNoise(quint32 seed, int x, int y);

} // namespace qv::render::detail
