#include "ui/viewer/text_caret.h"

#include "model/text_document.h"
#include "render/text_layout.h"

#include <QTransform>
#include <gtest/gtest.h>

namespace text_caret_test {
namespace {

using namespace qv::ui::textcaret;
using qv::model::TextDocument;
using qv::render::GlyphBox;

// Glyphs 10 wide, 8 above and 2 below the baseline; line l has its baseline at 10 + 20 l.
GlyphBox glyph(int charIndex, int line, double x)
{
    GlyphBox box;
    box.charIndex = charIndex;
    box.line = line;
    box.advance = 10;
    box.box = QRectF(0, -8, 10, 10);
    box.transform = QTransform::fromTranslate(x, 10 + 20 * line);
    return box;
}

// "ab cd\nef": the line break has no glyph, as layout gives it none.
struct TwoLines
{
    TwoLines()
    {
        document.text = QStringLiteral("ab cd\nef");
        document.style.fontSize = 10;
        for (int i = 0; i < 5; ++i)
            glyphs.append(glyph(i, 0, 10 * i));
        glyphs.append(glyph(6, 1, 0));
        glyphs.append(glyph(7, 1, 10));
    }

    TextDocument document;
    QList<GlyphBox> glyphs;
};

TEST(TextCaret, CaretLinesStandBeforeEachCharacterAndAfterTheLastOfALine)
{
    const TwoLines text;
    const QList<QLineF> lines = caretLines(text.document, text.glyphs);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QLineF(0, 2, 0, 12));
    EXPECT_EQ(lines[3], QLineF(30, 2, 30, 12));
    // Before the line break: the right edge of "d"; after it: the left edge of "e".
    EXPECT_EQ(lines[5], QLineF(50, 2, 50, 12));
    EXPECT_EQ(lines[6], QLineF(0, 22, 0, 32));
    EXPECT_EQ(lines[8], QLineF(20, 22, 20, 32));
}

TEST(TextCaret, CaretsWithoutGlyphsFollowTheirNeighbours)
{
    // A trailing line break steps one line advance along the line's caret: 1.2 font sizes, or the leading.
    TwoLines text;
    text.document.text = QStringLiteral("ab cd\n");
    text.glyphs.resize(5);
    EXPECT_EQ(caretLines(text.document, text.glyphs).last(), QLineF(0, 14, 0, 24));
    text.document.style.leading = 30;
    EXPECT_EQ(caretLines(text.document, text.glyphs).last(), QLineF(0, 32, 0, 42));

    // Rotated text steps along its own direction.
    for (GlyphBox& box : text.glyphs)
        box.transform = box.transform * QTransform().rotate(90);
    const QLineF stepped = caretLines(text.document, text.glyphs).last();
    EXPECT_NEAR(stepped.x1(), -32, 1e-9);
    EXPECT_NEAR(stepped.y1(), 0, 1e-9);

    // Characters the list lost keep the caret before them.
    text.document.style.leading = 0;
    text.document.text = QStringLiteral("abcd");
    text.glyphs = {glyph(0, 0, 0)};
    const QList<QLineF> lines = caretLines(text.document, text.glyphs);
    EXPECT_EQ(lines[2], QLineF(10, 2, 10, 12));
    EXPECT_EQ(lines[4], lines[2]);
}

TEST(TextCaret, AnEmptyTextHasOneCaretAtItsOrigin)
{
    TextDocument document;
    document.style.fontSize = 50;
    EXPECT_EQ(caretLines(document, {}), QList<QLineF>{QLineF(0, -40, 0, 10)});

    document.boxSize = QSizeF(200, 100);
    const struct
    {
        qv::model::ParagraphAlign align;
        double x;
    } cases[] = {{qv::model::ParagraphAlignLeft, 0},
                 {qv::model::ParagraphAlignCenter, 100},
                 {qv::model::ParagraphAlignRight, 200},
                 {qv::model::ParagraphAlignJustifyLastRight, 0}};
    for (const auto& c : cases) {
        document.paragraph.align = c.align;
        EXPECT_EQ(caretLines(document, {}), QList<QLineF>{QLineF(c.x, 0, c.x, 50)}) << int(c.align);
    }
}

TEST(TextCaret, ThePointPicksTheNearestCaretAndATieTheLowerIndex)
{
    const TwoLines text;
    const QList<QLineF> lines = caretLines(text.document, text.glyphs);
    EXPECT_EQ(caretIndexAt(lines, QPointF(12, 6)), 1);
    EXPECT_EQ(caretIndexAt(lines, QPointF(16, 6)), 2);
    EXPECT_EQ(caretIndexAt(lines, QPointF(15, 6)), 1);
    EXPECT_EQ(caretIndexAt(lines, QPointF(500, 6)), 5);
    EXPECT_EQ(caretIndexAt(lines, QPointF(9, 40)), 7);
    EXPECT_EQ(caretIndexAt({}, QPointF(9, 40)), 0);
}

TEST(TextCaret, LineBoundariesFollowTheVisualLine)
{
    const TwoLines text;
    const struct
    {
        int caret;
        int start;
        int end;
    } cases[] = {
        {0, 0, 5}, {2, 0, 5}, {5, 0, 5}, // after "d": still the first line
        {6, 6, 8}, {8, 6, 8},            // after the last glyph, clamped to the length
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lineBoundary(text.glyphs, 8, c.caret, false), c.start) << c.caret;
        EXPECT_EQ(lineBoundary(text.glyphs, 8, c.caret, true), c.end) << c.caret;
    }
    EXPECT_EQ(lineBoundary({}, 8, 3, true), 3);
}

TEST(TextCaret, VerticalMovesLandOnTheNearestCaretOfTheNextLine)
{
    const TwoLines text;
    const QList<QLineF> lines = caretLines(text.document, text.glyphs);
    EXPECT_EQ(verticalCaret(lines, 1, +1), 7);
    EXPECT_EQ(verticalCaret(lines, 4, +1), 8);
    EXPECT_EQ(verticalCaret(lines, 7, -1), 1);
    // Nothing above the first line or below the last, and a caret outside the list stays.
    EXPECT_EQ(verticalCaret(lines, 2, -1), 2);
    EXPECT_EQ(verticalCaret(lines, 7, +1), 7);
    EXPECT_EQ(verticalCaret(lines, 42, +1), 42);
}

TEST(TextCaret, WordsAndLinesAroundAPosition)
{
    const QString text = QStringLiteral("one  two\tthree\nfour");
    const struct
    {
        int position;
        int direction;
        int expected;
    } cases[] = {
        {7, -1, 5}, {5, -1, 0}, {4, -1, 0},   {0, -1, 0},   {-3, -1, 0},  {0, +1, 5},
        {1, +1, 5}, {5, +1, 9}, {14, +1, 15}, {17, +1, 19}, {99, +1, 19},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordBoundary(text, c.position, c.direction), c.expected) << c.position << " " << c.direction;

    EXPECT_EQ(wordAround(text, 6).start, 5);
    EXPECT_EQ(wordAround(text, 6).end, 8);
    EXPECT_EQ(lineAround(text, 6).start, 0);
    EXPECT_EQ(lineAround(text, 6).end, 14);
    EXPECT_EQ(lineAround(QStringLiteral("a\r\nbc\rd"), 4).start, 3);
    EXPECT_EQ(lineAround(QStringLiteral("a\r\nbc\rd"), 4).end, 5);
}

} // namespace
} // namespace text_caret_test
