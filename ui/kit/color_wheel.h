// ColorWheel: a colour offset as a direction on the hue wheel and a distance from its centre, plus a luminance
// offset; a plain value that travels in signals and QVariants.
#pragma once

#include <QMetaType>

#include <type_traits>

namespace qv::ui {

struct ColorWheel
{
    // Degrees in [0, 360), one decimal; 0 points right and grows counter-clockwise.
    double hue = 0;
    // 0..100, one decimal: percent of the wheel's radius.
    double amount = 0;
    // -100..100.
    double luminance = 0;

    friend bool operator==(const ColorWheel&, const ColorWheel&) = default;
};

// Copied as bytes through queued signals and variants.
static_assert(std::is_trivially_copyable_v<ColorWheel>);

} // namespace qv::ui

Q_DECLARE_METATYPE(qv::ui::ColorWheel)
