#pragma once

// Contexts, test cards and registry calls for the built-in effects' tests. Header-only; the suites that include it
// link the effects library.
#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "effects/built_in_effects.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace qv::test {

// A context of these parameter values for an input of that size, at full resolution, origin (0, 0).
inline core::EffectContext effectContext(std::initializer_list<std::pair<const char*, QVariant>> params,
                                         const QSize& size = QSize())
{
    core::EffectContext context;
    for (const auto& [key, value] : params)
        context.params.insert(QString::fromLatin1(key), value);
    context.size = size;
    return context;
}

// The built-in effect's render function applied once; registers the built-ins first.
inline core::FrameBuffer applyEffect(const char* id, const core::FrameBuffer& input, const core::EffectContext& context)
{
    effects::registerBuiltInEffects();
    const effects::RenderFunction render = effects::EffectRegistry::instance().renderFunction(QString::fromLatin1(id));
    return render ? render(input, context) : core::FrameBuffer();
}

// The reach the renderer would give the effect for that context.
inline int effectBounds(const char* id, const core::EffectContext& context)
{
    effects::registerBuiltInEffects();
    return effects::EffectRegistry::instance().boundsGrowth(QString::fromLatin1(id), context);
}

// Every pixel the same premultiplied value.
inline core::FrameBuffer solidCard(int width, int height, const std::array<float, 4>& rgba)
{
    core::FrameBuffer card(width, height);
    card.fill(rgba[0], rgba[1], rgba[2], rgba[3]);
    return card;
}

// Transparent, with one pixel of that premultiplied value.
inline core::FrameBuffer impulseCard(int width, int height, int x, int y, const std::array<float, 4>& rgba)
{
    core::FrameBuffer card(width, height);
    float* p = card.scanLine(y) + 4 * qint64(x);
    for (int c = 0; c < 4; ++c)
        p[c] = rgba[c];
    return card;
}

// Transparent, with the rectangle filled with that premultiplied value.
inline core::FrameBuffer rectCard(int width, int height, const QRect& rect, const std::array<float, 4>& rgba)
{
    core::FrameBuffer card(width, height);
    const QRect area = rect.intersected(card.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        float* p = card.scanLine(y) + 4 * qint64(area.left());
        for (int x = 0; x < area.width(); ++x, p += 4) {
            for (int c = 0; c < 4; ++c)
                p[c] = rgba[c];
        }
    }
    return card;
}

// Smoothly varied premultiplied colours and alphas (a fifth of the columns fully transparent), the same on every run.
inline core::FrameBuffer gradientCard(int width, int height)
{
    core::FrameBuffer card(width, height);
    for (int y = 0; y < height; ++y) {
        float* p = card.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const float u = (x + 0.5f) / width;
            const float v = (y + 0.5f) / height;
            const float a = x % 5 == 4 ? 0.0f : 0.25f + 0.75f * v;
            p[0] = u * a;
            p[1] = v * a;
            p[2] = (0.5f + 0.5f * std::sin(7.0f * u + 3.0f * v)) * a;
            p[3] = a;
        }
    }
    return card;
}

// The descriptor's parameter keys in order, separated by blanks.
inline QString paramKeys(const core::EffectDescriptor& descriptor)
{
    QStringList keys;
    for (const auto& param : descriptor.params)
        keys.append(param.key);
    return keys.join(u' ');
}

} // namespace qv::test
