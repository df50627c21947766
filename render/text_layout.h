#pragma once

// A text layer's source text at one time laid out into positioned glyph outlines, in layer pixels.

#include "model/text_document.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <vector>

namespace qv::model {
struct EvalContext;
struct Layer;
} // namespace qv::model

namespace qv::render {

namespace detail {

struct TextGlyph
{
    int charIndex = 0;
    int line = 0;
    int word = 0;
    bool isSpace = false;
    // Glyph space: origin on the baseline at the glyph's left edge.
    QPainterPath path;
    double advance = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    // Glyph space to layer space.
    QTransform transform;
    QColor fill;
    QColor stroke;
    bool fillOn = true;
    bool strokeOn = false;
    bool strokeOverFill = false;
    double strokeWidth = 0.0;
    double fauxBoldWidth = 0.0;
    double opacity = 1.0;
    QPointF blur;

    // What shaped the glyph, so that a character offset can shape another character the same way.
    QString text;
    model::CharacterStyle style;
    // Effective size and baseline shift (positive upwards) in pixels.
    double size = 0.0;
    double shift = 0.0;
    // Pen position on the baseline before placement.
    double x = 0.0;
    double y = 0.0;
};

struct TextLayout
{
    std::vector<TextGlyph> glyphs;
    int lineCount = 0;
    int wordCount = 0;
};

TextLayout layoutText(const model::EvalContext& context, const model::Layer& layer);

// The outline of one character shaped with the style at that size and baseline shift, as layout shapes it (faux
// italic, horizontal and vertical scale applied); empty when the font has no glyph for it. Uses the calling thread's
// font cache.
QPainterPath shapeGlyphPath(const model::CharacterStyle& style, double size, double shift, const QString& text);

} // namespace detail

struct GlyphBox
{
    int charIndex = 0;
    int line = 0;
    int word = 0;
    bool isSpace = false;
    double advance = 0.0;
    // (0, -ascent, advance, ascent + descent) in glyph space.
    QRectF box;
    QTransform transform;
};

struct TextGeometry
{
    QList<GlyphBox> glyphs;
    int lineCount = 0;
    QRectF bounds;
};

// Per-glyph boxes for hit testing, carets and selection in the viewer's text tool.
TextGeometry textLayerGeometry(const model::EvalContext& context, const model::Layer& layer);

} // namespace qv::render
