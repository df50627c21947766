#include "model/file/svg_path_data.h"

#include "model/path_shape.h"
#include "support/qt_printers.h"

#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

using qv::model::parseSvgPathData;
using qv::model::PathShape;
using qv::model::PathVertex;

namespace {

// 4/3 tan(pi/8): the handle length of a quarter circle of radius 1.
constexpr double kQuarter = 0.5522847498307936;
constexpr double kThird = 100.0 / 3.0;

std::string describe(const QList<PathShape>& paths)
{
    std::string text;
    for (const PathShape& path : paths) {
        text += path.closed ? "closed[" : "open[";
        for (const PathVertex& v : path.vertices) {
            text += QStringLiteral("{(%1, %2) in (%3, %4) out (%5, %6)}")
                        .arg(v.point.x())
                        .arg(v.point.y())
                        .arg(v.inTangent.x())
                        .arg(v.inTangent.y())
                        .arg(v.outTangent.x())
                        .arg(v.outTangent.y())
                        .toStdString();
        }
        text += "] ";
    }
    return text;
}

bool near(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

bool samePaths(const QList<PathShape>& actual, const QList<PathShape>& expected)
{
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const PathShape& a = actual.at(i);
        const PathShape& e = expected.at(i);
        if (a.closed != e.closed || a.vertices.size() != e.vertices.size())
            return false;
        for (qsizetype j = 0; j < a.vertices.size(); ++j) {
            const PathVertex& va = a.vertices.at(j);
            const PathVertex& ve = e.vertices.at(j);
            if (!near(va.point, ve.point) || !near(va.inTangent, ve.inTangent) || !near(va.outTangent, ve.outTangent))
                return false;
        }
    }
    return true;
}

PathVertex corner(double x, double y)
{
    return PathVertex{QPointF(x, y), {}, {}};
}

PathVertex curve(double x, double y, QPointF in, QPointF out)
{
    return PathVertex{QPointF(x, y), in, out};
}

PathShape open(QList<PathVertex> vertices)
{
    return PathShape{std::move(vertices), false};
}

PathShape closed(QList<PathVertex> vertices)
{
    return PathShape{std::move(vertices), true};
}

QList<PathShape> parseOrFail(const QString& data)
{
    QList<PathShape> paths;
    QString error;
    EXPECT_TRUE(parseSvgPathData(data, &paths, &error)) << error.toStdString();
    return paths;
}

struct ParseCase
{
    const char* data;
    QList<PathShape> expected;
};

// The half circle from (0, 0) to (100, 0) through (50, -50), as the arc cases produce it.
const QList<PathShape> halfCircle = {open({
    curve(0, 0, {}, {0, -50 * kQuarter}),
    curve(50, -50, {-50 * kQuarter, 0}, {50 * kQuarter, 0}),
    curve(100, 0, {0, -50 * kQuarter}, {}),
})};

TEST(SvgPathData, ReadsEveryCommand)
{
    const QList<PathShape> threeCorners = {open({corner(10, 10), corner(20, 10), corner(20, 20)})};
    const QList<PathShape> closedTriangle = {closed({corner(0, 0), corner(10, 0), corner(10, 10)})};
    const ParseCase cases[] = {
        {"M10 10 L20 10 L20 20", threeCorners},
        {"M10 10 20 10 20 20", threeCorners},
        {"m10 10 10 0 0 10", threeCorners},
        {"M10 10 l10 0 l0 10", threeCorners},
        {"M10 10 H20 V20", threeCorners},
        {"M10 10 h10 v10", threeCorners},
        {"M10 10 H15 20 V15 20",
         {open({corner(10, 10), corner(15, 10), corner(20, 10), corner(20, 15), corner(20, 20)})}},
        {"M0 0 L10 0 L10 10 Z", closedTriangle},
        {"M0 0 L10 0 L10 10 L0 0 Z", closedTriangle},
        {"M0 0 L10 0 L10 10 z", closedTriangle},
        {"M0 0 C0 10 10 10 10 0", {open({curve(0, 0, {}, {0, 10}), curve(10, 0, {0, 10}, {})})}},
        {"m10 10 c0 10 10 10 10 0", {open({curve(10, 10, {}, {0, 10}), curve(20, 10, {0, 10}, {})})}},
        // Implicit repetition of a relative cubic counts from the end of the first.
        {"m0 0 c0 1 1 1 1 0 0 1 1 1 1 0",
         {open({curve(0, 0, {}, {0, 1}), curve(1, 0, {0, 1}, {0, 1}), curve(2, 0, {0, 1}, {})})}},
        // S mirrors the previous cubic's second control point; without a cubic before it starts at the current point.
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0",
         {open({curve(0, 0, {}, {0, 10}), curve(10, 0, {0, 10}, {0, -10}), curve(20, 0, {0, -10}, {})})}},
        {"M0 0 s10 10 20 0", {open({curve(0, 0, {}, {}), curve(20, 0, {-10, 10}, {})})}},
        {"M0 0 L10 0 S20 10 20 0", {open({corner(0, 0), curve(10, 0, {}, {}), curve(20, 0, {0, 10}, {})})}},
        // Quadratics are raised to cubics; T mirrors the previous quadratic control point.
        {"M0 0 Q50 100 100 0 T200 0",
         {open({curve(0, 0, {}, {kThird, 2 * kThird}), curve(100, 0, {-kThird, 2 * kThird}, {kThird, -2 * kThird}),
                curve(200, 0, {-kThird, -2 * kThird}, {})})}},
        {"m0 0 q50 100 100 0 t100 0",
         {open({curve(0, 0, {}, {kThird, 2 * kThird}), curve(100, 0, {-kThird, 2 * kThird}, {kThird, -2 * kThird}),
                curve(200, 0, {-kThird, -2 * kThird}, {})})}},
        {"M0 0 T30 0", {open({corner(0, 0), curve(30, 0, {-20, 0}, {})})}},
        // Closing on a curve: the duplicate end point goes and the first vertex takes the curve's handle.
        {"M0 0 C0 10 10 10 10 0 C10 -10 0 -10 0 0 Z",
         {closed({curve(0, 0, {0, -10}, {0, 10}), curve(10, 0, {0, 10}, {0, -10})})}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.data);
        const QList<PathShape> paths = parseOrFail(QString::fromUtf8(c.data));
        EXPECT_TRUE(samePaths(paths, c.expected)) << describe(paths) << "\nexpected " << describe(c.expected);
    }
}

TEST(SvgPathData, SubPathsAndLonePoints)
{
    const ParseCase cases[] = {
        {"", {}},
        {" ,\t\n,, ", {}},
        {"M5 5", {}},
        {"M0 0 M10 10 L20 20", {open({corner(10, 10), corner(20, 20)})}},
        {"M5 5 Z", {closed({corner(5, 5)})}},
        {"M5 5 Z Z z", {closed({corner(5, 5)})}},
        {"M0 0 L1 0 M5 5 L6 5 L6 6 Z",
         {open({corner(0, 0), corner(1, 0)}), closed({corner(5, 5), corner(6, 5), corner(6, 6)})}},
        // After Z a drawing command starts again at the closed sub-path's start, relative ones count from there.
        {"M0 0 L10 0 L10 10 Z l5 5",
         {closed({corner(0, 0), corner(10, 0), corner(10, 10)}), open({corner(0, 0), corner(5, 5)})}},
        {"M1 2 L10 0 z h5", {closed({corner(1, 2), corner(10, 0)}), open({corner(1, 2), corner(6, 2)})}},
        {"M0 0 L4 0 Z C0 1 1 1 1 0",
         {closed({corner(0, 0), corner(4, 0)}), open({curve(0, 0, {}, {0, 1}), curve(1, 0, {0, 1}, {})})}},
        {"M0 0 L4 0 z m1 1 l1 0", {closed({corner(0, 0), corner(4, 0)}), open({corner(1, 1), corner(2, 1)})}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.data);
        const QList<PathShape> paths = parseOrFail(QString::fromUtf8(c.data));
        EXPECT_TRUE(samePaths(paths, c.expected)) << describe(paths) << "\nexpected " << describe(c.expected);
    }
}

TEST(SvgPathData, NumberSyntax)
{
    const ParseCase cases[] = {
        {"M.5-.5 L1.5.5", {open({corner(0.5, -0.5), corner(1.5, 0.5)})}},
        {"M1e2,3 L1-2", {open({corner(100, 3), corner(1, -2)})}},
        {"M+1 +2E+1 L-1.5e-1 3.", {open({corner(1, 20), corner(-0.15, 3)})}},
        {"M1,,,2,,L3\t4", {open({corner(1, 2), corner(3, 4)})}},
        {"M0 0L.5.5.5.5", {open({corner(0, 0), corner(0.5, 0.5), corner(0.5, 0.5)})}},
        // A number too small for a double is zero, not an error.
        {"M1e-400 2 L3 4", {open({corner(0, 2), corner(3, 4)})}},
        // Digits of other scripts are digits.
        {"M\u0661 2 L3 4", {open({corner(1, 2), corner(3, 4)})}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.data);
        const QList<PathShape> paths = parseOrFail(QString::fromUtf8(c.data));
        EXPECT_TRUE(samePaths(paths, c.expected)) << describe(paths) << "\nexpected " << describe(c.expected);
    }
}

TEST(SvgPathData, NumbersIgnoreTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may not be installed; the Qt default still differs
    const QList<PathShape> paths = parseOrFail(QStringLiteral("M1.5 2,5 3e1"));
    std::setlocale(LC_NUMERIC, previousC.c_str());
    QLocale::setDefault(previous);
    EXPECT_TRUE(samePaths(paths, {open({corner(1.5, 2), corner(5, 30)})})) << describe(paths);
}

TEST(SvgPathData, ArcsBecomeCubics)
{
    const double q = 10 * kQuarter;
    const QList<PathShape> quarter = {open({curve(0, 0, {}, {q, 0}), curve(10, 10, {0, -q}, {})})};
    const ParseCase cases[] = {
        {"M0 0 A50 50 0 0 1 100 0", halfCircle},
        // Radii too small for the chord grow until the arc passes through both ends.
        {"M0 0 A1 1 0 0 1 100 0", halfCircle},
        {"M0 0 a50 50 0 0 1 100 0", halfCircle},
        // Flags may touch each other and the end point.
        {"M0 0 A50 50 0 1 1100 0", halfCircle},
        {"M0 0 a50,50,0,01100,0", halfCircle},
        {"M0 0 A10 10 0 0 1 10 10", quarter},
        {"M0 0 A-10 -10 0 0 1 10 10", quarter},
        // Rotating a circle changes nothing.
        {"M0 0 A10 10 45 0 1 10 10", quarter},
        // The other small arc bends the opposite way.
        {"M0 0 A10 10 0 0 0 10 10", {open({curve(0, 0, {}, {0, q}), curve(10, 10, {-q, 0}, {})})}},
        {"M0 0 A0 5 0 0 1 10 0", {open({corner(0, 0), corner(10, 0)})}},
        {"M0 0 A5 1e-13 0 0 1 10 0", {open({corner(0, 0), corner(10, 0)})}},
        {"M5 5 A10 10 0 0 1 5 5 L6 6", {open({corner(5, 5), corner(6, 6)})}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.data);
        const QList<PathShape> paths = parseOrFail(QString::fromUtf8(c.data));
        EXPECT_TRUE(samePaths(paths, c.expected)) << describe(paths) << "\nexpected " << describe(c.expected);
    }
}

TEST(SvgPathData, ArcSegmentCountsAndEnds)
{
    struct ArcCase
    {
        const char* data;
        qsizetype vertices;
        QPointF end;
    };
    const ArcCase cases[] = {
        // Scaled-up radii on a slanted chord: rounding may add a tiny third segment, but the end is exact.
        {"M0 0 A10 10 0 1120 20", 0, {20, 20}},
        {"M0 0 a1 1 0 00 10 10", 0, {10, 10}},
        {"M0 0 a1 1 0 00 10 0", 3, {10, 0}},
        // The large arc of the quarter-circle chord takes three quarters.
        {"M0 0 A10 10 0 1 1 10 10", 4, {10, 10}},
        {"M0 0 A10 10 0 1 0 10 10", 4, {10, 10}},
        // Only a little more than a half turn needs a third segment.
        {"M0 0 A50 50 0 1 1 99 0", 4, {99, 0}},
        {"M10 10 A20 10 30 0 1 50 20", 0, {50, 20}},
        // Coordinates and radii near the limits of a double still give finite vertices.
        {"M-1e308 0 A1e308 1e308 0 0 1 1e308 0", 0, {1e308, 0}},
        {"M0 0 A1e200 1e200 0 0 1 10 0", 0, {10, 0}},
        // After Z the arc starts at the closed sub-path's start.
        {"M0 0 L10 0 Z A5 5 0 0 1 10 0", 3, {10, 0}},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.data);
        const QList<PathShape> paths = parseOrFail(QString::fromUtf8(c.data));
        ASSERT_FALSE(paths.isEmpty());
        const PathShape& arc = paths.last();
        if (c.vertices > 0) {
            EXPECT_EQ(arc.vertices.size(), c.vertices) << describe(paths);
        }
        // The last segment ends exactly on the given end point.
        EXPECT_EQ(arc.vertices.last().point.x(), c.end.x());
        EXPECT_EQ(arc.vertices.last().point.y(), c.end.y());
        for (const PathVertex& v : arc.vertices) {
            for (const QPointF& p : {v.point, v.inTangent, v.outTangent})
                EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y())) << describe(paths);
        }
    }
}

// A rotated ellipse centred on (100, 50) with radii 40 and 20, from 20° to 250° of its parameter: every vertex and
// every cubic's midpoint (exact for this construction) lies on it, and a 230° sweep takes three segments.
TEST(SvgPathData, RotatedEllipticalArcStaysOnItsEllipse)
{
    const QList<PathShape> paths =
        parseOrFail(QStringLiteral("M129.131705820718 74.717815070239 A40 20 30 1 1 97.549000898818 26.883643506499"));
    ASSERT_EQ(paths.size(), 1);
    const PathShape& arc = paths.first();
    ASSERT_EQ(arc.vertices.size(), 4) << describe(paths);
    const double phi = 30 * M_PI / 180;
    const auto onEllipse = [&](QPointF p) {
        const QPointF d = p - QPointF(100, 50);
        const double x = std::cos(phi) * d.x() + std::sin(phi) * d.y();
        const double y = -std::sin(phi) * d.x() + std::cos(phi) * d.y();
        return x * x / (40.0 * 40.0) + y * y / (20.0 * 20.0);
    };
    for (qsizetype i = 0; i + 1 < arc.vertices.size(); ++i) {
        const PathVertex& a = arc.vertices.at(i);
        const PathVertex& b = arc.vertices.at(i + 1);
        const QPointF middle = (a.point + 3 * (a.point + a.outTangent) + 3 * (b.point + b.inTangent) + b.point) / 8;
        EXPECT_NEAR(onEllipse(a.point), 1.0, 1e-9);
        EXPECT_NEAR(onEllipse(middle), 1.0, 1e-9);
    }
    EXPECT_NEAR(onEllipse(arc.vertices.last().point), 1.0, 1e-9);
}

TEST(SvgPathData, MalformedTextGivesMessageAndPosition)
{
    struct ErrorCase
    {
        const char* data;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"10 20", "expected a command at character 0"},
        {"  ,10", "expected a command at character 3"},
        {"e5", "expected a command at character 0"},
        {"L0 0", "path data must start with M at character 1"},
        {"z", "path data must start with M at character 1"},
        {"X0 0", "path data must start with M at character 1"},
        {"M0 0 X", "unknown command 'X' at character 6"},
        {"m0 0 \u00e9", "unknown command '\u00e9' at character 6"},
        // A non-ASCII letter whose upper case is an ASCII command letter is still no command.
        {"M0 0 \u017f1 1 2 2", "unknown command '\u017f' at character 6"},
        {"M0 0 Z 5", "unexpected number at character 7"},
        {"M0 0 z e", "unexpected number at character 7"},
        {"M", "M needs x y at character 1"},
        {"M1e 5", "M needs x y at character 2"},
        {"M0 0 L5", "L needs x y at character 7"},
        {"M0 0 L- 5", "L needs x y at character 6"},
        {"M0 0 L. 5", "L needs x y at character 6"},
        {"M0 0 L1 1 #", "L needs x y at character 10"},
        {"M0 0 H", "H needs x at character 6"},
        {"M0 0 V,", "V needs y at character 7"},
        {"M0 0 C1 2 3 4 5", "C needs six numbers at character 15"},
        {"M0 0 S1 2 3", "S needs four numbers at character 11"},
        {"M0 0 Q1 2", "Q needs four numbers at character 9"},
        {"M0 0 T", "T needs x y at character 6"},
        {"M0 0 A10 10 0 2 0 5 5", "A needs rx ry rotation large-arc sweep x y at character 14"},
        {"M0 0 A10 10 0 1", "A needs rx ry rotation large-arc sweep x y at character 15"},
        {"M0 0 A10 10 0 1 1 5", "A needs rx ry rotation large-arc sweep x y at character 19"},
        // Numbers beyond a double are refused where they begin, so no infinity reaches the arithmetic.
        {"M1e999 0", "M needs x y at character 1"},
        {"M0 0 L 1E+999,0", "L needs x y at character 7"},
        {"M0 0 H-1e999", "H needs x at character 6"},
        {"M0 0 A1e999 1 0 0 1 5 5", "A needs rx ry rotation large-arc sweep x y at character 6"},
        {"M0 0 A1 1 1e999 0 1 5 5", "A needs rx ry rotation large-arc sweep x y at character 10"},
        {"M0 0 a1 1 0 0 1 1e999 5", "A needs rx ry rotation large-arc sweep x y at character 16"},
        // So are relative coordinates whose sum overflows.
        {"M0 0 l1e308 0 l1e308 0", "L needs x y at character 15"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.data);
        QList<PathShape> paths = {closed({corner(1, 1)})};
        const QList<PathShape> before = paths;
        QString error;
        EXPECT_FALSE(parseSvgPathData(QString::fromUtf8(c.data), &paths, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.message));
        EXPECT_TRUE(samePaths(paths, before)) << "the output changed on failure";
        // Without an error text the parse fails just the same.
        EXPECT_FALSE(parseSvgPathData(QString::fromUtf8(c.data), &paths, nullptr));
    }
}

TEST(SvgPathData, SuccessReplacesTheOutput)
{
    QList<PathShape> paths = {closed({corner(1, 1)})};
    QString error = QStringLiteral("untouched");
    EXPECT_TRUE(parseSvgPathData(QStringLiteral("M5 5"), &paths, &error));
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_EQ(error, QStringLiteral("untouched"));
}

TEST(SvgPathData, StopsOnceThePathsPassTheirPointLimit)
{
    struct LimitCase
    {
        const char* data;
        qsizetype maxPoints;
        bool ok;
    };
    const LimitCase cases[] = {
        {"M0 0 h1 h1 h1", 4, true},
        {"M0 0 h1 h1 h1 h1", 4, false},
        // Points of earlier sub-paths count too, and so do the cubics an arc becomes.
        {"M0 0 h1 z M5 5 h1 h1", 4, false},
        {"M0 0 A1 1 0 1 1 0 2", 2, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.data);
        qv::model::PathDataLimit limit{c.maxPoints};
        QList<PathShape> paths;
        QString error;
        EXPECT_EQ(parseSvgPathData(QString::fromUtf8(c.data), &paths, &error, &limit), c.ok);
        EXPECT_EQ(limit.reached, !c.ok);
        if (!c.ok) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("more than %1 points").arg(c.maxPoints)))
                << error.toStdString();
        }
    }
}

} // namespace
