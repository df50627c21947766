/*
 * Evaluates text typed into a numeric field: a relative prefix is stripped first, the rest is
 * parsed into a double, and the prefix then combines that number with the current value. The
 * anonymous Parser walks one QStringView with a single cursor, m_pos, that every rule advances.
 * sum calls product, product calls unary, and unary either calls number or recurses for a sign or
 * an opening parenthesis, while m_depth counts the open unary levels. Any failure comes back as an
 * empty optional, and each caller passes it up unchanged.
 */
#include "ui/kit/value_expression.h"

#include <QLocale>
#include <QString>

#include <cmath>

namespace qv::ui {

namespace {

// Deepest unary level allowed. Each sign or opening parenthesis adds a level, so "((1))" uses
// three levels. With 32 minus signs before a number, the 33rd unary call fails.
constexpr int kMaxNesting = 32;

// Recursive descent over sum, product and unary; failures propagate as empty results.
class Parser
{
public:
    explicit Parser(QStringView text) : m_text(text) {}

    // Succeeds only when one sum uses up the whole text, apart from trailing spaces, and the value
    // is finite. For "2)" the cursor stops before the ')' so the call fails, and a product that
    // overflows to infinity fails too.
    std::optional<double> parseAll()
    {
        const std::optional<double> value = sum();
        skipSpaces();
        if (!value || m_pos != m_text.size() || !std::isfinite(*value))
            return std::nullopt;
        return value;
    }

private:
    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    // Skips spaces and takes the character when it is one of those asked for.
    QChar take(const char* accepted)
    {
        skipSpaces();
        if (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            for (const char* a = accepted; *a; ++a) {
                if (c == QLatin1Char(*a)) {
                    ++m_pos;
                    return c;
                }
            }
        }
        return QChar();
    }

    // Left-associative: "8-2-1" is taken as (8-2)-1 = 5. An operator with no operand after it, as
    // in "3+", makes the whole sum empty.
    std::optional<double> sum()
    {
        std::optional<double> left = product();
        while (left) {
            const QChar op = take("+-");
            if (op.isNull())
                break;
            const std::optional<double> right = product();
            if (!right)
                return std::nullopt;
            left = op == u'+' ? *left + *right : *left - *right;
        }
        return left;
    }

    std::optional<double> product()
    {
        std::optional<double> left = unary();
        while (left) {
            const QChar op = take("*/");
            if (op.isNull())
                break;
            const std::optional<double> right = unary();
            if (!right)
                return std::nullopt;
            // The divisor is tested on its computed value, so "1/(2-2)" fails as well as "1/0".
            if (op == u'/' && *right == 0)
                return std::nullopt;
            left = op == u'*' ? *left * *right : *left / *right;
        }
        return left;
    }

    // Level raises m_depth on entry, and its destructor lowers it on every return, so the count
    // always matches the current recursion depth.
    std::optional<double> unary()
    {
        // Bounds the recursion, so pasted or hostile text cannot exhaust the stack.
        struct Level
        {
            int& depth;
            explicit Level(int& d) : depth(++d) {}
            ~Level() { --depth; }
        } level(m_depth);
        if (m_depth > kMaxNesting)
            return std::nullopt;

        const QChar c = take("-+(");
        // Signs recurse, so "--3" is 3 and "-+3" is -3.
        if (c == u'-') {
            const std::optional<double> value = unary();
            return value ? std::optional<double>(-*value) : std::nullopt;
        }
        if (c == u'+')
            return unary();
        // The parenthesised part is a full sum, and a missing ')' fails the whole expression.
        if (c == u'(') {
            const std::optional<double> value = sum();
            if (!value || take(")").isNull())
                return std::nullopt;
            return value;
        }
        return number();
    }

    // Reads digits with at most one separator, and '.' or ',' is stored as '.'. The C locale then
    // parses "1,5" as 1.5 whatever the user's locale is. A second separator ends the number, so in
    // "1.2.3" the text ".3" is left over and parseAll fails. Signs and exponents are not read
    // here.
    std::optional<double> number()
    {
        skipSpaces();
        QString digits;
        bool separator = false;
        bool anyDigit = false;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c >= u'0' && c <= u'9') {
                digits.append(c);
                anyDigit = true;
            } else if ((c == u'.' || c == u',') && !separator) {
                digits.append(u'.');
                separator = true;
            } else {
                break;
            }
            ++m_pos;
        }
        if (!anyDigit)
            return std::nullopt;
        // Padding makes ".5" read as "0.5" and "5." read as "5.0". A lone "." has no digit and was
        // already rejected.
        if (digits.startsWith(u'.'))
            digits.prepend(u'0');
        if (digits.endsWith(u'.'))
            digits.append(u'0');
        bool ok = false;
        const double value = QLocale::c().toDouble(digits, &ok);
        if (!ok)
            return std::nullopt;
        return value;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

} // namespace

// With current 10, "+=5" gives 15 and "*2" gives 20. A leading '+' or '-' with no '=' is a sign,
// so "-5" gives -5, not 5.
std::optional<double> evaluateTypedValue(const QString& text, double current)
{
    QStringView body = QStringView(text).trimmed();
    if (body.isEmpty())
        return std::nullopt;

    QChar relative;
    // The two-character forms are checked first, so "*=2" is not read as '*' followed by "=2". The
    // text after the prefix may still begin with spaces, which the parser skips.
    if (body.size() >= 2 && body.at(1) == u'=' && QStringLiteral("+-*/").contains(body.at(0))) {
        relative = body.at(0);
        body = body.mid(2);
    } else if (body.at(0) == u'*' || body.at(0) == u'/') {
        relative = body.at(0);
        body = body.mid(1);
    }

    const std::optional<double> parsed = Parser(body).parseAll();
    if (!parsed)
        return std::nullopt;
    const double r = *parsed;
    double result = r;
    // When there is no prefix, relative stays a null QChar, no branch matches, and the parsed
    // value is used as it is.
    if (relative == u'+')
        result = current + r;
    else if (relative == u'-')
        result = current - r;
    else if (relative == u'*')
        result = current * r;
    else if (relative == u'/') {
        if (r == 0)
            return std::nullopt;
        result = current / r;
    }
    // Even a finite r can overflow once combined with current, for example a huge current times
    // 10.
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

} // namespace qv::ui
