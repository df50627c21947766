/*
 * Lays out a text layer's evaluated source text as glyph outlines positioned in layer pixels.
 * `layoutText` runs a fixed sequence of steps. `buildTextChars` splits the text into styled
 * characters and line breaks. `shapeTextChars` takes runs that share a font and gets their
 * advances and outlines. `buildTextLines` splits paragraphs and wraps box text. `placeLines`
 * assigns pen positions and word numbers. The characters then become glyphs, which are either
 * translated to their pen positions or placed along a mask path. When an animator is enabled, its
 * stages run before and after that placement. Each thread opens its own fonts at 256 pixels, while
 * unscaled outlines go into one mutex-guarded cache shared by all threads. `textLayerGeometry`
 * reduces the finished layout to per-glyph boxes and overall bounds.
 */
#include "render/text_layout.h"

#include "model/eval_context.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "render/evaluated_values.h"
#include "render/text_animators.h"

#include <QCoreApplication>
#include <QFont>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRawFont>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::render {

namespace detail {

namespace {

// Fonts are opened at this pixel size and scaled per character, so one font serves every size.
constexpr double kFontPixelSize = 256.0;

// One entry per code unit, surrogate pair or break of the source text; a CR LF pair makes a single
// break entry. Break entries keep their style but have no text, size or outline. `buildTextChars`
// fills index, text, style, size and shift. `shapeTextChars` adds advance, ascent, descent and
// path, and `placeLines` sets line, word, x and y.
struct TextChar
{
    // Position of the entry's first code unit in the document text, so it stays correct after
    // surrogate pairs and breaks are merged or dropped.
    int index = 0;
    QString text;
    model::CharacterStyle style;
    double size = 0.0;
    double shift = 0.0;
    bool lineBreak = false;
    bool isSpace = false;
    double advance = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    int line = 0;
    int word = 0;
    double x = 0.0;
    double y = 0.0;
    QPainterPath path;
};

struct FontEntry
{
    QRawFont raw;
    // Units of the 256-pixel font.
    double ascent = 204.8;
    double descent = 51.2;
};

// Glyph index, kerned advance and unscaled outline of one character, in units of the 256-pixel
// font.
struct ShapedGlyph
{
    quint32 glyph = 0;
    double advance = 0.0;
    QPainterPath path;
};

// The half-open range [start, end) of character indexes; the break character that ends a paragraph
// is never inside it.
struct TextLine
{
    int start = 0;
    int end = 0;
    bool firstOfParagraph = false;
    bool lastOfParagraph = false;
    // Pen distance through the last non-space character, without that character's trailing
    // tracking; `measureLine` computes it.
    double width = 0.0;
    double ascent = 0.0;
    double height = 0.0;
};

using FontCache = QHash<QString, FontEntry>;

// Justified alignments fall into the class of their last-line alignment, which `alignClassOf`
// picks.
enum AlignClass { AlignClassLeft, AlignClassCenter, AlignClassRight };

// QRawFont is not shareable between threads, so each thread opens its own fonts.
struct ThreadFonts
{
    // Kept on the heap so that the destructor can leave the cache in place when the application
    // object is already gone.
    FontCache* fonts = new FontCache;
    ~ThreadFonts()
    {
        // Once the application object is gone the font engines behind the raw fonts may be too: leave them.
        if (QCoreApplication::instance())
            delete fonts;
    }
};

FontCache& threadFontCache()
{
    // One cache per thread, built on the thread's first call and destroyed when that thread exits.
    thread_local ThreadFonts cache;
    return *cache.fonts;
}

// Unscaled 256-pixel outlines shared by every thread, keyed by font key and glyph index; `paths`
// must only be touched with `mutex` held.
struct GlyphOutlines
{
    QMutex mutex;
    QHash<std::pair<QString, quint32>, QPainterPath> paths;
};

GlyphOutlines& glyphOutlines()
{
    static GlyphOutlines outlines;
    return outlines;
}

QString fontKey(const QString& family, const QString& fontStyle)
{
    // The newline keeps family and style apart in the key, so "A" with "Bc" and "AB" with "c" give
    // different keys.
    return family + QLatin1Char('\n') + fontStyle;
}

// Returns a reference into the cache, and that reference should not be held across a later insert
// of another key. Entries are cached even when the raw font is invalid, so a font that cannot be
// opened is not tried again.
const FontEntry& fontFor(FontCache& cache, const QString& key, const QString& family, const QString& fontStyle)
{
    const auto found = cache.constFind(key);
    if (found != cache.cend())
        return *found;

    QFont font;
    // An empty family falls back to Arial.
    font.setFamily(family.isEmpty() ? QStringLiteral("Arial") : family);
    font.setPixelSize(int(kFontPixelSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferAntialias));
    font.setKerning(true);
    // Style names are matched by substring, so "Bold Italic" sets both the weight and the italic
    // style and is also passed on as the style name.
    const QString lower = fontStyle.toLower();
    if (lower.contains(QLatin1String("bold")))
        font.setWeight(QFont::Bold);
    if (lower.contains(QLatin1String("italic")) || lower.contains(QLatin1String("oblique")))
        font.setStyle(QFont::StyleItalic);
    if (!fontStyle.isEmpty() && lower != QLatin1String("regular") && lower != QLatin1String("normal"))
        font.setStyleName(fontStyle);

    FontEntry entry;
    entry.raw = QRawFont::fromFont(font);
    // An invalid raw font keeps the default 0.8 and 0.2 metrics from `FontEntry`.
    if (entry.raw.isValid()) {
        entry.ascent = entry.raw.ascent();
        entry.descent = entry.raw.descent();
    }
    return *cache.insert(key, entry);
}

// Only the first glyph of the text is used, so a surrogate pair gives one glyph; 0 when the font
// maps nothing.
quint32 firstGlyphIndex(const QRawFont& raw, const QString& text)
{
    if (text.size() == 1) {
        // The common case without the list allocation.
        const QChar ch = text.at(0);
        quint32 glyph = 0;
        int count = 1;
        // `count` is both input capacity and output count; a failed lookup or zero count yields
        // glyph 0.
        return raw.glyphIndexesForChars(&ch, 1, &glyph, &count) && count > 0 ? glyph : 0;
    }
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    return glyphs.isEmpty() ? 0 : glyphs.first();
}

// One glyph per text, in 256-pixel units; ligatures and combining sequences are not formed.
std::vector<ShapedGlyph> shapeRun(FontCache& fonts, const QString& family, const QString& fontStyle,
                                  const QList<QString>& texts, const FontEntry** fontOut)
{
    const QString key = fontKey(family, fontStyle);
    const FontEntry& font = fontFor(fonts, key, family, fontStyle);
    if (fontOut)
        *fontOut = &font;
    // Entries start zeroed, so with an invalid font each character gets no outline and only its
    // tracking as advance.
    std::vector<ShapedGlyph> glyphs(std::size_t(texts.size()));
    if (!font.raw.isValid())
        return glyphs;

    QList<quint32> indexes;
    indexes.reserve(texts.size());
    for (const QString& text : texts)
        indexes.append(firstGlyphIndex(font.raw, text));
    // Kerning applies between neighbouring indexes of this run only; characters in different runs
    // are never kerned against each other.
    const QList<QPointF> advances = font.raw.advancesForGlyphIndexes(indexes, QRawFont::KernedAdvances);

    std::vector<std::size_t> missing;
    GlyphOutlines& outlines = glyphOutlines();
    {
        QMutexLocker lock(&outlines.mutex);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            ShapedGlyph& g = glyphs[i];
            g.glyph = indexes.at(qsizetype(i));
            // Falls back to zero when the font returns fewer advances than glyphs.
            g.advance = qsizetype(i) < advances.size() ? advances.at(qsizetype(i)).x() : 0.0;
            // Glyph 0 is the font's missing-glyph box: the character draws nothing.
            if (g.glyph == 0)
                continue;
            const auto found = outlines.paths.constFind(std::make_pair(key, g.glyph));
            if (found != outlines.paths.cend())
                g.path = *found;
            else
                missing.push_back(i);
        }
    }
    if (missing.empty())
        return glyphs;

    // Outlines are made without the lock; two threads may make the same one and the later insert wins.
    for (std::size_t i : missing)
        glyphs[i].path = font.raw.pathForGlyph(glyphs[i].glyph);
    QMutexLocker lock(&outlines.mutex);
    for (std::size_t i : missing)
        outlines.paths.insert(std::make_pair(key, glyphs[i].glyph), glyphs[i].path);
    return glyphs;
}

// Glyph outline at 256 pixels to glyph space at the character's size: faux italic shear, scale, baseline shift.
QTransform glyphTransform(const model::CharacterStyle& style, double size, double shift)
{
    // Scale from the 256-pixel outline to the character size; a 64-pixel character gives k = 0.25.
    const double k = size / kFontPixelSize;
    QTransform transform;
    if (style.fauxItalic)
        transform = QTransform(1, 0, -0.2, 1, 0, 0);
    transform *= QTransform::fromScale(k * style.horizontalScale / 100.0, k * style.verticalScale / 100.0);
    // Y grows downward, so a positive shift moves the glyph up.
    transform *= QTransform::fromTranslate(0, -shift);
    return transform;
}

bool isBreakCode(char16_t c)
{
    // CR, LF, U+2029 and U+0003 each end a paragraph.
    return c == 0x000D || c == 0x000A || c == 0x2029 || c == 0x0003;
}

std::vector<TextChar> buildTextChars(const model::TextDocument& document)
{
    const QString& text = document.text;
    std::vector<TextChar> chars;
    chars.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        TextChar c;
        c.index = int(i);
        c.style = document.styleAt(int(i));
        const char16_t code = text.at(i).unicode();
        if (isBreakCode(code)) {
            c.lineBreak = true;
            // CR followed by LF counts as one break, and its index is the CR's.
            if (code == 0x000D && i + 1 < text.size() && text.at(i + 1).unicode() == 0x000A)
                ++i;
            chars.push_back(std::move(c));
            continue;
        }
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c.text = text.mid(i, 2);
            ++i;
        } else {
            c.text = QString(text.at(i));
        }
        const double fontSize = c.style.fontSize;
        // Non-finite sizes, and sizes below 0.01, become 0.01, so later scale factors are never
        // zero or negative.
        c.size = std::isfinite(fontSize) ? std::max(fontSize, 0.01) : 0.01;

        if (c.style.allCaps) {
            // Upper-casing can lengthen text, as "ß" becomes "SS"; truncating to the original
            // length keeps one glyph per entry.
            c.text = c.text.toUpper().left(c.text.size());
        } else if (c.style.smallCaps) {
            const QString upper = c.text.toUpper();
            // Only characters that change when upper-cased and keep their length are shrunk to
            // 70%; capitals keep full size.
            if (upper != c.text && upper.size() == c.text.size()) {
                c.text = upper;
                c.size *= 0.7;
            }
        }

        c.shift = c.style.baselineShift;
        if (c.style.superscript) {
            // The shift uses the size before reduction: a 30-pixel character moves up 9.99 plus
            // the baseline shift and is drawn at 17.49.
            c.shift = c.style.baselineShift + 0.333 * c.size;
            c.size *= 0.583;
        } else if (c.style.subscript) {
            c.shift = c.style.baselineShift - 0.333 * c.size;
            c.size *= 0.583;
        }
        // The text is never empty here, so the first code unit decides whether the entry is a
        // space.
        c.isSpace = c.text.at(0).isSpace();
        chars.push_back(std::move(c));
    }
    return chars;
}

// A glyph outline at one size and shape, within one run's font.
struct SizedGlyph
{
    // The mapped outline depends on all of these fields. The font is fixed within a run and so is
    // not part of the key.
    quint32 glyph = 0;
    double size = 0.0;
    double shift = 0.0;
    double horizontalScale = 0.0;
    double verticalScale = 0.0;
    bool fauxItalic = false;

    friend bool operator==(const SizedGlyph&, const SizedGlyph&) = default;
};

// Found by argument-dependent lookup so that `SizedGlyph` can key a `QHash`.
size_t qHash(const SizedGlyph& key, size_t seed = 0)
{
    return qHashMulti(seed, key.glyph, key.size, key.shift, key.horizontalScale, key.verticalScale, key.fauxItalic);
}

// Shapes each run of consecutive non-break characters that share font family and font style.
// Per-character size and scale are applied afterwards, so one run may mix sizes.
void shapeTextChars(std::vector<TextChar>& chars)
{
    FontCache& fonts = threadFontCache();
    std::size_t i = 0;
    QList<QString> texts;
    // Repeated letters share one mapped outline (implicitly shared) instead of mapping it again.
    QHash<SizedGlyph, QPainterPath> sized;
    while (i < chars.size()) {
        if (chars[i].lineBreak) {
            ++i;
            continue;
        }
        const model::CharacterStyle& first = chars[i].style;
        std::size_t end = i + 1;
        // A break or a change of family or style ends the run.
        while (end < chars.size() && !chars[end].lineBreak && chars[end].style.font == first.font &&
               chars[end].style.fontStyle == first.fontStyle)
            ++end;

        texts.clear();
        for (std::size_t j = i; j < end; ++j)
            texts.append(chars[j].text);
        const FontEntry* font = nullptr;
        const std::vector<ShapedGlyph> glyphs = shapeRun(fonts, first.font, first.fontStyle, texts, &font);
        // Cleared per run because the key does not include the font.
        sized.clear();

        for (std::size_t j = i; j < end; ++j) {
            TextChar& c = chars[j];
            const ShapedGlyph& g = glyphs[j - i];
            const double k = c.size / kFontPixelSize;
            // Tracking is in thousandths of the size. At size 32, tracking 50, scale 100 and font
            // advance 128: 1.6 + 0.125·128 = 17.6.
            c.advance = c.style.tracking / 1000.0 * c.size + k * c.style.horizontalScale / 100.0 * g.advance;
            // Ascent and descent follow vertical scale only, so they ignore the baseline shift.
            c.ascent = k * c.style.verticalScale / 100.0 * font->ascent;
            c.descent = k * c.style.verticalScale / 100.0 * font->descent;
            // Spaces and characters without a glyph keep an empty path but still advance the pen.
            if (g.path.isEmpty())
                continue;
            const SizedGlyph key{g.glyph,           c.size, c.shift, c.style.horizontalScale, c.style.verticalScale,
                                 c.style.fauxItalic};
            auto found = sized.find(key);
            if (found == sized.end())
                found = sized.insert(key, glyphTransform(c.style, c.size, c.shift).map(g.path));
            c.path = *found;
        }
        i = end;
    }
}

double lineHeightOf(const model::CharacterStyle& style)
{
    // Leading of 0 or less means automatic: 120% of the font size, so 40 gives 48.
    return style.leading > 0 ? style.leading : 1.2 * style.fontSize;
}

void measureLine(TextLine& line, const std::vector<TextChar>& chars, const model::CharacterStyle& emptyStyle)
{
    // An empty line takes its metrics from the style of the break that ends it, so blank lines
    // still have height.
    if (line.start == line.end) {
        line.width = 0.0;
        line.ascent = 0.8 * emptyStyle.fontSize;
        line.height = lineHeightOf(emptyStyle);
        return;
    }
    double sum = 0.0;
    double width = 0.0;
    line.ascent = chars[std::size_t(line.start)].ascent;
    line.height = lineHeightOf(chars[std::size_t(line.start)].style);
    for (int k = line.start; k < line.end; ++k) {
        const TextChar& c = chars[std::size_t(k)];
        sum += c.advance;
        if (!c.isSpace)
            width = sum - c.style.tracking / 1000.0 * c.size;
        line.ascent = std::max(line.ascent, c.ascent);
        line.height = std::max(line.height, lineHeightOf(c.style));
    }
    line.width = width;
}

// Every break starts a new paragraph, and the loop runs once past the last break. "ab" followed by
// LF gives the paragraphs [0,2) and [3,3), and the second becomes an empty line. Box text is also
// wrapped to the box width less the indents.
std::vector<TextLine> buildTextLines(const std::vector<TextChar>& chars, const model::TextDocument& document)
{
    const bool box = document.isBoxText();
    const model::ParagraphStyle& paragraph = document.paragraph;
    std::vector<TextLine> lines;
    const int count = int(chars.size());
    int paragraphStart = 0;
    while (paragraphStart <= count) {
        int paragraphEnd = paragraphStart;
        while (paragraphEnd < count && !chars[std::size_t(paragraphEnd)].lineBreak)
            ++paragraphEnd;
        const model::CharacterStyle& emptyStyle =
            paragraphEnd < count ? chars[std::size_t(paragraphEnd)].style : document.styleAt(int(document.text.size()));

        const std::size_t firstLine = lines.size();
        int start = paragraphStart;
        if (box) {
            bool first = true;
            while (true) {
                const double indent =
                    paragraph.indentLeft + paragraph.indentRight + (first ? paragraph.indentFirstLine : 0.0);
                // At least one pixel of room, plus a small tolerance so that a line that fits
                // exactly is not wrapped by rounding.
                const double room = std::max(document.boxSize.width() - indent, 1.0) + 1e-6;
                double sum = 0.0;
                int lastSpace = -1;
                int breakAt = -1;
                for (int k = start; k < paragraphEnd; ++k) {
                    const TextChar& c = chars[std::size_t(k)];
                    if (c.isSpace) {
                        lastSpace = k;
                    } else if (k > start && sum + c.advance > room) {
                        // Breaking after the last space leaves the space at the end of the earlier
                        // line, where it does not count toward width. A word with no earlier space
                        // is broken at the character that overflows.
                        breakAt = lastSpace >= 0 ? lastSpace + 1 : k;
                        break;
                    }
                    sum += c.advance;
                }
                if (breakAt < 0)
                    break;
                TextLine line;
                line.start = start;
                line.end = breakAt;
                lines.push_back(line);
                start = breakAt;
                first = false;
            }
        }
        // The rest of the paragraph becomes its last line, which may be empty.
        TextLine last;
        last.start = start;
        last.end = paragraphEnd;
        lines.push_back(last);

        lines[firstLine].firstOfParagraph = true;
        lines.back().lastOfParagraph = true;
        for (std::size_t l = firstLine; l < lines.size(); ++l)
            measureLine(lines[l], chars, emptyStyle);
        paragraphStart = paragraphEnd + 1;
    }
    return lines;
}

AlignClass alignClassOf(model::ParagraphAlign align)
{
    switch (align) {
    case model::ParagraphAlignCenter:
    case model::ParagraphAlignJustifyLastCenter:
        return AlignClassCenter;
    case model::ParagraphAlignRight:
    case model::ParagraphAlignJustifyLastRight:
        return AlignClassRight;
    default:
        return AlignClassLeft;
    }
}

bool isJustified(model::ParagraphAlign align)
{
    return align == model::ParagraphAlignJustifyLastLeft || align == model::ParagraphAlignJustifyLastCenter ||
           align == model::ParagraphAlignJustifyLastRight || align == model::ParagraphAlignJustifyAll;
}

// Fills line, word, x and y of every character on a line; returns the number of words.
int placeLines(std::vector<TextChar>& chars, const std::vector<TextLine>& lines, const model::TextDocument& document)
{
    // Box text flows from the box's left edge. Point text is aligned around x = 0 with the first
    // baseline at y = 0.
    const bool box = document.isBoxText();
    const model::ParagraphStyle& paragraph = document.paragraph;
    const AlignClass alignClass = alignClassOf(paragraph.align);
    const bool justify = isJustified(paragraph.align);
    // Starts at -1 and goes up at each word's first character, so the first word is 0.
    int word = -1;
    double y = 0.0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const TextLine& line = lines[l];
        if (l == 0) {
            // In box text the first baseline sits one line ascent below the top.
            y = (box ? line.ascent : 0.0) + paragraph.spaceBefore;
        } else {
            // Each later line moves down by its own height, not by the height of the line above.
            y += line.height;
            if (line.firstOfParagraph)
                y += paragraph.spaceBefore + paragraph.spaceAfter;
        }

        double x = 0.0;
        double extra = 0.0;
        int lastInk = -1;
        for (int k = line.start; k < line.end; ++k) {
            if (!chars[std::size_t(k)].isSpace)
                lastInk = k;
        }
        if (!box) {
            // Center alignment with a width of 100 starts at -50.
            x = alignClass == AlignClassCenter ? -line.width / 2.0 : alignClass == AlignClassRight ? -line.width : 0.0;
        } else {
            x = paragraph.indentLeft + (line.firstOfParagraph ? paragraph.indentFirstLine : 0.0);
            const double room = document.boxSize.width() - x - paragraph.indentRight;
            const bool justified =
                justify && (!line.lastOfParagraph || paragraph.align == model::ParagraphAlignJustifyAll);
            if (!justified) {
                x += alignClass == AlignClassCenter  ? (room - line.width) / 2.0
                     : alignClass == AlignClassRight ? room - line.width
                                                     : 0.0;
            } else {
                int spaces = 0;
                // Only spaces before the last non-space count. With room 200, width 170 and 3 such
                // spaces, each gets 10 extra.
                for (int k = line.start; k < lastInk; ++k) {
                    if (chars[std::size_t(k)].isSpace)
                        ++spaces;
                }
                // A line without inner spaces stays at the left indent.
                if (spaces > 0)
                    extra = (room - line.width) / spaces;
            }
        }

        for (int k = line.start; k < line.end; ++k) {
            TextChar& c = chars[std::size_t(k)];
            // A word starts at a non-space that begins the line or follows a space, so a word
            // broken across lines counts twice. Spaces carry the number of the word before them.
            if (!c.isSpace && (k == line.start || chars[std::size_t(k - 1)].isSpace))
                ++word;
            c.line = int(l);
            // Leading spaces before any word get word 0.
            c.word = std::max(word, 0);
            c.x = x;
            c.y = y;
            x += c.advance;
            if (c.isSpace && k < lastInk)
                x += extra;
        }
    }
    // Turns the last index into a count; text with no words gives 0.
    return word + 1;
}

// Moves the character into a glyph, so the character must not be used afterwards. Size and other
// plain numbers are still read from it after the move.
TextGlyph glyphFrom(TextChar&& c)
{
    TextGlyph g;
    g.charIndex = c.index;
    g.line = c.line;
    g.word = c.word;
    g.isSpace = c.isSpace;
    g.path = std::move(c.path);
    g.advance = c.advance;
    g.ascent = c.ascent;
    g.descent = c.descent;
    g.fill = c.style.fill;
    g.stroke = c.style.stroke;
    g.fillOn = c.style.fillEnabled;
    // A stroke is only on when it is enabled and has a positive width.
    g.strokeOn = c.style.strokeEnabled && c.style.strokeWidth > 0;
    g.strokeOverFill = c.style.strokeOverFill;
    g.strokeWidth = c.style.strokeWidth;
    // Faux bold widens by 5% of the effective size, so 2 pixels at size 40.
    g.fauxBoldWidth = c.style.fauxBold ? c.size * 0.05 : 0.0;
    g.opacity = 1.0;
    g.blur = QPointF();
    g.text = std::move(c.text);
    g.style = std::move(c.style);
    g.size = c.size;
    g.shift = c.shift;
    g.x = c.x;
    g.y = c.y;
    return g;
}

struct TextPath
{
    QPainterPath path;
    bool closed = false;
    double length = 0.0;
};

// The layer's text path, or an empty path when path text is not active.
TextPath textPathOf(const model::EvalContext& context, const model::Layer& layer, const EvaluatedValues& values)
{
    // Returns an empty path when there is no path mask, no such mask, no path property, a value
    // that is not a path shape, fewer than two vertices, or a length of 1e-6 or less.
    TextPath result;
    if (layer.text.pathMask == 0)
        return result;
    const model::Mask* mask = layer.maskById(layer.text.pathMask);
    if (!mask)
        return result;
    const model::Property* property = model::findProperty(mask->properties, u"path");
    if (!property)
        return result;
    // The mask path is evaluated at the context's time, like any other property.
    const QVariant value = context.evaluate(&layer, QStringLiteral("masks/%1/path").arg(mask->id), *property);
    if (value.metaType() != QMetaType::fromType<model::PathShape>())
        return result;
    model::PathShape shape = value.value<model::PathShape>();
    if (shape.vertices.size() < 2)
        return result;
    if (numberValue(values, QStringLiteral("pathOptions.reversePath"), 0.0) != 0.0)
        shape = shape.reversed();
    const QPainterPath path = shape.toPainterPath();
    const double length = path.length();
    // Written as a negated comparison so that a NaN length is also rejected.
    if (!(length > 1e-6))
        return result;
    result.path = path;
    result.closed = shape.closed;
    result.length = length;
    return result;
}

// Each line is laid out separately from the path start. A glyph's centre is placed at its distance
// along the path, and the rest of the line's pen positions are kept relative to its first glyph.
void placeOnPath(TextLayout& layout, const TextPath& textPath, const EvaluatedValues& values, AlignClass alignClass)
{
    const double length = textPath.length;
    const double first = numberValue(values, QStringLiteral("pathOptions.firstMargin"), 0.0);
    const double last = numberValue(values, QStringLiteral("pathOptions.lastMargin"), 0.0);
    const bool perpendicular = numberValue(values, QStringLiteral("pathOptions.perpendicularToPath"), 1.0) != 0.0;
    const bool force = numberValue(values, QStringLiteral("pathOptions.forceAlignment"), 0.0) != 0.0;
    std::vector<TextGlyph>& glyphs = layout.glyphs;
    if (glyphs.empty())
        return;
    // Later lines are offset by their baseline distance from the first line, along each glyph's
    // own normal.
    const double y0 = glyphs.front().y;

    std::size_t f = 0;
    while (f < glyphs.size()) {
        std::size_t j = f + 1;
        while (j < glyphs.size() && glyphs[j].line == glyphs[f].line)
            ++j;
        // From the left edge of the line's first glyph to the end of its last glyph's advance.
        const double span = glyphs[j - 1].x + glyphs[j - 1].advance - glyphs[f].x;
        const double room = length + last - first;
        const std::size_t count = j - f;
        double start = first;
        double extra = 0.0;
        // Spreads the spare room over the count - 1 gaps, so the last glyph ends at length +
        // lastMargin. One-glyph lines fall through to normal alignment.
        if (force && count > 1) {
            extra = (room - span) / double(count - 1);
        } else if (alignClass == AlignClassCenter) {
            start = (room - span) / 2.0 + first;
        } else if (alignClass == AlignClassRight) {
            // Right-aligned lines end at length + lastMargin.
            start = room + first - span;
        }

        for (std::size_t k = f; k < j; ++k) {
            TextGlyph& g = glyphs[k];
            // Distance of the glyph centre along the path.
            double d = g.x - glyphs[f].x + start + double(k - f) * extra + g.advance / 2.0;
            double excess = 0.0;
            if (textPath.closed) {
                // Closed paths wrap around: with a length of 100, 130 becomes 30 and -10 becomes
                // 90.
                d = std::fmod(d, length);
                if (d < 0)
                    d += length;
            } else {
                // Open paths clamp to the ends, and the clamped-off part is kept as excess.
                const double clamped = std::clamp(d, 0.0, length);
                excess = d - clamped;
                d = clamped;
            }
            const double percent = textPath.path.percentAtLength(d);
            QPointF point = textPath.path.pointAtPercent(percent);
            const double angle = textPath.path.angleAtPercent(percent);
            if (excess != 0.0) {
                // Past an open end the text goes on straight along the end's direction.
                const double radians = qDegreesToRadians(angle);
                // The angle is counter-clockwise in degrees while y points down, hence the negated
                // sine.
                point += QPointF(std::cos(radians), -std::sin(radians)) * excess;
            }
            // Steps in order: centre the glyph on the origin, offset it by its line, rotate it to
            // the tangent if asked, then move it to the path point.
            QTransform transform = QTransform::fromTranslate(-g.advance / 2.0, g.y - y0);
            if (perpendicular)
                transform *= QTransform().rotate(-angle);
            transform *= QTransform::fromTranslate(point.x(), point.y());
            g.transform = transform;
        }
        f = j;
    }
}

bool hasEnabledAnimator(const model::Layer& layer)
{
    return std::any_of(layer.text.animators.cbegin(), layer.text.animators.cend(),
                       [](const model::TextAnimator& animator) { return animator.enabled; });
}

} // namespace

TextLayout layoutText(const model::EvalContext& context, const model::Layer& layer)
{
    TextLayout layout;
    // Text properties are evaluated under the "text." prefix, which also gives the path options
    // read later.
    const EvaluatedValues values = context.evaluateProperties(&layer, QStringLiteral("text."), layer.text.properties);
    const QVariant source = valueOf(values, QStringLiteral("sourceText"));
    if (source.metaType() != QMetaType::fromType<model::TextDocument>())
        return layout;
    const model::TextDocument document = source.value<model::TextDocument>();
    if (document.text.isEmpty())
        return layout;

    std::vector<TextChar> chars = buildTextChars(document);
    shapeTextChars(chars);
    const std::vector<TextLine> lines = buildTextLines(chars, document);
    layout.wordCount = placeLines(chars, lines, document);
    layout.lineCount = int(lines.size());

    layout.glyphs.reserve(chars.size());
    // Break characters are dropped, so a glyph's position in the vector can differ from its
    // charIndex.
    for (TextChar& c : chars) {
        if (!c.lineBreak)
            layout.glyphs.push_back(glyphFrom(std::move(c)));
    }

    const bool animated = hasEnabledAnimator(layer);
    std::vector<TextAnimatorState> animators;
    // The first stage runs before placement, so that character offsets and animated tracking
    // change pen positions before they become transforms.
    if (animated)
        animators = applyTextAnimatorsFirstStage(context, layer, layout);

    const TextPath textPath = textPathOf(context, layer, values);
    const bool onPath = !textPath.path.isEmpty();
    if (onPath) {
        placeOnPath(layout, textPath, values, alignClassOf(document.paragraph.align));
    } else {
        // Without a path, each glyph is simply translated to its pen position.
        for (TextGlyph& g : layout.glyphs)
            g.transform = QTransform::fromTranslate(g.x, g.y);
    }

    // The second stage runs last so that it works on the final transforms, with `onPath` telling
    // it which placement was used.
    if (animated)
        applyTextAnimatorsSecondStage(context, layer, layout, animators, onPath);
    return layout;
}

// Shapes a one-character run through the same cache and transform as layout, so the outline
// matches what layout would have produced.
QPainterPath shapeGlyphPath(const model::CharacterStyle& style, double size, double shift, const QString& text)
{
    if (text.isEmpty())
        return {};
    const std::vector<ShapedGlyph> glyphs =
        shapeRun(threadFontCache(), style.font, style.fontStyle, QList<QString>{text}, nullptr);
    if (glyphs.empty() || glyphs.front().path.isEmpty())
        return {};
    return glyphTransform(style, size, shift).map(glyphs.front().path);
}

} // namespace detail

// Lays the text out again at the context's time and reduces each glyph to its unscaled
// ascent-to-descent box and its transform.
TextGeometry textLayerGeometry(const model::EvalContext& context, const model::Layer& layer)
{
    const detail::TextLayout layout = detail::layoutText(context, layer);
    TextGeometry geometry;
    geometry.lineCount = layout.lineCount;
    geometry.glyphs.reserve(qsizetype(layout.glyphs.size()));
    bool any = false;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    for (const detail::TextGlyph& g : layout.glyphs) {
        GlyphBox box;
        box.charIndex = g.charIndex;
        box.line = g.line;
        box.word = g.word;
        box.isSpace = g.isSpace;
        box.advance = g.advance;
        box.box = QRectF(0, -g.ascent, g.advance, g.ascent + g.descent);
        box.transform = g.transform;
        // Mapped by hand: QRectF's union drops rectangles of zero size.
        const QRectF mapped = g.transform.mapRect(box.box);
        // The first box sets the extremes. With no glyphs, bounds stay a default empty rectangle.
        if (!any) {
            left = mapped.left();
            top = mapped.top();
            right = mapped.right();
            bottom = mapped.bottom();
            any = true;
        } else {
            left = std::min(left, mapped.left());
            top = std::min(top, mapped.top());
            right = std::max(right, mapped.right());
            bottom = std::max(bottom, mapped.bottom());
        }
        geometry.glyphs.append(box);
    }
    if (any)
        geometry.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    return geometry;
}

} // namespace qv::render
