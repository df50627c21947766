/*
 * Tests for TextDocument, covering default styling and point-versus-box text, styleAt and
 * runsInRange filling gaps with the document-wide style, normalizeRuns clipping, sorting and
 * merging runs, replaceText and applyStyle editing the run list, setText discarding runs, and
 * equality. The helpers below build documents by assigning text and runs directly, so every test
 * starts from runs exactly as listed, unsorted or overlapping if the case says so. Most tests are
 * tables of cases whose name or arguments are streamed into each failure message.
 */
#include "model/text_document.h"

#include "support/qt_printers.h"

#include "support/model_printers.h"
#include <QVariant>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>

using qv::model::CharacterStyle;
using qv::model::TextDocument;
using qv::model::TextRun;
using Runs = QList<TextRun>;

namespace {

// Returns a style that differs from the default only in font size; A and B below are two such
// styles, unequal to each other and to plain.
CharacterStyle sized(double size)
{
    CharacterStyle style;
    style.fontSize = size;
    return style;
}

// Returns a style that differs from the default only in faux bold, giving a second kind of
// non-default style.
CharacterStyle bold()
{
    CharacterStyle style;
    style.fauxBold = true;
    return style;
}

// A default CharacterStyle, which the tests expect to equal a fresh document's style, so runs
// carrying it count as unstyled text.
const CharacterStyle plain;
const CharacterStyle A = sized(10);
const CharacterStyle B = sized(20);

// Assigns the fields directly instead of calling setText or normalizeRuns, so the runs keep the
// given order, overlaps and out-of-range bounds; the normalisation tests depend on that.
TextDocument document(const QString& text, const Runs& runs)
{
    TextDocument doc;
    doc.text = text;
    doc.runs = runs;
    return doc;
}

} // namespace

TEST(TextDocument, DefaultsArePointTextInWhiteArial)
{
    const TextDocument doc;
    EXPECT_EQ(doc.style.font, QStringLiteral("Arial"));
    EXPECT_EQ(doc.style.fontStyle, QStringLiteral("Regular"));
    EXPECT_EQ(doc.style.fontSize, 72);
    EXPECT_EQ(doc.style.fill, QColor(Qt::white));
    EXPECT_TRUE(doc.style.fillEnabled);
    EXPECT_EQ(doc.style.stroke, QColor(Qt::black));
    EXPECT_FALSE(doc.style.strokeEnabled);
    EXPECT_EQ(doc.style.strokeWidth, 1);
    EXPECT_EQ(doc.style.verticalScale, 100);
    EXPECT_EQ(doc.style.horizontalScale, 100);
    EXPECT_EQ(doc.style.kerning, qv::model::KerningMetrics);
    EXPECT_EQ(doc.paragraph.align, qv::model::ParagraphAlignLeft);
    EXPECT_TRUE(doc.runs.isEmpty());
    // No box size is set by default, so a fresh document is point text.
    EXPECT_FALSE(doc.isBoxText());

    // isBoxText needs both dimensions positive: a zero width, a zero height or a negative width
    // all keep point text, and only 200 x 50 gives box text.
    const struct
    {
        QSizeF size;
        bool box;
    } cases[] = {{QSizeF(0, 100), false}, {QSizeF(100, 0), false}, {QSizeF(-5, 50), false}, {QSizeF(200, 50), true}};
    for (const auto& c : cases) {
        TextDocument sized;
        sized.boxSize = c.size;
        EXPECT_EQ(sized.isBoxText(), c.box) << c.size.width() << " x " << c.size.height();
    }
}

TEST(TextDocument, StyleAtAndRunsInRangeFillGapsWithTheDocumentStyle)
{
    // One bold run covers characters 1 and 2 of "Hello"; every other position, including -1 and 10
    // outside the text, reports the document style.
    const TextDocument doc = document(QStringLiteral("Hello"), {{1, 2, bold()}});
    EXPECT_EQ(doc.styleAt(0), plain);
    EXPECT_EQ(doc.styleAt(2), bold());
    EXPECT_EQ(doc.styleAt(3), plain);
    EXPECT_EQ(doc.styleAt(10), plain);
    EXPECT_EQ(doc.styleAt(-1), plain);

    // runsInRange clips the range to the text and fills gaps with document-style runs; for example
    // -5, 7 ends at 2, so it clips to [0, 2) and gives a plain run at 0 and the bold run cut to
    // position 1 alone. Zero or negative lengths and starts past the end give no runs.
    const struct
    {
        int position;
        int length;
        Runs expected;
    } cases[] = {
        {0, 5, {{0, 1, plain}, {1, 2, bold()}, {3, 2, plain}}},
        {2, 100, {{2, 1, bold()}, {3, 2, plain}}},
        {-5, 7, {{0, 1, plain}, {1, 1, bold()}}},
        // position + length must not wrap around to a negative end.
        {1, INT_MAX, {{1, 2, bold()}, {3, 2, plain}}},
        {INT_MAX, INT_MAX, {}},
        {3, 0, {}},
        {4, -2, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.runsInRange(c.position, c.length), c.expected) << c.position << ", " << c.length;
}

// Three same-style runs, listed out of order, touch end to end over 1..6, so they come back as one
// run of length 6 with plain characters on either side.
TEST(TextDocument, RunsInRangeMergesNeighboursOfEqualStyleAcrossUnsortedRuns)
{
    const TextDocument doc = document(QStringLiteral("abcdefgh"), {{5, 2, A}, {1, 2, A}, {3, 2, A}});
    EXPECT_EQ(doc.runsInRange(0, 8), (Runs{{0, 1, plain}, {1, 6, A}, {7, 1, plain}}));
}

TEST(TextDocument, NormalizeRuns)
{
    // Each case states one rule of normalizeRuns: runs sort by start with ties in list order, and
    // the earlier run in the list keeps overlapping characters. In "equal starts keep list order",
    // B keeps 1..2 and A, which started at 1 with length 4, loses its front and becomes 3..4.
    // Equal styles that touch or overlap merge. Runs with the document style, empty or negative
    // lengths, or a start past the text are dropped, and the rest are cut to the text.
    const struct
    {
        const char* name;
        QString text;
        Runs runs;
        Runs expected;
    } cases[] = {
        {"overlapping equal styles merge", QStringLiteral("abcdef"), {{3, 4, A}, {0, 5, A}}, {{0, 6, A}}},
        {"the earlier run wins an overlap", QStringLiteral("abcdef"), {{0, 5, A}, {2, 2, B}}, {{0, 5, A}}},
        {"a later run loses its overlapping front",
         QStringLiteral("abcdef"),
         {{0, 3, A}, {2, 3, B}},
         {{0, 3, A}, {3, 2, B}}},
        {"equal starts keep list order", QStringLiteral("abcdef"), {{1, 2, B}, {1, 4, A}}, {{1, 2, B}, {3, 2, A}}},
        {"sorted by start", QStringLiteral("abcdef"), {{4, 1, B}, {0, 2, A}}, {{0, 2, A}, {4, 1, B}}},
        {"touching equal styles merge", QStringLiteral("abcdef"), {{0, 2, A}, {2, 2, A}}, {{0, 4, A}}},
        {"document style removed", QStringLiteral("abcdef"), {{1, 2, plain}, {4, 1, A}}, {{4, 1, A}}},
        {"empty run removed", QStringLiteral("abcdef"), {{2, 0, A}}, {}},
        {"negative length removed", QStringLiteral("abcdef"), {{2, -1, A}}, {}},
        {"start beyond the text removed", QStringLiteral("abcdef"), {{7, 2, A}}, {}},
        {"negative start clipped", QStringLiteral("abcdef"), {{-2, 4, A}}, {{0, 2, A}}},
        {"cut at the end of the text", QStringLiteral("abcdef"), {{4, 10, A}}, {{4, 2, A}}},
        {"huge length does not wrap", QStringLiteral("abcdef"), {{2, INT_MAX, A}}, {{2, 4, A}}},
        {"empty text keeps nothing", QString(), {{0, 3, A}}, {}},
    };
    // Each case builds a fresh document from the raw runs and normalises it in place.
    for (const auto& c : cases) {
        TextDocument doc = document(c.text, c.runs);
        doc.normalizeRuns();
        EXPECT_EQ(doc.runs, c.expected) << c.name;
    }
}

TEST(TextDocument, ReplaceTextContinuesTheSurroundingStyle)
{
    // Text inserted by replaceText grows the run of the character at the position, or the run of
    // the last character when appending. Deletions shrink or remove runs, and later runs shift by
    // the change in length. In "a longer replacement shifts later runs", one character becomes
    // three, a change of +2, so the run at 4 moves to 6. A negative length acts as an insertion,
    // and a length past the end replaces up to the end.
    const struct
    {
        const char* name;
        QString text;
        Runs runs;
        int position;
        int length;
        QString inserted;
        QString expectedText;
        Runs expectedRuns;
    } cases[] = {
        {"inside a bold run",
         QStringLiteral("abcdef"),
         {{1, 3, bold()}},
         2,
         1,
         QStringLiteral("XY"),
         QStringLiteral("abXYdef"),
         {{1, 4, bold()}}},
        {"appending after a bold last character",
         QStringLiteral("abc"),
         {{1, 2, bold()}},
         3,
         0,
         QStringLiteral("de"),
         QStringLiteral("abcde"),
         {{1, 4, bold()}}},
        {"inserting takes the style of the character at the position",
         QStringLiteral("abc"),
         {{0, 1, bold()}},
         0,
         0,
         QStringLiteral("X"),
         QStringLiteral("Xabc"),
         {{0, 2, bold()}}},
        {"into an empty document", QString(), {}, 0, 0, QStringLiteral("hi"), QStringLiteral("hi"), {}},
        {"deleting across a run end",
         QStringLiteral("abcdef"),
         {{1, 3, bold()}},
         3,
         2,
         QString(),
         QStringLiteral("abcf"),
         {{1, 2, bold()}}},
        {"deleting before a run shifts it",
         QStringLiteral("abcdef"),
         {{4, 2, bold()}},
         0,
         2,
         QString(),
         QStringLiteral("cdef"),
         {{2, 2, bold()}}},
        {"a longer replacement shifts later runs",
         QStringLiteral("abcdef"),
         {{4, 2, A}},
         1,
         1,
         QStringLiteral("XYZ"),
         QStringLiteral("aXYZcdef"),
         {{6, 2, A}}},
        {"deleting a whole run", QStringLiteral("abcdef"), {{1, 2, A}}, 1, 2, QString(), QStringLiteral("adef"), {}},
        {"a huge length replaces to the end",
         QStringLiteral("abcdef"),
         {{1, 3, bold()}},
         2,
         INT_MAX,
         QStringLiteral("Z"),
         QStringLiteral("abZ"),
         {{1, 2, bold()}}},
        {"a position beyond the end appends",
         QStringLiteral("abc"),
         {{0, 1, A}},
         9,
         0,
         QStringLiteral("d"),
         QStringLiteral("abcd"),
         {{0, 1, A}}},
        {"a negative length inserts",
         QStringLiteral("abcdef"),
         {{1, 3, bold()}},
         2,
         -1,
         QStringLiteral("Z"),
         QStringLiteral("abZcdef"),
         {{1, 4, bold()}}},
    };
    for (const auto& c : cases) {
        TextDocument doc = document(c.text, c.runs);
        doc.replaceText(c.position, c.length, c.inserted);
        EXPECT_EQ(doc.text, c.expectedText) << c.name;
        EXPECT_EQ(doc.runs, c.expectedRuns) << c.name;
        // replaceText edits only text and runs; the document-wide style stays the default in every
        // case.
        EXPECT_EQ(doc.style, plain) << c.name;
    }
}

TEST(TextDocument, ApplyStyle)
{
    // applyStyle on "abcdef" clips the range to the text and leaves runs unchanged when nothing
    // remains. Applying the document style removes styling, splitting or deleting runs, and the
    // result is normalised. In "overwriting part of a run", A over 0..1 leaves bold only on 2..3,
    // so the run at 1 of length 3 becomes the run at 2 of length 2.
    const struct
    {
        const char* name;
        Runs runs;
        int position;
        int length;
        CharacterStyle style;
        Runs expected;
    } cases[] = {
        {"length 0 changes nothing", {{1, 3, bold()}}, 2, 0, A, {{1, 3, bold()}}},
        {"position at the end changes nothing", {{1, 3, bold()}}, 6, 2, A, {{1, 3, bold()}}},
        {"position beyond the end changes nothing", {{1, 3, bold()}}, 9, 2, A, {{1, 3, bold()}}},
        {"the document style splits a run", {{1, 3, bold()}}, 2, 1, plain, {{1, 1, bold()}, {3, 1, bold()}}},
        {"the document style over everything", {{1, 3, bold()}}, 0, 6, plain, {}},
        {"extending a run merges", {{1, 3, bold()}}, 3, 2, bold(), {{1, 4, bold()}}},
        {"overwriting part of a run", {{1, 3, bold()}}, 0, 2, A, {{0, 2, A}, {2, 2, bold()}}},
        {"a huge length runs to the end", {{1, 3, bold()}}, 4, INT_MAX, A, {{1, 3, bold()}, {4, 2, A}}},
        {"a negative position is clipped", {}, -3, 5, A, {{0, 2, A}}},
        {"unsorted runs are normalised", {{4, 2, A}, {0, 1, A}}, 2, 1, B, {{0, 1, A}, {2, 1, B}, {4, 2, A}}},
    };
    for (const auto& c : cases) {
        TextDocument doc = document(QStringLiteral("abcdef"), c.runs);
        doc.applyStyle(c.position, c.length, c.style);
        EXPECT_EQ(doc.runs, c.expected) << c.name;
        // applyStyle never touches the text itself.
        EXPECT_EQ(doc.text, QStringLiteral("abcdef")) << c.name;
    }
}

// setText replaces the text, clears all runs and makes the old first character's style the
// document style. Here two runs start at 0 and the first character resolves to bold, so bold is
// carried over.
TEST(TextDocument, SetTextTakesTheFirstCharactersStyle)
{
    TextDocument styled = document(QStringLiteral("abc"), {{2, 1, A}, {0, 2, bold()}, {0, 3, B}});
    styled.setText(QStringLiteral("new"));
    EXPECT_EQ(styled.text, QStringLiteral("new"));
    EXPECT_EQ(styled.style, bold());
    EXPECT_TRUE(styled.runs.isEmpty());

    // Character 0 has no run here, so the document style stays plain even though later characters
    // were styled.
    TextDocument unstyledStart = document(QStringLiteral("abc"), {{1, 2, A}});
    unstyledStart.setText(QStringLiteral("x"));
    EXPECT_EQ(unstyledStart.style, plain);
    EXPECT_TRUE(unstyledStart.runs.isEmpty());

    // With no characters there is no first character whose style could carry over.
    TextDocument empty = document(QString(), {{0, 3, A}});
    empty.setText(QStringLiteral("y"));
    EXPECT_EQ(empty.style, plain);
    EXPECT_TRUE(empty.runs.isEmpty());
}

// Equality covers text, runs, box size, paragraph and style. Box sizes compare with a tolerance,
// while paragraph spacing and font names compare exactly, with font names case-sensitive. The
// metatype reports ==, so QVariant comparison gives the same answers.
TEST(TextDocument, EqualityComparesByValueAlsoThroughQVariant)
{
    TextDocument a = document(QStringLiteral("abc"), {{1, 1, A}});
    a.boxSize = QSizeF(200, 50);
    TextDocument b = a;
    EXPECT_EQ(a, b);
    EXPECT_TRUE(QMetaType::fromType<TextDocument>().isEqualityComparable());
    EXPECT_TRUE(QVariant::fromValue(a) == QVariant::fromValue(b));

    // A relative change of 1e-14 falls within the box-size tolerance, while 200.001 falls outside
    // it.
    b.boxSize = QSizeF(200 * (1 + 1e-14), 50);
    EXPECT_EQ(a, b) << "box sizes compare fuzzily";
    b.boxSize = QSizeF(200.001, 50);
    EXPECT_NE(a, b);
    EXPECT_FALSE(QVariant::fromValue(a) == QVariant::fromValue(b));

    b = a;
    b.runs[0].length = 2;
    EXPECT_NE(a, b);
    b = a;
    b.paragraph.align = qv::model::ParagraphAlignCenter;
    EXPECT_NE(a, b);
    b = a;
    b.paragraph.spaceAfter = 1e-15;
    EXPECT_NE(a, b) << "indents and spaces compare exactly";
    b = a;
    b.style.font = QStringLiteral("arial");
    EXPECT_NE(a, b);
    EXPECT_FALSE(QVariant::fromValue(a) == QVariant::fromValue(b));

    // A NaN tracking value makes a style unequal to itself, because tracking compares with plain
    // floating-point ==.
    CharacterStyle nan;
    nan.tracking = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nan == nan);
}
