#pragma once

// Placing a layer image into the composition under one of the blend modes.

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

// B(Cb, Cs) of one blend mode on unpremultiplied colours.
Color3 blendColor(model::BlendMode mode, const Color3& backdrop, const Color3& source);
// max - min of the three channels.
float saturation(const Color3& color);

// The MurmurHash3 32-bit finaliser.
quint32 fmix32(quint32 h);
// a ^ (b + 0x9e3779b9 + (a << 6) + (a >> 2)).
quint32 hashCombine(quint32 a, quint32 b);
// A stable 32-bit hash of an object id: the seed of a layer's dissolve and of random selector order.
quint32 idHash(model::Id id);
// A number in [0, 1) fixed by the seed and the pixel position.
float dissolveNoise(quint32 seed, int x, int y);

} // namespace qv::render::detail
