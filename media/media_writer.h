// Output settings and the writer that turns rendered frames and audio into a container file, an image sequence
// or an animated GIF, giving the output its final name only once it is complete.
#pragma once

#include "media/media_codecs.h"
#include "model/frame_rate.h"

#include <QColor>
#include <QString>

#include <memory>

namespace qv::core {
class FrameBuffer;
} // namespace qv::core

namespace qv::media {

struct VideoSettings
{
    VideoCodec codec = NoVideoCodec;
    int width = 0;
    int height = 0;
    model::FrameRate frameRate;
    int quality = 2;               // 0..3, picks the automatic bit rate of H.264 and HEVC
    qint64 bitRate = 0;            // bits per second for H.264 and HEVC; 0 or less: automatic
    int keyframeInterval = 0;      // frames, H.264 and HEVC; 0 or less: automatic
    bool alpha = false;            // codecs with alpha only
    QColor background = Qt::black; // under the picture when alpha is not kept
    bool sixteenBit = false;       // PNG and TIFF sequences
    int jpegQuality = 90;
    qint64 firstFrameNumber = 0; // number of an image sequence's first file
    int rotation = 0;            // display rotation in degrees, a multiple of 90, stored in containers
    int gifPaletteMode = 1;
    int gifDitherMode = 1;
    int gifColours = 256;
    int gifLoopCount = 0;
    float gifAlphaThreshold = 0.5f; // a GIF pixel below this alpha becomes transparent
};

// The writer always receives interleaved stereo 32-bit float audio.
struct AudioSettings
{
    AudioCodec codec = NoAudioCodec;
    int sampleRate = 48000;  // 8000..192000 Hz
    qint64 bitRate = 192000; // AAC only
};

// The path of frame n of an image sequence: a bracketed run of '#' becomes n padded to the run's length
// ("shot_[####].png" → "shot_0007.png"); without one, "_" and n padded to 5 digits go before the suffix.
QString sequenceFramePath(const QString& outputPath, qint64 frameNumber);

// Use from one thread at a time: open, then per frame writeFrame and writeAudio up to that frame's end, then
// finish. Every failure is kept as the first error and ends the output.
class MediaWriter
{
public:
    MediaWriter();
    // Cancels an open, unfinished output.
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    bool open(const QString& path, const VideoSettings& video, const AudioSettings& audio);
    // Any size: the frame is scaled to the settings' size. The buffer just written, passed again, is not
    // converted again for a container's encoder: its conversion is reused.
    bool writeFrame(const core::FrameBuffer& frame);
    // frames stereo sample frames, 2 x frames floats, left then right.
    bool writeAudio(const float* samples, qint64 frames);
    bool finish();
    // Abandons an open, unfinished output and removes what it wrote; an older file at the path stays.
    void cancel();

    QString errorString() const;
    // "libx264 + aac", "Qt PNG", "gif (built in)".
    QString encoderDescription() const;
    // So far, or the final size once finished.
    qint64 bytesWritten() const;
    // Frames whose encoder conversion was reused from the frame before.
    qint64 framesRepeated() const;

    class Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace qv::media
