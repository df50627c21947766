// Tiny media files written by the tests themselves (FFmpeg's libraries and Qt), and ffprobe as their
// independent reader.
#pragma once

#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace qv::core {
class FrameBuffer;
} // namespace qv::core

namespace qv::test {

struct VideoFixture
{
    int width = 64;
    int height = 48;
    int frames = 10;
    int rateNumerator = 30;
    int rateDenominator = 1;
    QString encoder = QStringLiteral("libx264");
    QString muxer{};  // empty: chosen by FFmpeg from the suffix ("mp4", "mpegts", "mov", …)
    int rotation = 0; // degrees clockwise that turn the picture upright, stored as a display matrix
    int gop = 12;
    // Private options of the encoder, for example {"bf", "2"}. libx264 defaults to lossless and no B-frames.
    QMap<QString, QString> encoderOptions{};
    bool withAudio = false;      // a stereo AAC track as long as the video
    double audioAmplitude = 0.5; // of the track's 440 Hz sine on the first channel; the second has half of it
    QString pixelFormat{};       // FFmpeg's name, for example "yuv420p10le"; empty: yuv420p for libx264
    // Frame i's picture, alpha included (give an encoder and pixel format that keep it); null: frameIdPicture.
    QImage (*picture)(int index, int width, int height) = nullptr;
};

// Frame i shows its index as eight blocks along the top half (bit k of i white in block k, black
// otherwise) over a mid-grey lower half.
QImage frameIdPicture(int index, int width, int height);
// frameIdPicture with its lower half in the given colour instead of grey: a re-export that looks different.
QImage frameIdPictureOnFloor(int index, int width, int height, const QColor& floor);
// The index a decoded frame of writeVideo shows; -1 when the blocks cannot be told apart.
int frameIdOf(const core::FrameBuffer& frame);

bool writeVideo(const QString& path, const VideoFixture& fixture, QString* error = nullptr);

// A variable-rate clip as phones and screen recorders make: frames 0 .. 59 at 30 fps, then 60 .. 119 at 15 fps
// (6 s, frame 60 at 2 s), 64 x 48, each showing its index as frameIdPicture draws it. Re-timed by the ffmpeg
// program; the container follows the suffix (".mp4", ".mkv"). A missing ffmpeg fails the calling test.
bool writeTwoRateVideo(const QString& path, QString* error = nullptr);
// The timestamp in seconds of frame i of writeTwoRateVideo.
double twoRateFrameTime(int index);

struct AudioFixture
{
    int sampleRate = 48000;
    int channels = 2;
    double seconds = 0.25;
    double frequency = 440.0;
    QString encoder = QStringLiteral("pcm_s16le"); // "aac", "flac", …
    QString muxer{};                               // empty: from the suffix ("wav", "adts", "flac", "ipod", …)
    bool coverArt = false;                         // an attached PNG picture stream, as music files carry
    // Timestamps jump forward by gapSeconds at the first packet from gapAt seconds on (containers that keep
    // timestamps, such as Matroska).
    double gapAt = -1.0;
    double gapSeconds = 0.0;
};

// A sine of the frequency, channel c at amplitude 0.5 / (c + 1).
bool writeAudio(const QString& path, const AudioFixture& fixture, QString* error = nullptr);

// A picture with colour varying along both axes; alpha falls off to the right when asked.
QImage testPicture(int width, int height, bool alpha = false);
bool writeImage(const QString& path, const QImage& image, const char* format = nullptr, int quality = -1);
// A JPEG whose EXIF orientation tag says how to turn it (6: 90 degrees clockwise).
bool writeJpegWithOrientation(const QString& path, const QImage& image, int orientation);
// A valid 1 x 1 PNG whose header announces the given size instead.
bool writePngAnnouncing(const QString& path, int width, int height);
// An SVG of the given document size with a red square in the middle.
bool writeSvg(const QString& path, double width, double height);
bool writeText(const QString& path, const QByteArray& bytes);
// The whole file; empty when it cannot be read.
QByteArray readBytes(const QString& path);

// ffprobe's -show_streams -show_format answer as JSON, with extra options before the path ("-count_frames").
// A missing ffprobe fails the calling test.
QJsonObject ffprobe(const QString& path, const QStringList& options = {});
// The first stream of a codec type ("video", "audio") in an ffprobe answer.
QJsonObject ffprobeStream(const QJsonObject& probe, const QString& type);
// The largest magnitude among the samples of the file's first audio stream as the ffmpeg program decodes it (full
// scale 1); 0 for silence, -1 when there is no sound to decode. A missing ffmpeg fails the calling test.
double loudestSample(const QString& path);
// Every frame of the file's first video stream as the ffmpeg program decodes it, at the stream's size; empty when it
// cannot be decoded. A missing ffmpeg fails the calling test.
QList<QImage> decodedFrames(const QString& path);

} // namespace qv::test
