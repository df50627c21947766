/*
 * Tests the text animator code in four layers: the range selector maths alone, the per-glyph
 * weights and layout changes of the first stage, the per-glyph look set by the second stage, and
 * the vector items drawn from the glyphs. Most tests feed a hand-built TextLayout with fixed
 * metrics, so the expected positions follow from simple arithmetic and no font is needed.
 * TextScene holds a text layer and adds animators, selectors and options to it, then builds a
 * one-layer project and an EvalContext for each stage call. Its animate mirrors layoutText: first
 * stage, transforms rebuilt from x and y, then second stage with the first stage's states. The
 * last tests go through layoutText with a real font and skip when it yields no outlines.
 */
#include "render/text_animators.h"

#include "model/composition.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/layer_schema.h"
#include "model/property.h"
#include "model/text_document.h"
#include "model/text_schema.h"
#include "model/vocabulary.h"
#include "render/text_layout.h"

#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace qv::render {
namespace {

using detail::EvaluatedValues;
using detail::glyphStrokeItem;
using detail::selectorAmount;
using detail::shuffledOrder;
using detail::TextAnimatorState;
using detail::TextGlyph;
using detail::TextLayout;
using detail::textVectorItems;
using detail::VectorItem;
using detail::VectorItems;
using model::Layer;
using model::RangeSelector;
using model::TextAnimator;

// Fixed glyph metrics of the hand layout: glyph i of a line sits at startX + 10 * i, so glyph 3 of
// "ab cd" is at x = 30 with its middle at 35.
constexpr double kAdvance = 10.0;
constexpr double kAscent = 70.0;
constexpr double kDescent = 20.0;

// One glyph per character, 10 px wide, words split at spaces and lines at '|' (which makes no glyph), placed at
// (x, y) as the layout would; `startX` is where each line starts.
TextLayout handLayout(const QString& text, double startX = 0.0)
{
    // The layout is filled by hand, with no font involved; the tests read glyph x, y, word and
    // line straight from it.
    TextLayout layout;
    int line = 0;
    // Starts at -1 so the first letter raises it to word 0; spaces before any letter are kept at 0
    // by the std::max below.
    int word = -1;
    // True at the start and after each '|', so the first letter of a line always opens a new word,
    // even with no space before it.
    bool afterSpace = true;
    double x = startX;
    int charIndex = 0;
    for (const QChar c : text) {
        if (c == u'|') {
            ++line;
            x = startX;
            afterSpace = true;
            // The '|' uses up a character index but makes no glyph, so charIndex stays in step
            // with a source text that has a one-character line break there.
            ++charIndex;
            continue;
        }
        TextGlyph glyph;
        glyph.charIndex = charIndex++;
        glyph.line = line;
        glyph.isSpace = c.isSpace();
        if (!glyph.isSpace && afterSpace)
            ++word;
        afterSpace = glyph.isSpace;
        // A space keeps the number of the word before it, so "ab cd" gives the words 0 0 0 1 1.
        glyph.word = std::max(word, 0);
        glyph.text = QString(c);
        glyph.size = 100.0;
        glyph.advance = kAdvance;
        glyph.ascent = kAscent;
        glyph.descent = kDescent;
        // Only letters get an outline: an 8 x 70 box inset 1 px on each side, from the baseline up
        // to the ascent. Spaces keep an empty path, and the drawing code makes no items for them.
        if (!glyph.isSpace)
            glyph.path.addRect(QRectF(1, -kAscent, kAdvance - 2, kAscent));
        glyph.x = x;
        // Lines are 120 px apart. The transform starts as a plain move to (x, y), the state the
        // second stage expects.
        glyph.y = line * 120.0;
        glyph.transform = QTransform::fromTranslate(glyph.x, glyph.y);
        glyph.fill = QColor(Qt::white);
        glyph.stroke = QColor(Qt::black);
        glyph.strokeWidth = 1.0;
        layout.glyphs.push_back(glyph);
        x += kAdvance;
    }
    // lineCount is 0 only for empty text. wordCount is 0 when no letter was seen.
    layout.lineCount = text.isEmpty() ? 0 : line + 1;
    layout.wordCount = word + 1;
    return layout;
}

// A text layer holding `text` in composition 1; animators and options are added by the tests.
struct TextScene
{
    // The text layer the helpers edit. Every stage call rebuilds the project from it, so edits
    // made after construction reach later calls.
    Layer layer;

    // Size 100 is what the tests' pixel numbers assume, e.g. tracking 100 adds 10 px per gap.
    explicit TextScene(const QString& text, model::Id id = 2, model::ParagraphAlign align = model::ParagraphAlignLeft)
    {
        layer = test::makeTestLayer(model::LayerTypeText, id);
        model::CharacterStyle style;
        style.font = QStringLiteral("DejaVu Sans");
        style.fontSize = 100;
        model::TextDocument document = model::schema::makeTextDocument(text, style);
        document.paragraph.align = align;
        EXPECT_TRUE(model::setPropertyValue(layer.text.properties, u"sourceText", QVariant::fromValue(document)));
    }

    // An animator with the properties given and no selectors.
    TextAnimator& addAnimator(const QStringList& properties)
    {
        // The id 100 plus the animator count keeps animator ids apart within a scene.
        TextAnimator animator = model::schema::makeTextAnimator(QString(), properties);
        animator.id = 100 + layer.text.animators.size();
        // With no selectors every glyph weighs 1, so each test adds only the selectors it needs.
        animator.selectors.clear();
        layer.text.animators.append(animator);
        // The reference points into the layer's list; use it before appending another animator,
        // since appending may move the elements.
        return layer.text.animators.last();
    }

    // Adds a range selector with the given property values; every key must be accepted by
    // setPropertyValue or the test fails.
    static RangeSelector& addSelector(TextAnimator& animator,
                                      std::initializer_list<std::pair<const char16_t*, QVariant>> values)
    {
        RangeSelector selector = model::schema::makeRangeSelector(QString());
        // The id 200 plus the selector count keeps selector ids apart from animator ids.
        selector.id = 200 + animator.selectors.size();
        for (const auto& [key, value] : values)
            EXPECT_TRUE(model::setPropertyValue(selector.properties, QStringView(key), value))
                << QStringView(key).toString().toStdString();
        animator.selectors.append(selector);
        // Like addAnimator, the reference is only good until the next selector is appended to the
        // same animator.
        return animator.selectors.last();
    }

    // Sets an animator value such as opacity or tracking, i.e. the amount a glyph of weight 1
    // receives.
    static void set(TextAnimator& animator, const char16_t* key, const QVariant& value)
    {
        EXPECT_TRUE(model::setPropertyValue(animator.properties, QStringView(key), value));
    }

    // Sets a text layer option such as moreOptions.anchorPointGrouping.
    void setOption(const char16_t* key, const QVariant& value)
    {
        EXPECT_TRUE(model::setPropertyValue(layer.text.properties, QStringView(key), value));
    }

    // A new project each call: composition 1, 400 x 300, holding only this layer.
    model::ProjectSnapshot snapshot() const
    {
        test::ProjectBuilder builder;
        builder.addComposition(1, QStringLiteral("Comp"), QSize(400, 300));
        builder.addLayer(1, layer);
        return builder.snapshot();
    }

    // Runs the first stage on the layout in place (tracking moves glyph x) and returns the states
    // whose weights the tests read.
    std::vector<TextAnimatorState> firstStage(TextLayout& layout, double time = 0.0) const
    {
        const model::EvalContext context(snapshot(), 1, time);
        return detail::applyTextAnimatorsFirstStage(context, layer, layout);
    }

    // Both stages on a hand layout, as layoutText runs them on a baseline grid.
    TextLayout animate(TextLayout layout) const
    {
        const model::EvalContext context(snapshot(), 1, 0.0);
        const std::vector<TextAnimatorState> states = detail::applyTextAnimatorsFirstStage(context, layer, layout);
        // Without this step the first stage's x and y changes would not reach the transforms the
        // second stage builds on.
        for (TextGlyph& glyph : layout.glyphs)
            glyph.transform = QTransform::fromTranslate(glyph.x, glyph.y);
        detail::applyTextAnimatorsSecondStage(context, layer, layout, states, false);
        return layout;
    }

    // The real path: layoutText shapes the text with the scene's font and runs the animators
    // itself.
    TextLayout layout() const
    {
        const model::EvalContext context(snapshot(), 1, 0.0);
        return detail::layoutText(context, layer);
    }
};

// Gives an empty vector for a missing animator, so expectNear fails on the size instead of reading
// past the end.
std::vector<double> weightsOf(const std::vector<TextAnimatorState>& states, std::size_t animator = 0)
{
    return animator < states.size() ? states[animator].weights : std::vector<double>();
}

// The ASSERT only leaves this helper, so the caller goes on to its next case.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " at " << i;
}

void expectPointNear(const QPointF& actual, const QPointF& expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x of " << actual.x() << ", " << actual.y();
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y of " << actual.x() << ", " << actual.y();
}

// ---- selector maths -------------------------------------------------------------------------------------------

TEST(SelectorAmount, ShapesRangesAndUnits)
{
    struct Case
    {
        const char* name;
        EvaluatedValues values;
        int count;
        std::vector<double> expected;
    };
    // Builds EvaluatedValues from Latin-1 names. Keys left out take the selector defaults, which
    // the first case shows cover every cell fully.
    const auto values = [](std::initializer_list<std::pair<const char*, QVariant>> entries) {
        EvaluatedValues v;
        for (const auto& [key, value] : entries)
            v.insert(QString::fromLatin1(key), value);
        return v;
    };
    // With four cells each covers 25 %. In "square partial cell", end 37.5 ends halfway through
    // cell 1, giving 0.5. The ramp cases read the shape at each cell's centre, (i + 0.5) / 4.
    const std::vector<Case> cases = {
        {"defaults cover everything", values({}), 4, {1, 1, 1, 1}},
        {"square first half", values({{"end", 50.0}}), 4, {1, 1, 0, 0}},
        {"square partial cell", values({{"end", 37.5}}), 4, {1, 0.5, 0, 0}},
        {"start above end is swapped", values({{"start", 50.0}, {"end", 0.0}}), 4, {1, 1, 0, 0}},
        {"offset shifts both ends", values({{"end", 50.0}, {"offset", 25.0}}), 4, {0, 1, 1, 0}},
        {"index units", values({{"units", 1}, {"start", 1.0}, {"end", 3.0}}), 4, {0, 1, 1, 0}},
        {"rampUp", values({{"shape", 1}}), 4, {0.125, 0.375, 0.625, 0.875}},
        {"rampDown", values({{"shape", 2}}), 4, {0.875, 0.625, 0.375, 0.125}},
        {"triangle", values({{"shape", 3}}), 4, {0.25, 0.75, 0.75, 0.25}},
        {"round",
         values({{"shape", 4}}),
         4,
         {std::sqrt(1 - 0.75 * 0.75), std::sqrt(1 - 0.25 * 0.25), std::sqrt(1 - 0.25 * 0.25),
          std::sqrt(1 - 0.75 * 0.75)}},
        {"smooth", values({{"shape", 5}}), 2, {0.5, 0.5}},
        {"ramp outside the range", values({{"shape", 1}, {"start", 25.0}, {"end", 50.0}}), 4, {0, 0.5, 1, 1}},
        {"triangle outside the range", values({{"shape", 3}, {"start", 25.0}, {"end", 50.0}}), 4, {0, 1, 0, 0}},
        {"empty ramp steps at its end", values({{"shape", 1}, {"start", 50.0}, {"end", 50.0}}), 4, {0, 0, 1, 1}},
        {"unknown shape", values({{"shape", 9}}), 2, {0, 0}},
        {"negative amount", values({{"end", 50.0}, {"amount", -50.0}}), 4, {-0.5, -0.5, 0, 0}},
        {"invalid values take defaults", values({{"end", QVariant()}, {"amount", QString("x")}}), 2, {1, 1}},
        // L = 2, H = 0 at c = 0.5: 0.125 * 2 + 0.5 - 0.125 * 0 = 0.75.
        {"eases", values({{"shape", 1}, {"easeLow", -100.0}, {"easeHigh", 100.0}}), 1, {0.75}},
    };
    // Each case is evaluated once per index 0 to count - 1, the way the stage calls it per unit.
    for (const Case& c : cases) {
        std::vector<double> actual;
        for (int i = 0; i < c.count; ++i)
            actual.push_back(selectorAmount(c.values, i, c.count));
        expectNear(actual, c.expected, c.name);
    }
}

TEST(TextAnimatorWeights, WithoutSelectorsEveryGlyphWeighsOneSpacesIncluded)
{
    // "ab cd" makes five glyphs, and the space gets a weight too.
    TextScene scene(QStringLiteral("ab cd"));
    scene.addAnimator({QStringLiteral("opacity")});
    TextLayout layout = handLayout(QStringLiteral("ab cd"));
    expectNear(weightsOf(scene.firstStage(layout)), {1, 1, 1, 1, 1}, "no selectors");
}

TEST(TextAnimatorWeights, DisabledAnimatorsTakeNoPart)
{
    TextScene scene(QStringLiteral("ab"));
    scene.addAnimator({QStringLiteral("opacity")}).enabled = false;
    scene.addAnimator({QStringLiteral("position")});
    TextLayout layout = handLayout(QStringLiteral("ab"));
    const std::vector<TextAnimatorState> states = scene.firstStage(layout);
    ASSERT_EQ(states.size(), 1u);
    // The disabled first animator makes no state, so states[0] belongs to the position animator.
    EXPECT_TRUE(states[0].values.contains(QStringLiteral("position")));
}

TEST(TextAnimatorWeights, SelectorModesCombineInOrder)
{
    struct Case
    {
        const char* name;
        int firstMode;
        int secondMode;
        std::vector<double> expected;
    };
    // First selector covers characters 0..1 (end 50), second covers 1..2 (start 25, end 75); four characters.
    const std::vector<Case> cases = {
        {"add, add", model::MaskModeAdd, model::MaskModeAdd, {1, 1, 1, 0}},
        {"first subtract is one minus", model::MaskModeSubtract, model::MaskModeNone, {0, 0, 1, 1}},
        {"none keeps the next first", model::MaskModeNone, model::MaskModeSubtract, {1, 0, 0, 1}},
        {"add then subtract", model::MaskModeAdd, model::MaskModeSubtract, {1, 0, -1, 0}},
        {"add then intersect", model::MaskModeAdd, model::MaskModeIntersect, {0, 1, 0, 0}},
        {"first intersect is the selector", model::MaskModeIntersect, model::MaskModeNone, {1, 1, 0, 0}},
        {"add then lighten", model::MaskModeAdd, model::MaskModeLighten, {1, 1, 1, 0}},
        {"add then darken", model::MaskModeAdd, model::MaskModeDarken, {0, 1, 0, 0}},
        {"first darken is the selector", model::MaskModeNone, model::MaskModeDarken, {0, 1, 1, 0}},
        {"add then difference", model::MaskModeAdd, model::MaskModeDifference, {1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        TextScene scene(QStringLiteral("abcd"));
        TextAnimator& animator = scene.addAnimator({QStringLiteral("opacity")});
        TextScene::addSelector(animator, {{u"end", 50.0}, {u"mode", c.firstMode}});
        TextScene::addSelector(animator, {{u"start", 25.0}, {u"end", 75.0}, {u"mode", c.secondMode}});
        TextLayout layout = handLayout(QStringLiteral("abcd"));
        expectNear(weightsOf(scene.firstStage(layout)), c.expected, c.name);
    }
}

TEST(TextAnimatorWeights, WeightsAreClampedAndBasedOnTheChosenUnits)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<std::pair<const char16_t*, QVariant>>> selectors;
        std::vector<double> expected;
    };
    // "ab cd|ef": glyphs a b space c d e f; words ab, cd, ef; lines 0 and 1.
    const std::vector<Case> cases = {
        {"add saturates at one", {{}, {}}, {1, 1, 1, 1, 1, 1, 1}},
        {"negative amounts clamp at minus one",
         {{{u"amount", -100.0}}, {{u"amount", -100.0}}},
         {-1, -1, -1, -1, -1, -1, -1}},
        {"words", {{{u"basedOn", 2}, {u"start", 100.0 / 3}, {u"end", 200.0 / 3}}}, {0, 0, 0, 1, 1, 0, 0}},
        {"lines", {{{u"basedOn", 3}, {u"start", 50.0}}}, {0, 0, 0, 0, 0, 1, 1}},
        // Six non-space glyphs; the second third is c and d, the space never counts.
        {"characters excluding spaces",
         {{{u"basedOn", 1}, {u"start", 100.0 / 3}, {u"end", 200.0 / 3}}},
         {0, 0, 0, 1, 1, 0, 0}},
        {"index units", {{{u"units", 1}, {u"start", 2.0}, {u"end", 3.0}}}, {0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The scene's text breaks the line with '\n' where the hand layout uses '|'; both put the
        // break at character 5.
        TextScene scene(QStringLiteral("ab cd\nef"));
        TextAnimator& animator = scene.addAnimator({QStringLiteral("opacity")});
        for (const auto& selector : c.selectors) {
            RangeSelector& added = TextScene::addSelector(animator, {});
            for (const auto& [key, value] : selector)
                EXPECT_TRUE(model::setPropertyValue(added.properties, QStringView(key), value)) << c.name;
        }
        TextLayout layout = handLayout(QStringLiteral("ab cd|ef"));
        // Guards the word cases: they only mean something if the hand layout found exactly three
        // words.
        ASSERT_EQ(layout.wordCount, 3);
        expectNear(weightsOf(scene.firstStage(layout)), c.expected, c.name);
    }
}

// ---- random order ---------------------------------------------------------------------------------------------

TEST(ShuffledOrder, GoldenPermutations)
{
    // Golden orders: any change to the shuffle changes which characters a random selector picks.
    // The loop checks that seeds from 0 to the largest quint32 all give a permutation of 0 to 49.
    EXPECT_EQ(shuffledOrder(0, 1), std::vector<int>());
    EXPECT_EQ(shuffledOrder(1, 1), std::vector<int>({0}));
    EXPECT_EQ(shuffledOrder(8, 0), std::vector<int>({0, 2, 5, 6, 4, 7, 3, 1}));
    EXPECT_EQ(shuffledOrder(8, 12345), std::vector<int>({0, 1, 7, 2, 3, 5, 4, 6}));
    for (const quint32 seed : {0u, 7u, 0xFFFFFFFFu}) {
        std::vector<int> order = shuffledOrder(50, seed);
        std::sort(order.begin(), order.end());
        std::vector<int> identity(50);
        std::iota(identity.begin(), identity.end(), 0);
        EXPECT_EQ(order, identity) << "seed " << seed << " gives a permutation";
    }
}

TEST(ShuffledOrder, SeededByLayerAndStableOverTime)
{
    const auto randomWeights = [](model::Id layerId, double time) {
        TextScene scene(QStringLiteral("abcdefghijkl"), layerId);
        TextAnimator& animator = scene.addAnimator({QStringLiteral("opacity")});
        // End 25 over twelve glyphs selects three of them; randomizeOrder decides which three.
        TextScene::addSelector(animator, {{u"end", 25.0}, {u"randomizeOrder", true}, {u"randomSeed", 3}});
        TextLayout layout = handLayout(QStringLiteral("abcdefghijkl"));
        return weightsOf(scene.firstStage(layout, time));
    };
    const std::vector<double> first = randomWeights(2, 0.0);
    ASSERT_EQ(first.size(), 12u);
    // Golden: the layer id's hash and the seed pick the characters 2, 6 and 8.
    EXPECT_EQ(first, (std::vector<double>{0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(randomWeights(2, 4.0), first) << "same layer, later frame";
    EXPECT_NE(randomWeights(3, 0.0), first) << "another layer with the same seed";
}

// ---- first stage: character offset and tracking ----------------------------------------------------------------

TEST(TextAnimatorTracking, KeepsEachLineWhereItsAlignmentPutIt)
{
    struct Case
    {
        const char* name;
        model::ParagraphAlign align;
        double lineStart;
    };
    // Four glyphs of 10 px with tracking 100 at size 100 spread the line by 10 px per gap: 30 px over three gaps.
    const std::vector<Case> cases = {
        {"left", model::ParagraphAlignLeft, 0.0},
        {"centre", model::ParagraphAlignCenter, -20.0},
        {"right", model::ParagraphAlignRight, -40.0},
        {"justify last centre", model::ParagraphAlignJustifyLastCenter, -20.0},
        {"justify last right", model::ParagraphAlignJustifyLastRight, -40.0},
    };
    for (const Case& c : cases) {
        TextScene scene(QStringLiteral("abcd"), 2, c.align);
        TextScene::set(scene.addAnimator({QStringLiteral("tracking")}), u"tracking", 100.0);
        // The scene's text has no second line; glyphs 4 and 5 still move, so the stage takes lines
        // from the layout it is given.
        TextLayout layout = handLayout(QStringLiteral("abcd|ef"), c.lineStart);
        // Left edge plus right edge, i.e. twice the line's middle before tracking.
        const double before = layout.glyphs[0].x + layout.glyphs[3].x + kAdvance;
        scene.firstStage(layout);
        // Each gap is the 10 px advance plus the 10 px of tracking.
        EXPECT_NEAR(layout.glyphs[1].x - layout.glyphs[0].x, 20.0, 1e-9) << c.name;
        EXPECT_NEAR(layout.glyphs[3].x - layout.glyphs[2].x, 20.0, 1e-9) << c.name;
        // The line grows by the last glyph's shift, 30 px; tracking after the last glyph moves nothing visible.
        const double shift =
            c.align == model::ParagraphAlignLeft                                                          ? 0.0
            : c.align == model::ParagraphAlignCenter || c.align == model::ParagraphAlignJustifyLastCenter ? -15.0
                                                                                                          : -30.0;
        EXPECT_NEAR(layout.glyphs[0].x, c.lineStart + shift, 1e-9) << c.name;
        if (c.align == model::ParagraphAlignCenter) {
            // The line's middle stays where the layout centred it.
            const double right = layout.glyphs[3].x + kAdvance;
            EXPECT_NEAR(layout.glyphs[0].x + right, before, 1e-9);
        }
        // The second line has its own growth: one gap of 10 px.
        EXPECT_NEAR(layout.glyphs[5].x - layout.glyphs[4].x, 20.0, 1e-9) << c.name;
        // The one-gap line grows 10 px, a third of the first line's growth, so its start moves by
        // a third of the shift.
        EXPECT_NEAR(layout.glyphs[4].x, c.lineStart + shift / 3.0, 1e-9) << c.name;
    }
}

// ---- second stage: per-glyph properties ------------------------------------------------------------------------

TEST(TextAnimatorGlyphs, OpacityRemovesOrFadesGlyphs)
{
    TextScene scene(QStringLiteral("ab"));
    TextAnimator& animator = scene.addAnimator({QStringLiteral("opacity")});
    // Opacity 0 at weight w leaves 1 - w, so a goes to 0 and b to 0.5.
    TextScene::set(animator, u"opacity", 0.0);
    // Weight 1 on a, 0.5 on b.
    TextScene::addSelector(animator, {{u"end", 75.0}});
    const TextLayout layout = scene.animate(handLayout(QStringLiteral("ab")));
    EXPECT_DOUBLE_EQ(layout.glyphs[0].opacity, 0.0);
    EXPECT_DOUBLE_EQ(layout.glyphs[1].opacity, 0.5);
    const VectorItems items = textVectorItems(layout);
    ASSERT_EQ(items.size(), 1u) << "the transparent glyph draws nothing";
    EXPECT_DOUBLE_EQ(items[0].opacity, 0.5);
    // The only item left is b's fill, at b's place x = 10.
    EXPECT_EQ(items[0].transform.map(QPointF(0, 0)), QPointF(10, 0));
}

TEST(TextAnimatorGlyphs, StrokeWidthAddsAStrokeInTheStyleColour)
{
    TextScene scene(QStringLiteral("a"));
    // Adding a stroke width turns the stroke on for a glyph that had none.
    TextScene::set(scene.addAnimator({QStringLiteral("strokeWidth")}), u"strokeWidth", 2.0);
    TextLayout source = handLayout(QStringLiteral("a"));
    source.glyphs[0].stroke = QColor(10, 20, 30);
    const TextLayout layout = scene.animate(source);
    EXPECT_TRUE(layout.glyphs[0].strokeOn);
    EXPECT_DOUBLE_EQ(layout.glyphs[0].strokeWidth, 2.0);
    const VectorItems items = textVectorItems(layout);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0].stroke) << "the fill covers the under-stroke";
    EXPECT_TRUE(items[1].stroke);
    EXPECT_DOUBLE_EQ(items[1].pen.widthF(), 2.0);
    EXPECT_EQ(items[1].brush.color(), QColor(10, 20, 30));

    // A negative weight thins an existing stroke, never below zero; at zero the glyph has no stroke.
    TextScene thinner(QStringLiteral("a"));
    TextAnimator& animator = thinner.addAnimator({QStringLiteral("strokeWidth")});
    TextScene::set(animator, u"strokeWidth", 5.0);
    // Weight -1 times 5 brings the width from 3 to -2, which is clamped to 0; a zero width turns
    // the stroke off.
    TextScene::addSelector(animator, {{u"amount", -100.0}});
    TextLayout stroked = handLayout(QStringLiteral("a"));
    stroked.glyphs[0].strokeOn = true;
    stroked.glyphs[0].strokeWidth = 3.0;
    const TextGlyph thinned = thinner.animate(stroked).glyphs[0];
    EXPECT_DOUBLE_EQ(thinned.strokeWidth, 0.0);
    EXPECT_FALSE(thinned.strokeOn);
}

TEST(TextAnimatorGlyphs, ColoursBlurAndLineSpacingFollowTheWeight)
{
    TextScene scene(QStringLiteral("ab\ncd"));
    TextAnimator& animator = scene.addAnimator({QStringLiteral("fillColor"), QStringLiteral("strokeColor"),
                                                QStringLiteral("lineSpacing"), QStringLiteral("blur")});
    // At weight 0.5 the white fill goes halfway to transparent black, giving red 0.5 and alpha
    // 0.5; the black stroke goes halfway to white.
    TextScene::set(animator, u"fillColor", QColor(0, 0, 0, 0));
    TextScene::set(animator, u"strokeColor", QColor(255, 255, 255));
    TextScene::set(animator, u"lineSpacing", QPointF(4, 10));
    TextScene::set(animator, u"blur", QPointF(6, 2));
    // Weights 0.5, 0.5, 0.5, 0.5 through half the amount.
    TextScene::addSelector(animator, {{u"amount", 50.0}});
    TextLayout source = handLayout(QStringLiteral("ab|cd"));
    const TextLayout layout = scene.animate(source);
    const TextGlyph& c = layout.glyphs[2];
    EXPECT_NEAR(c.fill.redF(), 0.5, 1e-3);
    EXPECT_NEAR(c.fill.alphaF(), 0.5, 1e-3);
    EXPECT_NEAR(c.stroke.greenF(), 0.5, 1e-3);
    // Blur is the animator's (6, 2) scaled by the weight.
    EXPECT_EQ(c.blur, QPointF(3, 1));
    // Line 1 moves by 1 * 0.5 * (4, 10); line 0 stays.
    expectPointNear(c.transform.map(QPointF(0, 0)), QPointF(2, 125));
    expectPointNear(layout.glyphs[0].transform.map(QPointF(0, 0)), QPointF(0, 0));

    // A negative weight changes no colour and adds no blur.
    TextScene negative(QStringLiteral("a"));
    TextAnimator& back = negative.addAnimator({QStringLiteral("fillColor"), QStringLiteral("blur")});
    TextScene::set(back, u"fillColor", QColor(0, 0, 0));
    TextScene::set(back, u"blur", QPointF(6, 2));
    TextScene::addSelector(back, {{u"amount", -100.0}});
    const TextGlyph a = negative.animate(handLayout(QStringLiteral("a"))).glyphs[0];
    EXPECT_EQ(a.fill, QColor(Qt::white));
    EXPECT_EQ(a.blur, QPointF(0, 0));
}

TEST(TextAnimatorGlyphs, GroupingChoosesThePivot)
{
    struct Case
    {
        const char* name;
        int grouping;
        QPointF alignment;
        // The pivot of glyph 3 ("c" of "ab cd", x = 30) in layer pixels.
        QPointF pivot;
    };
    // Glyph c spans x 30 to 40 and y -70 to 20. An alignment of 100 moves the pivot to that edge,
    // so the character's right edge is at 40. The word cd spans 30 to 50; the line and the whole
    // text span 0 to 50.
    const std::vector<Case> cases = {
        {"character", 0, QPointF(0, 0), QPointF(35, 0)},
        {"character, top of the ascent", 0, QPointF(0, -100), QPointF(35, -kAscent)},
        {"character, bottom of the descent", 0, QPointF(0, 100), QPointF(35, kDescent)},
        {"character, right edge", 0, QPointF(100, 0), QPointF(40, 0)},
        {"word: the middle of cd", 1, QPointF(0, 0), QPointF(40, 0)},
        {"word, left edge", 1, QPointF(-100, 0), QPointF(30, 0)},
        {"line", 2, QPointF(0, 0), QPointF(25, 0)},
        {"all", 3, QPointF(0, 0), QPointF(25, 0)},
    };
    for (const Case& c : cases) {
        TextScene scene(QStringLiteral("ab cd"));
        TextScene::set(scene.addAnimator({QStringLiteral("rotation")}), u"rotation", 90.0);
        // Grouping 0 to 3 picks character, word, line or all, as the case names say.
        scene.setOption(u"moreOptions.anchorPointGrouping", c.grouping);
        scene.setOption(u"moreOptions.groupingAlignment", c.alignment);
        const TextLayout layout = scene.animate(handLayout(QStringLiteral("ab cd")));
        const TextGlyph& glyph = layout.glyphs[3];
        // The pivot stays put and the glyph turns a quarter about it.
        const QPointF local = glyph.transform.inverted().map(c.pivot);
        expectPointNear(local, c.pivot - QPointF(30, 0));
        // m11 of 0 and |m12| of 1 mean a quarter turn with no scaling.
        EXPECT_NEAR(glyph.transform.m11(), 0.0, 1e-9) << c.name;
        EXPECT_NEAR(std::abs(glyph.transform.m12()), 1.0, 1e-9) << c.name;
        if (c.grouping == 1) {
            // Both glyphs of the word turn as one block: d keeps its place next to c.
            const TextGlyph& d = layout.glyphs[4];
            expectPointNear(d.transform.map(QPointF(0, 0)), glyph.transform.map(QPointF(10, 0)));
            // The space after "ab" keeps its word but does not widen it: the pivot of "ab" is its own middle.
            const QPointF first(10.0 + c.alignment.x() / 10.0, 0.0);
            expectPointNear(layout.glyphs[0].transform.map(first), first);
        }
    }
}

TEST(TextAnimatorGlyphs, TransformFollowsTheWeightedValues)
{
    TextScene scene(QStringLiteral("a"));
    TextAnimator& animator = scene.addAnimator({QStringLiteral("position"), QStringLiteral("scale")});
    TextScene::set(animator, u"position", QPointF(20, -10));
    TextScene::set(animator, u"scale", QPointF(300, 100));
    TextScene::addSelector(animator, {{u"amount", 50.0}});
    const TextLayout layout = scene.animate(handLayout(QStringLiteral("a")));
    // Weight 0.5: scale 200 % in x about the glyph's middle (5, 0), then moved by (10, -5).
    const QTransform& transform = layout.glyphs[0].transform;
    // Scale goes from 100 % by half of 200 to 200 %, so x = 10 maps to 5 + 2 * 5 + 10 = 25.
    expectPointNear(transform.map(QPointF(5, 0)), QPointF(15, -5));
    expectPointNear(transform.map(QPointF(10, 0)), QPointF(25, -5));
}

// ---- drawing ----------------------------------------------------------------------------------------------------

TEST(TextVectorItems, DrawingOrderWithinAndAcrossGlyphs)
{
    // Glyph a has faux bold, a stroke under the fill and its own colours. The "b" glyph (index 2)
    // has its stroke drawn over its fill.
    TextLayout layout = handLayout(QStringLiteral("a b"));
    TextGlyph& a = layout.glyphs[0];
    a.fauxBoldWidth = 5.0;
    a.strokeOn = true;
    a.strokeWidth = 3.0;
    a.fill = QColor(200, 0, 0);
    a.stroke = QColor(0, 0, 200);
    layout.glyphs[2].strokeOn = true;
    layout.glyphs[2].strokeWidth = 2.0;
    layout.glyphs[2].strokeOverFill = true;

    const VectorItems items = textVectorItems(layout);
    ASSERT_EQ(items.size(), 5u) << "the space draws nothing";
    // Top first: b's stroke over its fill, then a's fill, faux bold and under-stroke.
    EXPECT_TRUE(items[0].stroke);
    EXPECT_FALSE(items[1].stroke);
    EXPECT_EQ(items[1].transform.map(QPointF(0, 0)), QPointF(20, 0));
    EXPECT_FALSE(items[2].stroke);
    EXPECT_EQ(items[2].brush.color(), QColor(200, 0, 0));
    EXPECT_EQ(items[2].path.fillRule(), Qt::WindingFill);
    EXPECT_TRUE(items[3].stroke);
    EXPECT_DOUBLE_EQ(items[3].pen.widthF(), 5.0);
    EXPECT_EQ(items[3].brush.color(), QColor(200, 0, 0)) << "faux bold is drawn in the fill colour";
    EXPECT_TRUE(items[4].stroke);
    EXPECT_DOUBLE_EQ(items[4].pen.widthF(), 3.0);
    EXPECT_EQ(items[4].brush.color(), QColor(0, 0, 200));
}

TEST(TextVectorItems, InvisiblePartsMakeNoItems)
{
    TextLayout layout = handLayout(QStringLiteral("abcd"));
    // A transparent fill also drops the faux bold; glyph 1 has no fill and a zero-width stroke;
    // glyph 2 has no outline; glyph 3 keeps its fill but its stroke is transparent.
    layout.glyphs[0].fill.setAlpha(0);
    layout.glyphs[0].fauxBoldWidth = 4.0; // faux bold goes with the fill
    layout.glyphs[1].fillOn = false;
    layout.glyphs[1].strokeOn = true;
    layout.glyphs[1].strokeWidth = 0.0;
    layout.glyphs[2].path = QPainterPath();
    layout.glyphs[3].strokeOn = true;
    layout.glyphs[3].strokeWidth = 2.0;
    layout.glyphs[3].stroke.setAlpha(0);
    const VectorItems items = textVectorItems(layout);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].stroke);
    // Only glyph 3's fill is left, at x = 30.
    EXPECT_EQ(items[0].transform.map(QPointF(0, 0)), QPointF(30, 0));
}

TEST(TextVectorItems, GlyphStrokeItemCarriesTheGlyphsLook)
{
    TextGlyph glyph = handLayout(QStringLiteral("a")).glyphs[0];
    glyph.opacity = 0.25;
    glyph.blur = QPointF(2, 3);
    glyph.transform = QTransform::fromTranslate(7, 9);
    // The path, transform, opacity and blur come from the glyph; the width and colour come from
    // the arguments, with the colour carried on the brush.
    const VectorItem item = glyphStrokeItem(glyph, 4.0, QColor(1, 2, 3));
    EXPECT_TRUE(item.stroke);
    EXPECT_EQ(item.path, glyph.path);
    EXPECT_EQ(item.transform, glyph.transform);
    EXPECT_EQ(item.brush.color(), QColor(1, 2, 3));
    EXPECT_DOUBLE_EQ(item.pen.widthF(), 4.0);
    EXPECT_EQ(item.pen.joinStyle(), Qt::SvgMiterJoin);
    EXPECT_DOUBLE_EQ(item.pen.miterLimit(), 4.0);
    EXPECT_EQ(item.pen.capStyle(), Qt::FlatCap);
    EXPECT_DOUBLE_EQ(item.opacity, 0.25);
    EXPECT_EQ(item.blur, QPointF(2, 3));
    EXPECT_EQ(item.compositionMode, 0);
}

// ---- through the layout -----------------------------------------------------------------------------------------

TEST(TextAnimatorLayout, CharacterOffsetReshapesLettersOnly)
{
    TextScene plain(QStringLiteral("A B"));
    const TextLayout before = plain.layout();
    ASSERT_EQ(before.glyphs.size(), 3u);
    // Without an outline font every path is empty and the comparisons below would mean nothing.
    if (before.glyphs[0].path.isEmpty())
        GTEST_SKIP() << "no outline font available";

    TextScene scene(QStringLiteral("A B"));
    TextScene::set(scene.addAnimator({QStringLiteral("characterOffset")}), u"characterOffset", 1.0);
    const TextLayout after = scene.layout();
    ASSERT_EQ(after.glyphs.size(), 3u);
    // A becomes B: its outline is B's, moved to A's place; advance and position stay.
    const QPainterPath b = before.glyphs[2].path;
    // The offset one glyph has B's outline; A's place comes from the unchanged transform.
    EXPECT_EQ(after.glyphs[0].path.boundingRect(), b.boundingRect());
    EXPECT_DOUBLE_EQ(after.glyphs[0].advance, before.glyphs[0].advance);
    EXPECT_EQ(after.glyphs[0].transform, before.glyphs[0].transform);
    EXPECT_TRUE(after.glyphs[1].path.isEmpty()) << "the space stays a space";
    EXPECT_NE(after.glyphs[2].path.boundingRect(), b.boundingRect()) << "B became C";

    // An offset that would go below 32 leaves the glyph alone.
    TextScene down(QStringLiteral("A"));
    // 'A' is 65, so an offset of -40 would give 25, below 32.
    TextScene::set(down.addAnimator({QStringLiteral("characterOffset")}), u"characterOffset", -40.0);
    EXPECT_EQ(down.layout().glyphs[0].path, before.glyphs[0].path);
}

TEST(TextAnimatorLayout, TrackingOnACentredLineKeepsItCentred)
{
    TextScene scene(QStringLiteral("abc"), 2, model::ParagraphAlignCenter);
    const TextLayout before = scene.layout();
    ASSERT_EQ(before.glyphs.size(), 3u);
    // Tracking 200 at size 100 adds 20 px after each glyph.
    TextScene::set(scene.addAnimator({QStringLiteral("tracking")}), u"tracking", 200.0);
    const TextLayout after = scene.layout();
    ASSERT_EQ(after.glyphs.size(), 3u);
    // 20 px per glyph at size 100: each gap grows by 20 px, and the line stays centred on x = 0 as the layout
    // centred it (tracking after the last glyph moves nothing visible).
    const auto middle = [](const TextLayout& layout, double trailing) {
        // The trailing argument is always 0 here, leaving the last glyph's tracking out of the
        // line's width.
        return (layout.glyphs.front().x + layout.glyphs.back().x + layout.glyphs.back().advance + trailing) / 2.0;
    };
    EXPECT_NEAR(middle(before, 0.0), 0.0, 1e-6);
    EXPECT_NEAR(middle(after, 0.0), 0.0, 1e-6);
    EXPECT_NEAR(after.glyphs[1].x - after.glyphs[0].x, before.glyphs[1].x - before.glyphs[0].x + 20.0, 1e-6);
    EXPECT_NEAR(after.glyphs[2].x - after.glyphs[0].x, before.glyphs[2].x - before.glyphs[0].x + 40.0, 1e-6);
}

} // namespace
} // namespace qv::render
