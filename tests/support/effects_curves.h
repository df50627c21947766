#pragma once

// Tone curves as the curves parameter holds them. Header-only.
#include <QVariant>
#include <QVariantList>

#include <initializer_list>
#include <utility>

namespace qv::test {

// The points of one channel's curve: a list of [x, y] lists, in the order given.
inline QVariantList points(std::initializer_list<std::pair<double, double>> list)
{
    QVariantList result;
    for (const auto& [x, y] : list)
        result.append(QVariant(QVariantList{x, y}));
    return result;
}

} // namespace qv::test
