// The built-in animated GIF encoder: settings and the writer that turns RGBA8888 frames into a GIF89a file.
#pragma once

#include <QString>

#include <memory>

class QImage;

namespace qv::media {

struct GifSettings
{
    int width = 0;  // 1..65535
    int height = 0; // 1..65535
    int frameRateNumerator = 30;
    int frameRateDenominator = 1;
    int paletteMode = 1;         // 0 one palette for the file, 1 a palette per scene, 2 a palette per frame
    int ditherMode = 1;          // 0 none, 1 Floyd-Steinberg, 2 ordered
    int colours = 256;           // per palette, used clamped to 2..256
    int loopCount = 0;           // 0 or less forever, 1 once, n times otherwise
    float alphaThreshold = 0.5f; // applied by the caller before frames arrive
    bool alpha = false;          // keep transparency (alpha 0 pixels)
};

class GifWriter
{
public:
    static constexpr qint64 kDefaultMemoryBudget = 402653184; // 384 MiB of pending frames before they spool

    // memoryBudget: bytes of pending frames kept in memory; the rest goes to a spool file beside the output.
    explicit GifWriter(qint64 memoryBudget = kDefaultMemoryBudget);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Creates the file; fails when it exists.
    bool open(const QString& path, const GifSettings& settings, QString* error = nullptr);
    // A QImage::Format_RGBA8888 frame of the settings' size; alpha 0 is transparent, any other alpha opaque.
    bool addFrame(const QImage& frame, QString* error = nullptr);
    // Writes what is pending and the trailer and closes the file.
    bool finish(QString* error = nullptr);
    // Drops pending frames and the spool and closes the file; the caller deletes it.
    void abort();
    qint64 bytesWritten() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::media
