// Scratch memory of the effects. A layer can be large enough that a plane of it cannot be allocated; the effect
// then gives its empty result instead of an exception.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

namespace qv::effects::detail {

// Replaces v's contents by count copies of value; false, with v empty, when they cannot be allocated.
template <typename T> bool tryAssign(std::vector<T>& v, std::size_t count, const T& value = T()) noexcept
{
    try {
        v.assign(count, value);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::vector<T>().swap(v);
    return false;
}

// count copies of value, or an empty vector when they cannot be allocated.
template <typename T> std::vector<T> tryVector(std::size_t count, const T& value = T()) noexcept
{
    std::vector<T> v;
    tryAssign(v, count, value);
    return v;
}

} // namespace qv::effects::detail
