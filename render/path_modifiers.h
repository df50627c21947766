#pragma once

// Operations on the paths of shape layers and masks: trim, round corners, offset.

#include <QPainterPath>
#include <QPointF>

#include <array>
#include <vector>

namespace qv::render::detail {

// A line has c1 = p0 and c2 = p3.
struct PathSegment
{
    QPointF p0;
    QPointF c1;
    QPointF c2;
    QPointF p3;
    bool line = true;
};

struct SubPath
{
    std::vector<PathSegment> segments;
    bool closed = false;
};

// Total arc length and 33 cumulative lengths, entry k at parameter k / 32.
struct SegmentLengths
{
    double total = 0.0;
    std::array<double, 33> cumulative{};
};

struct SubPathLengths
{
    const SubPath* subPath = nullptr;
    std::vector<SegmentLengths> segments;
    double total = 0.0;
};

// Subpaths with at least one segment; closed when the first point meets the last.
std::vector<SubPath> splitSubPaths(const QPainterPath& path);
SegmentLengths segmentLengths(const PathSegment& segment);
SubPathLengths measureSubPath(const SubPath& subPath);
// In [0, 1].
double paramAtLength(const SegmentLengths& lengths, double length);
// The part of the segment between two parameters, t0 < t1.
PathSegment segmentPart(const PathSegment& segment, double t0, double t1);
// Appends the pieces of the subpath between two arc lengths.
void appendLengthRange(const SubPathLengths& lengths, double from, double to, std::vector<PathSegment>& out);

// Fractions of the length; asOneRun trims every subpath as one continuous run.
QPainterPath trimPath(const QPainterPath& path, double start, double end, double offset, bool asOneRun);
// Replaces corners between two straight segments by arcs of that radius.
QPainterPath roundCornersPath(const QPainterPath& path, double radius);
// Grows (amount > 0) or shrinks the path's area by amount.
QPainterPath offsetPath(const QPainterPath& path, double amount, Qt::PenJoinStyle join, double miterLimit);

} // namespace qv::render::detail
