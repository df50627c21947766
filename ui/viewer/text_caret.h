// Caret geometry of the text tool: pure functions over a laid-out text's glyph boxes, in layer coordinates.
#pragma once

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QString>

namespace qv::model {
struct TextDocument;
}

namespace qv::render {
struct GlyphBox;
}

namespace qv::ui::textcaret {

// One caret per index 0..n of an n-character text, from its top end to its bottom end: line i stands in front of
// character i. Characters without a glyph (line breaks, trailing text) take their caret from their neighbours.
QList<QLineF> caretLines(const model::TextDocument& document, const QList<render::GlyphBox>& glyphs);

// The index of the caret line nearest to a layer point; the lower index on a tie, 0 for no lines.
int caretIndexAt(const QList<QLineF>& lines, QPointF layerPoint);

// The first index of the caret's visual line, or with end the index after its last character (at most textLength).
// The caret unchanged when no glyph places it on a line.
int lineBoundary(const QList<render::GlyphBox>& glyphs, int textLength, int caret, bool end);

// The caret one visual line up (direction -1) or down (+1): the line whose centre lies nearest to a point 1.2 caret
// heights away on that side. The caret unchanged when no line lies there.
int verticalCaret(const QList<QLineF>& lines, int caret, int direction);

// The start of the previous word (-1) or of the next word (+1), words separated by whitespace.
int wordBoundary(const QString& text, int position, int direction);

struct Range
{
    int start = 0;
    int end = 0;
};

// The run of non-whitespace around an index (a double click).
Range wordAround(const QString& text, int index);
// The characters between the line breaks around an index (a triple click).
Range lineAround(const QString& text, int index);

} // namespace qv::ui::textcaret
