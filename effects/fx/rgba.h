// One pixel of four floats, premultiplied or straight as the function passing it says.
#pragma once

namespace qv::effects::fx {

struct Rgba
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

} // namespace qv::effects::fx
