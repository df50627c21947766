// The media writer's codec numbers and what this machine can encode with them.
#pragma once

#include <QSize>
#include <QString>

namespace qv::media {

// Stored as ints in output settings; values outside the list are unknown codecs.
enum VideoCodec : int {
    NoVideoCodec = 0,
    H264Codec = 1,
    HevcCodec = 2,
    ProRes422LtCodec = 3,
    ProRes422Codec = 4,
    ProRes422HqCodec = 5,
    ProRes4444Codec = 6,
    QuickTimeAnimationCodec = 7,
    PngCodec = 8,
    JpegCodec = 9,
    TiffCodec = 10,
    GifCodec = 11,
};

enum AudioCodec : int {
    NoAudioCodec = 0,
    AacCodec = 1,
    Pcm16Codec = 2,
    Pcm24Codec = 3,
    PcmFloatCodec = 4,
};

// Whether an output of the codec can be written here: the FFmpeg encoder, or Qt's image writer for sequences.
bool videoEncoderAvailable(int codec);
bool audioEncoderAvailable(int codec);
// "H.264", "ProRes 422 HQ", …; empty for an unknown codec.
QString videoCodecDisplayName(int codec);
bool codecSupportsAlpha(int codec);
// The picture size the encoder works at: even sides for H.264 and HEVC, an even width for ProRes 422.
QSize alignFrameSize(int codec, QSize size);

} // namespace qv::media
