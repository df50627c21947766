/*
 * Reads SVG path data into PathShape lists, one per sub-path. PathDataScanner walks the text and
 * turns numbers into doubles with "." as the decimal point. parseSvgPathData reads one command at
 * a time and feeds absolute points to PathBuilder. PathBuilder gathers vertices with relative in
 * and out tangents, and closes a sub-path on Z, on the next M or at the end. Lines, quadratics and
 * arcs all become vertices or cubic segments, so a shape holds only points and tangents. Each
 * command is checked against the optional vertex limit, and a failure leaves the caller's list
 * untouched.
 */
#include "model/file/svg_path_data.h"

#include "model/path_shape.h"

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace qv::model {

namespace {

constexpr double kTwoThirds = 0.6666666666666666;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

bool isFinite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Decimal text with "." whatever the user's locale says. An underflow gives a finite tiny value (or zero); an
// overflow gives an infinity, which the caller refuses.
double toDoubleCLocale(const char* ascii)
{
    // Made once, on the first call, and kept for the process, so a user locale that uses "," as
    // the decimal point never reaches the conversion.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(ascii, nullptr, cLocale);
}

// Holds the pen state between commands: currentPoint is the origin of relative commands, and
// startPoint is where Z and a new sub-path after Z return to. Tangents are stored as offsets from
// their vertex, not as absolute points.
class PathBuilder
{
public:
    void moveTo(const QPointF& p);
    void lineTo(const QPointF& p);
    void cubicTo(const QPointF& c1, const QPointF& c2, const QPointF& end);
    void arcTo(double rx, double ry, double rotation, bool largeArc, bool sweep, const QPointF& end);
    void endSubpath(bool closedFlag);

    // Finished sub-paths, in the order they ended.
    QList<PathShape> results;
    // Vertices made so far; the reader stops once they pass the limit.
    qsizetype pointCount = 0;
    QPointF currentPoint;
    QPointF startPoint;
    QList<PathVertex> vertices;
    bool closed = false;
    // True while a sub-path is open; false at the start and after Z, when the next drawing command
    // first reopens a sub-path at startPoint.
    bool inProgress = false;
};

void PathBuilder::moveTo(const QPointF& p)
{
    // An M in the middle of the data ends the open sub-path as unclosed before the new one starts.
    endSubpath(false);
    currentPoint = p;
    startPoint = p;
    vertices.append(PathVertex{p, {}, {}});
    ++pointCount;
    inProgress = true;
}

void PathBuilder::lineTo(const QPointF& p)
{
    // After Z no sub-path is open, so the line starts a new one at the start point of the one just
    // closed.
    if (!inProgress)
        moveTo(startPoint);
    vertices.append(PathVertex{p, {}, {}});
    ++pointCount;
    currentPoint = p;
}

void PathBuilder::cubicTo(const QPointF& c1, const QPointF& c2, const QPointF& end)
{
    if (!inProgress)
        moveTo(startPoint);
    // Example: last vertex at (0,0), c1 (1,2), c2 (4,2), end (5,0) gives the last vertex an out
    // tangent (1,2) and the new vertex an in tangent (-1,2).
    PathVertex& last = vertices.last();
    last.outTangent = c1 - last.point;
    vertices.append(PathVertex{end, c2 - end, {}});
    ++pointCount;
    currentPoint = end;
}

void PathBuilder::endSubpath(bool closedFlag)
{
    // A second Z, or an end right after Z, finds nothing open and only resets.
    if (inProgress && !vertices.isEmpty()) {
        closed = closedFlag;
        // Example: "M0 0 L10 0 L10 10 L0 0 Z" ends on its start point, so the last vertex is
        // dropped and the shape keeps 3 closed vertices.
        if (closed && vertices.size() >= 2) {
            const QPointF gap = vertices.last().point - vertices.first().point;
            // The closing segment takes over the curve that ended on the start point.
            if (std::hypot(gap.x(), gap.y()) <= 1e-9) {
                vertices.first().inTangent = vertices.last().inTangent;
                vertices.removeLast();
            }
        }
        // A lone M makes no shape; an M followed by Z still makes a closed one-vertex shape.
        if (vertices.size() >= 2 || closed)
            results.append(PathShape{vertices, closed});
    }
    vertices.clear();
    inProgress = false;
}

// Endpoint-to-centre conversion, then at most a quarter turn per cubic.
void PathBuilder::arcTo(double rx, double ry, double rotation, bool largeArc, bool sweep, const QPointF& end)
{
    const QPointF p1 = currentPoint;
    // A zero-length arc draws nothing.
    if (end == p1)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A zero radius turns the arc into a straight line to its end point.
    if (rx < 1e-12 || ry < 1e-12) {
        lineTo(end);
        return;
    }

    const double phi = rotation * kDegreesToRadians;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double dx = (p1.x() - end.x()) / 2;
    const double dy = (p1.y() - end.y()) / 2;
    // (xp, yp) is half the chord, rotated into the ellipse's own axes.
    const double xp = c * dx + s * dy;
    const double yp = -s * dx + c * dy;

    const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
    // The radii are too small to reach the end point, so both grow by the same factor. Example: rx
    // = ry = 0.5 from (0,0) to (2,0) gives xp = -1 and lambda = 4, so both radii become 1.
    if (lambda > 1) {
        const double grow = std::sqrt(lambda);
        rx *= grow;
        ry *= grow;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double d = rx2 * yp * yp + ry2 * xp * xp;
    double k = d > 0 ? std::sqrt(std::max(0.0, (rx2 * ry2 - d) / d)) : 0.0;
    // Of the two centres that fit the radii, the flags pick one. Example: from (0,0) to (2,0) with
    // r = 1, k is 0 and the centre is (1,0).
    if (largeArc == sweep)
        k = -k;

    const double cxp = k * rx * yp / ry;
    const double cyp = -k * ry * xp / rx;
    const double cx = c * cxp - s * cyp + (p1.x() + end.x()) / 2;
    const double cy = s * cxp + c * cyp + (p1.y() + end.y()) / 2;

    const double ux = (xp - cxp) / rx;
    const double uy = (yp - cyp) / ry;
    const double vx = (-xp - cxp) / rx;
    const double vy = (-yp - cyp) / ry;
    const double theta1 = std::atan2(uy, ux);
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    // The sweep flag picks the direction. In the half circle above, theta1 = π and delta = π; with
    // sweep 0, delta becomes -π.
    if (sweep && delta < 0)
        delta += kTwoPi;
    else if (!sweep && delta > 0)
        delta -= kTwoPi;

    // Coordinates near the limits of a double can overflow on the way; such an arc degrades to its chord rather
    // than putting non-finite points into the path.
    if (!std::isfinite(delta) || !std::isfinite(theta1)) {
        lineTo(end);
        return;
    }

    // One cubic per quarter turn or part of one, capped at 4 because |delta| is at most 2π. The
    // 1e-9 keeps an exact quarter turn at 1 segment. The half circle gives n = 2.
    const int n = std::clamp(int(std::ceil(std::abs(delta) / kHalfPi - 1e-9)), 1, 4);
    const double step = delta / n;
    // Control-point distance for a cubic that matches an arc of `step`. For a quarter turn,
    // tan(π/8) ≈ 0.414, so h ≈ 0.552 times the radius.
    const double h = 4.0 / 3.0 * std::tan(step / 4);
    const auto point = [&](double t) {
        return QPointF(cx + rx * c * std::cos(t) - ry * s * std::sin(t),
                       cy + rx * s * std::cos(t) + ry * c * std::sin(t));
    };
    const auto derivative = [&](double t) {
        return QPointF(-rx * c * std::sin(t) - ry * s * std::cos(t), -rx * s * std::sin(t) + ry * c * std::cos(t));
    };

    std::array<std::array<QPointF, 3>, 4> segments;
    for (int i = 0; i < n; ++i) {
        const double a = theta1 + i * step;
        const double b = a + step;
        // The last segment ends exactly on `end`, so rounding in cos and sin never leaves a gap
        // before the next command.
        const QPointF segmentEnd = i == n - 1 ? end : point(b);
        segments[i] = {point(a) + h * derivative(a), segmentEnd - h * derivative(b), segmentEnd};
        // Every segment is checked before any is added, so a failure leaves no partial arc in the
        // path, only the chord.
        if (!isFinite(segments[i][0]) || !isFinite(segments[i][1]) || !isFinite(segments[i][2])) {
            lineTo(end);
            return;
        }
    }
    for (int i = 0; i < n; ++i)
        cubicTo(segments[i][0], segments[i][1], segments[i][2]);
}

} // namespace

PathDataScanner::PathDataScanner(const QString& text) : text(text) {}

bool PathDataScanner::atEnd() const
{
    return position >= text.size();
}

QChar PathDataScanner::peek() const
{
    // Callers check atEnd first; peek does no bounds check of its own.
    return text.at(position);
}

void PathDataScanner::skipSeparators()
{
    while (!atEnd() && (peek().isSpace() || peek() == QLatin1Char(',')))
        ++position;
}

bool PathDataScanner::readNumber(double* out)
{
    skipSeparators();
    const qsizetype start = position;
    const qsizetype size = text.size();
    // Accepts forms such as "-.5" and "5.". A second "." ends the number, so "1.5.5" reads as 1.5
    // and then .5.
    if (position < size && (text.at(position) == QLatin1Char('+') || text.at(position) == QLatin1Char('-')))
        ++position;
    bool digits = false;
    bool dot = false;
    while (position < size) {
        const QChar ch = text.at(position);
        if (ch.isDigit()) {
            digits = true;
        } else if (ch == QLatin1Char('.') && !dot) {
            dot = true;
        } else {
            break;
        }
        ++position;
    }
    if (!digits) {
        position = start;
        return false;
    }
    // An "e" is taken as an exponent only when digits follow, with an optional sign first. In "2e"
    // the number is 2, and the "e" is left for the caller.
    if (position < size && (text.at(position) == QLatin1Char('e') || text.at(position) == QLatin1Char('E'))) {
        qsizetype look = position + 1;
        if (look < size && (text.at(look) == QLatin1Char('+') || text.at(look) == QLatin1Char('-')))
            ++look;
        if (look < size && text.at(look).isDigit()) {
            position = look;
            while (position < size && text.at(position).isDigit())
                ++position;
        }
    }

    // Digits of other scripts count as digits; the conversion sees their ASCII values. Short numbers, nearly all of
    // them, go through a stack buffer.
    const qsizetype length = position - start;
    std::array<char, 64> small;
    QByteArray large;
    char* ascii = small.data();
    // A length under 64 leaves room in the stack buffer for the terminator.
    if (length >= qsizetype(small.size())) {
        large.resize(length + 1);
        ascii = large.data();
    }
    for (qsizetype i = 0; i < length; ++i) {
        const QChar ch = text.at(start + i);
        ascii[i] = ch.isDigit() ? char('0' + ch.digitValue()) : ch.toLatin1();
    }
    ascii[length] = '\0';
    const double value = toDoubleCLocale(ascii);
    // "1e999" and the like: an infinity would turn into NaN in the arc maths.
    if (!std::isfinite(value)) {
        position = start;
        return false;
    }
    *out = value;
    return true;
}

namespace {

// Reads exactly one character, so flags may touch each other and the next number, as in "a1 1 0 11
// 5 5".
bool readFlag(PathDataScanner& scanner, bool* out)
{
    scanner.skipSeparators();
    if (scanner.atEnd())
        return false;
    const QChar ch = scanner.peek();
    if (ch != QLatin1Char('0') && ch != QLatin1Char('1'))
        return false;
    *out = ch == QLatin1Char('1');
    ++scanner.position;
    return true;
}

// A number plus one component of the relative origin; refused like a bad number when the sum overflows.
bool readCoordinate(PathDataScanner& scanner, double offset, double* out)
{
    const qsizetype before = scanner.position;
    double value = 0;
    if (!scanner.readNumber(&value))
        return false;
    // Restoring the position and then skipping separators makes the error report point at the
    // start of the number.
    if (!std::isfinite(value + offset)) {
        scanner.position = before;
        scanner.skipSeparators();
        return false;
    }
    *out = value + offset;
    return true;
}

bool readPoint(PathDataScanner& scanner, const QPointF& offset, QPointF* out)
{
    double x = 0;
    double y = 0;
    if (!readCoordinate(scanner, offset.x(), &x) || !readCoordinate(scanner, offset.y(), &y))
        return false;
    *out = QPointF(x, y);
    return true;
}

bool pathDataError(QString* error, const PathDataScanner& scanner, const QString& message)
{
    // Always returns false, so `return fail(...)` both records the message and ends the parse as
    // failed.
    if (error)
        *error = QStringLiteral("%1 at character %2").arg(message).arg(scanner.position);
    return false;
}

QPointF reflect(const QPointF& control, const QPointF& about)
{
    // Example: control (8,2) reflected about (10,0) gives (12,-2).
    return 2 * about - control;
}

bool isOneOf(QChar ch, const char* letters)
{
    for (const char* l = letters; *l; ++l) {
        if (ch == QLatin1Char(*l))
            return true;
    }
    return false;
}

} // namespace

bool parseSvgPathData(const QString& data, QList<PathShape>* out, QString* error, PathDataLimit* limit)
{
    PathDataScanner scanner(data);
    PathBuilder builder;
    QChar command;
    QChar previous;
    bool firstCommand = true;
    // The second control of the last C or S, and the control of the last Q or T. S and T reflect
    // them only when the previous command was of the same family.
    QPointF lastCubicControl;
    QPointF lastQuadControl;
    const auto fail = [&](const QString& message) { return pathDataError(error, scanner, message); };

    for (;;) {
        scanner.skipSeparators();
        // The end of the data ends any open sub-path as unclosed.
        if (scanner.atEnd()) {
            builder.endSubpath(false);
            if (out)
                *out = std::move(builder.results);
            return true;
        }

        const QChar ch = scanner.peek();
        // "e" and "E" never name a command here. With a command active they fall to the number
        // path, where reading the number fails.
        if (ch.isLetter() && ch != QLatin1Char('e') && ch != QLatin1Char('E')) {
            command = ch;
            ++scanner.position;
        } else if (command.isNull()) {
            return fail(QStringLiteral("expected a command"));
        } else if (command == QLatin1Char('M')) {
            command = QLatin1Char('L');
        } else if (command == QLatin1Char('m')) {
            command = QLatin1Char('l');
        } else if (command == QLatin1Char('Z') || command == QLatin1Char('z')) {
            return fail(QStringLiteral("unexpected number"));
        }

        // Only ASCII letters name commands ("ſ" upper-cases to "S").
        const QChar upper = command.unicode() < 128 ? command.toUpper() : command;
        if (firstCommand && upper != QLatin1Char('M'))
            return fail(QStringLiteral("path data must start with M"));

        const bool relative = command.isLower();
        // Every point of one command is relative to the pen position where the command began, not
        // to the previous point of the same command.
        const QPointF origin = relative ? builder.currentPoint : QPointF();
        switch (upper.unicode()) {
        case 'M': {
            QPointF p;
            if (!readPoint(scanner, origin, &p))
                return fail(QStringLiteral("M needs x y"));
            builder.moveTo(p);
            break;
        }
        case 'L': {
            QPointF p;
            if (!readPoint(scanner, origin, &p))
                return fail(QStringLiteral("L needs x y"));
            builder.lineTo(p);
            break;
        }
        case 'H': {
            double x = 0;
            if (!readCoordinate(scanner, origin.x(), &x))
                return fail(QStringLiteral("H needs x"));
            // H and V keep the other coordinate of the pen, so a relative H moves only along x.
            builder.lineTo(QPointF(x, builder.currentPoint.y()));
            break;
        }
        case 'V': {
            double y = 0;
            if (!readCoordinate(scanner, origin.y(), &y))
                return fail(QStringLiteral("V needs y"));
            builder.lineTo(QPointF(builder.currentPoint.x(), y));
            break;
        }
        case 'C': {
            QPointF c1;
            QPointF c2;
            QPointF end;
            if (!readPoint(scanner, origin, &c1) || !readPoint(scanner, origin, &c2) ||
                !readPoint(scanner, origin, &end))
                return fail(QStringLiteral("C needs six numbers"));
            builder.cubicTo(c1, c2, end);
            lastCubicControl = c2;
            break;
        }
        case 'S': {
            QPointF c2;
            QPointF end;
            if (!readPoint(scanner, origin, &c2) || !readPoint(scanner, origin, &end))
                return fail(QStringLiteral("S needs four numbers"));
            const QPointF current = builder.currentPoint;
            // Without a preceding C or S, the first control point sits on the current point.
            const QPointF c1 = isOneOf(previous, "CcSs") ? reflect(lastCubicControl, current) : current;
            builder.cubicTo(c1, c2, end);
            lastCubicControl = c2;
            break;
        }
        case 'Q':
        case 'T': {
            const bool smooth = upper == QLatin1Char('T');
            QPointF q;
            QPointF end;
            if (smooth) {
                if (!readPoint(scanner, origin, &end))
                    return fail(QStringLiteral("T needs x y"));
            } else if (!readPoint(scanner, origin, &q) || !readPoint(scanner, origin, &end)) {
                return fail(QStringLiteral("Q needs four numbers"));
            }
            const QPointF current = builder.currentPoint;
            if (smooth)
                q = isOneOf(previous, "QqTt") ? reflect(lastQuadControl, current) : current;
            // A quadratic is raised to a cubic whose controls lie 2/3 of the way to q. Example:
            // current (0,0), q (3,3) and end (6,0) give controls (2,2) and (4,2).
            builder.cubicTo(current + kTwoThirds * (q - current), end + kTwoThirds * (q - end), end);
            lastQuadControl = q;
            break;
        }
        case 'A': {
            double rx = 0;
            double ry = 0;
            double rotation = 0;
            bool largeArc = false;
            bool sweep = false;
            QPointF end;
            // The radii and rotation are never made relative; only the end point is.
            if (!scanner.readNumber(&rx) || !scanner.readNumber(&ry) || !scanner.readNumber(&rotation) ||
                !readFlag(scanner, &largeArc) || !readFlag(scanner, &sweep) || !readPoint(scanner, origin, &end))
                return fail(QStringLiteral("A needs rx ry rotation large-arc sweep x y"));
            // After Z, the arc opens a sub-path at the start point before arcTo reads the pen, so
            // even an arc it drops as zero-length leaves that vertex.
            if (!builder.inProgress)
                builder.moveTo(builder.startPoint);
            builder.arcTo(rx, ry, rotation, largeArc, sweep, end);
            break;
        }
        case 'Z':
            if (builder.inProgress) {
                builder.endSubpath(true);
                // endSubpath leaves the pen alone, so this moves relative commands after Z back to
                // the sub-path's start.
                builder.currentPoint = builder.startPoint;
            }
            break;
        default:
            return fail(QStringLiteral("unknown command '%1'").arg(command));
        }

        // The count covers every vertex made so far, including those dropped when a sub-path
        // closed; a single arc can add up to 4 at once.
        if (limit && builder.pointCount > limit->maxPoints) {
            limit->reached = true;
            return fail(QStringLiteral("more than %1 points").arg(limit->maxPoints));
        }
        // After an implicit repeat this is L or l rather than M, which is what S and T test.
        previous = command;
        firstCommand = false;
    }
}

} // namespace qv::model
