/*
 * Breaks a QPainterPath into subpaths of line and cubic segments and measures each segment with a
 * 32-chord arc length table. It rebuilds paths from pieces cut out by length. splitSubPaths is the
 * starting point for trimming and corner rounding. trimPath measures the subpaths, either one by
 * one or as one continuous run, and turns start, end and offset fractions into length ranges.
 * appendLengthRange then maps those ranges to segment parameters through paramAtLength and
 * segmentPart, and emitSegments writes the pieces out. roundCornersPath shortens line ends at
 * corners and inserts cubic arcs, while offsetPath works on the whole QPainterPath with a stroker
 * and boolean operations.
 */
#include "render/path_modifiers.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::render::detail {

namespace {

// Chords per segment in the length tables; SegmentLengths::cumulative holds kChords + 1 entries,
// so the two must change together.
constexpr int kChords = 32;
// Control-point factor of a cubic that approximates a quarter circle.
constexpr double kKappa = 0.5522847498;

// Replaces NaN and infinities, so the clamps and floor in trimPath always see a finite number.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

QPointF lerp(const QPointF& a, const QPointF& b, double t)
{
    return a + (b - a) * t;
}

QPointF cubicPoint(const PathSegment& s, double t)
{
    const double u = 1.0 - t;
    // Bernstein form of the cubic; at t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
    return s.p0 * (u * u * u) + s.c1 * (3.0 * u * u * t) + s.c2 * (3.0 * u * t * t) + s.p3 * (t * t * t);
}

PathSegment lineSegment(const QPointF& from, const QPointF& to)
{
    return PathSegment{from, from, to, to, true};
}

// De Casteljau: the two halves of a cubic split at t.
std::pair<PathSegment, PathSegment> splitCubic(const PathSegment& s, double t)
{
    const QPointF a = lerp(s.p0, s.c1, t);
    const QPointF b = lerp(s.c1, s.c2, t);
    const QPointF c = lerp(s.c2, s.p3, t);
    const QPointF ab = lerp(a, b, t);
    const QPointF bc = lerp(b, c, t);
    const QPointF mid = lerp(ab, bc, t);
    // With t = 0.5, mid is the curve point at 0.5; both halves are marked as curves even when the
    // input was a straight cubic.
    return {PathSegment{s.p0, a, ab, mid, false}, PathSegment{mid, bc, c, s.p3, false}};
}

void emitSegments(const std::vector<PathSegment>& segments, bool close, QPainterPath& out)
{
    // An empty list emits nothing, not even a moveTo, so an empty trim adds no stray point.
    if (segments.empty())
        return;
    // Only the first segment's start is used; each later segment continues from the previous end,
    // so the list must be contiguous.
    out.moveTo(segments.front().p0);
    for (const PathSegment& s : segments) {
        if (s.line)
            out.lineTo(s.p3);
        else
            out.cubicTo(s.c1, s.c2, s.p3);
    }
    if (close)
        out.closeSubpath();
}

QPointF unitDirection(const PathSegment& s)
{
    const double length = distance(s.p0, s.p3);
    // A zero-length segment gives the null vector, so cuts measured along it move nothing.
    if (length <= 0.0)
        return QPointF();
    return (s.p3 - s.p0) / length;
}

} // namespace

std::vector<SubPath> splitSubPaths(const QPainterPath& path)
{
    // Walks the elements while tracking the current point; each MoveTo opens a subpath, and a line
    // or curve seen before any MoveTo opens one too.
    std::vector<SubPath> subPaths;
    QPointF current(0.0, 0.0);
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF point(element.x, element.y);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            subPaths.emplace_back();
            current = point;
            break;
        case QPainterPath::LineToElement:
            if (subPaths.empty())
                subPaths.emplace_back();
            // Lines of 1e-9 or less are dropped so repeated points make no zero-length segments,
            // but the current point still moves.
            if (distance(current, point) > 1e-9)
                subPaths.back().segments.push_back(lineSegment(current, point));
            current = point;
            break;
        case QPainterPath::CurveToElement:
            if (subPaths.empty())
                subPaths.emplace_back();
            // A curve spans three elements: this one holds the first control point and the next
            // two hold the second control point and the end; an incomplete tail is ignored.
            if (i + 2 < count) {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element end = path.elementAt(i + 2);
                const QPointF p3(end.x, end.y);
                subPaths.back().segments.push_back(PathSegment{current, point, QPointF(c2.x, c2.y), p3, false});
                current = p3;
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            // Data elements are consumed by the i += 2 above; any met on their own are skipped.
            break;
        }
    }

    for (SubPath& subPath : subPaths) {
        // Closed is decided only by the end meeting the start within 1e-6, not by the element
        // types.
        subPath.closed =
            !subPath.segments.empty() && distance(subPath.segments.front().p0, subPath.segments.back().p3) <= 1e-6;
    }
    // Subpaths left without segments, such as a lone MoveTo, are removed.
    subPaths.erase(std::remove_if(subPaths.begin(), subPaths.end(),
                                  [](const SubPath& subPath) { return subPath.segments.empty(); }),
                   subPaths.end());
    return subPaths;
}

SegmentLengths segmentLengths(const PathSegment& segment)
{
    SegmentLengths lengths;
    // Lines get an exact linear table; for a 10-long line entry 16 is 5.
    if (segment.line) {
        lengths.total = distance(segment.p0, segment.p3);
        for (int k = 0; k <= kChords; ++k)
            lengths.cumulative[size_t(k)] = double(k) * lengths.total / kChords;
        return lengths;
    }
    // A cubic is sampled at k / 32 and the chord lengths are summed; entry 0 stays 0 from the
    // value-initialised array, and the sum never exceeds the true arc length.
    QPointF previous = segment.p0;
    double sum = 0.0;
    for (int k = 1; k <= kChords; ++k) {
        const QPointF point = cubicPoint(segment, double(k) / kChords);
        sum += distance(previous, point);
        lengths.cumulative[size_t(k)] = sum;
        previous = point;
    }
    lengths.total = sum;
    return lengths;
}

SubPathLengths measureSubPath(const SubPath& subPath)
{
    SubPathLengths lengths;
    // Stores a pointer to subPath, so the SubPath must outlive the returned lengths.
    lengths.subPath = &subPath;
    lengths.segments.reserve(subPath.segments.size());
    for (const PathSegment& segment : subPath.segments) {
        lengths.segments.push_back(segmentLengths(segment));
        lengths.total += lengths.segments.back().total;
    }
    return lengths;
}

// Inverts the table by linear interpolation between samples. For a line of total 32, cumulative[k]
// = k, and length 4.5 finds index 5, so below = 4, above = 5, f = 0.5, and the result is 4.5 / 32.
double paramAtLength(const SegmentLengths& lengths, double length)
{
    if (length <= 0.0)
        return 0.0;
    if (length >= lengths.total)
        return 1.0;
    const auto& table = lengths.cumulative;
    const int found = int(std::upper_bound(table.begin(), table.end(), length) - table.begin());
    // Here length lies strictly between 0 and total, so found is in 1..32; the clamp keeps both
    // indices inside the table.
    const int k = std::clamp(found, 1, kChords);
    const double below = table[size_t(k - 1)];
    const double above = table[size_t(k)];
    // Equal neighbours, such as on a flat stretch, give f = 0 instead of a division by zero.
    const double f = above > below ? (length - below) / (above - below) : 0.0;
    return std::clamp((double(k - 1) + f) / kChords, 0.0, 1.0);
}

PathSegment segmentPart(const PathSegment& segment, double t0, double t1)
{
    if (segment.line) {
        // Exact ends, so pieces that reach a segment's end meet the next one's start.
        const QPointF from = t0 <= 0.0 ? segment.p0 : lerp(segment.p0, segment.p3, t0);
        const QPointF to = t1 >= 1.0 ? segment.p3 : lerp(segment.p0, segment.p3, t1);
        return lineSegment(from, to);
    }
    PathSegment kept = segment;
    kept.line = false;
    // The tail is cut first, so the kept part spans [0, t1] of the original and t0 is rescaled to
    // t0 / t1. For t0 = 0.25 and t1 = 0.5 the curve is split at 0.5, then that half at 0.5.
    if (t1 < 1.0)
        kept = splitCubic(kept, t1).first;
    if (t0 > 0.0)
        kept = splitCubic(kept, t1 > 0.0 ? t0 / t1 : 0.0).second;
    return kept;
}

void appendLengthRange(const SubPathLengths& lengths, double from, double to, std::vector<PathSegment>& out)
{
    if (!lengths.subPath)
        return;
    const std::vector<PathSegment>& segments = lengths.subPath->segments;
    // Uses only the segments present in both lists, so a mismatched measurement cannot index past
    // either.
    const size_t count = std::min(segments.size(), lengths.segments.size());
    // before is the running arc length at the start of segment i; [from, to] is clipped to each
    // segment's span and shifted into its local length.
    double before = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const SegmentLengths& measured = lengths.segments[i];
        const double total = measured.total;
        const double lo = std::max(before, from);
        const double hi = std::min(before + total, to);
        // Overlaps of 1e-12 or less and zero-length segments produce no piece.
        if (hi > lo + 1e-12 && total > 0.0) {
            const double t0 = paramAtLength(measured, lo - before);
            const double t1 = paramAtLength(measured, hi - before);
            if (t0 < t1)
                out.push_back(segmentPart(segments[i], t0, t1));
        }
        before += total;
    }
}

QPainterPath trimPath(const QPainterPath& path, double start, double end, double offset, bool asOneRun)
{
    // Start and end are clamped into [0, 1] and swapped if reversed, so 0.8 to 0.2 trims like 0.2
    // to 0.8.
    double s = std::clamp(finiteOr(start, 0.0), 0.0, 1.0);
    double e = std::clamp(finiteOr(end, 1.0), 0.0, 1.0);
    if (s > e)
        std::swap(s, e);
    // A full range returns the input itself, keeping its element structure and closure.
    if (e - s >= 0.999999999)
        return path;

    QPainterPath result;
    result.setFillRule(path.fillRule());
    // An empty range gives an empty path that keeps the input's fill rule.
    if (e - s <= 1e-9)
        return result;

    // Only the fractional part of offset counts: 1.25 and -0.75 both give 0.25.
    const double o = finiteOr(offset, 0.0) - std::floor(finiteOr(offset, 0.0));
    // The window [a, b] is shifted by the offset; a is kept below 1, and any part of b past 1
    // wraps to the start. For s = 0.2, e = 0.6 and offset 0.7, a = 0.9 and b = 1.3, giving [0.9,
    // 1] and [0, 0.3].
    double a = o + s;
    double b = o + e;
    if (a >= 1.0) {
        a -= 1.0;
        b -= 1.0;
    }
    const double b1 = std::min(b, 1.0);
    const bool wraps = b > 1.000000000001;

    const std::vector<SubPath> subPaths = splitSubPaths(path);
    std::vector<PathSegment> pieces;

    // The subpaths are laid end to end as one length; each of the two ranges is intersected with
    // each subpath's share and emitted as its own open subpath.
    if (asOneRun) {
        std::vector<SubPathLengths> measured;
        measured.reserve(subPaths.size());
        double total = 0.0;
        for (const SubPath& subPath : subPaths) {
            measured.push_back(measureSubPath(subPath));
            total += measured.back().total;
        }
        if (total <= 0.0)
            return result;
        // The second range is the wrapped part from the start; when nothing wraps it is [0, 0],
        // which yields nothing.
        const double ranges[2][2] = {{a * total, b1 * total}, {0.0, wraps ? (b - 1.0) * total : 0.0}};
        double before = 0.0;
        for (const SubPathLengths& lengths : measured) {
            for (const auto& range : ranges) {
                const double lo = std::max(range[0], before) - before;
                const double hi = std::min(range[1], before + lengths.total) - before;
                if (hi - lo > 1e-12) {
                    pieces.clear();
                    appendLengthRange(lengths, lo, hi, pieces);
                    emitSegments(pieces, false, result);
                }
            }
            before += lengths.total;
        }
        return result;
    }

    // Each subpath is trimmed by the same fractions of its own length.
    for (const SubPath& subPath : subPaths) {
        const SubPathLengths lengths = measureSubPath(subPath);
        const double t = lengths.total;
        if (t <= 0.0)
            continue;
        pieces.clear();
        appendLengthRange(lengths, a * t, b1 * t, pieces);
        if (wraps) {
            // On a closed subpath the wrapped start piece is appended after the main piece, so
            // both form one run across the seam. An open subpath gets it as a separate subpath,
            // emitted before the main one.
            if (subPath.closed) {
                appendLengthRange(lengths, 0.0, (b - 1.0) * t, pieces);
            } else {
                std::vector<PathSegment> startPiece;
                appendLengthRange(lengths, 0.0, (b - 1.0) * t, startPiece);
                emitSegments(startPiece, false, result);
            }
        }
        emitSegments(pieces, false, result);
    }
    return result;
}

QPainterPath roundCornersPath(const QPainterPath& path, double radius)
{
    // A zero, negative or NaN radius returns the path unchanged.
    if (!(radius > 0.0))
        return path;

    QPainterPath result;
    result.setFillRule(path.fillRule());
    std::vector<double> cutIn;
    std::vector<double> cutOut;
    std::vector<PathSegment> rebuilt;
    for (const SubPath& subPath : splitSubPaths(path)) {
        const std::vector<PathSegment>& segments = subPath.segments;
        const size_t n = segments.size();
        // Vertex i is where segment i starts; an open subpath also has the end vertex n.
        cutIn.assign(n + 1, 0.0);
        cutOut.assign(n + 1, 0.0);
        // Only corners between two lines are cut. An open subpath skips vertex 0 and leaves vertex
        // n at 0, so its ends stay sharp. cutIn shortens the incoming segment's end and cutOut
        // shortens the outgoing segment's start.
        for (size_t i = subPath.closed ? 0 : 1; i < n; ++i) {
            const PathSegment& before = segments[i == 0 ? n - 1 : i - 1];
            const PathSegment& after = segments[i];
            if (!before.line || !after.line)
                continue;
            // At most half of each line, so neighbouring corners never overlap.
            cutIn[i] = std::min(distance(before.p0, before.p3) / 2.0, radius);
            cutOut[i] = std::min(distance(after.p0, after.p3) / 2.0, radius);
        }

        rebuilt.clear();
        for (size_t j = 0; j < n; ++j) {
            const PathSegment& segment = segments[j];
            if (!segment.line) {
                rebuilt.push_back(segment);
                continue;
            }
            // k is the vertex at this segment's end; for a closed subpath's last segment it wraps
            // to 0.
            const size_t k = subPath.closed ? (j + 1) % n : j + 1;
            const QPointF u = unitDirection(segment);
            const QPointF from = segment.p0 + u * cutOut[j];
            const QPointF to = segment.p3 - u * cutIn[k];
            if (distance(from, to) > 1e-9)
                rebuilt.push_back(lineSegment(from, to));
            // The arc is a cubic from the shortened end to the next line's shortened start, with
            // control points pulled kKappa of the way toward the corner. It matches a circular arc
            // only for a right angle with equal cuts.
            if (cutIn[k] > 0.0) {
                const PathSegment& next = segments[k];
                const QPointF corner = next.p0;
                const QPointF nextStart = next.p0 + unitDirection(next) * cutOut[k];
                rebuilt.push_back(PathSegment{to, to + (corner - to) * kKappa,
                                              nextStart + (corner - nextStart) * kKappa, nextStart, false});
            }
        }
        // Rebuilt segments are closed again when the source subpath was closed.
        emitSegments(rebuilt, subPath.closed, result);
    }
    return result;
}

QPainterPath offsetPath(const QPainterPath& path, double amount, Qt::PenJoinStyle join, double miterLimit)
{
    // Amounts smaller than 1e-9 in size, and NaN, return the path unchanged.
    if (!(std::abs(amount) >= 1e-9))
        return path;

    QPainterPathStroker stroker;
    // A stroke of width 2 * |amount| reaches |amount| on each side of the outline. Uniting adds
    // the outer band, and subtracting removes the inner one; flat caps keep open ends from being
    // extended.
    stroker.setWidth(2.0 * std::abs(amount));
    stroker.setJoinStyle(join);
    stroker.setMiterLimit(std::max(miterLimit, 1.0));
    stroker.setCapStyle(Qt::FlatCap);
    const QPainterPath outline = stroker.createStroke(path);

    QPainterPath result = amount > 0.0 ? path.united(outline) : path.subtracted(outline);
    // The boolean result is given the input's fill rule.
    result.setFillRule(path.fillRule());
    return result;
}

} // namespace qv::render::detail
