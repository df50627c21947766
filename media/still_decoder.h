// Reading one still image or SVG drawing as a footage frame.
#pragma once

#include "media/frame_request.h"

#include <QSize>

namespace qv::media {

// A valid, non-empty target fixes the picture's size; otherwise the file's size reduced by the divisor.
// JPEGs reduce while they decode when the reduction is at least two each way.
FrameResult decodeStill(const QString& path, const ReadOptions& options, const QSize& target = QSize());

} // namespace qv::media
