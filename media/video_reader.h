// Frames of a video file by index, as premultiplied float frame buffers at a resolution divisor.
#pragma once

#include "media/frame_request.h"

#include <QSize>
#include <QString>

#include <memory>

namespace qv::media {

class DecodeCache;

namespace detail {
struct ReaderCounters;
} // namespace detail

// Decodes forward when the wanted frame is near, seeks when it is far, keeps the last decoded frames and
// shares finished pictures through the decode cache. One call at a time; any thread.
class VideoReader
{
public:
    // Null: the shared decode cache.
    explicit VideoReader(DecodeCache* cache = nullptr);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    bool open(const QString& path);
    // The index is clamped to the frames of the file. A variable-rate stream answers the frame shown at the time the
    // index starts at the average rate, as readFrameAt does.
    FrameResult readFrame(qint64 index, const ReadOptions& options);
    // The frame shown at a time in seconds from the first frame. A variable-rate stream shows the last frame stamped
    // at or before it (the first frame before that); a constant-rate stream the frame of the time's index.
    FrameResult readFrameAt(double seconds, const ReadOptions& options);
    // The stream's rate varies: its frames are found by their own timestamps.
    bool variableFrameRate() const;
    // At least 1 once open; lowered when the file turns out to end a frame or two early.
    qint64 frameCount() const;
    // The first index that fails because the file breaks off well before its stated count; -1 while no such end
    // has been met.
    qint64 decodableEnd() const;
    // After rotation.
    QSize size() const;
    QString errorString() const;

private:
    friend detail::ReaderCounters readerCounters(const VideoReader& reader);

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::media
