/*
 * Edits a text document's character runs so that they stay consistent with the text. runsInRange
 * gives a gap-free cover of a range, with the style in force at each piece. replaceText and
 * applyStyle rebuild the run list from the covers before and after the edited span and splice the
 * new run between them. Both then call normalizeRuns, which sorts, clips, resolves overlaps,
 * merges neighbours and drops runs equal to the document style. setText takes the style of the
 * first character as the document style and discards every run.
 */
#include "model/text_document.h"

#include <algorithm>

namespace qv::model {

namespace {

struct Span
{
    qint64 start = 0;
    qint64 end = 0;
};

// Position and length clamped to the text; the sum is taken in 64 bits so huge lengths cannot wrap.
Span clampedSpan(qint64 n, int position, int length)
{
    // For example, with n = 10, position 8 and length 5 give 8..10, and position -3 with length 5
    // gives 0..2.
    const qint64 start = std::clamp<qint64>(position, 0, n);
    const qint64 end = std::clamp<qint64>(qint64(position) + qint64(length), 0, n);
    return {start, end};
}

qint64 runEnd(const TextRun& run)
{
    // The end is computed in 64 bits so that a start plus a length near INT_MAX cannot overflow.
    return qint64(run.start) + qint64(run.length);
}

bool covers(const TextRun& run, qint64 position)
{
    return run.start <= position && position < runEnd(run);
}

} // namespace

bool TextDocument::isBoxText() const
{
    return boxSize.width() > 0 && boxSize.height() > 0;
}

const CharacterStyle& TextDocument::styleAt(int position) const
{
    // The first covering run in list order wins, which matters only when the runs overlap.
    for (const TextRun& run : runs) {
        if (covers(run, position))
            return run.style;
    }
    return style;
}

QList<TextRun> TextDocument::runsInRange(int position, int length) const
{
    const Span span = clampedSpan(text.size(), position, length);
    QList<TextRun> result;
    qint64 p = span.start;
    // Each pass resolves one piece starting at p. A covering run ends the piece at its own end.
    // Without one, the piece is a gap in the document style that stops at the nearest run starting
    // after p. For example, with text of length 10 and a run {2, 3, B}, the pieces are 0..2
    // document, 2..5 B and 5..10 document.
    while (p < span.end) {
        const CharacterStyle* current = &style;
        qint64 e = span.end;
        for (const TextRun& run : runs) {
            if (run.start > p) {
                e = std::min<qint64>(e, run.start);
            } else if (p < runEnd(run)) {
                current = &run.style;
                e = std::min(runEnd(run), span.end);
                break;
            }
        }
        // Adjacent pieces with equal styles merge, so a gap in the document style next to a run in
        // that same style comes out as one run.
        if (!result.isEmpty() && result.last().style == *current)
            result.last().length += int(e - p);
        else
            result.append(TextRun{int(p), int(e - p), *current});
        p = e;
    }
    return result;
}

void TextDocument::normalizeRuns()
{
    const qint64 n = text.size();
    // stable_sort keeps the list order for equal starts, so the earlier entry in the list wins the
    // overlap below.
    QList<TextRun> sorted = runs;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TextRun& a, const TextRun& b) { return a.start < b.start; });

    // Where runs overlap, the earlier one (by start, then by list order) keeps the characters.
    QList<TextRun> kept;
    qint64 cursor = 0;
    for (const TextRun& run : std::as_const(sorted)) {
        // Characters already taken by earlier runs are skipped, so an overlapping run keeps only
        // its tail.
        const qint64 s = std::max<qint64>(run.start, cursor);
        const qint64 e = std::min(n, runEnd(run));
        if (s >= e)
            continue;
        if (!kept.isEmpty() && runEnd(kept.last()) == s && kept.last().style == run.style)
            kept.last().length += int(e - s);
        else
            kept.append(TextRun{int(s), int(e - s), run.style});
        cursor = e;
    }
    // Runs in the document style are dropped because styleAt already falls back to that style.
    kept.removeIf([this](const TextRun& run) { return run.style == style; });
    runs = kept;
}

void TextDocument::setText(const QString& newText)
{
    // The style of the first character becomes the document style, so new text looks like the
    // start of the old text. With empty text the document style stays as it is.
    if (!text.isEmpty()) {
        for (const TextRun& run : std::as_const(runs)) {
            if (covers(run, 0)) {
                style = run.style;
                break;
            }
        }
    }
    text = newText;
    // Old run positions mean nothing for the new text.
    runs.clear();
}

void TextDocument::replaceText(int position, int length, const QString& newText)
{
    const qint64 n = text.size();
    Span span = clampedSpan(n, position, length);
    // A negative length replaces nothing: the text is inserted at the position.
    span.end = std::max(span.end, span.start);

    // The inserted text continues the style of the character it replaces or follows.
    const CharacterStyle inserted = n > 0 ? styleAt(int(std::min(span.start, n - 1))) : style;

    // Everything is read from the old text before the replacement, because runsInRange clamps to
    // the current length.
    QList<TextRun> next = runsInRange(0, int(span.start));
    const qint64 insertedLength = newText.size();
    if (insertedLength > 0)
        next.append(TextRun{int(span.start), int(insertedLength), inserted});
    // For example, replacing 3 characters with 5 gives a shift of +2, and every run after the span
    // moves right by 2.
    const qint64 shift = insertedLength - (span.end - span.start);
    for (const TextRun& run : runsInRange(int(span.end), int(n - span.end)))
        next.append(TextRun{int(run.start + shift), run.length, run.style});

    text.replace(span.start, span.end - span.start, newText);
    runs = next;
    // This merges the inserted run into neighbours that have the same style.
    normalizeRuns();
}

void TextDocument::applyStyle(int position, int length, const CharacterStyle& newStyle)
{
    const qint64 n = text.size();
    const Span span = clampedSpan(n, position, length);
    // An empty or fully clamped range leaves the runs untouched.
    if (span.start >= span.end)
        return;
    QList<TextRun> next = runsInRange(0, int(span.start));
    next.append(TextRun{int(span.start), int(span.end - span.start), newStyle});
    next.append(runsInRange(int(span.end), int(n - span.end)));
    runs = next;
    normalizeRuns();
}

} // namespace qv::model
