/*
 * Tests for layoutText, shapeGlyphPath and textLayerGeometry, the code that turns a text layer's
 * document into positioned glyph outlines. The helpers put a TextDocument into a text layer's
 * sourceText property, place that layer in a one-composition snapshot, and evaluate it at time 0.0
 * before laying it out. Each test rebuilds the snapshot, so layouts share no project state. The
 * tests check break handling, line and word counts, caps and scripts, box wrapping, alignment and
 * justification, indents and spacing, text on a path mask, glyph boxes, and agreement between
 * threads.
 */
#include "render/text_layout.h"

#include "model/eval_context.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/text_document.h"

#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace qv::render {
namespace {

using detail::layoutText;
using detail::shapeGlyphPath;
using detail::TextGlyph;
using detail::TextLayout;
using model::CharacterStyle;
using model::Layer;
using model::ParagraphAlign;
using model::PathShape;
using model::TextDocument;

// Font size in pixels for baseStyle; the expected automatic leading (1.2 × 72 = 86.4), tracking
// and faux-bold widths all scale from it.
constexpr double kSize = 72.0;
constexpr double kEps = 1e-6;

// Common style for most tests, so measurements taken in one layout can be reused as box widths or
// expectations in another.
CharacterStyle baseStyle()
{
    CharacterStyle style;
    style.font = QStringLiteral("Liberation Sans");
    style.fontSize = kSize;
    return style;
}

// The style argument defaults to baseStyle, so most calls give only the text.
TextDocument document(const QString& text, const CharacterStyle& style = baseStyle())
{
    return model::schema::makeTextDocument(text, style);
}

// The document goes into the sourceText property, which is the only place these tests hand text to
// the layout.
Layer textLayer(const TextDocument& doc)
{
    Layer layer = test::makeTestLayer(model::LayerTypeText, 2);
    model::setPropertyValue(layer.text.properties, u"sourceText", QVariant::fromValue(doc));
    return layer;
}

// Builds a fresh snapshot for every call, so nothing carries over from an earlier layout.
model::ProjectSnapshot snapshotWith(const Layer& layer)
{
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Comp"));
    builder.addLayer(1, layer);
    return builder.snapshot();
}

// Evaluates at time 0.0; layOut(TextDocument) and the geometry and thread tests build the same
// context.
TextLayout layOut(const Layer& layer)
{
    const model::EvalContext context(snapshotWith(layer), 1, 0.0);
    return layoutText(context, layer);
}

TextLayout layOut(const TextDocument& doc)
{
    return layOut(textLayer(doc));
}

// Where glyph space's point lands in the layer.
QPointF at(const TextGlyph& glyph, double x)
{
    return glyph.transform.map(QPointF(x, 0));
}

double rightEdge(const TextGlyph& glyph)
{
    // The advance includes tracking, as TrackingAfterTheLastCharacterDoesNotCount shows, so this
    // edge lies past the ink when tracking is set.
    return glyph.x + glyph.advance;
}

// The right end of a line's ink, for glyphs without tracking.
double lineInkEnd(const TextLayout& layout, int line)
{
    // A line that has only spaces keeps this sentinel, a value that no real edge can match.
    double end = -1e9;
    for (const TextGlyph& g : layout.glyphs) {
        // Spaces are skipped, so trailing spaces do not move the ink end and a right-aligned or
        // justified check can ignore them.
        if (g.line == line && !g.isSpace)
            end = std::max(end, rightEdge(g));
    }
    return end;
}

double lineStart(const TextLayout& layout, int line)
{
    // Takes the first glyph listed for the line, which assumes each line's glyphs start with its
    // leftmost one. A line with no glyphs gives 1e9.
    for (const TextGlyph& g : layout.glyphs) {
        if (g.line == line)
            return g.x;
    }
    return 1e9;
}

TEST(TextLayoutTest, EmptyTextGivesNothing)
{
    const TextLayout layout = layOut(document(QString()));
    EXPECT_TRUE(layout.glyphs.empty());
    EXPECT_EQ(layout.lineCount, 0);
    EXPECT_EQ(layout.wordCount, 0);
}

TEST(TextLayoutTest, EveryBreakCharacterEndsAParagraphAndIsNotDrawn)
{
    // CRLF counts as a single break of two code units, so the 'c' after it has charIndex 4 and 3
    // after the one-unit breaks.
    const QString breaks[] = {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"),
                              QString(QChar(0x2029)), QString(QChar(0x0003))};
    for (const QString& brk : breaks) {
        // The trace shows the last code unit in hex and the length, which tells "\r\n" apart from
        // "\r".
        SCOPED_TRACE(QString::number(brk.back().unicode(), 16).toStdString() + " of " + std::to_string(brk.size()));
        const TextLayout layout = layOut(document(QStringLiteral("ab") + brk + QStringLiteral("cd")));
        // Four glyphs for five or six code units: no break character produces a glyph.
        ASSERT_EQ(layout.glyphs.size(), 4u);
        EXPECT_EQ(layout.lineCount, 2);
        EXPECT_EQ(layout.wordCount, 2);
        EXPECT_EQ(layout.glyphs[2].charIndex, 2 + int(brk.size()));
        EXPECT_EQ(layout.glyphs[2].line, 1);
        EXPECT_DOUBLE_EQ(layout.glyphs[2].x, 0.0);
        // Automatic leading: 120 % of the size.
        EXPECT_NEAR(layout.glyphs[2].y, 1.2 * kSize, kEps);
        // Point text starts at the layer origin with a plain translation.
        EXPECT_EQ(layout.glyphs[0].transform, QTransform::fromTranslate(0, 0));
    }
}

TEST(TextLayoutTest, TrailingBreakMakesAnEmptyLastLine)
{
    // Only two glyphs, yet two lines: the final break opens an empty line of its own.
    const TextLayout layout = layOut(document(QStringLiteral("ab\n")));
    EXPECT_EQ(layout.glyphs.size(), 2u);
    EXPECT_EQ(layout.lineCount, 2);
}

TEST(TextLayoutTest, EmptyLineTakesItsHeightFromItsBreakCharacter)
{
    // Lines "a", empty, "b"; the empty line ends at the second break, which is drawn at 100 px.
    TextDocument doc = document(QStringLiteral("a\n\nb"));
    CharacterStyle big = baseStyle();
    big.fontSize = 100;
    // The run covers index 2, the second '\n' of "a\n\nb", so only the empty line's break is set
    // at 100 px. Expected baseline of 'b': 1.2 × 100 + 1.2 × 72 = 206.4.
    doc.runs = {model::TextRun{2, 1, big}};
    TextLayout layout = layOut(doc);
    ASSERT_EQ(layout.glyphs.size(), 2u);
    EXPECT_EQ(layout.lineCount, 3);
    EXPECT_EQ(layout.glyphs[1].line, 2);
    EXPECT_NEAR(layout.glyphs[1].y, 1.2 * 100 + 1.2 * kSize, kEps);

    // With a leading set, the leading is the height.
    big.leading = 30;
    doc.runs = {model::TextRun{2, 1, big}};
    layout = layOut(doc);
    EXPECT_NEAR(layout.glyphs[1].y, 30 + 1.2 * kSize, kEps);
}

TEST(TextLayoutTest, EmptyFamilyUsesArial)
{
    CharacterStyle unnamed = baseStyle();
    unnamed.font.clear();
    CharacterStyle arial = baseStyle();
    arial.font = QStringLiteral("Arial");
    const TextLayout a = layOut(document(QStringLiteral("Ta"), unnamed));
    const TextLayout b = layOut(document(QStringLiteral("Ta"), arial));
    ASSERT_EQ(a.glyphs.size(), 2u);
    // Non-empty path and positive advance keep the comparison below from passing on two empty
    // results.
    EXPECT_FALSE(a.glyphs[0].path.isEmpty());
    EXPECT_GT(a.glyphs[0].advance, 0.0);
    EXPECT_DOUBLE_EQ(a.glyphs[0].advance, b.glyphs[0].advance);
    EXPECT_EQ(a.glyphs[1].path.boundingRect(), b.glyphs[1].path.boundingRect());
}

TEST(TextLayoutTest, FontStyleChoosesTheFace)
{
    CharacterStyle bold = baseStyle();
    bold.fontStyle = QStringLiteral("Bold");
    // Both outlines come straight from shapeGlyphPath at shift 0; a bold 'l' stem must be more
    // than 1.3 times as wide.
    const QRectF regularStem = shapeGlyphPath(baseStyle(), kSize, 0, QStringLiteral("l")).boundingRect();
    const QRectF boldStem = shapeGlyphPath(bold, kSize, 0, QStringLiteral("l")).boundingRect();
    EXPECT_GT(boldStem.width(), regularStem.width() * 1.3);
}

TEST(TextLayoutTest, CapsChangeTextAndSize)
{
    CharacterStyle caps = baseStyle();
    caps.allCaps = true;
    // One input character gives exactly one glyph here, with text "S" and the size unchanged.
    TextLayout layout = layOut(document(QStringLiteral("\u00DF"), caps));
    ASSERT_EQ(layout.glyphs.size(), 1u);
    EXPECT_EQ(layout.glyphs[0].text, QStringLiteral("S"));
    EXPECT_DOUBLE_EQ(layout.glyphs[0].size, kSize);

    CharacterStyle small = baseStyle();
    small.smallCaps = true;
    // "Aa1": 'A' keeps full size, 'a' becomes 'A' at 0.7 × 72 = 50.4 px with its advance scaled
    // alike, and '1' has no case.
    layout = layOut(document(QStringLiteral("Aa1"), small));
    ASSERT_EQ(layout.glyphs.size(), 3u);
    EXPECT_EQ(layout.glyphs[0].text, QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(layout.glyphs[0].size, kSize);
    EXPECT_EQ(layout.glyphs[1].text, QStringLiteral("A"));
    EXPECT_NEAR(layout.glyphs[1].size, 0.7 * kSize, kEps);
    EXPECT_NEAR(layout.glyphs[1].advance, 0.7 * layout.glyphs[0].advance, 1e-6);
    // A character without a case stays at full size.
    EXPECT_DOUBLE_EQ(layout.glyphs[2].size, kSize);
}

TEST(TextLayoutTest, ScriptsScaleAndShiftTheBaseline)
{
    struct Case
    {
        bool super;
        double shift;
    };
    // Both cases expect the same reduced size, and shifts of equal amount with opposite sign.
    for (const Case& c : {Case{true, 23.976}, Case{false, -23.976}}) {
        SCOPED_TRACE(c.super ? "superscript" : "subscript");
        CharacterStyle style = baseStyle();
        style.superscript = c.super;
        style.subscript = !c.super;
        const TextLayout layout = layOut(document(QStringLiteral("x"), style));
        ASSERT_EQ(layout.glyphs.size(), 1u);
        const TextGlyph& g = layout.glyphs[0];
        EXPECT_NEAR(g.size, 41.976, kEps);
        EXPECT_NEAR(g.shift, c.shift, kEps);
        // The x sits on the baseline, so its outline's foot moves with the shift (y points down).
        EXPECT_NEAR(g.path.boundingRect().bottom(), -c.shift, 0.5);
        // The stored outline can be rebuilt from the glyph's own style, size, shift and text.
        EXPECT_EQ(shapeGlyphPath(g.style, g.size, g.shift, g.text), g.path);
    }
}

TEST(TextLayoutTest, BoxTextBreaksAfterTheSpaceAndLeavesItOutOfTheWidth)
{
    // The unboxed layout only measures where the glyphs fall.
    const TextLayout point = layOut(document(QStringLiteral("abc def")));
    ASSERT_EQ(point.glyphs.size(), 7u);
    // Room for "abc " and half a "d".
    const double boxWidth = point.glyphs[4].x + point.glyphs[4].advance / 2;

    TextDocument doc = document(QStringLiteral("abc def"));
    doc.boxSize = QSizeF(boxWidth, 500);
    doc.paragraph.align = model::ParagraphAlignRight;
    const TextLayout layout = layOut(doc);
    ASSERT_EQ(layout.glyphs.size(), 7u);
    EXPECT_EQ(layout.lineCount, 2);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(layout.glyphs[i].line, i < 4 ? 0 : 1) << i;
    // Right aligned by a width without the trailing space.
    EXPECT_NEAR(rightEdge(layout.glyphs[2]), boxWidth, 1e-9);
    EXPECT_NEAR(lineInkEnd(layout, 1), boxWidth, 1e-9);
    // Box text: the first baseline sits at the first line's ascent.
    EXPECT_NEAR(layout.glyphs[0].y, layout.glyphs[0].ascent, 1e-9);
    // The second baseline is one automatic leading lower: ascent + 86.4.
    EXPECT_NEAR(layout.glyphs[4].y, layout.glyphs[0].ascent + 1.2 * kSize, 1e-9);
}

TEST(TextLayoutTest, TrackingAfterTheLastCharacterDoesNotCount)
{
    CharacterStyle style = baseStyle();
    // Tracking is in thousandths of the font size: 200 / 1000 × 72 = 14.4 px.
    style.tracking = 200;
    const double tracking = 200 / 1000.0 * kSize;
    TextDocument doc = document(QStringLiteral("ab"), style);
    doc.paragraph.align = model::ParagraphAlignRight;
    const TextLayout layout = layOut(doc);
    ASSERT_EQ(layout.glyphs.size(), 2u);
    // Right-aligned point text ends at the origin. The last glyph's right edge is 14.4 rather than
    // 0, so its trailing tracking is left out of the aligned width.
    EXPECT_NEAR(rightEdge(layout.glyphs[1]) - tracking, 0.0, 1e-9);
    // The gap between glyph starts equals the first advance, so tracking is carried inside the
    // advance.
    EXPECT_NEAR(layout.glyphs[1].x - layout.glyphs[0].x, layout.glyphs[0].advance, 1e-9);
}

TEST(TextLayoutTest, WordWiderThanTheBoxBreaksBetweenCharacters)
{
    const TextLayout point = layOut(document(QStringLiteral("abcdefgh")));
    const double wide = point.glyphs[0].advance * 2.5;
    // A 1 px box is narrower than any glyph. 2.5 advances fits about two glyphs a line.
    for (double boxWidth : {1.0, wide}) {
        SCOPED_TRACE(boxWidth);
        TextDocument doc = document(QStringLiteral("abcdefgh"));
        doc.boxSize = QSizeF(boxWidth, 10);
        const TextLayout layout = layOut(doc);
        ASSERT_EQ(layout.glyphs.size(), 8u);
        EXPECT_GT(layout.lineCount, 2);
        std::vector<int> perLine(std::size_t(layout.lineCount), 0);
        for (const TextGlyph& g : layout.glyphs) {
            ++perLine[std::size_t(g.line)];
            // A glyph may pass the box edge only when it is wider than the box itself, and then it
            // sits alone on its line.
            EXPECT_LE(rightEdge(g), std::max(boxWidth, g.advance) + 1e-6);
        }
        for (int n : perLine)
            EXPECT_GE(n, 1);
        if (boxWidth == 1.0) {
            // At 1 px each of the eight characters gets its own line.
            EXPECT_EQ(layout.lineCount, 8);
        }
        // A broken word counts once per line.
        EXPECT_EQ(layout.wordCount, layout.lineCount);
    }
}

TEST(TextLayoutTest, PointTextAlignsOnTheOrigin)
{
    struct Case
    {
        ParagraphAlign align;
        double factor; // line start = -factor × width
    };
    // In point text the justified modes place lines like their last-line alignment, and justifyAll
    // places them like left.
    const Case cases[] = {{model::ParagraphAlignLeft, 0.0},
                          {model::ParagraphAlignCenter, 0.5},
                          {model::ParagraphAlignJustifyLastCenter, 0.5},
                          {model::ParagraphAlignRight, 1.0},
                          {model::ParagraphAlignJustifyLastRight, 1.0},
                          {model::ParagraphAlignJustifyAll, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.align));
        // The two lines differ in width, so a shared offset would fail on one of them.
        TextDocument doc = document(QStringLiteral("ab cd\nefghij"));
        doc.paragraph.align = c.align;
        const TextLayout layout = layOut(doc);
        for (int line = 0; line < 2; ++line) {
            const double start = lineStart(layout, line);
            // The width runs from the line's first glyph to its ink end and leaves out trailing
            // spaces.
            const double width = lineInkEnd(layout, line) - start;
            EXPECT_NEAR(start, -c.factor * width, 1e-9) << line;
        }
    }
}

// Lines of "aa bb cc dd ee" in a box that holds about two words a line.
struct JustifyScene
{
    double boxWidth = 0.0;
    TextLayout layout;

    // The box width is the x of 'c' in "aa bb c", the width of "aa bb " with its space. "aa bb"
    // fits but "aa bb cc" does not, which gives lines "aa bb", "cc dd" and "ee".
    explicit JustifyScene(ParagraphAlign align, const QString& text = QStringLiteral("aa bb cc dd ee"))
    {
        const TextLayout point = layOut(document(QStringLiteral("aa bb c")));
        boxWidth = point.glyphs[6].x;
        TextDocument doc = document(text);
        doc.boxSize = QSizeF(boxWidth, 500);
        doc.paragraph.align = align;
        layout = layOut(doc);
    }
};

TEST(TextLayoutTest, JustifiedLinesFillTheBox)
{
    {
        const JustifyScene scene(model::ParagraphAlignJustifyAll);
        ASSERT_EQ(scene.layout.lineCount, 3);
        for (int line = 0; line < 3; ++line) {
            EXPECT_NEAR(lineStart(scene.layout, line), 0.0, 1e-9) << line;
            // The last line "ee" has no inner space, so it stays left.
            if (line < 2) {
                EXPECT_NEAR(lineInkEnd(scene.layout, line), scene.boxWidth, 1e-6) << line;
            }
        }
        // The unstretched "ee" ends well short of the box.
        EXPECT_LT(lineInkEnd(scene.layout, 2), scene.boxWidth / 2);
    }
    {
        // justifyAll stretches a last line that has inner spaces.
        const JustifyScene scene(model::ParagraphAlignJustifyAll, QStringLiteral("aa bb cc dd e f"));
        ASSERT_EQ(scene.layout.lineCount, 3);
        // The last line "e f" spreads to the full box width.
        EXPECT_NEAR(lineInkEnd(scene.layout, 2), scene.boxWidth, 1e-6);
    }
    {
        const JustifyScene scene(model::ParagraphAlignJustifyLastRight, QStringLiteral("aa bb cc dd e f"));
        ASSERT_EQ(scene.layout.lineCount, 3);
        EXPECT_NEAR(lineStart(scene.layout, 0), 0.0, 1e-9);
        EXPECT_NEAR(lineInkEnd(scene.layout, 0), scene.boxWidth, 1e-6);
        // The last line keeps its natural spacing and moves right.
        EXPECT_NEAR(lineInkEnd(scene.layout, 2), scene.boxWidth, 1e-6);
        // In "aa bb cc dd e f", index 12 is 'e' and index 13 is the space before 'f'.
        const TextGlyph& e = scene.layout.glyphs[12];
        const TextGlyph& space = scene.layout.glyphs[13];
        // The space starts exactly where 'e' ends, so the last line was moved but not stretched.
        EXPECT_NEAR(space.x, rightEdge(e), 1e-9);
    }
    {
        const JustifyScene scene(model::ParagraphAlignJustifyLastLeft, QStringLiteral("aa bb cc dd e f"));
        EXPECT_NEAR(lineStart(scene.layout, 2), 0.0, 1e-9);
        // Stays left and unstretched, ending more than a pixel short of the box.
        EXPECT_LT(lineInkEnd(scene.layout, 2), scene.boxWidth - 1);
    }
}

TEST(TextLayoutTest, IndentsAndParagraphSpacing)
{
    TextDocument doc = document(QStringLiteral("aa bb cc\ndd"));
    // The 10000 px box is wide enough that each paragraph takes one line.
    doc.boxSize = QSizeF(10000, 500);
    doc.paragraph.indentLeft = 10;
    doc.paragraph.indentFirstLine = 20;
    doc.paragraph.spaceBefore = 5;
    doc.paragraph.spaceAfter = 7;
    const TextLayout layout = layOut(doc);
    ASSERT_EQ(layout.lineCount, 2);
    const TextGlyph& first = layout.glyphs[0];
    const TextGlyph& second = layout.glyphs[8];
    // Left indent 10 plus first-line indent 20 gives 30.
    EXPECT_NEAR(first.x, 30, 1e-9);
    // The second paragraph's first line gets the first-line indent too, because the indent applies
    // per paragraph.
    EXPECT_NEAR(second.x, 30, 1e-9);
    // spaceBefore moves even the first line down, by 5.
    EXPECT_NEAR(first.y, first.ascent + 5, 1e-9);
    // The first paragraph's spaceAfter 7 plus the second's spaceBefore 5 adds 12 to the leading of
    // 86.4.
    EXPECT_NEAR(second.y, first.y + 1.2 * kSize + 12, 1e-9);
}

TEST(TextLayoutTest, WordsCountAcrossTheText)
{
    const TextLayout layout = layOut(document(QStringLiteral(" ab  cd\nef")));
    // Nine glyphs: the '\n' draws nothing. The leading space and the spaces after "ab" share word
    // 0 with "ab", then "cd" is word 1 and "ef" word 2.
    const std::vector<int> expected = {0, 0, 0, 0, 0, 1, 1, 2, 2};
    ASSERT_EQ(layout.glyphs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(layout.glyphs[i].word, expected[i]) << i;
    EXPECT_EQ(layout.wordCount, 3);
    EXPECT_TRUE(layout.glyphs[0].isSpace);
}

TEST(TextLayoutTest, GlyphsCarryTheirStyle)
{
    CharacterStyle style = baseStyle();
    style.fill = QColor(10, 20, 30);
    style.stroke = QColor(40, 50, 60);
    style.strokeEnabled = true;
    // strokeEnabled alone is not enough: with a zero width the glyph reports no stroke.
    style.strokeWidth = 0;
    style.fauxBold = true;
    const TextLayout layout = layOut(document(QStringLiteral("a"), style));
    ASSERT_EQ(layout.glyphs.size(), 1u);
    const TextGlyph& g = layout.glyphs[0];
    EXPECT_EQ(g.fill, style.fill);
    EXPECT_EQ(g.stroke, style.stroke);
    EXPECT_FALSE(g.strokeOn); // zero width
    // Faux bold width is 5 % of the size: 0.05 × 72 = 3.6 px.
    EXPECT_NEAR(g.fauxBoldWidth, 0.05 * kSize, kEps);
    EXPECT_DOUBLE_EQ(g.opacity, 1.0);
    EXPECT_GT(g.ascent, 0.0);
    EXPECT_GT(g.descent, 0.0);
}

// A text layer with a path mask of the given shape.
Layer pathTextLayer(const TextDocument& doc, const PathShape& path)
{
    Layer layer = textLayer(doc);
    // The layer refers to its path mask by id, so the id set here must match text.pathMask.
    model::Mask mask = model::schema::makeMask(path, QStringLiteral("Path"));
    mask.id = 30;
    layer.masks.append(mask);
    layer.text.pathMask = 30;
    return layer;
}

TEST(TextLayoutTest, DegeneratePathsLeaveTheTextOnItsGrid)
{
    // A single point, and two coincident points: zero-length paths.
    const PathShape paths[] = {PathShape::fromPoints({QPointF(5, 5)}, false),
                               PathShape::fromPoints({QPointF(5, 5), QPointF(5, 5)}, false)};
    for (const PathShape& path : paths) {
        const TextLayout layout = layOut(pathTextLayer(document(QStringLiteral("ab\ncd")), path));
        ASSERT_EQ(layout.glyphs.size(), 4u);
        for (const TextGlyph& g : layout.glyphs)
            EXPECT_EQ(g.transform, QTransform::fromTranslate(g.x, g.y));
    }
    // A path mask that does not exist is ignored as well.
    Layer layer = pathTextLayer(document(QStringLiteral("ab")), PathShape::fromPoints({{0, 0}, {100, 0}}, false));
    // No mask has id 99.
    layer.text.pathMask = 99;
    const TextLayout layout = layOut(layer);
    EXPECT_EQ(layout.glyphs[1].transform, QTransform::fromTranslate(layout.glyphs[1].x, 0));
}

TEST(TextLayoutTest, OpenPathShorterThanTheTextContinuesAlongTheEndTangent)
{
    // Straight down from (100, 0), 50 px long.
    const PathShape path = PathShape::fromPoints({QPointF(100, 0), QPointF(100, 50)}, false);
    const TextLayout layout = layOut(pathTextLayer(document(QStringLiteral("abcdef")), path));
    ASSERT_EQ(layout.glyphs.size(), 6u);
    for (const TextGlyph& g : layout.glyphs) {
        // The path runs along +y from (100, 0), so a distance d along it is the point (100, d).
        // Glyph centres past 50 px continue straight down the end tangent.
        const double d = g.x + g.advance / 2;
        const QPointF centre = at(g, g.advance / 2);
        EXPECT_NEAR(centre.x(), 100, 1e-6);
        EXPECT_NEAR(centre.y(), d, 1e-6);
        // Perpendicular: the glyph's baseline runs down the path.
        const QPointF ahead = at(g, g.advance / 2 + 1);
        EXPECT_NEAR(ahead.y() - centre.y(), 1.0, 1e-6);
    }
    // At least the last glyph starts past the 50 px end.
    EXPECT_GT(layout.glyphs.back().x, 50.0);

    // Past the start, the text goes back along the start's tangent.
    Layer layer = pathTextLayer(document(QStringLiteral("ab")), path);
    // A first margin of −200 moves the start 200 px before the path start, going back up the line
    // x = 100.
    model::setPropertyValue(layer.text.properties, u"pathOptions.firstMargin", -200.0);
    const TextLayout before = layOut(layer);
    const TextGlyph& g = before.glyphs[0];
    EXPECT_NEAR(at(g, g.advance / 2).y(), -200 + g.advance / 2, 1e-6);
}

TEST(TextLayoutTest, ClosedPathWrapsAround)
{
    // A 60-pixel square: perimeter 240, far shorter than the text.
    const PathShape square = PathShape::fromRect(QRectF(0, 0, 60, 60));
    const TextLayout layout = layOut(pathTextLayer(document(QStringLiteral("wrapping around a square")), square));
    ASSERT_FALSE(layout.glyphs.empty());
    // The text is longer than the 240 px perimeter, so the glyphs must wrap past the start point.
    ASSERT_GT(rightEdge(layout.glyphs.back()), 240.0);
    for (const TextGlyph& g : layout.glyphs) {
        const QPointF c = at(g, g.advance / 2);
        // Each glyph centre's distance to the nearest side is zero, and the bounds checks below
        // keep it within the square.
        const double toEdge = std::min({std::abs(c.x()), std::abs(c.x() - 60), std::abs(c.y()), std::abs(c.y() - 60)});
        EXPECT_NEAR(toEdge, 0.0, 1e-6) << g.charIndex;
        EXPECT_GE(c.x(), -1e-6);
        EXPECT_LE(c.x(), 60 + 1e-6);
        EXPECT_GE(c.y(), -1e-6);
        EXPECT_LE(c.y(), 60 + 1e-6);
    }
}

TEST(TextLayoutTest, PathAlignmentUsesTheMargins)
{
    const double length = 1000;
    // A horizontal line at y = 300 from x = 0 to 1000. The first margin is 40 and the last margin
    // is −50.
    const PathShape line = PathShape::fromPoints({QPointF(0, 300), QPointF(length, 300)}, false);
    const double first = 40;
    const double last = -50;
    struct Case
    {
        ParagraphAlign align;
        bool force;
    };
    // Right: the text ends at 1000 − 50 = 950. Left with forceAlignment: it also starts at 40, so
    // it is spread. Center: its midpoint is (40 + 1000 − 50) / 2 = 495.
    for (const Case& c : {Case{model::ParagraphAlignRight, false}, Case{model::ParagraphAlignLeft, true},
                          Case{model::ParagraphAlignCenter, false}}) {
        SCOPED_TRACE(int(c.align));
        TextDocument doc = document(QStringLiteral("abc"));
        doc.paragraph.align = c.align;
        Layer layer = pathTextLayer(doc, line);
        model::setPropertyValue(layer.text.properties, u"pathOptions.firstMargin", first);
        model::setPropertyValue(layer.text.properties, u"pathOptions.lastMargin", last);
        model::setPropertyValue(layer.text.properties, u"pathOptions.forceAlignment", c.force);
        const TextLayout layout = layOut(layer);
        ASSERT_EQ(layout.glyphs.size(), 3u);
        const TextGlyph& a = layout.glyphs.front();
        const TextGlyph& z = layout.glyphs.back();
        const QPointF begin = at(a, 0);
        const QPointF end = at(z, z.advance);
        EXPECT_NEAR(begin.y(), 300, 1e-9);
        if (c.align == model::ParagraphAlignCenter) {
            EXPECT_NEAR((begin.x() + end.x()) / 2, (first + length + last) / 2, 1e-6);
            continue;
        }
        EXPECT_NEAR(end.x(), length + last, 1e-6);
        if (c.force) {
            EXPECT_NEAR(begin.x(), first, 1e-6);
        }
    }
}

TEST(TextLayoutTest, GeometryBoxesEveryGlyph)
{
    const model::TextDocument doc = document(QStringLiteral("a b\ncd"));
    const Layer layer = textLayer(doc);
    const model::EvalContext context(snapshotWith(layer), 1, 0.0);
    const TextGeometry geometry = textLayerGeometry(context, layer);
    const TextLayout layout = layoutText(context, layer);
    // Five boxes for "a b\ncd": the space gets a box, the break does not.
    ASSERT_EQ(geometry.glyphs.size(), 5);
    EXPECT_EQ(geometry.lineCount, 2);
    EXPECT_TRUE(geometry.glyphs[1].isSpace);
    const GlyphBox& a = geometry.glyphs[0];
    EXPECT_DOUBLE_EQ(a.box.top(), -layout.glyphs[0].ascent);
    EXPECT_DOUBLE_EQ(a.box.height(), layout.glyphs[0].ascent + layout.glyphs[0].descent);
    EXPECT_DOUBLE_EQ(geometry.bounds.left(), 0.0);
    EXPECT_DOUBLE_EQ(geometry.bounds.top(), -layout.glyphs[0].ascent);
    EXPECT_DOUBLE_EQ(geometry.bounds.right(), rightEdge(layout.glyphs[2]));
    // The bottom is the second baseline, 86.4, plus the descent of 'c'.
    EXPECT_DOUBLE_EQ(geometry.bounds.bottom(), 1.2 * kSize + layout.glyphs[3].descent);

    // Empty text gives null bounds.
    EXPECT_TRUE(textLayerGeometry(context, textLayer(document(QString()))).bounds.isNull());
}

TEST(TextLayoutTest, ThreadsLayOutAlike)
{
    const Layer layer = textLayer(document(QStringLiteral("Threads share outlines, not fonts.")));
    const model::ProjectSnapshot snapshot = snapshotWith(layer);
    const TextLayout reference = layOut(layer);
    constexpr int kThreads = 4;
    std::vector<TextLayout> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread builds its own EvalContext over the one shared snapshot and layer, and
        // writes only its own slot in results.
        threads.emplace_back([&, i] {
            const model::EvalContext context(snapshot, 1, 0.0);
            results[std::size_t(i)] = layoutText(context, layer);
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Every thread must match the single-thread reference glyph by glyph, in both position and
    // outline.
    for (const TextLayout& result : results) {
        ASSERT_EQ(result.glyphs.size(), reference.glyphs.size());
        for (std::size_t i = 0; i < result.glyphs.size(); ++i) {
            EXPECT_DOUBLE_EQ(result.glyphs[i].x, reference.glyphs[i].x);
            EXPECT_EQ(result.glyphs[i].path, reference.glyphs[i].path);
        }
    }
}

} // namespace
} // namespace qv::render
