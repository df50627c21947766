/*
 * Implements the Transform, Corner Pin, Offset and Mirror effects of the Distort category and
 * registers them, followed by the procedural warps and Displacement Map. Transform, Corner Pin and
 * Mirror turn their settings into a mapping from output pixels back to source positions, and warp
 * resamples the input through it with a sampler that reads outside as transparent. Offset instead
 * rolls the frame's pixels with wrap-around through offsetTaps and offsetRows. Settings that
 * change nothing return the input itself, and collapsed mappings return a fresh buffer of the same
 * size. The bounds functions map the frame's corners forward and let reachOfBox turn their box
 * into growth. transformMatrix is shared by the Transform effect and its bounds.
 */
#include "effects/fx/distort_effects.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/detail/builders.h"
#include "effects/detail/cancel_flag.h"
#include "effects/fx/blend_modes.h"
#include "effects/fx/displacement_map.h"
#include "effects/fx/distort_p.h"
#include "effects/fx/framework.h"
#include "effects/fx/procedural_warps.h"
#include "effects/fx/sampler.h"
#include "effects/fx/warp.h"

#include <QCoreApplication>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace qv::effects::fx {

namespace {

using core::EffectContext;
using core::FrameBuffer;

// A value that is not finite reads as the default, so no NaN reaches the pixels.
double number(const EffectContext& context, const char* key, double defaultValue)
{
    return detail::paramDouble(context, key, defaultValue);
}

// This uses the width and height constructor, for mappings that collapse to a line or a point.
FrameBuffer transparentLike(const FrameBuffer& input)
{
    return FrameBuffer(input.width(), input.height());
}

// 0 while the box stays inside the layer's picture; otherwise one more than its reach, capped.
int reachOfBox(const EffectContext& context, const QPointF* corners)
{
    const Geom geom = frameGeom(context);
    // This is the axis-aligned box around all four mapped corners.
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, corners[i].x());
        right = std::max(right, corners[i].x());
        top = std::min(top, corners[i].y());
        bottom = std::max(bottom, corners[i].y());
    }
    const int reach = growthToCover(geom, left, top, right, bottom);
    // One extra pixel is added as a margin. For example, a reach of 10 gives 11, or less if
    // growthCap is lower.
    return reach < 1 ? 0 : std::min(growthCap(geom), reach + 1);
}

// Whether the loop's steps of this mapping stay at most 1.02 (squared) over the whole buffer, so that supersampling
// would take one sample everywhere anyway and the loop can skip measuring them. The steps are the matrix's columns;
// with coordinates below 1e9 their rounding moves a squared step by far less than the 0.01 kept in hand.
bool singleSampleTransform(const TransformMapping& t, const QSize& size)
{
    // These are the squared lengths of the two columns. A forward uniform scale of 2 has an
    // inverse of 0.5, so each is 0.25 and one sample suffices. A scale of 0.5 has an inverse of 2,
    // so each is 4 and warp gets 4.
    const double along = t.n00 * t.n00 + t.n10 * t.n10;
    const double down = t.n01 * t.n01 + t.n11 * t.n11;
    const double reach = std::abs(t.anchor.x()) + std::abs(t.anchor.y()) +
                         (std::abs(t.n00) + std::abs(t.n01) + std::abs(t.n10) + std::abs(t.n11)) *
                             (size.width() + size.height() + std::abs(t.position.x()) + std::abs(t.position.y()) + 2);
    return along <= 1.01 && down <= 1.01 && reach < 1e9;
}

FrameBuffer transformFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const QPointF anchor = bufferPoint(context, "anchorPoint");
    const QPointF position = bufferPoint(context, "position");
    // Percent becomes 0..1, and a non-finite value is replaced by the default before clamping.
    const float opacity = float(std::clamp(number(context, "opacity", 100), 0.0, 100.0) / 100.0);
    const TransformMatrix m = transformMatrix(context);
    // QPointF compares fuzzily.
    if (m.isIdentity() && anchor == position && opacity == 1.0f)
        return input;
    const double det = m.m00 * m.m11 - m.m01 * m.m10;
    // A singular or non-finite matrix, or zero opacity, leaves nothing visible.
    if (!(std::abs(det) > 1e-12) || !std::isfinite(det) || opacity <= 0.0f)
        return transparentLike(input);
    // The mapping gets the inverse of M, (m11, −m01; −m10, m00) / det. For example, rotation by
    // 90° gives M = (0, −1; 1, 0), det 1 and inverse (0, 1; −1, 0).
    const TransformMapping mapping{position, anchor, m.m11 / det, -m.m01 / det, -m.m10 / det, m.m00 / det};
    const Sampler sampler(input, Sampler::transparent);
    return warp(input, context, sampler, singleSampleTransform(mapping, input.size()) ? 1 : 4, opacity, mapping);
}

// This uses frame coordinates, unlike the effect's buffer coordinates, because growth is measured
// against the frame geometry.
int transformBounds(const EffectContext& context)
{
    const Geom geom = frameGeom(context);
    const QPointF anchor = framePoint(context, "anchorPoint");
    const QPointF position = framePoint(context, "position");
    const TransformMatrix m = transformMatrix(context);
    if (m.isIdentity() && (anchor == position))
        return 0;
    const double w = geom.frameWidth, h = geom.frameHeight;
    QPointF corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (QPointF& corner : corners) {
        const QPointF d = corner - anchor;
        // Each corner is mapped forward as position + M·(corner − anchor). For example, with M the
        // identity and position 10 px right of anchor, every corner moves 10 px right.
        corner = position + QPointF(m.m00 * d.x() + m.m01 * d.y(), m.m10 * d.x() + m.m11 * d.y());
    }
    return reachOfBox(context, corners);
}

FrameBuffer cornerPinFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const QPointF ul = bufferPoint(context, "upperLeft");
    const QPointF ur = bufferPoint(context, "upperRight");
    const QPointF ll = bufferPoint(context, "lowerLeft");
    const QPointF lr = bufferPoint(context, "lowerRight");
    const FrameRect f = frameRect(input, context);
    // When the four points sit exactly on the frame's corners, the mapping is the identity.
    if ((ul == QPointF(f.x0, f.y0)) && (ur == QPointF(f.x0 + f.w, f.y0)) && (ll == QPointF(f.x0, f.y0 + f.h)) &&
        (lr == QPointF(f.x0 + f.w, f.y0 + f.h)))
        return input;

    // These solve the projective map from the unit square to the quad, with (0,0) at upper left,
    // (1,0) at upper right and (0,1) at lower left. When the quad is a parallelogram, sx and sy
    // are 0, so gu and gv are 0 and the map is affine.
    const double dx1 = ur.x() - lr.x(), dx2 = ll.x() - lr.x(), dy1 = ur.y() - lr.y(), dy2 = ll.y() - lr.y();
    const double sx = ul.x() - ur.x() + lr.x() - ll.x(), sy = ul.y() - ur.y() + lr.y() - ll.y();
    const double den = dy2 * dx1 - dy1 * dx2;
    // den is 0 when the two edges from the lower right corner are parallel, and then no projective
    // solution exists.
    if (!(std::abs(den) > 1e-12) || !std::isfinite(den))
        return transparentLike(input);
    const double gu = (sx * dy2 - sy * dx2) / den;
    const double gv = (sy * dx1 - sx * dy1) / den;
    // These form the forward matrix with rows (a11, a12, gu), (a21, a22, gv), (a31, a32, 1). For
    // example, u = 1, v = 0 gives (a11 + a31) / (1 + gu) = ur.x.
    const double a11 = ur.x() - ul.x() + gu * ur.x(), a12 = ur.y() - ul.y() + gu * ur.y();
    const double a21 = ll.x() - ul.x() + gv * ll.x(), a22 = ll.y() - ul.y() + gv * ll.y();
    const double a31 = ul.x(), a32 = ul.y();

    CornerPinMapping mapping{};
    // n is the adjugate of the forward matrix, its inverse up to the scalar det. sigma keeps det's
    // sign, because that scalar is dropped.
    mapping.n[0][0] = a22 - a32 * gv;
    mapping.n[0][1] = a31 * gv - a21;
    mapping.n[0][2] = a21 * a32 - a22 * a31;
    mapping.n[1][0] = gu * a32 - a12;
    mapping.n[1][1] = a11 - gu * a31;
    mapping.n[1][2] = a12 * a31 - a11 * a32;
    mapping.n[2][0] = a12 * gv - a22 * gu;
    mapping.n[2][1] = a21 * gu - a11 * gv;
    mapping.n[2][2] = a11 * a22 - a12 * a21;
    // The determinant is expanded along the first column with the cofactors just computed.
    const double det = a11 * mapping.n[0][0] + a21 * mapping.n[1][0] + a31 * mapping.n[2][0];
    if (!(std::abs(det) > 1e-12) || !std::isfinite(det))
        return transparentLike(input);
    mapping.sigma = det > 0 ? 1.0 : -1.0;
    mapping.frame = f;
    const Sampler sampler(input, Sampler::transparent);
    return warp(input, context, sampler, 4, 1.0f, mapping);
}

int cornerPinBounds(const EffectContext& context)
{
    const QPointF corners[4] = {framePoint(context, "upperLeft"), framePoint(context, "upperRight"),
                                framePoint(context, "lowerLeft"), framePoint(context, "lowerRight")};
    // The box is measured even at default corners. reachOfBox returns 0 while it stays inside the
    // layer's picture.
    return reachOfBox(context, corners);
}

FrameBuffer offsetFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const QPointF centre = bufferPoint(context, "shiftCenterTo");
    const double blend = number(context, "blendWithOriginal", 0);
    const FrameRect f = frameRect(input, context);
    const QRect rect = roundedFrame(f).intersected(input.rect());
    // Blending fully with the original would discard the shifted pixels, so the input is returned
    // instead.
    if (rect.isEmpty() || blend >= 100)
        return input;
    // fmod keeps the roll within one width, with the sign of the offset. For example, a centre 130
    // px right of the frame's middle in a 100 px wide rect rolls by 30.
    const double shiftX = std::fmod(centre.x() - (f.x0 + f.w / 2), double(rect.width()));
    const double shiftY = std::fmod(centre.y() - (f.y0 + f.h / 2), double(rect.height()));
    if (!std::isfinite(shiftX) || !std::isfinite(shiftY) || (std::abs(shiftX) < 1e-6 && std::abs(shiftY) < 1e-6))
        return input;
    // A null buffer signals cancellation or failure to the caller, here and below.
    if (detail::isCancelled(context.cancel))
        return FrameBuffer();
    const std::vector<OffsetTap> columns = offsetTaps(rect.width(), shiftX);
    const std::vector<OffsetTap> rows = offsetTaps(rect.height(), shiftY);
    if (columns.empty() || rows.empty())
        return FrameBuffer();
    // The output starts as a copy of the input, so any pixels offsetRows does not write keep the
    // input's values.
    FrameBuffer output = input;
    float* out = output.data();
    if (!out || !offsetRows(input, out, rect, columns, rows, context.cancel))
        return FrameBuffer();
    // With blend 0 this returns early and leaves the rolled pixels as they are.
    blendWithOriginal(output, input, blend);
    return output;
}

FrameBuffer mirrorFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const QPointF centre = bufferPoint(context, "reflectionCenter");
    double s, k;
    // (k, s) is the unit normal of the mirror line through the centre, and points with a positive
    // projection onto it are the ones reflected.
    sinCosDegrees(number(context, "reflectionAngle", 0), s, k);
    const double w = input.width(), h = input.height();
    bool reflected = false;
    // The projection is linear, so its largest value over the buffer occurs at a corner. If no
    // corner lies past the line, no pixel would change.
    for (const QPointF corner : {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)}) {
        const QPointF d = corner - centre;
        if (d.x() * k + d.y() * s > 1e-9) {
            reflected = true;
            break;
        }
    }
    if (!reflected)
        return input;
    const Sampler sampler(input, Sampler::transparent);
    // The reflection is its own inverse, so the same centre and normal serve as the
    // output-to-source mapping.
    return warp(input, context, sampler, 2, 1.0f, MirrorMapping{centre, k, s});
}

} // namespace

// Builds M = R · K · S, meaning scale first, then skew about the skew axis, then rotation, stored
// row by row as m00, m01, m10, m11. With Uniform Scale on, the height percentage serves both axes.
TransformMatrix transformMatrix(const EffectContext& context)
{
    const double sH = number(context, "scaleHeight", 100) / 100;
    const double sW =
        context.boolean(QStringLiteral("uniformScale"), true) ? sH : number(context, "scaleWidth", 100) / 100;
    // S as (s00 s01; s10 s11)
    double s00 = sW, s01 = 0, s10 = 0, s11 = sH;
    // The clamp keeps tan finite.
    const double skew = std::clamp(number(context, "skew", 0), -85.0, 85.0);
    if (skew != 0) {
        double sa, ca;
        sinCosDegrees(number(context, "skewAxis", 0), sa, ca);
        // For example, skew 45° with axis 0 has sa = 0, ca = 1 and t = 1, so K = (1, −1; 0, 1)
        // shifts x by −y.
        const double t = std::tan(skew * std::numbers::pi / 180);
        // K = R(a) (1 -t; 0 1) R(-a)
        const double k00 = 1 + t * sa * ca, k01 = -t * ca * ca, k10 = t * sa * sa, k11 = 1 - t * sa * ca;
        const double n00 = k00 * s00 + k01 * s10, n01 = k00 * s01 + k01 * s11;
        const double n10 = k10 * s00 + k11 * s10, n11 = k10 * s01 + k11 * s11;
        s00 = n00;
        s01 = n01;
        s10 = n10;
        s11 = n11;
    }
    double sr, cr;
    sinCosDegrees(number(context, "rotation", 0), sr, cr);
    return {cr * s00 - sr * s10, cr * s01 - sr * s11, sr * s00 + cr * s10, sr * s01 + cr * s11};
}

void registerDistortEffects()
{
    // The parameter keys here are the strings the effect functions read through number,
    // bufferPoint and framePoint.
    const core::ParamDescriptor transformParams[] = {
        pointParam("anchorPoint", QT_TRANSLATE_NOOP("qv::effects", "Anchor Point"), 0.5, 0.5),
        pointParam("position", QT_TRANSLATE_NOOP("qv::effects", "Position"), 0.5, 0.5),
        boolParam("uniformScale", QT_TRANSLATE_NOOP("qv::effects", "Uniform Scale"), true),
        floatParam("scaleHeight", QT_TRANSLATE_NOOP("qv::effects", "Scale Height"), 100, -30000, 30000, -200, 200, 1,
                   "%"),
        floatParam("scaleWidth", QT_TRANSLATE_NOOP("qv::effects", "Scale Width"), 100, -30000, 30000, -200, 200, 1,
                   "%"),
        floatParam("skew", QT_TRANSLATE_NOOP("qv::effects", "Skew"), 0, -70, 70, -70, 70, 1, ""),
        angleParam("skewAxis", QT_TRANSLATE_NOOP("qv::effects", "Skew Axis"), 0),
        angleParam("rotation", QT_TRANSLATE_NOOP("qv::effects", "Rotation"), 0),
        percentParam("opacity", QT_TRANSLATE_NOOP("qv::effects", "Opacity"), 100, 0, 100, 0, 100),
    };
    registerEffect(makeDescriptor("fy.transform", QT_TRANSLATE_NOOP("qv::effects", "Transform"), kDistortCategory,
                                  detail::paramList(transformParams, qsizetype(std::size(transformParams)))),
                   transformFx, transformBounds);

    const core::ParamDescriptor cornerPinParams[] = {
        pointParam("upperLeft", QT_TRANSLATE_NOOP("qv::effects", "Upper Left"), 0, 0),
        pointParam("upperRight", QT_TRANSLATE_NOOP("qv::effects", "Upper Right"), 1, 0),
        pointParam("lowerLeft", QT_TRANSLATE_NOOP("qv::effects", "Lower Left"), 0, 1),
        pointParam("lowerRight", QT_TRANSLATE_NOOP("qv::effects", "Lower Right"), 1, 1),
    };
    registerEffect(makeDescriptor("fy.cornerPin", QT_TRANSLATE_NOOP("qv::effects", "Corner Pin"), kDistortCategory,
                                  detail::paramList(cornerPinParams, qsizetype(std::size(cornerPinParams)))),
                   cornerPinFx, cornerPinBounds);

    const core::ParamDescriptor offsetParams[] = {
        pointParam("shiftCenterTo", QT_TRANSLATE_NOOP("qv::effects", "Shift Center To"), 0.5, 0.5),
        percentParam("blendWithOriginal", QT_TRANSLATE_NOOP("qv::effects", "Blend With Original"), 0, 0, 100, 0, 100),
    };
    registerEffect(makeDescriptor("fy.offset", QT_TRANSLATE_NOOP("qv::effects", "Offset"), kDistortCategory,
                                  detail::paramList(offsetParams, qsizetype(std::size(offsetParams)))),
                   offsetFx, nullptr);

    const core::ParamDescriptor mirrorParams[] = {
        pointParam("reflectionCenter", QT_TRANSLATE_NOOP("qv::effects", "Reflection Center"), 1, 0.5),
        angleParam("reflectionAngle", QT_TRANSLATE_NOOP("qv::effects", "Reflection Angle"), 0),
    };
    registerEffect(makeDescriptor("fy.mirror", QT_TRANSLATE_NOOP("qv::effects", "Mirror"), kDistortCategory,
                                  detail::paramList(mirrorParams, qsizetype(std::size(mirrorParams)))),
                   mirrorFx, nullptr);

    // These are registered last, and Displacement Map comes after the procedural warps.
    registerProceduralWarps();
    registerDisplacementMap();
}

} // namespace qv::effects::fx
