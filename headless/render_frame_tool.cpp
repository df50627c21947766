/*
 * Renders one frame of a composition and turns it into the render_frame tool's picture answer.
 * Session::renderFrame gets its composition and snapshot from preparePictureSource, reads and
 * checks the time, size, resolution and background arguments, and snaps the time. It then renders
 * at the coarsest divisor that still covers the target size, fits the result to the target and
 * composes it over the chosen background while gathering statistics. The answer reports the time,
 * frame number, timecode, sizes, the resolution actually used, content bounds in composition
 * pixels, and warnings from footage and render without duplicates. finishPicture joins the image
 * and the answer.
 */
#include "headless/session.h"

#include "core/frame_buffer.h"
#include "headless/arg_reader.h"
#include "headless/headless_text_p.h"
#include "headless/picture_result.h"
#include "headless/picture_source_p.h"
#include "model/composition.h"
#include "model/file/json_reading.h"
#include "model/timecode.h"

#include <QJsonArray>

#include <algorithm>

namespace qv::headless {

namespace {

// The answer keeps to the four names: a divisor past quarter's is reported as quarter.
services::Resolution renderFrameResolutionName(int divisor)
{
    switch (divisor) {
    case 1:
        return services::ResolutionFull;
    case 2:
        return services::ResolutionHalf;
    case 3:
        return services::ResolutionThird;
    // Divisor 4 lands here, and so do zero, negative or larger divisors such as 6.
    default:
        return services::ResolutionQuarter;
    }
}

} // namespace

PictureResult Session::renderFrame(const QJsonObject& arguments)
{
    PictureSource source;
    QString error;
    if (!preparePictureSource(*this, QStringLiteral("render_frame"), arguments, &source, &error))
        return pictureFailure(error);
    const model::Composition& comp = *source.composition;

    ArgReader reader(arguments);
    // A missing "time" means the composition's start, 0 s.
    const double time = reader.readTime("time", comp.frameRate, 0.0);
    const int maxSize = int(reader.readInt("max_size", 1024, 64, 4096));
    // No default is given, so an absent word stays empty and the resolution falls back to the Full
    // value that named starts with.
    const QString resolutionWord =
        reader.readChoice("resolution", {QStringLiteral("full"), QStringLiteral("half"), QStringLiteral("third"),
                                         QStringLiteral("quarter")});
    const QString background = reader.readChoice(
        "background", {QStringLiteral("comp"), QStringLiteral("transparent"), QStringLiteral("checkerboard")},
        QStringLiteral("comp"));
    if (!reader.ok())
        return pictureFailure(reader.error());
    // The 1e-9 s slack lets a time that rounding put just past either end still pass. With a
    // duration of 10 s, 10.0000000005 is accepted and 10.01 is refused.
    if (time < -0.000000001 || time > comp.duration + 0.000000001) {
        return pictureFailure(headlessText("\"time\" %1 s is outside the composition (0 to %2 s).")
                                  .arg(model::formatNumber(time), model::formatNumber(comp.duration)));
    }
    // From here on the snapped time is what renders and what the answer reports, not the time that
    // was asked for.
    const double t = snapPictureTime(source, time);

    const QSize target = fitToLongEdge(comp.size, maxSize);
    // A named resolution is the finest the frame renders at; coarser still whenever that covers the target, so a
    // small picture of a huge composition never renders the composition whole.
    services::Resolution named = services::ResolutionFull;
    // named starts as Full, and that value stays whenever resolutionFromName does not set it.
    services::resolutionFromName(resolutionWord, &named);
    const int divisor = services::coveringDivisor(comp.size, target, services::resolutionDivisor(named));

    const render::RenderResult rendered = renderPictureFrame(*this, source, t, divisor);
    // Checked before the null image, so a stopped render is reported as cancelled rather than as a
    // failed frame.
    if (source.stopped())
        return pictureFailure(renderCancelledText());
    if (rendered.image.isNull())
        return pictureFailure(rendered.error.isEmpty() ? headlessText("The frame could not be rendered.")
                                                       : rendered.error);
    const QSize renderedSize = rendered.image.size();
    // A render at the chosen divisor can still be larger than the target, so it is fitted to the
    // target's long edge. The scale is skipped when the size already matches.
    const QSize pictureSize = fitToLongEdge(renderedSize, std::max(target.width(), target.height()));
    const core::FrameBuffer picture =
        pictureSize == renderedSize ? rendered.image : rendered.image.scaled(pictureSize.width(), pictureSize.height());
    // An allocation that failed while scaling leaves an empty buffer, which is no picture either.
    if (picture.isNull())
        return pictureFailure(headlessText("The frame could not be rendered."));

    PictureStatistics statistics;
    const QImage image = composePicture(picture, background, comp.background, &statistics);
    QJsonValue bounds = QJsonValue::Null;
    if (!statistics.contentBounds.isEmpty()) {
        const QRect& r = statistics.contentBounds;
        // Content bounds are found in picture pixels and mapped back to composition pixels. With a
        // 1920-wide composition and a 960-wide picture, sx is 2, so a bound at x 100 is reported
        // as 200.
        const double sx = double(comp.size.width()) / picture.width();
        const double sy = double(comp.size.height()) / picture.height();
        bounds = QJsonArray{roundDecimals(r.x() * sx, 6), roundDecimals(r.y() * sy, 6),
                            roundDecimals(r.width() * sx, 6), roundDecimals(r.height() * sy, 6)};
    }
    QJsonObject answer{
        {QStringLiteral("comp"), qint64(comp.id)},
        {QStringLiteral("time"), roundDecimals(t, 6)},
        {QStringLiteral("frame"), pictureFrameNumber(comp.frameRate, t)},
        {QStringLiteral("timecode"), model::formatTimecode(t, comp.frameRate, comp.startTimecode)},
        {QStringLiteral("size"), QJsonArray{picture.width(), picture.height()}},
        {QStringLiteral("comp_size"), QJsonArray{comp.size.width(), comp.size.height()}},
        {QStringLiteral("resolution"), services::resolutionName(renderFrameResolutionName(divisor))},
        {QStringLiteral("background"), background},
        {QStringLiteral("mean_luma"), roundDecimals(statistics.meanLuma, 4)},
        {QStringLiteral("coverage"), roundDecimals(statistics.coverage, 2)},
        {QStringLiteral("content_bounds"), bounds},
    };
    // Footage warnings come first, then each render message not already listed, in the order they
    // arrived.
    QStringList warnings = source.footageWarnings;
    for (const QString& message : rendered.messages) {
        if (!warnings.contains(message))
            warnings.append(message);
    }
    if (!warnings.isEmpty())
        answer.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
    // Only present when an expression failed, so an answer without this key had no expression
    // errors.
    if (!rendered.expressionErrors.isEmpty())
        answer.insert(QStringLiteral("expression_errors"),
                      expressionErrorsToJson(source.snapshot, rendered.expressionErrors));

    return finishPicture(image, arguments, answer, headlessText("frame"), source);
}

} // namespace qv::headless
