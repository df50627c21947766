// The device output over Qt Multimedia, reached only through createAudioOutput.
#include "services/audio_output.h"

#include "services/audio_conversion.h"
#include "services/null_audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace qv::services {

namespace {

// This caps the frames converted per pull, which also bounds m_conversion.
constexpr int kMaxFramesPerRead = 16384;
// 60,000 microseconds is 60 ms of sink buffer.
constexpr qint64 kSinkBufferMicroseconds = 60000;

AudioSampleType sampleTypeOf(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return AudioSampleType::UInt8;
    case QAudioFormat::Int16:
        return AudioSampleType::Int16;
    case QAudioFormat::Int32:
        return AudioSampleType::Int32;
    case QAudioFormat::Float:
        return AudioSampleType::Float;
    default:
        return AudioSampleType::Unknown;
    }
}

// The sink reads from this on the audio system's thread; the engine's thread swaps the source.
class PullDevice final : public QIODevice
{
public:
    // The frame count and resampler are reset, so a restarted output begins at position 0 with
    // fresh phase.
    void setup(AudioSource source, const QAudioFormat& format, int sourceRate)
    {
        const std::lock_guard lock(m_mutex);
        m_source = std::move(source);
        m_format = format;
        m_sourceRate = sourceRate;
        m_framesWritten.store(0);
        m_resampler.reset();
    }

    // Waits for a pull under way, so the source is never called after this returns.
    void dropSource()
    {
        // The source is moved out under the lock, which waits for any readData in progress. It is
        // destroyed only after the lock is released.
        AudioSource dropped;
        {
            const std::lock_guard lock(m_mutex);
            dropped = std::move(m_source);
            m_source = nullptr;
        }
    }

    qint64 framesWritten() const { return m_framesWritten.load(); }

    bool isSequential() const override { return true; }
    // A large constant tells the sink data is always there; samples are generated on demand.
    qint64 bytesAvailable() const override { return 1048576; }

protected:
    qint64 writeData(const char*, qint64) override { return 0; }

    qint64 readData(char* data, qint64 maxSize) override
    {
        const std::lock_guard lock(m_mutex);
        const int bytesPerFrame = m_format.bytesPerFrame();
        if (bytesPerFrame <= 0)
            return 0;
        // The frame count is limited by what fits in maxSize and by kMaxFramesPerRead.
        const int frames = int(std::min<qint64>(maxSize / bytesPerFrame, kMaxFramesPerRead));
        if (frames <= 0)
            return 0;
        m_conversion.resize(std::size_t(frames) * 2);
        const int deviceRate = m_format.sampleRate();
        if (deviceRate == m_sourceRate) {
            // The buffer is zeroed first, so an absent source plays silence.
            std::fill(m_conversion.begin(), m_conversion.end(), 0.0f);
            if (m_source)
                m_source(m_conversion.data(), frames);
        } else {
            // ratio is source rate over device rate, e.g. 44100 to 48000 gives 0.91875.
            resampleLinear(m_resampler, double(m_sourceRate) / deviceRate, frames, m_source, m_conversion.data());
        }
        convertStereoFrames(m_conversion.data(), frames, m_format.channelCount(), sampleTypeOf(m_format.sampleFormat()),
                            data);
        // Counted in device frames, which is what playedPosition expects.
        m_framesWritten.fetch_add(frames);
        return qint64(frames) * bytesPerFrame;
    }

private:
    std::mutex m_mutex;
    AudioSource m_source;
    QAudioFormat m_format;
    int m_sourceRate = 48000;
    std::atomic<qint64> m_framesWritten{0};
    std::vector<float> m_conversion;
    LinearResampler m_resampler;
};

class QtAudioOutput final : public AudioOutput
{
public:
    explicit QtAudioOutput(const QAudioDevice& device) : m_device(device) {}
    ~QtAudioOutput() override { stop(); }

    bool start(int sampleRate, AudioSource source) override
    {
        stop();
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
        // Stereo float is tried first, then stereo Int16, then the device's preferred format. That
        // format may differ in rate and channels, which the resampler and convertStereoFrames
        // absorb.
        if (!m_device.isFormatSupported(format)) {
            format.setSampleFormat(QAudioFormat::Int16);
            if (!m_device.isFormatSupported(format))
                format = m_device.preferredFormat();
        }
        // A format that convertStereoFrames cannot write is rejected.
        if (format.sampleRate() < 1 || format.channelCount() < 1 ||
            sampleTypeOf(format.sampleFormat()) == AudioSampleType::Unknown)
            return false;

        // The pull device is set up before the sink starts, so the first pull sees the new source.
        m_pull.setup(std::move(source), format, sampleRate);
        m_pull.open(QIODevice::ReadOnly);
        m_format = format;
        m_sink = std::make_unique<QAudioSink>(m_device, format);
        m_sink->setBufferSize(format.bytesForDuration(kSinkBufferMicroseconds));
        m_sink->start(&m_pull);
        if (m_sink->error() == QAudio::NoError) {
            m_lastPosition = 0.0;
            return true;
        }
        // On failure, everything is torn down and the source dropped so it is never called again.
        m_sink.reset();
        m_pull.close();
        m_pull.dropSource();
        return false;
    }

    void stop() override
    {
        if (!m_sink)
            return;
        // The position is saved before teardown, so position() after stop keeps the last heard
        // time.
        m_lastPosition = played();
        m_sink->stop();
        m_sink.reset();
        m_pull.close();
        m_pull.dropSource();
    }

    void suspend() override
    {
        if (m_sink)
            m_sink->suspend();
    }

    void resume() override
    {
        if (m_sink)
            m_sink->resume();
    }

    bool isActive() const override { return m_sink != nullptr; }
    double position() override { return m_sink ? played() : m_lastPosition; }
    QString deviceName() const override { return m_device.description(); }
    bool isNull() const override { return false; }
    int pullTimeoutMs() const override { return 4; }

private:
    double played()
    {
        m_lastPosition = playedPosition(m_pull.framesWritten(), m_format.sampleRate(), m_sink->bufferSize(),
                                        m_sink->bytesFree(), m_format.bytesPerFrame(), m_lastPosition);
        return m_lastPosition;
    }

    QAudioDevice m_device;
    QAudioFormat m_format;
    PullDevice m_pull;
    std::unique_ptr<QAudioSink> m_sink;
    double m_lastPosition = 0.0;
};

} // namespace

std::unique_ptr<AudioOutput> createAudioOutput(const QString& deviceId)
{
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    // With no output devices, a null output stands in.
    if (outputs.isEmpty())
        return std::make_unique<NullAudioOutput>();
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!deviceId.isEmpty()) {
        // A matching id overrides the default; if several match, the last one wins.
        for (const QAudioDevice& output : outputs) {
            if (QString::fromUtf8(output.id()) == deviceId)
                device = output;
        }
    }
    if (device.isNull())
        return std::make_unique<NullAudioOutput>();
    return std::make_unique<QtAudioOutput>(device);
}

} // namespace qv::services
