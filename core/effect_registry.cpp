/*
 * Keeps the effect catalogue as one hash from effect id to a shared, immutable entry holding the
 * descriptor, the render function and the optional bounds function. Registration stores entries;
 * every other method is a const lookup that copies out or points into an entry.
 */
#include "core/effect_registry.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"

#include <algorithm>

namespace qv::effects {

struct EffectRegistry::Entry
{
    core::EffectDescriptor descriptor;
    RenderFunction render;
    BoundsFunction bounds;
};

EffectRegistry& EffectRegistry::instance()
{
    static EffectRegistry registry;
    return registry;
}

void EffectRegistry::add(const core::EffectDescriptor& descriptor, RenderFunction render, BoundsFunction bounds)
{
    // QHash::insert replaces any value under the same key, which is how a later registration of an
    // id wins.
    m_entries.insert(descriptor.id,
                     std::make_shared<const Entry>(Entry{descriptor, std::move(render), std::move(bounds)}));
}

const core::EffectDescriptor* EffectRegistry::descriptor(const QString& id) const
{
    const auto it = m_entries.constFind(id);
    // Points into the heap entry, not the hash slot, so rehashing during later adds does not move
    // it.
    return it == m_entries.cend() ? nullptr : &(*it)->descriptor;
}

QList<core::EffectDescriptor> EffectRegistry::descriptors() const
{
    QList<core::EffectDescriptor> list;
    list.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        list.append(entry->descriptor);
    // Orders by category first, then by display name within a category, comparing QStrings by
    // their UTF-16 code units.
    std::sort(list.begin(), list.end(), [](const core::EffectDescriptor& a, const core::EffectDescriptor& b) {
        if (a.category != b.category)
            return a.category < b.category;
        return a.displayName < b.displayName;
    });
    return list;
}

QStringList EffectRegistry::categories() const
{
    QStringList list;
    // Duplicates are dropped by a linear search over the categories gathered so far, before the
    // sort.
    for (const auto& entry : m_entries) {
        if (!list.contains(entry->descriptor.category))
            list.append(entry->descriptor.category);
    }
    std::sort(list.begin(), list.end());
    return list;
}

RenderFunction EffectRegistry::renderFunction(const QString& id) const
{
    const auto it = m_entries.constFind(id);
    // Copies the std::function out of the entry.
    return it == m_entries.cend() ? RenderFunction() : (*it)->render;
}

int EffectRegistry::boundsGrowth(const QString& id, const core::EffectContext& context) const
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.cend() || !(*it)->bounds)
        return 0;
    // A bounds function returning, say, -3 yields 0, so the reported growth is never negative.
    return std::max(0, (*it)->bounds(context));
}

} // namespace qv::effects
