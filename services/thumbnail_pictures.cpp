/*
 * Produces the project panel's thumbnail pictures on worker threads. makeThumbnail looks the item
 * up in the snapshot and picks a path by item type: a solid fill, a composition frame through the
 * given renderer, a decoded footage frame, or a waveform drawn from the provider's audio peaks.
 * Any failure on a path returns a null image. Composition and footage frames are scaled smoothly
 * into the requested size and converted to premultiplied ARGB. thumbnailTime chooses the frame a
 * tenth into the duration for compositions and for moving footage.
 */
#include "services/thumbnail_pictures.h"

#include "media/audio_reader.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_provider_impl.h"
#include "services/waveform_peaks_p.h"

#include <QPainter>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::services {

namespace {

constexpr int kWaveformRate = 48000;

// Fitted inside bounds keeping the aspect ratio, each side at least 1.
QSize fitInside(const QSize& picture, const QSize& bounds)
{
    // QSize::scaled can give a zero side for an extreme aspect ratio. For example, 1000x1 fitted
    // into 100x100 gives 100x0, and the max lifts that to 100x1.
    const QSize fitted = picture.scaled(bounds, Qt::KeepAspectRatio);
    return QSize(std::max(1, fitted.width()), std::max(1, fitted.height()));
}

// Renders at a quarter, a third or half the composition's size when the thumbnail is that small.
double compositionScale(const model::Composition& comp, const QSize& size)
{
    // Scales are tried smallest first, and the first one where either side of the thumbnail fits
    // within the scaled composition wins. For example, a 1920x1080 composition with a 200x112
    // thumbnail: 200 <= 480, so the render uses a quarter.
    for (const double scale : {0.25, 1.0 / 3.0, 0.5}) {
        if (size.width() <= comp.size.width() * scale || size.height() <= comp.size.height() * scale)
            return scale;
    }
    return 1.0;
}

QImage fitted(const QImage& image, const QSize& size)
{
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage solidPicture(const model::Item& item, const QSize& size)
{
    // A solid without a size of its own fills the whole box; otherwise its shape is fitted inside
    // it. For example, a 1920x1080 solid in 160x160 gives 160x90.
    const QSize canvas = item.solidSize.isEmpty() ? size : fitInside(item.solidSize, size);
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(item.solidColor);
    return image;
}

QImage compositionPicture(const model::ProjectSnapshot& snapshot, const model::Item& item, const QSize& size,
                          const CompositionRenderer& renderer, const std::atomic<bool>* cancel)
{
    if (!renderer || !item.composition)
        return {};
    const model::Composition& comp = *item.composition;
    const core::FrameBuffer frame =
        renderer(snapshot, item.id, thumbnailTime(comp.frameRate, comp.duration), compositionScale(comp, size), cancel);
    if (frame.isNull())
        return {};
    return fitted(frame.toOpaqueImage(comp.background), size);
}

QImage footageFramePicture(const model::Item& item, const QSize& size, FootageProviderImpl* provider,
                           const std::atomic<bool>* cancel)
{
    const model::ItemFootage& footage = item.footage;
    // A still is taken at time 0. Other footage is sampled a tenth in, with a negative duration
    // counted as 0.
    const double time = footage.kind == model::FootageKindStill
                            ? 0.0
                            : thumbnailTime(footage.frameRate, std::max(0.0, footage.duration));
    const QSize native(std::max(1, footage.width), std::max(1, footage.height));
    const core::FrameBuffer frame = provider->frame(item, time, fitInside(native, size), cancel);
    if (frame.isNull())
        return {};
    return fitted(frame.toImage(), size);
}

QImage audioPicture(const model::Item& item, const QSize& size, FootageProviderImpl* provider,
                    const std::atomic<bool>* cancel)
{
    const qint64 frames = provider->audioFrameCount(item.id, item.footage.path, kWaveformRate);
    if (frames < 0)
        return {};
    // Spreads the whole clip over the picture's columns. For example, 480000 frames in 120 columns
    // gives 4000 samples per peak. A 1000-frame clip in 120 columns gives 8, which the clamp
    // raises to kMinSamplesPerBucket, 256.
    const qint64 bucket = std::max<qint64>(1, frames) / std::max(1, size.width());
    const int samplesPerBucket = int(std::clamp<qint64>(bucket, kMinSamplesPerBucket, std::numeric_limits<int>::max()));
    return waveformPicture(provider->audioPeaks(item.id, item.footage.path, kWaveformRate, samplesPerBucket, cancel),
                           size);
}

} // namespace

double thumbnailTime(const model::FrameRate& rate, double duration)
{
    // An invalid rate falls back to 30/1. The frame index is the floor of a tenth of the duration
    // in frames, and the 1e-6 absorbs rounding just below a whole frame. For example, 30000/1001
    // over 5 s gives floor(14.985) = 14, so the time is 14 * 1001 / 30000 ≈ 0.467 s.
    const bool valid = rate.numerator > 0 && rate.denominator > 0;
    const double numerator = valid ? rate.numerator : 30.0;
    const double denominator = valid ? rate.denominator : 1.0;
    const double frame = std::floor(numerator * duration * 0.1 / denominator + 1e-6);
    return std::isfinite(frame) ? frame * denominator / numerator : 0.0;
}

QImage makeThumbnail(const model::ProjectSnapshot& snapshot, model::Id itemId, const QSize& size,
                     FootageProviderImpl* provider, const CompositionRenderer& renderer,
                     const std::atomic<bool>* cancel)
{
    const model::Item* item = snapshot.itemById(itemId);
    if (!item || !size.isValid() || size.isEmpty())
        return {};
    switch (item->type) {
    case model::ItemTypeFolder:
        return {};
    case model::ItemTypeSolid:
        return solidPicture(*item, size);
    case model::ItemTypeComposition:
        return compositionPicture(snapshot, *item, size, renderer, cancel);
    case model::ItemTypeFootage:
        break;
    }
    if (item->footage.missing || !provider)
        return {};
    // Footage with video, unless its kind is audio, shows a frame. Everything else is drawn as a
    // waveform.
    if (item->footage.hasVideo && item->footage.kind != model::FootageKindAudio)
        return footageFramePicture(*item, size, provider, cancel);
    return audioPicture(*item, size, provider, cancel);
}

QImage waveformPicture(const QList<media::AudioPeak>& peaks, const QSize& size)
{
    if (peaks.isEmpty() || !size.isValid() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(200, 200, 200));
    const int width = size.width();
    const double half = size.height() / 2.0;
    const qsizetype count = peaks.size();
    for (int x = 0; x < width; ++x) {
        // Each column takes the peak at its share of the list. For example, 100 peaks over 50
        // columns take every second peak, while 10 peaks over 50 columns repeat each peak for five
        // columns.
        const qsizetype i = std::min<qsizetype>(qsizetype(double(x) / width * double(count)), count - 1);
        const double hi = std::clamp(double(peaks[i].max), -1.0, 1.0);
        const double lo = std::clamp(double(peaks[i].min), -1.0, 1.0);
        // A value of 1 maps to the top row and -1 to the bottom row.
        const double y1 = half - half * hi;
        // The line is at least one pixel tall, so silence still shows as a line.
        const double y2 = std::max(y1 + 1.0, half - half * lo);
        painter.drawLine(QPointF(x + 0.5, y1), QPointF(x + 0.5, y2));
    }
    return image;
}

} // namespace qv::services
