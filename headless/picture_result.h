// The pictures of render_frame and render_contact_sheet: the result record, statistics, composition over a background,
// size and resolution choice, and the encoding and writing of the finished picture.
#pragma once

#include "services/resolution.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QRect>
#include <QString>

class QColor;
class QJsonArray;
class QSize;

namespace qv::core {
class FrameBuffer;
}

namespace qv::model {
class ProjectSnapshot;
struct PropertyRef;
} // namespace qv::model

namespace qv::headless {

struct PictureSource;

struct PictureResult
{
    QImage image;
    // PNG or JPEG.
    QByteArray bytes;
    QString mimeType;
    QJsonObject answer;
    QString error;

    bool ok() const { return error.isEmpty() && !image.isNull(); }
};

struct PictureStatistics
{
    // 0 to 1, over the composition's background colour.
    double meanLuma = 0.0;
    // Percent of pixels with alpha above 1/255.
    double coverage = 0.0;
    // Null when nothing is covered.
    QRect contentBounds;
};

// An empty message becomes "Nothing to render.".
PictureResult pictureFailure(const QString& message);

PictureStatistics measurePicture(const core::FrameBuffer& picture, const QColor& background);
// choice: "transparent" (straight-alpha ARGB32), "checkerboard" (over grey squares), anything else over the colour.
// statistics, when given, receives measurePicture(picture, compositionColor); over the colour it comes from the same
// pass over the pixels.
QImage composePicture(const core::FrameBuffer& picture, const QString& choice, const QColor& compositionColor,
                      PictureStatistics* statistics = nullptr);
// Reads "output_path", "background", "format" and "quality", encodes, and writes the file when one is named.
// kind names the picture in the write-failure message ("frame", "contact sheet").
// The file is refused when it is the project's own file or footage of the project.
PictureResult finishPicture(const QImage& image, const QJsonObject& arguments, QJsonObject answer, const QString& kind,
                            const PictureSource& source);

// Scaled down so the long edge is at most limit; never enlarged.
QSize fitToLongEdge(const QSize& size, int limit);
// The lowest of quarter, third and half whose scaled composition covers the target, else full.
services::Resolution coveringResolution(const QSize& compositionSize, const QSize& target);

// One {"layer", "name", "path", "error"} per entry.
QJsonArray expressionErrorsToJson(const model::ProjectSnapshot& snapshot,
                                  const QHash<model::PropertyRef, QString>& errors);

} // namespace qv::headless
