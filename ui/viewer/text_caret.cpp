/*
 * Computes where the text tool's caret sits and where caret keys lead, as pure functions over a
 * document and its laid-out glyph boxes. caretLines builds one segment per caret index from the
 * glyph edges. caretIndexAt and verticalCaret then search that list by distance. lineBoundary
 * reads the glyphs' line numbers directly, while wordBoundary, wordAround and lineAround look only
 * at the characters. The caret list is indexed by caret position, so the glyphs passed must belong
 * to the same document.
 */
#include "ui/viewer/text_caret.h"

#include "model/text_document.h"
#include "render/text_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::ui::textcaret {

namespace {

// Both characters count, so a "\r\n" pair is two break characters, each ending a line here.
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Maps the box's left side through the glyph's own transform, so the caret follows rotated or
// sheared glyphs; it runs from top to bottom like every caret line.
QLineF leftEdge(const render::GlyphBox& glyph)
{
    return {glyph.transform.map(glyph.box.topLeft()), glyph.transform.map(glyph.box.bottomLeft())};
}

// The trailing edge, used for the caret after a character when the next character has no glyph.
QLineF rightEdge(const render::GlyphBox& glyph)
{
    return {glyph.transform.map(glyph.box.topRight()), glyph.transform.map(glyph.box.bottomRight())};
}

// The caret of an empty text, or of one whose first character has no glyph.
QLineF firstCaret(const model::TextDocument& document)
{
    // Point text puts the caret around the origin: with fontSize 50 it spans (0,-40) to (0,10),
    // most of it above the baseline.
    const double size = document.style.fontSize;
    if (!document.isBoxText())
        return {QPointF(0, -0.8 * size), QPointF(0, 0.2 * size)};
    // Box text starts at the box's top; a centred 200-wide box gives x = 100, and the caret is one
    // font size tall.
    double x = 0;
    if (document.paragraph.align == model::ParagraphAlignCenter)
        x = document.boxSize.width() / 2;
    else if (document.paragraph.align == model::ParagraphAlignRight)
        x = document.boxSize.width();
    return {QPointF(x, 0), QPointF(x, size)};
}

// The caret of a line that has no glyph at its start: the previous line's first caret moved one line advance along
// its own direction, so rotated and sheared text steps the right way.
QLineF nextLineCaret(const model::TextDocument& document, const QLineF& lineStartCaret, int index)
{
    const int n = int(document.text.size());
    // The style index is clamped to the last character, so the caret after a trailing break uses
    // that character's style.
    const model::CharacterStyle& style = document.styleAt(std::min(index, std::max(n - 1, 0)));
    // Without leading the advance falls back to 1.2 font sizes: fontSize 20 steps 24 units.
    const double advance = style.leading > 0 ? style.leading : 1.2 * style.fontSize;
    const QPointF d = lineStartCaret.p2() - lineStartCaret.p1();
    const double length = std::hypot(d.x(), d.y());
    // A zero-length caret has no direction, so it steps straight down instead.
    const QPointF unit = length > 1e-9 ? d / length : QPointF(0, 1);
    return lineStartCaret.translated(unit * advance);
}

QPointF centre(const QLineF& line)
{
    return (line.p1() + line.p2()) / 2;
}

double dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

} // namespace

QList<QLineF> caretLines(const model::TextDocument& document, const QList<render::GlyphBox>& glyphs)
{
    const QString& text = document.text;
    const int n = int(text.size());
    // Glyph k is the last box of character k.
    std::vector<int> glyphOf(std::size_t(n), -1);
    for (int g = 0; g < glyphs.size(); ++g) {
        const int k = glyphs[g].charIndex;
        if (k >= 0 && k < n)
            glyphOf[std::size_t(k)] = g;
    }
    const auto glyphAt = [&](int k) { return k >= 0 && k < n ? glyphOf[std::size_t(k)] : -1; };

    QList<QLineF> lines;
    // There is always exactly one caret per index 0..n, n + 1 in all, so lines[i - 1] and
    // lines[lineStart] already exist when read.
    lines.reserve(n + 1);
    int lineStart = 0;
    for (int i = 0; i <= n; ++i) {
        // The branches go in priority order. For "ab\n" with no glyph for the break: i=0 and i=1
        // take the left edges of a and b, i=2 the right edge of b, and i=3, after the break, steps
        // one line advance from lines[0], the first caret of the previous line.
        if (i >= 1 && isLineBreak(text[i - 1])) {
            lines.append(glyphAt(i) >= 0 ? leftEdge(glyphs[glyphAt(i)]) : nextLineCaret(document, lines[lineStart], i));
            // lineStart marks the first caret of the current visual line, the base for the next
            // break's step.
            lineStart = i;
        } else if (glyphAt(i) >= 0) {
            lines.append(leftEdge(glyphs[glyphAt(i)]));
        } else if (i == 0) {
            lines.append(firstCaret(document));
        } else if (glyphAt(i - 1) >= 0) {
            lines.append(rightEdge(glyphs[glyphAt(i - 1)]));
        } else {
            // A run of glyphless characters in mid-text repeats the caret before it.
            lines.append(lines[i - 1]);
        }
    }
    return lines;
}

int caretIndexAt(const QList<QLineF>& lines, QPointF layerPoint)
{
    double best = 1e30;
    int index = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QPointF c1 = lines[i].p1();
        const QPointF d = lines[i].p2() - c1;
        const double lengthSquared = dot(d, d);
        // The pointer is projected onto the caret segment with t clamped to its ends; a segment
        // shorter than 1e-6 counts as its first point. For (0,0)-(0,10) and point (3,15), t = 1.5
        // clamps to 1, leaving offset (3,5) and distance about 5.83.
        const double t = lengthSquared <= 1e-12 ? 0.0 : std::clamp(dot(layerPoint - c1, d) / lengthSquared, 0.0, 1.0);
        const QPointF offset = layerPoint - (c1 + t * d);
        const double distance = std::hypot(offset.x(), offset.y());
        if (distance < best) {
            best = distance;
            index = i;
        }
    }
    return index;
}

int lineBoundary(const QList<render::GlyphBox>& glyphs, int textLength, int caret, bool end)
{
    int line = 0;
    bool found = false;
    bool exact = false;
    for (const render::GlyphBox& glyph : glyphs) {
        // An exact glyph for the caret's character wins; once found, the previous character's
        // glyph no longer overrides it.
        if (glyph.charIndex == caret) {
            line = glyph.line;
            found = exact = true;
        } else if (!exact && glyph.charIndex == caret - 1) {
            // The caret after a line's last character belongs to that line.
            line = glyph.line;
            found = true;
        }
    }
    if (!found)
        return caret;
    int first = 0;
    int last = 0;
    bool any = false;
    for (const render::GlyphBox& glyph : glyphs) {
        if (glyph.line != line)
            continue;
        first = any ? std::min(first, glyph.charIndex) : glyph.charIndex;
        last = any ? std::max(last, glyph.charIndex) : glyph.charIndex;
        any = true;
    }
    if (!any)
        return caret;
    return end ? std::min(last + 1, textLength) : first;
}

int verticalCaret(const QList<QLineF>& lines, int caret, int direction)
{
    if (caret < 0 || caret >= lines.size())
        return caret;
    const QPointF c = centre(lines[caret]);
    const QPointF d = lines[caret].p2() - lines[caret].p1();
    // Carets run top to bottom, so +1 aims 1.2 caret lengths downward from the caret's centre: a
    // caret from (0,0) to (0,20) aims at (0,34).
    const QPointF target = c + d * (1.2 * direction);
    double best = 1e30;
    int index = caret;
    for (int i = 0; i < lines.size(); ++i) {
        const QPointF m = centre(lines[i]);
        // Only carets strictly on the chosen side along the caret's direction count, which skips
        // every caret on the same line, the current one included.
        if (dot(m - c, d) * direction <= 1e-6)
            continue;
        const QPointF offset = m - target;
        const double distance = std::hypot(offset.x(), offset.y());
        if (distance < best) {
            best = distance;
            index = i;
        }
    }
    return index;
}

int wordBoundary(const QString& text, int position, int direction)
{
    const int n = int(text.size());
    int i = std::clamp(position, 0, n);
    if (direction < 0) {
        // Backwards skips whitespace first, then the word, landing on that word's start.
        while (i > 0 && text[i - 1].isSpace())
            --i;
        while (i > 0 && !text[i - 1].isSpace())
            --i;
    } else {
        // Forwards skips the rest of the current word, then the whitespace: in "ab  cd" position 1
        // moves to 2, then to 4.
        while (i < n && !text[i].isSpace())
            ++i;
        while (i < n && text[i].isSpace())
            ++i;
    }
    return i;
}

Range wordAround(const QString& text, int index)
{
    const int n = int(text.size());
    // Both ends start at the clamped index; between two whitespace characters nothing grows,
    // giving an empty range.
    Range range{std::clamp(index, 0, n), std::clamp(index, 0, n)};
    while (range.start > 0 && !text[range.start - 1].isSpace())
        --range.start;
    while (range.end < n && !text[range.end].isSpace())
        ++range.end;
    return range;
}

Range lineAround(const QString& text, int index)
{
    const int n = int(text.size());
    Range range{std::clamp(index, 0, n), std::clamp(index, 0, n)};
    // The range stops at the breaks and excludes them, so a selected line never takes its line
    // break with it.
    while (range.start > 0 && !isLineBreak(text[range.start - 1]))
        --range.start;
    while (range.end < n && !isLineBreak(text[range.end]))
        ++range.end;
    return range;
}

} // namespace qv::ui::textcaret
