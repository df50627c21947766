/*
 * Turns a render-queue item's settings into the frames and sizes it actually renders.
 * renderSettingsTemplate fills a whole RenderSettings for each of the two named templates.
 * computeRenderRange clamps the chosen time span to the composition, snaps it to composition
 * frames, and recounts it at the output rate when that differs. It then derives the render size
 * from the resolution and the output size from the output module.
 */
#include "services/render_settings.h"

#include "media/media_codecs.h"
#include "model/composition.h"
#include "services/render_item.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qv::services {

namespace {

// Absorbs rounding error: an end exactly on a frame boundary adds no frame, a start a hair below one still starts
// at it.
constexpr double kEpsilon = 0.000001;

// A rate with a zero or negative part would divide by zero or count backward; callers replace it
// with a value-initialized FrameRate.
bool isUsable(const model::FrameRate& rate)
{
    return rate.numerator > 0 && rate.denominator > 0;
}

} // namespace

bool renderSettingsTemplate(const QString& name, RenderSettings& settings)
{
    // Starts from default settings, so fields a template does not set (range, custom times, frame
    // rate, guide layers) go back to their defaults when it is applied.
    RenderSettings result;
    if (name == QLatin1String("Best")) {
        result.resolution = ResolutionFull;
        result.motionBlur = true;
    } else if (name == QLatin1String("Draft")) {
        result.resolution = ResolutionHalf;
        result.motionBlur = false;
    } else {
        return false;
    }
    result.templateName = name;
    settings = result;
    return true;
}

QStringList renderSettingsTemplateNames()
{
    return {QStringLiteral("Best"), QStringLiteral("Draft")};
}

RenderRange computeRenderRange(const RenderItem& item, const model::Composition& composition)
{
    RenderRange range;
    const RenderSettings& settings = item.settings;
    const model::FrameRate compRate = isUsable(composition.frameRate) ? composition.frameRate : model::FrameRate{};
    // The item's own rate is used only when useCompFrameRate is off and that rate is usable;
    // otherwise output runs at the composition rate.
    const model::FrameRate outRate =
        !settings.useCompFrameRate && isUsable(settings.frameRate) ? settings.frameRate : compRate;
    range.frameRate = outRate;

    const double duration = composition.duration;
    double a = 0.0;
    double b = duration;
    if (settings.range == RangeWorkArea) {
        a = composition.workArea.first;
        b = composition.workArea.second;
    } else if (settings.range == RangeCustom) {
        a = settings.customStart;
        b = settings.customEnd;
    }
    // Both ends are held to 0 .. duration: a custom 5 s to 20 s on a 10 s composition becomes 5 to
    // 10; a start past the end gives a == b and zero frames.
    a = std::max(0.0, std::min(a, duration));
    b = std::max(0.0, std::min(b, duration));

    const double numC = compRate.numerator;
    const double denC = compRate.denominator;
    // At 25/1 fps with a = 1.0 and b = 2.0, startFrame is 25 and endFrame ceil(50 - eps) = 50, so
    // 25 frames; b = 2.01 gives ceil(50.25) = 51, so the partial last frame is rendered.
    const auto startFrame = qint64(std::floor(a * numC / denC + kEpsilon));
    const auto endFrame = qint64(std::ceil(numC / denC * b - kEpsilon));
    range.startTime = double(startFrame) * denC / numC;

    // At the composition rate the snapped frame numbers are counted directly.
    if (outRate == compRate) {
        range.frameCount = std::max<qint64>(0, endFrame - startFrame);
        range.firstFrame = startFrame;
    } else {
        const double numO = outRate.numerator;
        const double denO = outRate.denominator;
        // Span in seconds between the snapped ends: composition frames 25 .. 50 at 25 fps span 1.0
        // s; at a 10 fps output that is floor(10 * 1.0) = 10 frames, with firstFrame floor(10 *
        // 1.0) = 10.
        const double span = double(endFrame) * denC / numC - range.startTime;
        range.frameCount = std::max<qint64>(0, qint64(std::floor(numO / denO * span + kEpsilon)));
        range.firstFrame = qint64(std::floor(numO * range.startTime / denO + kEpsilon));
    }

    range.renderSize = scaledSize(composition.size, settings.resolution);
    const OutputModule& module = item.output;
    // The resize size counts only when resizing is on and the size is valid and non-empty.
    QSize outputSize = module.resize && module.resizeSize.isValid() && !module.resizeSize.isEmpty() ? module.resizeSize
                                                                                                    : range.renderSize;
    // WAV output carries no video, so its size is not aligned to a codec.
    if (module.format != FormatWav)
        outputSize = media::alignFrameSize(module.writerVideoCodec(), outputSize);
    range.outputSize = outputSize;
    range.valid = range.frameCount > 0;
    return range;
}

} // namespace qv::services
