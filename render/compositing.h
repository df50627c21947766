#pragma once

// Track mattes, mask coverage and the pictures that enter a composition from outside the float pipeline.

#include "model/vocabulary.h"

#include <vector>

class QImage;
class QSize;

namespace qv::core {
class FrameBuffer;
}

namespace qv::render::detail {

struct CompImage;

// Multiplies the layer by the matte's alpha or luma; alpha and luma mattes also crop the layer to the matte.
void applyMatte(CompImage& layer, const CompImage& matte, model::TrackMatteType type);

// Every pixel times coverage[y * width + x]; nothing happens when the coverage is short.
void multiplyByCoverage(core::FrameBuffer& buffer, const std::vector<float>& coverage);

// A painted QImage (converted to ARGB32 premultiplied first when needed) as floats.
core::FrameBuffer fromArgb32Premultiplied(const QImage& image);

// Seven vertical bars: the placeholder for footage that cannot be shown.
core::FrameBuffer colorBars(const QSize& size);

} // namespace qv::render::detail
