/*
 * Applies a text layer's animators to its laid-out glyphs in two stages, then turns the glyphs
 * into paint items. The first stage evaluates every enabled animator and its range selectors,
 * reduces the selectors to one weight per glyph, and applies the changes that reshape or move
 * glyphs along their lines: character offset and tracking. The second stage takes the states the
 * first returned, finds each glyph's pivot from the grouping options, and blends each animator's
 * transform, opacity, colour, stroke and blur into the glyph, scaled by that glyph's weight.
 * textVectorItems then emits stroke and fill items per glyph, topmost first.
 */
#include "render/text_animators.h"

#include "model/eval_context.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/text_document.h"
#include "model/transform_math.h"
#include "model/vocabulary.h"
#include "render/blend.h"

#include <QBrush>
#include <QHash>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::render::detail {

namespace {

// These enum values are compared directly with the numbers that selector and option properties
// evaluate to, so renumbering them changes what stored values mean.
enum SelectorUnits { UnitsPercentage = 0, UnitsIndex = 1 };
enum SelectorBasedOn {
    BasedOnCharacters = 0,
    BasedOnCharactersExcludingSpaces = 1,
    BasedOnWords = 2,
    BasedOnLines = 3
};
enum SelectorShape { ShapeSquare = 0, ShapeRampUp, ShapeRampDown, ShapeTriangle, ShapeRound, ShapeSmooth };
enum SelectorMode { ModeNone = 0, ModeAdd, ModeSubtract, ModeIntersect, ModeLighten, ModeDarken, ModeDifference };
enum Grouping { GroupingCharacter = 0, GroupingWord = 1, GroupingLine = 2, GroupingAll = 3 };

constexpr double kPi = 3.14159265358979323846;

// Enum-like values from properties or expressions may be any double; anything outside int range is left to the
// caller's fallback instead of being converted.
int intValue(const EvaluatedValues& values, const QString& key, int defaultValue)
{
    const double number = numberValue(values, key, defaultValue);
    // Both bounds are exclusive, so the int limits themselves also fall back; values inside are
    // truncated toward zero, e.g. 2.7 gives 2 and -1.5 gives -1.
    if (number <= double(std::numeric_limits<int>::min()) || number >= double(std::numeric_limits<int>::max()))
        return defaultValue;
    return int(number);
}

QVariant textPropertyValue(const model::EvalContext& context, const model::Layer& layer, const QString& id)
{
    // A text property that does not exist yields an invalid QVariant; one that does is evaluated
    // under the key "text." plus its id.
    const model::Property* property = model::findProperty(layer.text.properties, id);
    if (!property)
        return {};
    return context.evaluate(&layer, QStringLiteral("text.") + id, *property);
}

// Seeds the random order from the layer, so two layers with the same text and seed differ, and one layer keeps
// its order from frame to frame.
quint32 selectorSeed(model::Id layerId, const EvaluatedValues& selector)
{
    const quint32 layerHash = idHash(layerId);
    // A non-integer randomSeed is truncated by intValue before mixing, so seeds 3 and 3.9 give the
    // same order.
    return fmix32(hashCombine(layerHash, quint32(intValue(selector, QStringLiteral("randomSeed"), 0))));
}

double combineWeight(int mode, bool first, double w, double u)
{
    switch (mode) {
    case ModeNone:
        return w;
    case ModeSubtract:
        return first ? 1.0 - u : w - u;
    case ModeIntersect:
        return first ? u : w * u;
    case ModeLighten:
        return std::max(u, w);
    case ModeDarken:
        return first ? u : std::min(u, w);
    case ModeDifference:
        return std::abs(w - u);
    default:
        return w + u;
    }
}

std::vector<double> animatorWeights(const model::Layer& layer, const std::vector<EvaluatedValues>& selectors,
                                    const TextLayout& layout)
{
    const int glyphCount = int(layout.glyphs.size());
    // With no selectors every glyph gets full weight 1; with selectors weights start at 0 and are
    // built up by each selector in turn.
    std::vector<double> weights(glyphCount, selectors.empty() ? 1.0 : 0.0);
    int nonSpaceCount = 0;
    for (const TextGlyph& glyph : layout.glyphs)
        nonSpaceCount += glyph.isSpace ? 0 : 1;

    // Reused for each selector: every entry is the glyph's index in that selector's unit
    // (character, non-space character, word or line), or -1 for a space when spaces are excluded.
    std::vector<int> units(glyphCount);
    bool first = true;
    for (const EvaluatedValues& selector : selectors) {
        const int basedOn = intValue(selector, QStringLiteral("basedOn"), BasedOnCharacters);
        int count = glyphCount;
        int nonSpaceIndex = 0;
        for (int i = 0; i < glyphCount; ++i) {
            const TextGlyph& glyph = layout.glyphs[i];
            switch (basedOn) {
            case BasedOnCharactersExcludingSpaces:
                units[i] = glyph.isSpace ? -1 : nonSpaceIndex++;
                break;
            case BasedOnWords:
                units[i] = glyph.word;
                break;
            case BasedOnLines:
                units[i] = glyph.line;
                break;
            default:
                units[i] = i;
                break;
            }
        }
        // count is the number of units the selector's range spans; e.g. "ab cd" with spaces
        // excluded gives units 0, 1, -1, 2, 3 and a count of 4.
        if (basedOn == BasedOnCharactersExcludingSpaces)
            count = nonSpaceCount;
        else if (basedOn == BasedOnWords)
            count = layout.wordCount;
        else if (basedOn == BasedOnLines)
            count = layout.lineCount;

        std::vector<int> order;
        const QVariant randomize = valueOf(selector, QStringLiteral("randomizeOrder"));
        // Randomizing permutes whole units, so every glyph of one word or line still shares that
        // unit's amount.
        if (randomize.isValid() && randomize.toBool())
            order = shuffledOrder(count, selectorSeed(layer.id, selector));

        const int mode = intValue(selector, QStringLiteral("mode"), ModeAdd);
        for (int i = 0; i < glyphCount; ++i) {
            int h = units[i];
            // Units outside 0..count-1 are neither remapped nor measured, so they contribute an
            // amount of 0.
            if (!order.empty() && h >= 0 && h < count)
                h = order[h];
            const double u = h >= 0 && h < count ? selectorAmount(selector, h, count) : 0.0;
            // Clamping after each selector keeps the running weight in [-1, 1]; Subtract and
            // negative amounts can push it below zero.
            weights[i] = std::clamp(combineWeight(mode, first, weights[i], u), -1.0, 1.0);
        }
        // A None selector leaves first set, so the next selector is still treated as the first
        // one.
        if (mode != ModeNone)
            first = false;
    }
    return weights;
}

double weightAt(const TextAnimatorState& state, std::size_t glyph)
{
    // Glyph indexes past the weights vector get weight 0 and are left unanimated.
    return glyph < state.weights.size() ? state.weights[glyph] : 0.0;
}

void applyCharacterOffset(const TextAnimatorState& state, double offset, TextLayout& layout)
{
    for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
        TextGlyph& glyph = layout.glyphs[i];
        // Surrogate pairs are two code units and are left alone, as are spaces.
        if (glyph.isSpace || glyph.text.size() != 1)
            continue;
        const double k = std::round(offset * weightAt(state, i));
        if (k == 0.0 || !std::isfinite(k))
            continue;
        const double code = double(glyph.text.at(0).unicode()) + k;
        // Results below 32 or above 65535 are skipped, leaving that glyph as it was.
        if (code < 32.0 || code > 65535.0)
            continue;
        const QString shifted{QChar(char16_t(code))};
        glyph.path = shapeGlyphPath(glyph.style, glyph.size, glyph.shift, shifted);
    }
}

enum AlignClass { AlignLeft, AlignCentre, AlignRight };

// Justified paragraphs take the alignment of their last line; any other value, including plain
// justify, counts as left.
AlignClass alignClass(int align)
{
    switch (align) {
    case model::ParagraphAlignCenter:
    case model::ParagraphAlignJustifyLastCenter:
        return AlignCentre;
    case model::ParagraphAlignRight:
    case model::ParagraphAlignJustifyLastRight:
        return AlignRight;
    default:
        return AlignLeft;
    }
}

// Glyphs of one line must be adjacent in layout.glyphs: each run of equal line numbers is treated
// as a line. Every glyph moves by the sum of the tracking of the glyphs before it, in thousandths
// of each glyph's size. Example: tracking 100, weight 1 and size 20 add 2 px per glyph, so the
// third glyph moves 4 px.
void applyTracking(const TextAnimatorState& state, double tracking, AlignClass align, TextLayout& layout)
{
    std::size_t start = 0;
    while (start < layout.glyphs.size()) {
        std::size_t end = start;
        while (end < layout.glyphs.size() && layout.glyphs[end].line == layout.glyphs[start].line)
            ++end;
        double total = 0.0;
        double lastShift = 0.0;
        for (std::size_t i = start; i < end; ++i) {
            TextGlyph& glyph = layout.glyphs[i];
            glyph.x += total;
            lastShift = total;
            total += tracking * weightAt(state, i) / 1000.0 * glyph.size;
        }
        // Keep the line where its alignment put it: centred lines grow both ways, right lines to the left. The line
        // grows by the last glyph's shift; tracking after the last glyph moves nothing visible, as in the layout's
        // own line width.
        const double correction = align == AlignCentre ? -lastShift / 2.0 : align == AlignRight ? -lastShift : 0.0;
        // Example: a centred line whose last glyph shifted by 6 px moves all its glyphs back 3 px.
        if (correction != 0.0) {
            for (std::size_t i = start; i < end; ++i)
                layout.glyphs[i].x += correction;
        }
        start = end;
    }
}

QColor mixColor(const QColor& from, const QColor& to, double t)
{
    // Interpolates red, green, blue and alpha linearly in RGB floats; t = 0 gives from and t = 1
    // gives to.
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto mix = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// The pivot of every glyph (layer pixels) and half the width of the block it turns with.
struct GlyphOrigin
{
    QPointF origin;
    double halfWidth = 0.0;
};

// For word, line and all grouping the pivot is the horizontal centre of the group's span from x to
// x + advance, at the y of the group's first glyph, using layout positions without the glyph
// transform. Character grouping, and any other value, uses the glyph's own centre mapped through
// its transform.
std::vector<GlyphOrigin> glyphOrigins(const TextLayout& layout, int grouping, const QPointF& alignment)
{
    const std::size_t count = layout.glyphs.size();
    std::vector<GlyphOrigin> origins(count);
    if (grouping == GroupingWord || grouping == GroupingLine || grouping == GroupingAll) {
        struct Span
        {
            double left = 0.0;
            double right = 0.0;
            double y = 0.0;
            bool used = false;
        };
        QHash<int, Span> spans;
        const auto groupOf = [grouping](const TextGlyph& glyph) {
            return grouping == GroupingWord ? glyph.word : grouping == GroupingLine ? glyph.line : 0;
        };
        for (const TextGlyph& glyph : layout.glyphs) {
            // Spaces are left out of word spans; a space whose word has no other glyph then pivots
            // at its own x and y with a half-width of 0.
            if (grouping == GroupingWord && glyph.isSpace)
                continue;
            Span& span = spans[groupOf(glyph)];
            if (!span.used) {
                // The first glyph of a group fixes the span's y; later glyphs only widen left and
                // right.
                span = {glyph.x, glyph.x + glyph.advance, glyph.y, true};
            } else {
                span.left = std::min(span.left, glyph.x);
                span.right = std::max(span.right, glyph.x + glyph.advance);
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            const TextGlyph& glyph = layout.glyphs[i];
            const auto found = spans.constFind(groupOf(glyph));
            if (found == spans.cend())
                origins[i] = {QPointF(glyph.x, glyph.y), 0.0};
            else
                origins[i] = {QPointF((found->left + found->right) / 2.0, found->y),
                              (found->right - found->left) / 2.0};
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const TextGlyph& glyph = layout.glyphs[i];
            origins[i] = {glyph.transform.map(QPointF(glyph.advance / 2.0, 0.0)), glyph.advance / 2.0};
        }
    }
    // Alignment is in percent: horizontally of the half-width, vertically of the ascent when
    // negative and of the descent otherwise. Example: (-100, 0) moves the pivot to the block's
    // left edge.
    for (std::size_t i = 0; i < count; ++i) {
        const TextGlyph& glyph = layout.glyphs[i];
        origins[i].origin.rx() += alignment.x() / 100.0 * origins[i].halfWidth;
        origins[i].origin.ry() += alignment.y() / 100.0 * (alignment.y() < 0.0 ? glyph.ascent : glyph.descent);
    }
    return origins;
}

// The has flags mark properties the animator defines, so glyphs keep their own value for the rest;
// the transform fields instead default to neutral values.
struct AnimatorValues
{
    QPointF anchorPoint;
    QPointF position;
    QPointF scale{100.0, 100.0};
    double rotation = 0.0;
    double skew = 0.0;
    double skewAxis = 0.0;
    bool hasLineSpacing = false;
    QPointF lineSpacing;
    bool hasOpacity = false;
    double opacity = 100.0;
    bool hasFill = false;
    QColor fill;
    bool hasStroke = false;
    QColor stroke;
    bool hasStrokeWidth = false;
    double strokeWidth = 0.0;
    bool hasBlur = false;
    QPointF blur;
};

bool colorValue(const EvaluatedValues& values, const QString& key, QColor* color)
{
    // Reports a colour only when the key is present, converts to QColor and gives a valid colour.
    const QVariant value = valueOf(values, key);
    if (!value.isValid() || !value.canConvert<QColor>())
        return false;
    *color = value.value<QColor>();
    return color->isValid();
}

AnimatorValues readAnimatorValues(const EvaluatedValues& values)
{
    AnimatorValues v;
    v.anchorPoint = pointValue(values, QStringLiteral("anchorPoint"), QPointF(0, 0));
    v.position = pointValue(values, QStringLiteral("position"), QPointF(0, 0));
    v.scale = pointValue(values, QStringLiteral("scale"), QPointF(100, 100));
    v.rotation = numberValue(values, QStringLiteral("rotation"), 0.0);
    v.skew = numberValue(values, QStringLiteral("skew"), 0.0);
    v.skewAxis = numberValue(values, QStringLiteral("skewAxis"), 0.0);
    v.hasLineSpacing = values.contains(QStringLiteral("lineSpacing"));
    v.lineSpacing = pointValue(values, QStringLiteral("lineSpacing"), QPointF(0, 0));
    v.hasOpacity = values.contains(QStringLiteral("opacity"));
    v.opacity = numberValue(values, QStringLiteral("opacity"), 100.0);
    v.hasFill = colorValue(values, QStringLiteral("fillColor"), &v.fill);
    v.hasStroke = colorValue(values, QStringLiteral("strokeColor"), &v.stroke);
    v.hasStrokeWidth = values.contains(QStringLiteral("strokeWidth"));
    v.strokeWidth = numberValue(values, QStringLiteral("strokeWidth"), 0.0);
    v.hasBlur = values.contains(QStringLiteral("blur"));
    v.blur = pointValue(values, QStringLiteral("blur"), QPointF(0, 0));
    return v;
}

// Every property is scaled by the weight: offsets are multiplied, and scale moves away from 100 in
// proportion, e.g. scale 200 with w = 0.5 gives 150. The composed transform is multiplied onto the
// glyph's existing one, so it applies after that transform and after earlier animators.
void animateGlyph(TextGlyph& glyph, const AnimatorValues& v, double w, const QPointF& origin)
{
    const QPointF anchorShift = w * v.anchorPoint;
    const QPointF positionShift = w * v.position;
    const QPointF scale(w * (v.scale.x() - 100.0) + 100.0, w * (v.scale.y() - 100.0) + 100.0);
    const double rotation = w * v.rotation;
    const double skew = w * v.skew;
    if (!anchorShift.isNull() || !positionShift.isNull() || rotation != 0.0 || skew != 0.0 || scale.x() != 100.0 ||
        scale.y() != 100.0) {
        // Skipped when every part is neutral, leaving the glyph transform unchanged.
        glyph.transform *=
            model::composeTransform(origin + anchorShift, origin + positionShift, scale, rotation, skew, v.skewAxis);
    }
    if (v.hasLineSpacing)
        glyph.transform *=
            QTransform::fromTranslate(glyph.line * w * v.lineSpacing.x(), glyph.line * w * v.lineSpacing.y());
    if (v.hasOpacity)
        glyph.opacity *= std::clamp((v.opacity / 100.0 - 1.0) * w + 1.0, 0.0, 1.0);
    // Colours use the weight clamped to [0, 1], so negative weights never push a colour past its
    // start.
    const double t = std::clamp(w, 0.0, 1.0);
    if (v.hasFill)
        glyph.fill = mixColor(glyph.fill, v.fill, t);
    if (v.hasStroke)
        glyph.stroke = mixColor(glyph.stroke, v.stroke, t);
    if (v.hasStrokeWidth) {
        // Adds to the current width only when the stroke is on, never goes below 0, and turns the
        // stroke on or off to match the result.
        const double width = std::max(0.0, (glyph.strokeOn ? glyph.strokeWidth : 0.0) + w * v.strokeWidth);
        glyph.strokeWidth = width;
        glyph.strokeOn = width > 0.0;
    }
    if (v.hasBlur)
        glyph.blur += std::max(w, 0.0) * v.blur;
}

VectorItem glyphFillItem(const TextGlyph& glyph)
{
    VectorItem item;
    item.path = glyph.path;
    // Winding fill keeps overlapping contours of one glyph filled.
    item.path.setFillRule(Qt::WindingFill);
    item.transform = glyph.transform;
    item.brush = QBrush(glyph.fill);
    item.pen = QPen(Qt::NoPen);
    item.opacity = glyph.opacity;
    item.blur = glyph.blur;
    return item;
}

} // namespace

// Returns one state per enabled animator, in order; the second stage expects this list. Weights
// are computed against the layout before character offset and tracking change it. The paragraph
// alignment is read once, and only when some animator has non-zero tracking.
std::vector<TextAnimatorState> applyTextAnimatorsFirstStage(const model::EvalContext& context,
                                                            const model::Layer& layer, TextLayout& layout)
{
    std::vector<TextAnimatorState> states;
    for (const model::TextAnimator& animator : layer.text.animators) {
        if (!animator.enabled)
            continue;
        // Properties are evaluated under this key prefix, and selectors under a further
        // "selectors/<id>/" part.
        const QString prefix = QStringLiteral("text.animators/%1/").arg(animator.id);
        TextAnimatorState state;
        state.values = context.evaluateProperties(&layer, prefix, animator.properties);
        std::vector<EvaluatedValues> selectors;
        selectors.reserve(animator.selectors.size());
        for (const model::RangeSelector& selector : animator.selectors)
            selectors.push_back(context.evaluateProperties(
                &layer, prefix + QStringLiteral("selectors/%1/").arg(selector.id), selector.properties));
        state.weights = animatorWeights(layer, selectors, layout);
        states.push_back(std::move(state));
    }

    AlignClass align = AlignLeft;
    bool alignRead = false;
    for (const TextAnimatorState& state : states) {
        if (state.values.contains(QStringLiteral("characterOffset"))) {
            const double offset = numberValue(state.values, QStringLiteral("characterOffset"), 0.0);
            if (offset != 0.0)
                applyCharacterOffset(state, offset, layout);
        }
        if (state.values.contains(QStringLiteral("tracking"))) {
            const double tracking = numberValue(state.values, QStringLiteral("tracking"), 0.0);
            if (tracking == 0.0)
                continue;
            if (!alignRead) {
                const QVariant source = textPropertyValue(context, layer, QStringLiteral("sourceText"));
                // If the source text does not convert to a TextDocument, tracking keeps lines
                // left-aligned.
                if (source.canConvert<model::TextDocument>())
                    align = alignClass(source.value<model::TextDocument>().paragraph.align);
                alignRead = true;
            }
            applyTracking(state, tracking, align, layout);
        }
    }
    return states;
}

// Pivots are computed once, before any animator runs, so every animator turns a glyph about the
// same point. Each glyph then receives the animators in list order, skipping those whose weight
// for it is 0.
void applyTextAnimatorsSecondStage(const model::EvalContext& context, const model::Layer& layer, TextLayout& layout,
                                   const std::vector<TextAnimatorState>& animators, bool pathText)
{
    if (animators.empty() || layout.glyphs.empty())
        return;
    EvaluatedValues options;
    options.insert(QStringLiteral("grouping"),
                   textPropertyValue(context, layer, QStringLiteral("moreOptions.anchorPointGrouping")));
    options.insert(QStringLiteral("alignment"),
                   textPropertyValue(context, layer, QStringLiteral("moreOptions.groupingAlignment")));
    // Path text turns every glyph about itself: a block pivot would pull glyphs off the path.
    const int grouping = pathText ? GroupingCharacter : intValue(options, QStringLiteral("grouping"), 0);
    const QPointF alignment = pointValue(options, QStringLiteral("alignment"), QPointF(0, 0));
    const std::vector<GlyphOrigin> origins = glyphOrigins(layout, grouping, alignment);

    std::vector<AnimatorValues> values;
    values.reserve(animators.size());
    for (const TextAnimatorState& state : animators)
        values.push_back(readAnimatorValues(state.values));

    for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
        for (std::size_t a = 0; a < animators.size(); ++a) {
            const double w = weightAt(animators[a], i);
            if (w != 0.0)
                animateGlyph(layout.glyphs[i], values[a], w, origins[i].origin);
        }
    }
}

double selectorAmount(const EvaluatedValues& selector, int index, int count)
{
    // In index units the range is counted in units directly; in percentage units b converts
    // percent to units, e.g. 0.1 per percent for 10 units.
    const double b = intValue(selector, QStringLiteral("units"), UnitsPercentage) == UnitsIndex ? 1.0 : count / 100.0;
    const double offset = numberValue(selector, QStringLiteral("offset"), 0.0) * b;
    double s = numberValue(selector, QStringLiteral("start"), 0.0) * b + offset;
    double e = numberValue(selector, QStringLiteral("end"), 100.0) * b + offset;
    if (s > e)
        std::swap(s, e);
    const double a = index;

    double c = 0.0;
    const int shape = intValue(selector, QStringLiteral("shape"), ShapeSquare);
    if (shape == ShapeSquare) {
        // Square gives the fraction of unit [a, a + 1) inside the range. Example: 10 units, start
        // 0 and end 45 percent give e = 4.5, so index 4 gets 0.5 and index 3 gets 1.
        c = std::clamp(std::min(e, a + 1.0) - std::max(s, a), 0.0, 1.0);
    } else {
        // Other shapes sample the unit's centre a + 0.5 as a fraction d of the range; a range
        // narrower than 1e-9 becomes a step from 0 to 1.
        const double d = e - s > 1e-9 ? (a + 0.5 - s) / (e - s) : (e <= a + 0.5 ? 1.0 : 0.0);
        const bool inside = d >= 0.0 && d <= 1.0;
        switch (shape) {
        // The ramps clamp rather than zero outside the range: units past the end get 1 for RampUp,
        // and units before the start get 1 for RampDown.
        case ShapeRampUp:
            c = std::clamp(d, 0.0, 1.0);
            break;
        case ShapeRampDown:
            c = 1.0 - std::clamp(d, 0.0, 1.0);
            break;
        case ShapeTriangle:
            c = inside ? 1.0 - std::abs(2.0 * d - 1.0) : 0.0;
            break;
        case ShapeRound:
            c = inside ? std::sqrt(std::max(0.0, 1.0 - (2.0 * d - 1.0) * (2.0 * d - 1.0))) : 0.0;
            break;
        case ShapeSmooth:
            c = inside ? 0.5 - 0.5 * std::cos(2.0 * kPi * d) : 0.0;
            break;
        default:
            c = 0.0;
            break;
        }
    }

    const double easeHigh = numberValue(selector, QStringLiteral("easeHigh"), 0.0);
    const double easeLow = numberValue(selector, QStringLiteral("easeLow"), 0.0);
    if (easeHigh != 0.0 || easeLow != 0.0) {
        const double low = 1.0 - easeLow / 100.0;
        const double high = 1.0 - easeHigh / 100.0;
        const double c2 = c * c;
        const double c3 = c2 * c;
        // A cubic Hermite curve from 0 to 1 whose end slopes are 1 minus the ease percentages:
        // easeLow sets the slope at 0 and easeHigh the slope at 1. With both eases at 0 it returns
        // c unchanged; 100 flattens that end.
        c = std::clamp((c3 - 2.0 * c2 + c) * low + (3.0 * c2 - 2.0 * c3) + (c3 - c2) * high, 0.0, 1.0);
    }
    // Amount is a percentage and may be negative, which gives negative weights.
    return numberValue(selector, QStringLiteral("amount"), 100.0) * c / 100.0;
}

std::vector<int> shuffledOrder(int count, quint32 seed)
{
    // A count of 0 or less gives an empty order.
    std::vector<int> order(std::max(count, 0));
    for (int i = 0; i < count; ++i)
        order[i] = i;
    // Fisher-Yates shuffle with indices from a hash of seed and position, so one seed and count
    // always give the same permutation.
    for (int i = count - 1; i >= 1; --i) {
        const quint32 k = fmix32(hashCombine(seed, quint32(i))) % quint32(i + 1);
        std::swap(order[i], order[k]);
    }
    return order;
}

VectorItems textVectorItems(const TextLayout& layout)
{
    VectorItems items;
    for (const TextGlyph& glyph : layout.glyphs) {
        // Spaces, empty paths and glyphs with opacity at or below zero produce no items.
        if (glyph.isSpace || glyph.path.isEmpty() || glyph.opacity <= 0.0)
            continue;
        const bool fillVisible = glyph.fillOn && glyph.fill.alphaF() > 0.0;
        const bool strokeVisible = glyph.strokeOn && glyph.strokeWidth > 0.0 && glyph.stroke.alphaF() > 0.0;
        // Items are added in painting order per glyph: stroke under the fill, faux bold as a
        // stroke in the fill colour, the fill, then stroke over the fill.
        if (strokeVisible && !glyph.strokeOverFill)
            items.push_back(glyphStrokeItem(glyph, glyph.strokeWidth, glyph.stroke));
        if (fillVisible && glyph.fauxBoldWidth > 0.0)
            items.push_back(glyphStrokeItem(glyph, glyph.fauxBoldWidth, glyph.fill));
        if (fillVisible)
            items.push_back(glyphFillItem(glyph));
        if (strokeVisible && glyph.strokeOverFill)
            items.push_back(glyphStrokeItem(glyph, glyph.strokeWidth, glyph.stroke));
    }
    // Built in painting order; the list wants the topmost item first.
    std::reverse(items.begin(), items.end());
    return items;
}

VectorItem glyphStrokeItem(const TextGlyph& glyph, double width, const QColor& color)
{
    VectorItem item;
    item.path = glyph.path;
    item.transform = glyph.transform;
    item.stroke = true;
    item.brush = QBrush(color);
    // Flat caps and an SVG miter join with limit 4; the pen takes its colour from the same brush
    // stored on the item.
    item.pen = QPen(item.brush, width, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
    item.pen.setMiterLimit(4.0);
    item.opacity = glyph.opacity;
    item.blur = glyph.blur;
    return item;
}

} // namespace qv::render::detail
