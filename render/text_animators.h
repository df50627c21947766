#pragma once

// Text animators and range selectors applied to laid-out glyphs, and the glyphs turned into paint items.

#include "render/evaluated_values.h"
#include "render/text_layout.h"
#include "render/vector_items.h"

#include <QtGlobal>

#include <vector>

namespace qv::render::detail {

struct TextAnimatorState
{
    EvaluatedValues values;
    // One per glyph, in [-1, 1].
    std::vector<double> weights;
};

// After line placement: selector weights of every enabled animator, then character offset and animated tracking.
std::vector<TextAnimatorState> applyTextAnimatorsFirstStage(const model::EvalContext& context,
                                                            const model::Layer& layer, TextLayout& layout);
// After placement, only when an animator is enabled: the per-glyph properties.
void applyTextAnimatorsSecondStage(const model::EvalContext& context, const model::Layer& layer, TextLayout& layout,
                                   const std::vector<TextAnimatorState>& animators, bool pathText);

// The selector's coverage of unit `index` of `count`, times its amount.
double selectorAmount(const EvaluatedValues& selector, int index, int count);
std::vector<int> shuffledOrder(int count, quint32 seed);

// Index 0 on top: the first glyph ends up at the bottom.
VectorItems textVectorItems(const TextLayout& layout);
VectorItem glyphStrokeItem(const TextGlyph& glyph, double width, const QColor& color);

} // namespace qv::render::detail
