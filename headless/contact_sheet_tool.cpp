/*
 * Renders a contact sheet: evenly spaced frames from a time range of one composition, drawn as
 * labelled tiles on a single picture. Session::renderContactSheet first prepares the picture
 * source and checks the arguments. It then shrinks the tiles until the sheet fits a 4096-pixel
 * limit. Each frame is rendered, composed over the chosen background, drawn with its label and
 * recorded with its statistics and its change from the previous tile. Warnings and expression
 * errors gathered over all frames go into the answer, which finishPicture completes together with
 * the sheet.
 */
#include "headless/session.h"

#include "core/frame_buffer.h"
#include "headless/arg_reader.h"
#include "headless/headless_text_p.h"
#include "headless/picture_result.h"
#include "headless/picture_source_p.h"
#include "model/composition.h"
#include "model/file/json_reading.h"
#include "model/property_ref.h"
#include "model/timecode.h"

#include <QFont>
#include <QJsonArray>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qv::headless {

namespace {

constexpr int kGap = 8;
constexpr int kLabelHeight = 20;
// A label strip under each tile plus the gap to the next row.
constexpr int kRowExtra = kLabelHeight + kGap;
constexpr int kSheetLimit = 4096;

// Each column takes a tile plus a gap, and each row takes a tile plus the label strip and a gap,
// with one more gap at the right and bottom. For example, 4 columns by 2 rows of 320x180 tiles
// give 4*328+8 = 1320 by 2*208+8 = 424.
QSize sheetSize(const QSize& tile, int columns, int rows)
{
    return QSize(columns * (tile.width() + kGap) + kGap, rows * (tile.height() + kRowExtra) + kGap);
}

// 0 for identical pictures, 1 for black against white everywhere; 0 when they cannot be compared.
double pictureChange(const QImage& previous, const QImage& current)
{
    if (previous.isNull() || previous.size() != current.size())
        return 0.0;
    // Both pictures are converted to three bytes per pixel, so the sum runs over plain channel
    // bytes whatever formats they came in.
    const QImage a = previous.convertToFormat(QImage::Format_RGB888);
    const QImage b = current.convertToFormat(QImage::Format_RGB888);
    const int width = a.width();
    const int height = a.height();
    const qsizetype rowBytes = qsizetype(width) * 3;
    qint64 sum = 0;
    for (int y = 0; y < height; ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (qsizetype i = 0; i < rowBytes; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    // The summed absolute difference is divided by its largest possible value, which is every
    // channel byte differing by 255.
    return double(sum) / (double(height) * width * 3.0 * 255.0);
}

} // namespace

PictureResult Session::renderContactSheet(const QJsonObject& arguments)
{
    PictureSource source;
    QString error;
    if (!preparePictureSource(*this, QStringLiteral("render_contact_sheet"), arguments, &source, &error))
        return pictureFailure(error);
    const model::Composition& comp = *source.composition;
    const model::FrameRate rate = comp.frameRate;

    ArgReader reader(arguments);
    const double start = reader.readTime("start", rate, 0.0);
    const double end = reader.readTime("end", rate, source.lastFrame);
    // The count is held to 2..16, so the count - 1 in the sampling below is never zero. The
    // columns default to the count itself when it is below 5, else 4.
    const int count = int(reader.readInt("count", 8, 2, 16));
    const int columns = int(reader.readInt("columns", count < 5 ? count : 4, 1, 16));
    int tileSize = int(reader.readInt("tile_size", 320, 64, 1024));
    const QString background = reader.readChoice("background", {QStringLiteral("comp"), QStringLiteral("checkerboard")},
                                                 QStringLiteral("comp"));
    if (!reader.ok())
        return pictureFailure(reader.error());
    // The tiny tolerance lets a start or end that falls exactly on 0 or on the duration pass
    // despite rounding.
    if (start < -0.000000001 || end > comp.duration + 0.000000001 || !(start < end)) {
        return pictureFailure(
            headlessText("The range must lie inside the composition (0 to %1 s) with \"start\" before \"end\".")
                .arg(model::formatNumber(comp.duration)));
    }

    const int columnCount = std::min(columns, count);
    // Ceiling division: 10 tiles in 4 columns give 3 rows.
    const int rowCount = (count + columnCount - 1) / columnCount;
    QSize tile = fitToLongEdge(comp.size, tileSize);
    // Shrink the tiles until the whole sheet fits the picture limit.
    for (int step = 0; step < 16; ++step) {
        const QSize sheet = sheetSize(tile, columnCount, rowCount);
        if (std::max(sheet.width(), sheet.height()) <= kSheetLimit || tileSize <= 32)
            break;
        tileSize =
            std::max(int(std::floor(double(tileSize) * kSheetLimit / std::max(sheet.width(), sheet.height()))) - 1, 32);
        tile = fitToLongEdge(comp.size, tileSize);
    }
    const int divisor = services::coveringDivisor(comp.size, tile);

    QImage sheet(sheetSize(tile, columnCount, rowCount), QImage::Format_RGB32);
    // A sheet that cannot be allocated is reported with an empty error text.
    if (sheet.isNull())
        return pictureFailure(QString());
    sheet.fill(qRgb(30, 30, 30));
    QPainter painter(&sheet);
    QFont font(QStringLiteral("Segoe UI"));
    // Where that family is missing, fontconfig's fallback should at least be a sans face.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::PreferAntialias);
    painter.setFont(font);
    painter.setPen(QColor(225, 225, 225));
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    QJsonArray tiles;
    QStringList warnings = source.footageWarnings;
    QHash<model::PropertyRef, QString> expressionErrors;
    QImage previous;
    double largestChange = 0.0;
    for (int i = 0; i < count; ++i) {
        // The samples run from start to end inclusive: with count 8, sample i sits at start +
        // (end-start)*i/7. The tiny offset is added before the time is snapped.
        const double t = snapPictureTime(source, start + (end - start) * i / (count - 1) + 0.000000001);
        const render::RenderResult rendered = renderPictureFrame(*this, source, t, divisor);
        // Stopping is checked before the render error, so a stopped run is reported as cancelled
        // rather than as a failed frame.
        if (source.stopped())
            return pictureFailure(renderCancelledText());
        if (!rendered.error.isEmpty())
            return pictureFailure(rendered.error);
        // A frame of any other size is scaled to exactly the tile size, so every tile fills the
        // same rectangle.
        const core::FrameBuffer frame =
            rendered.image.size() == tile ? rendered.image : rendered.image.scaled(tile.width(), tile.height());
        if (rendered.image.isNull() || frame.isNull()) {
            return pictureFailure(headlessText("The frame at %1 s could not be rendered.").arg(model::formatNumber(t)));
        }

        const int x = kGap + (i % columnCount) * (tile.width() + kGap);
        const int y = kGap + (i / columnCount) * (tile.height() + kRowExtra);
        PictureStatistics statistics;
        const QImage image = composePicture(frame, background, comp.background, &statistics);
        painter.drawImage(x, y, image);
        const qint64 frameNumber = pictureFrameNumber(rate, t);
        // Tiles narrower than 150 pixels are labelled with only the index and the frame number;
        // wider ones also show the timecode.
        const QString label = tile.width() < 150
                                  ? QStringLiteral("%1  f%2").arg(i + 1).arg(frameNumber)
                                  : QStringLiteral("%1   %2   f%3")
                                        .arg(QString::number(i + 1), model::formatTimecode(t, rate, comp.startTimecode),
                                             QString::number(frameNumber));
        painter.drawText(QRect(x, y + tile.height(), tile.width(), kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         label);

        QJsonObject entry{
            {QStringLiteral("index"), i + 1},
            {QStringLiteral("time"), roundDecimals(t, 6)},
            {QStringLiteral("frame"), frameNumber},
            {QStringLiteral("rect"), QJsonArray{x, y, tile.width(), tile.height()}},
            {QStringLiteral("mean_luma"), roundDecimals(statistics.meanLuma, 4)},
            {QStringLiteral("coverage"), roundDecimals(statistics.coverage, 2)},
        };
        // The first tile has no predecessor, so it carries no change entry and does not count
        // towards animates.
        if (i > 0) {
            const double change = pictureChange(previous, image);
            largestChange = std::max(largestChange, change);
            entry.insert(QStringLiteral("change_from_previous"), roundDecimals(change, 5));
        }
        previous = image;
        tiles.append(entry);

        // Messages are kept once each, in the order first seen, after the footage warnings.
        for (const QString& message : rendered.messages) {
            if (!warnings.contains(message))
                warnings.append(message);
        }
        // When a later frame reports an error for the same property, it replaces the earlier one.
        for (auto it = rendered.expressionErrors.constBegin(); it != rendered.expressionErrors.constEnd(); ++it)
            expressionErrors.insert(it.key(), it.value());
    }
    painter.end();

    // "animates" is true once any neighbouring pair of tiles differs by more than 0.0005 of the
    // full range.
    QJsonObject answer{
        {QStringLiteral("comp"), qint64(comp.id)},
        {QStringLiteral("size"), QJsonArray{sheet.width(), sheet.height()}},
        {QStringLiteral("count"), count},
        {QStringLiteral("columns"), columnCount},
        {QStringLiteral("rows"), rowCount},
        {QStringLiteral("tile_size"), QJsonArray{tile.width(), tile.height()}},
        {QStringLiteral("range"), QJsonArray{roundDecimals(start, 6), roundDecimals(end, 6)}},
        {QStringLiteral("animates"), largestChange > 0.0005},
        {QStringLiteral("tiles"), tiles},
    };
    if (!warnings.isEmpty())
        answer.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
    if (!expressionErrors.isEmpty())
        answer.insert(QStringLiteral("expression_errors"), expressionErrorsToJson(source.snapshot, expressionErrors));
    return finishPicture(sheet, arguments, answer, headlessText("contact sheet"), source);
}

} // namespace qv::headless
