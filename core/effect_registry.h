#pragma once

#include "core/effect_descriptor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects {

using RenderFunction = std::function<core::FrameBuffer(const core::FrameBuffer& input, const core::EffectContext&)>;
using BoundsFunction = std::function<int(const core::EffectContext&)>;

// The catalogue of built-in effects, filled once at start-up on the main thread and only read
// afterwards (from any thread, without a lock). Entries are never removed, so descriptor pointers
// stay valid.
class EffectRegistry
{
public:
    static EffectRegistry& instance();

    // Stores the entry under the descriptor's id; a later registration of the same id wins.
    void add(const core::EffectDescriptor& descriptor, RenderFunction render, BoundsFunction bounds);

    // Null when no effect has that id.
    const core::EffectDescriptor* descriptor(const QString& id) const;
    // Sorted by category, then display name, case-sensitively.
    QList<core::EffectDescriptor> descriptors() const;
    // The distinct categories, sorted case-sensitively.
    QStringList categories() const;
    // A copy, so the caller holds nothing of the registry while rendering; empty for an unknown id.
    RenderFunction renderFunction(const QString& id) const;
    // Pixels the effect may reach beyond its input on every side; 0 for an unknown id, no bounds
    // function or a negative result.
    int boundsGrowth(const QString& id, const core::EffectContext& context) const;

private:
    struct Entry;
    // Entries sit behind pointers so that adding one effect leaves the others' descriptors in place.
    QHash<QString, std::shared_ptr<const Entry>> m_entries;
};

} // namespace qv::effects
