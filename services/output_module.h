// What a render-queue item writes: the output module record, its enumerations and names, and the writer codecs it
// chooses.
#pragma once

#include "media/media_codecs.h"

#include <QList>
#include <QSize>
#include <QString>

namespace qv::services {

// Stored as its int; formats 2 to 4 write one file per frame.
enum OutputFormat : int {
    FormatMp4,
    FormatMov,
    FormatPngSequence,
    FormatJpegSequence,
    FormatTiffSequence,
    FormatGif,
    FormatWav,
};

enum EncodeQuality : int {
    QualityLow,
    QualityMedium,
    QualityHigh,
    QualityBest,
};

// The module's own audio choice; the writer's codec comes from OutputModule::writerAudioCodec.
enum OutputAudioCodec : int {
    OutputAudioAac,
    OutputAudioPcm,
};

enum GifPalette : int {
    GifPaletteGlobal,
    GifPalettePerScene,
    GifPalettePerFrame,
};

enum GifDither : int {
    GifDitherNone,
    GifDitherFloydSteinberg,
    GifDitherOrdered,
};

struct OutputModule
{
    OutputFormat format = FormatMp4;
    // As chosen, 0 to 7; see writerVideoCodec for what is written.
    media::VideoCodec codec = media::H264Codec;
    EncodeQuality quality = QualityHigh;
    qint64 bitRate = 0; // bits per second; 0 = not set
    bool alpha = false;
    bool audio = true;
    OutputAudioCodec audioCodec = OutputAudioAac;
    qint64 audioBitRate = 192000;
    int jpegQuality = 90;
    bool sixteenBit = false;
    GifPalette gifPalette = GifPalettePerScene;
    GifDither gifDither = GifDitherFloydSteinberg;
    int gifColors = 256;
    int gifLoopCount = 0;
    float gifAlphaThreshold = 0.5f;
    bool resize = false;
    QSize resizeSize;
    // The template the module came from; empty for a hand-made module.
    QString templateName;

    // Brings the codec, alpha, audio and ranges in line with the format; true when anything changed.
    bool normalize();
    media::VideoCodec writerVideoCodec() const;
    media::AudioCodec writerAudioCodec() const;
    bool hasAlpha() const;
    // Without the dot; empty for an unknown format.
    QString fileExtension() const;
    // "MP4, H.264, AAC", "MOV, ProRes 4444 + Alpha, PCM", "WAV", …
    QString summary() const;

    friend bool operator==(const OutputModule&, const OutputModule&) = default;
};

bool isImageSequence(OutputFormat format);
// The codecs a format allows, its default first; just none for the formats without a codec choice.
QList<int> codecsForFormat(int format);
// "MP4", "QuickTime (MOV)", …; empty for an unknown format.
QString outputFormatName(int format);
// "H.264", "ProRes 422 LT", "Animation", …; empty for none and the sequence codecs.
QString videoCodecName(int codec);

} // namespace qv::services
