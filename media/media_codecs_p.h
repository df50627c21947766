// The codec tables behind the media writer: encoder names, encoder configuration and the H.264/HEVC probe.
#pragma once

#include <QSize>
#include <QtGlobal>

struct AVCodec;
struct AVCodecContext;

namespace qv::media {
struct VideoSettings;
} // namespace qv::media

namespace qv::media::detail {

inline bool isH26x(int codec)
{
    return codec == 1 || codec == 2;
}

inline bool isProRes(int codec)
{
    return codec >= 3 && codec <= 6;
}

inline bool isContainerVideo(int codec)
{
    return codec >= 1 && codec <= 7;
}

inline bool isImageSequence(int codec)
{
    return codec >= 8 && codec <= 10;
}

// FFmpeg's encoder for the codec, or null when the codec has none.
const char* videoEncoderName(int codec);
const char* audioEncoderName(int codec);
// Qt's image format of a sequence codec ("png", "jpeg", "tiff"), or null.
const char* imageFormatName(int codec);

// Bits per second for H.264 and HEVC: the settings' rate, or one picked by quality, size and frame rate.
qint64 videoBitRate(const VideoSettings& settings, QSize encoderSize);
// Size, rates, pixel format, colour and the encoder's options, ready for avcodec_open2.
void configureVideoCodec(AVCodecContext* context, const AVCodec* encoder, const VideoSettings& settings,
                         QSize encoderSize);
// Once per process and codec: 1 when the H.264 or HEVC encoder encodes a short clip, else 0.
int encoderSupport(int codec);

} // namespace qv::media::detail
