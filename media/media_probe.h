// What a footage file holds: streams, sizes, rates, durations, codecs and a one-line description.
#pragma once

#include "model/frame_rate.h"

#include <QString>

namespace qv::media {

struct Ratio
{
    int numerator = 1;
    int denominator = 1;
};

struct MediaInfo
{
    QString path;          // as passed in
    QString canonicalPath; // the file key's path
    qint64 fileSize = -1;
    qint64 modified = 0;
    int kind = 0; // MediaKind
    QString formatName;
    double duration = 0.0;          // seconds: the longest of container, video and audio
    double containerDuration = 0.0; // seconds, 0 when unknown
    double startTime = 0.0;
    bool hasVideo = false;
    bool hasAudio = false;

    int videoStream = -1;
    int width = 0; // after rotation
    int height = 0;
    int codedWidth = 0;
    int codedHeight = 0;
    Ratio sampleAspect; // after rotation
    model::FrameRate frameRate;
    bool variableFrameRate = false;
    qint64 frameCount = 0;
    qint64 countedFrames = 0; // the stream's own frame count, 0 when it has none
    double videoDuration = 0.0;
    QString videoCodec;
    QString videoCodecLongName;
    QString videoProfile;
    QString pixelFormat;
    int bitDepth = 8;
    bool hasAlpha = false;
    int rotation = 0; // degrees clockwise
    qint64 videoBitRate = 0;

    int audioStream = -1;
    QString audioCodec;
    int sampleRate = 0;
    int channels = 0;
    QString channelLayout;
    double audioDuration = 0.0;
    qint64 audioSampleCount = 0;
    qint64 audioBitRate = 0;

    QString description;
    QString error; // empty when the file can be used
};

// Images by suffix go to the image probe, never through FFmpeg.
MediaInfo probeMedia(const QString& path);

// "H.264" for "h264", "PCM" for every "pcm_…", else the name itself.
QString codecDisplayName(const QString& name);
// "0:00:10.010".
QString durationText(double seconds);

} // namespace qv::media
