/*
 * Turns a rendered float frame buffer into a finished picture. composePicture either keeps the
 * alpha, draws the frame over a checkerboard, or flattens it over a colour, and can also measure
 * mean luma, coverage and the covered rectangle. finishPicture then reads the output arguments,
 * settles the format, encodes PNG or JPEG and writes the file when a path is given. Measurement
 * runs per row across threads, with each row's RowStatistics kept in its own slot and added up
 * afterwards in row order. Smaller helpers pick a reduced size or render resolution and turn
 * expression errors into JSON.
 */
#include "headless/picture_result.h"

#include "core/file_writing.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "core/pooled_image.h"
#include "headless/arg_reader.h"
#include "headless/headless_text_p.h"
#include "headless/picture_source_p.h"
#include "media/png_encoder.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property_ref.h"
#include "services/output_targets.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPainter>
#include <QSize>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qv::headless {

namespace {

// Alpha above this counts as covered.
constexpr float kCoveredAlpha = 1.0f / 255.0f;

// One row's share of the picture: its summed luma, how many pixels are covered, and the first and
// last covered column.
struct RowStatistics
{
    // A sum over the row, not a mean; addRows divides the total by width × height.
    double luma = 0.0;
    qint64 covered = 0;
    // -1 when nothing in the row is covered.
    int left = -1;
    int right = -1;
};

// A NaN sample counts as 0, so one broken pixel cannot turn the whole measure into NaN. Infinities are numbers
// and clamp like any other value.
inline float numberOrZero(float v)
{
    return v == v ? v : 0.0f;
}

#if defined(__SSE2__)
// cmpord of a value with itself is all ones exactly where the lane is not NaN, so the AND zeroes
// NaN lanes and keeps every other lane bit for bit, like numberOrZero.
inline __m128 numbersOrZero(__m128 v)
{
    return _mm_and_ps(v, _mm_cmpord_ps(v, v));
}

// max then min holds each lane to 0..1; NaN lanes must already be gone, which numbersOrZero
// ensures in measureRow.
inline __m128 clampToUnit(__m128 v, __m128 zero, __m128 one)
{
    return _mm_min_ps(one, _mm_max_ps(zero, v));
}
#endif

// The luma of each pixel over the background in doubles, added up in pixel order, so the sum does not depend on
// how the pixel work is done.
RowStatistics measureRow(const float* pixel, int width, const std::array<float, 3>& back)
{
    RowStatistics row;
    const auto cover = [&row](int x) {
        ++row.covered;
        if (row.left < 0)
            row.left = x;
        row.right = x;
    };
    double luma = 0.0;
    int x = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    // _mm_set_ps lists lanes from high to low, so lane 0 is red and lane 3 is 0, leaving the alpha
    // lane of the blend unchanged apart from the clamp.
    const __m128 backV = _mm_set_ps(0.0f, back[2], back[1], back[0]);
    // Lane 0 gets the red weight and lane 1 the green; blue is weighed separately as a scalar.
    const __m128d redGreen = _mm_set_pd(0.7152, 0.2126);
    // This loop consumes every pixel, so x ends at width and the scalar loop below runs only when
    // SSE2 is absent.
    for (; x < width; ++x, pixel += 4) {
        const __m128 v = numbersOrZero(_mm_loadu_ps(pixel));
        // Alpha is broadcast to all four lanes, so one subtraction gives 1 − alpha for each
        // channel.
        const __m128 a = clampToUnit(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)), zero, one);
        // Example: pixel (0.5, 0, 0, 0.5) over white gives (1, 0.5, 0.5), whose luma is 0.2126 +
        // 0.3576 + 0.0361 = 0.6063.
        const __m128 c = clampToUnit(_mm_add_ps(v, _mm_mul_ps(backV, _mm_sub_ps(one, a))), zero, one);
        const __m128d rg = _mm_mul_pd(_mm_cvtps_pd(c), redGreen);
        // movehl moves lanes 2 and 3 down, so lane 0 now holds blue for the double conversion.
        const double b = _mm_cvtsd_f64(_mm_cvtps_pd(_mm_movehl_ps(c, c)));
        // Grouped as red plus green plus weighted blue, the same order as the scalar line below.
        luma += _mm_cvtsd_f64(rg) + _mm_cvtsd_f64(_mm_unpackhi_pd(rg, rg)) + 0.0722 * b;
        if (_mm_cvtss_f32(a) > kCoveredAlpha)
            cover(x);
    }
#endif
    // Same blend and weights one value at a time; NaN becomes 0 before clamping.
    for (; x < width; ++x, pixel += 4) {
        const float a = std::clamp(numberOrZero(pixel[3]), 0.0f, 1.0f);
        const float rest = 1.0f - a;
        const double r = std::clamp(numberOrZero(pixel[0]) + back[0] * rest, 0.0f, 1.0f);
        const double g = std::clamp(numberOrZero(pixel[1]) + back[1] * rest, 0.0f, 1.0f);
        const double b = std::clamp(numberOrZero(pixel[2]) + back[2] * rest, 0.0f, 1.0f);
        luma += 0.2126 * r + 0.7152 * g + 0.0722 * b;
        if (a > kCoveredAlpha)
            cover(x);
    }
    row.luma = luma;
    return row;
}

// The rows added up in row order, so the figures never depend on how rows were split among threads.
PictureStatistics addRows(const std::vector<RowStatistics>& rows, int width)
{
    PictureStatistics statistics;
    double luma = 0.0;
    qint64 covered = 0;
    // minX starts at width and maxX at -1, so the first covered row replaces both.
    int minX = width;
    int maxX = -1;
    int minY = -1;
    int maxY = -1;
    for (int y = 0; y < int(rows.size()); ++y) {
        const RowStatistics& row = rows[size_t(y)];
        luma += row.luma;
        covered += row.covered;
        // A row with nothing covered still adds its luma and count but no bounds.
        if (row.left < 0)
            continue;
        minX = std::min(minX, row.left);
        maxX = std::max(maxX, row.right);
        // The first covered row in order fixes minY; each later covered row moves maxY.
        if (minY < 0)
            minY = y;
        maxY = y;
    }
    // Example: a 4×3 picture with 6 covered pixels gives coverage 6 × 100 / 12 = 50.
    const double pixels = double(width) * double(rows.size());
    // Zero width or no rows returns zeroed statistics instead of dividing by zero.
    if (pixels <= 0.0)
        return statistics;
    statistics.meanLuma = luma / pixels;
    statistics.coverage = double(covered) * 100.0 / pixels;
    // The same rectangle as the buffer's contentBounds at this threshold, found in the same pass.
    if (maxY >= 0)
        statistics.contentBounds = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
    return statistics;
}

QString writeFailure(const QString& kind, const QString& target, const QString& reason)
{
    return headlessText("The %1 could not be written to %2: %3").arg(kind, QDir::toNativeSeparators(target), reason);
}

// Empty text on success, else the tool's message. The file appears complete or not at all.
QString writePictureFile(const QString& target, const QByteArray& bytes, const QString& kind)
{
    // mkpath creates missing parents and succeeds when the folder already exists.
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return headlessText("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder));
    // services::outputFileProblem is asked before anything is written; any text it returns refuses
    // the target.
    if (const QString problem = services::outputFileProblem(target); !problem.isEmpty())
        return writeFailure(kind, target, problem);
    QString reason;
    if (!core::writeFileAtomically(target, bytes, &reason))
        return writeFailure(kind, target, reason);
    return QString();
}

// An opaque grey pattern whose square side is 1/64 of the long edge, at least 4: 1920×1080 gives
// 30, 200×100 gives 4.
QImage checkerboard(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // A null image, for example from an empty size, is returned unchanged and the caller passes it
    // on.
    if (image.isNull())
        return image;
    image.fill(qRgb(204, 204, 204));
    const int side = std::max(4, std::max(size.width(), size.height()) / 64);
    QPainter painter(&image);
    // Odd rows start one square in, which alternates the pattern; squares at the right and bottom
    // edges are cut off by the image.
    for (int row = 0, y = 0; y < size.height(); ++row, y += side) {
        // The top-left square is dark.
        for (int x = (row % 2) * side; x < size.width(); x += 2 * side)
            painter.fillRect(x, y, side, side, QColor(153, 153, 153));
    }
    return image;
}

} // namespace

// The result has no image, so ok() is false even when the message is empty.
PictureResult pictureFailure(const QString& message)
{
    PictureResult result;
    result.error = message.isEmpty() ? headlessText("Nothing to render.") : message;
    return result;
}

// The vector is sized before the threads start, and each thread writes only its own rows' slots.
PictureStatistics measurePicture(const core::FrameBuffer& picture, const QColor& background)
{
    if (picture.isNull())
        return PictureStatistics();
    const std::array<float, 3> back = core::opaqueBackground(background);
    std::vector<RowStatistics> rows(size_t(picture.height()));
    core::parallelRows(picture.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            rows[size_t(y)] = measureRow(picture.constScanLine(y), picture.width(), back);
    });
    return addRows(rows, picture.width());
}

QImage composePicture(const core::FrameBuffer& picture, const QString& choice, const QColor& compositionColor,
                      PictureStatistics* statistics)
{
    // Both keep the picture's alpha in what they show, but the statistics are measured over the
    // composition colour.
    if (choice == QLatin1String("transparent") || choice == QLatin1String("checkerboard")) {
        if (statistics)
            *statistics = measurePicture(picture, compositionColor);
        if (choice == QLatin1String("transparent"))
            return picture.toImage().convertToFormat(QImage::Format_ARGB32);
        QImage image = checkerboard(picture.size());
        if (image.isNull())
            return image;
        QPainter painter(&image);
        // drawImage blends the frame over the squares by its alpha.
        painter.drawImage(0, 0, picture.toImage());
        return image;
    }
    // Without statistics the conversion is left entirely to FrameBuffer.
    if (!statistics)
        return picture.toOpaqueImage(compositionColor);

    // One pass: each row is measured right after it is converted, while it is still in the cache.
    *statistics = PictureStatistics();
    if (picture.isNull())
        return QImage();
    QImage image = core::pooledImage(picture.size(), QImage::Format_RGB888);
    if (image.isNull())
        return image;
    const std::array<float, 3> back = core::opaqueBackground(compositionColor);
    std::vector<RowStatistics> rows(size_t(picture.height()));
    // Row pointers are taken once: QImage::scanLine is not safe to call from several threads.
    uchar* bits = image.bits();
    // Rows may be padded beyond width × 3 bytes, so each row's address uses bytesPerLine.
    const qsizetype bytesPerLine = image.bytesPerLine();
    core::parallelRows(picture.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* row = picture.constScanLine(y);
            core::opaqueRgb8Row(row, picture.width(), back.data(), bits + y * bytesPerLine);
            // Measures the same float row that was just converted, instead of reading the picture
            // a second time.
            rows[size_t(y)] = measureRow(row, picture.width(), back);
        }
    });
    *statistics = addRows(rows, picture.width());
    return image;
}

PictureResult finishPicture(const QImage& image, const QJsonObject& arguments, QJsonObject answer, const QString& kind,
                            const PictureSource& source)
{
    ArgReader reader(arguments);
    const QString outputPath = reader.readText("output_path");
    const bool transparent = reader.readText("background") == QLatin1String("transparent");
    QString format = reader.readChoice("format", {QStringLiteral("jpeg"), QStringLiteral("png")});
    // Quality defaults to 85 and is held to 1..100; only JPEG uses it.
    const int quality = int(reader.readInt("quality", 85, 1, 100));
    if (!reader.ok())
        return pictureFailure(reader.error());
    // An empty message becomes "Nothing to render.".
    if (image.isNull())
        return pictureFailure(QString());

    // The path's extension picks the format when none is given; an explicit format must match it,
    // so "a.JPG" with "png" is refused.
    if (!outputPath.isEmpty()) {
        const QString suffix = QFileInfo(outputPath).suffix().toLower();
        QString suffixFormat;
        if (suffix == QLatin1String("png"))
            suffixFormat = QStringLiteral("png");
        else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
            suffixFormat = QStringLiteral("jpeg");
        else
            return pictureFailure(headlessText("\"output_path\" must be a .png or .jpg file."));
        if (format.isEmpty())
            format = suffixFormat;
        else if (format != suffixFormat)
            return pictureFailure(headlessText("\"format\" (%1) and the extension of \"output_path\" (.%2) disagree.")
                                      .arg(format, suffix));
    }
    // With neither a path nor a format, the picture is PNG when transparent and JPEG otherwise.
    if (format.isEmpty())
        format = transparent ? QStringLiteral("png") : QStringLiteral("jpeg");
    const bool png = format == QLatin1String("png");
    if (transparent && !png)
        return pictureFailure(headlessText("A transparent background needs \"format\": \"png\" (JPEG has no alpha)."));

    QByteArray bytes;
    bool saved = true;
    if (png) {
        bytes = media::encodePng(image);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        saved = image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", quality);
    }
    // The PNG branch never clears saved, so an empty byte array also counts as a failed encode.
    if (!saved || bytes.isEmpty())
        return pictureFailure(headlessText("The picture could not be encoded."));
    answer.insert(QStringLiteral("format"), format);
    answer.insert(QStringLiteral("bytes"), bytes.size());

    // The file is written only after encoding succeeds; "path" goes into the answer only when the
    // write succeeds.
    if (!outputPath.isEmpty()) {
        const QString target = QDir::cleanPath(QFileInfo(outputPath).absoluteFilePath());
        // Compares the cleaned absolute path against the project file and the snapshot's footage.
        const QString input = services::outputOverInputProblem(target, source.projectPath, source.snapshot);
        if (!input.isEmpty())
            return pictureFailure(input);
        // Encoding a large picture takes a while; a stop that came meanwhile still leaves nothing written.
        if (source.stopped())
            return pictureFailure(renderCancelledText());
        const QString problem = writePictureFile(target, bytes, kind);
        if (!problem.isEmpty())
            return pictureFailure(problem);
        answer.insert(QStringLiteral("path"), QDir::toNativeSeparators(target));
    }

    PictureResult result;
    result.image = image;
    result.bytes = bytes;
    result.mimeType = png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
    result.answer = answer;
    return result;
}

// Example: 1920×1080 with limit 640 gives factor 1/3 and 640×360; 4000×10 with limit 100 gives
// 100×1, since no side drops below 1.
QSize fitToLongEdge(const QSize& size, int limit)
{
    const int longEdge = std::max(size.width(), size.height());
    // A limit at or above the long edge keeps the size, so nothing is enlarged.
    if (limit >= longEdge)
        return size;
    const double factor = double(limit) / double(longEdge);
    const auto side = [factor](int length) { return std::max(1, int(std::lround(factor * length))); };
    return QSize(side(size.width()), side(size.height()));
}

services::Resolution coveringResolution(const QSize& compositionSize, const QSize& target)
{
    // Tried from the smallest scale up; the first whose scaled size meets the target in both width
    // and height wins.
    for (const services::Resolution resolution :
         {services::ResolutionQuarter, services::ResolutionThird, services::ResolutionHalf}) {
        const QSize scaled = services::scaledSize(compositionSize, resolution);
        if (scaled.width() >= target.width() && scaled.height() >= target.height())
            return resolution;
    }
    return services::ResolutionFull;
}

QJsonArray expressionErrorsToJson(const model::ProjectSnapshot& snapshot,
                                  const QHash<model::PropertyRef, QString>& errors)
{
    QJsonArray list;
    // The order follows QHash iteration, not the layers' order.
    for (auto it = errors.constBegin(); it != errors.constEnd(); ++it) {
        const model::PropertyRef& ref = it.key();
        // A layer no longer in the snapshot still gets an entry, with an empty name.
        const model::Layer* layer = snapshot.layerById(ref.compId, ref.layerId);
        list.append(QJsonObject{
            {QStringLiteral("layer"), qint64(ref.layerId)},
            {QStringLiteral("name"), layer ? snapshot.layerDisplayName(*layer) : QString()},
            {QStringLiteral("path"), ref.path},
            {QStringLiteral("error"), it.value()},
        });
    }
    return list;
}

} // namespace qv::headless
