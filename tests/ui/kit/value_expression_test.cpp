/*
 * Tests evaluateTypedValue, which turns what a user types into a number field into a value, given
 * the field's current value, or into no value at all. The first test traces plain and signed
 * numbers, relative forms that combine with the current value, precedence, left associativity, and
 * the comma as a decimal separator. The second lists inputs that must give no value, and the third
 * pins the nesting depth at which input is refused.
 */
#include "ui/kit/value_expression.h"

#include <QString>
#include <gtest/gtest.h>

#include <limits>

namespace {

using qv::ui::evaluateTypedValue;

TEST(ValueExpression, evaluatesArithmeticAndRelativeForms)
{
    // Only the "=" forms and a bare leading "*" or "/" use current: "+=5" on 30 gives 35 and "*2"
    // gives 60, while "+5" and "-5" are plain signed numbers. "1,000" is 1 because the comma is a
    // decimal point, not a thousands separator.
    const struct
    {
        const char* text;
        double current;
        double expected;
    } cases[] = {
        {"150", 30, 150},    {"  7 ", 30, 7},      {"+5", 30, 5},      {"-5", 30, -5},      {"+=5", 30, 35},
        {"-=200", 30, -170}, {"*=3", 30, 90},      {"/=4", 30, 7.5},   {"*2", 30, 60},      {"/2", 30, 15},
        {"2*(3+4)", 0, 14},  {"2 + 3 * 4", 0, 14}, {"(2+3)*4", 0, 20}, {"10-2-3", 0, 5},    {"8/2/2", 0, 2},
        {"--3", 0, 3},       {"-(1+2)", 0, -3},    {"1,5", 0, 1.5},    {"1,000", 0, 1},     {".5", 0, 0.5},
        {"5.", 0, 5},        {"+= 2*3", 1, 7},     {"*-1", 4, -4},     {"( ( 1 ) )", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> result = evaluateTypedValue(QString::fromLatin1(c.text), c.current);
        ASSERT_TRUE(result.has_value());
        EXPECT_DOUBLE_EQ(*result, c.expected);
    }
}

TEST(ValueExpression, rejectsWhatDoesNotParseWhollyOrHasNoFiniteValue)
{
    // Exponents ("1e5"), a second separator ("1.2.3", "1,,5", "1,2,3"), trailing units, dangling
    // operators and any division by zero all count as failures.
    const char* rejected[] = {"",   "   ", "1.2.3", "/0", "/=0", "4/0", "4/(2-2)", "abc",  "5px",  "2*",
                              "(1", "1)",  "1 2",   "+=", ".",   "1e5", "*",       "1,,5", "1,2,3"};
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(evaluateTypedValue(QString::fromLatin1(text), 10).has_value());
    }
    // A number too long for a double, and a relative product that overflows.
    EXPECT_FALSE(evaluateTypedValue(QString(400, QLatin1Char('9')), 0).has_value());
    // The maximum double times 10 overflows to infinity, so the result is refused as not finite
    // rather than returned.
    EXPECT_FALSE(evaluateTypedValue(QStringLiteral("*10"), std::numeric_limits<double>::max()).has_value());
}

TEST(ValueExpression, nestingIsLimitedToThirtyTwoLevels)
{
    // Wraps "1" in depth pairs of parentheses, so nested(2) is "((1))".
    const auto nested = [](int depth) {
        return QString(depth, QLatin1Char('(')) + QStringLiteral("1") + QString(depth, QLatin1Char(')'));
    };
    // Each parenthesis is a level and so is the number inside.
    EXPECT_EQ(evaluateTypedValue(nested(31), 0), 1.0);
    // 32 parentheses plus the number make 33 levels, one past the limit that nested(31) just
    // reaches.
    EXPECT_FALSE(evaluateTypedValue(nested(32), 0).has_value());
    EXPECT_FALSE(evaluateTypedValue(nested(33), 0).has_value());
    // "--3" parses, yet a chain of 100000 minus signs is refused like the deep parentheses below.
    EXPECT_FALSE(evaluateTypedValue(QString(100000, QLatin1Char('-')) + QStringLiteral("1"), 0).has_value());
    EXPECT_FALSE(evaluateTypedValue(nested(100000), 0).has_value());
}

} // namespace
