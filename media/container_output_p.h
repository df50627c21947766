// The FFmpeg side of a container output: encoders, muxer, frame and audio encoding and the trailer.
#pragma once

#include "media/output_file_p.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace qv::core {
class FrameBuffer;
} // namespace qv::core

namespace qv::media {
struct AudioSettings;
struct VideoSettings;
} // namespace qv::media

namespace qv::media::detail {

// Every call runs on the writer's encoder thread except acquireFrame and convertFrame, which the writer's caller
// runs on a frame of its own while earlier frames encode. Errors are reported through error and end the output.
class ContainerOutput
{
public:
    ContainerOutput() = default;
    ~ContainerOutput();
    ContainerOutput(const ContainerOutput&) = delete;
    ContainerOutput& operator=(const ContainerOutput&) = delete;

    // temporaryPath is created exclusively; outputPath names the output in messages. description receives the
    // encoder names joined with " + ".
    bool open(const char* muxer, const QString& temporaryPath, const QString& outputPath, const VideoSettings& video,
              const AudioSettings& audio, QSize encoderSize, QString* description, QString* error);
    // A writable encoder frame out of the few the output owns; waits while every one is still being encoded.
    AVFrame* acquireFrame(QString* error);
    // The frame at the settings' size into an acquired encoder frame.
    bool convertFrame(const core::FrameBuffer& frame, AVFrame* target, QString* error) const;
    // Encodes an acquired frame and gives it back; timestamp in frames. After a failure every later frame fails.
    bool sendFrame(AVFrame* frame, qint64 timestamp, QString* error);
    // Gives back an acquired frame unsent.
    void releaseFrame(AVFrame* frame);
    bool hasAudio() const { return m_audioContext != nullptr; }
    // Interleaved stereo floats; whole encoder frames are sent, the rest waits for more audio or finish.
    bool writeAudio(const float* samples, qint64 frames, QString* error);
    // Flushes the encoders, writes the trailer and closes the file.
    bool finish(QString* error);
    // Frees everything; harmless twice.
    void release();

    qint64 position() const { return m_file.position(); }
    int audioFrameSize() const { return m_audioFrameSize; }
    qint64 audioTimestamp() const { return m_audioTimestamp; }
    qint64 bufferedAudioFrames() const { return qint64(m_audio.size() - m_audioHead) / 2; }

private:
    bool send(AVCodecContext* context, AVStream* stream, AVFrame* frame, QString* error);
    bool drainAudio(bool flush, QString* error);
    void convertAudio(qint64 frames);

    QString m_fileName;
    OutputFile m_file;
    AVFormatContext* m_format = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    AVCodecContext* m_videoContext = nullptr;
    AVCodecContext* m_audioContext = nullptr;
    // Encoder frames: converting one overlaps encoding another.
    std::vector<AVFrame*> m_videoFrames;
    std::vector<AVFrame*> m_freeFrames;
    std::mutex m_framesMutex;
    std::condition_variable m_frameFreed;
    bool m_videoFailed = false;
    AVFrame* m_audioFrame = nullptr;
    AVPacket* m_packet = nullptr;
    QColor m_background;
    // Grows at the end, consumed from m_audioHead; compacted once the consumed part dominates.
    std::vector<float> m_audio;
    size_t m_audioHead = 0;
    qint64 m_audioTimestamp = 0;
    int m_audioFrameSize = 1024;
};

} // namespace qv::media::detail
