// Rational frame rates.
#pragma once

namespace qv::model {

// A rational frame rate: numerator frames per denominator seconds.
struct FrameRate
{
    int numerator = 30;
    int denominator = 1;

    double fps() const { return double(numerator) / double(denominator); }
    friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

} // namespace qv::model
