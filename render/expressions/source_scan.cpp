/*
 * Finds where an expression's brackets, quotes or comments fail to balance by scanning the text
 * once, left to right, while tracking the line and 1-based column. Comments, strings, templates
 * and regular expressions are skipped as units; each opening bracket is pushed on a stack with its
 * place. A closer that does not match the top of the stack is reported at once, and a quoted run
 * or comment left open is reported at its start. A template's "${" is pushed as a "{" that
 * remembers where its backtick stood, so the "}" that ends the hole resumes the template's text.
 */
#include "render/expressions/source_scan_p.h"

#include <QList>

namespace qv::render::detail {

namespace {

// One entry of the bracket stack: the opening character and its place.
struct Opener
{
    QChar character;
    int line = 0;
    int column = 0;
    // A "${" of a template: its "}" goes back into the template's text, which began at the quote's place.
    bool templateHole = false;
    // Where the enclosing template's backtick stands, so that a template left open after a hole is
    // reported from its start.
    int quoteLine = 0;
    int quoteColumn = 0;
};

bool isWordCharacter(QChar c)
{
    // Digits count too, so a number reads as a word that is not a keyword, and a "/" after "2"
    // divides.
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Whether a "/" after this word starts a regular expression rather than a division.
bool keywordBeforeRegex(const QString& word)
{
    static const char* const words[] = {"return", "typeof", "instanceof", "in",   "of",    "new",
                                        "delete", "void",   "throw",      "case", "yield", "else"};
    for (const char* keyword : words) {
        if (word == QLatin1StringView(keyword))
            return true;
    }
    return false;
}

} // namespace

std::optional<SourcePlace> unbalancedPlace(const QString& source)
{
    QList<Opener> open;
    const qsizetype size = source.size();
    int line = 1;
    qsizetype lineStart = 0;
    // Whether a "/" here would start a regular expression: after an operator or an opening, not after a value.
    bool regexAllowed = true;
    QString lastWord;
    // For example, index 7 on a line starting at index 5 is column 3.
    const auto columnOf = [&](qsizetype index) { return int(index - lineStart) + 1; };
    const auto newLine = [&](qsizetype index) {
        ++line;
        lineStart = index + 1;
    };
    // Reads a quoted run from its opening quote; a template stops at "${". Returns the index after it, or -1 when the
    // text ends inside it.
    const auto skipQuoted = [&](qsizetype i, QChar quote, bool* hole) -> qsizetype {
        for (++i; i < size; ++i) {
            const QChar c = source.at(i);
            if (c == u'\\') {
                // A backslash skips the escaped character, and an escaped newline continues the
                // string, so the line count must still advance.
                if (i + 1 < size && source.at(i + 1) == u'\n')
                    newLine(i + 1);
                ++i;
            } else if (c == quote) {
                return i + 1;
            } else if (quote == u'`' && c == u'$' && i + 1 < size && source.at(i + 1) == u'{') {
                *hole = true;
                return i + 2;
            } else if (c == u'\n') {
                // Only templates may span lines; a newline inside a plain string leaves it
                // unterminated.
                if (quote != u'`')
                    return -1;
                newLine(i);
            }
        }
        return -1;
    };
    const auto unterminated = [&](const char* what, int atLine, int atColumn) {
        return SourcePlace{QStringLiteral("SyntaxError: Unterminated %1 starting at column %2")
                               .arg(QLatin1StringView(what))
                               .arg(atColumn),
                           atLine, atColumn};
    };

    for (qsizetype i = 0; i < size;) {
        const QChar c = source.at(i);
        if (c == u'\n') {
            newLine(i);
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'/' && i + 1 < size && source.at(i + 1) == u'/') {
            while (i < size && source.at(i) != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < size && source.at(i + 1) == u'*') {
            const int startLine = line;
            const int startColumn = columnOf(i);
            const qsizetype end = source.indexOf(QLatin1StringView("*/"), i + 2);
            // Newlines inside the comment are counted so that later columns stay right, even when
            // the comment never closes.
            for (qsizetype k = i; k < (end < 0 ? size : end); ++k) {
                if (source.at(k) == u'\n')
                    newLine(k);
            }
            if (end < 0)
                return unterminated("comment", startLine, startColumn);
            i = end + 2;
            continue;
        }
        // A "}" ends a hole only when the hole is the innermost opener. In "`${ {a:1} }`", the
        // inner "{" pushes a plain opener, its "}" pops it, and the last "}" resumes the template.
        const bool closesHole = c == u'}' && !open.isEmpty() && open.last().templateHole;
        if (c == u'"' || c == u'\'' || c == u'`' || closesHole) {
            const int startLine = closesHole ? open.last().quoteLine : line;
            const int startColumn = closesHole ? open.last().quoteColumn : columnOf(i);
            const QChar quote = closesHole ? u'`' : c;
            if (closesHole)
                open.removeLast();
            bool hole = false;
            const qsizetype end = skipQuoted(i, quote, &hole);
            if (end < 0)
                return unterminated(quote == u'`' ? "template literal" : "string", startLine, startColumn);
            if (hole)
                open.append({u'{', line, columnOf(end - 2), true, startLine, startColumn});
            i = end;
            // A string or template is a value, so a "/" after it is a division.
            regexAllowed = false;
            lastWord.clear();
            continue;
        }
        if (c == u'/' && regexAllowed) {
            // A regular expression literal ends on its line; a "/" inside a class does not end it.
            bool inClass = false;
            qsizetype k = i + 1;
            for (; k < size && source.at(k) != u'\n'; ++k) {
                const QChar r = source.at(k);
                if (r == u'\\')
                    ++k;
                else if (r == u'[')
                    inClass = true;
                else if (r == u']')
                    inClass = false;
                else if (r == u'/' && !inClass)
                    break;
            }
            // A newline or the end of the text before the closing "/" leaves the regular
            // expression open.
            if (k >= size || source.at(k) == u'\n')
                return unterminated("regular expression", line, columnOf(i));
            i = k + 1;
            // Skips the flags, as in "/a/gi".
            while (i < size && isWordCharacter(source.at(i)))
                ++i;
            regexAllowed = false;
            lastWord.clear();
            continue;
        }
        if (isWordCharacter(c)) {
            const qsizetype start = i;
            while (i < size && isWordCharacter(source.at(i)))
                ++i;
            lastWord = source.mid(start, i - start);
            // "return /a/" starts a regular expression, while "x / 2" divides.
            regexAllowed = keywordBeforeRegex(lastWord);
            continue;
        }
        lastWord.clear();
        if (c == u'(' || c == u'[' || c == u'{') {
            open.append({c, line, columnOf(i)});
            regexAllowed = true;
        } else if (c == u')' || c == u']' || c == u'}') {
            const QChar expected = c == u')' ? u'(' : (c == u']' ? u'[' : u'{');
            // A mismatched pair such as "(]" is reported at the closer, before anything else is
            // checked.
            if (open.isEmpty() || open.last().character != expected)
                return SourcePlace{
                    QStringLiteral("SyntaxError: Unexpected token `%1' at column %2").arg(c).arg(columnOf(i)), line,
                    columnOf(i)};
            open.removeLast();
            // A block's "}" may be followed by a regular expression, a call's ")" or an index's "]" by a division.
            regexAllowed = c == u'}';
        } else {
            // After an operator or separator, as in "a = /x/", a "/" starts a regular expression.
            regexAllowed = true;
        }
        ++i;
    }
    if (open.isEmpty())
        return std::nullopt;
    // The innermost opener is reported: in "f((a)" the "(" at column 2 stays open. openAtEnd marks
    // that an earlier fault may be the real one.
    const Opener& last = open.last();
    return SourcePlace{QStringLiteral("SyntaxError: Unexpected end of the expression: the `%1' at column %2 is not "
                                      "closed")
                           .arg(last.templateHole ? QStringLiteral("${") : QString(last.character))
                           .arg(last.column),
                       last.line, last.column, true};
}

} // namespace qv::render::detail
