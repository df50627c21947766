// The audio of a footage file as interleaved stereo float at the project's rate, and its waveform peaks.
#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <memory>

namespace qv::media {

namespace detail {
struct ReaderCounters;
} // namespace detail

// One waveform bucket over both channels; min <= 0 <= max.
struct AudioPeak
{
    float min = 0.0f;
    float max = 0.0f;
};

// Reads at any sample position: consecutive reads continue the decode, other reads seek sample-exactly.
// One call at a time; any thread.
class AudioReader
{
public:
    AudioReader();
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    // rate 0 or less: the source's own rate.
    bool open(const QString& path, int rate);
    // Fills out (room for 2 x count floats) from the position in output frames, which may be negative;
    // what is not delivered stays silent. Frames delivered, or -1 on failure.
    qint64 read(qint64 position, qint64 count, float* out, const std::atomic<bool>* cancel = nullptr);
    // Length in output frames.
    qint64 sampleCount() const;
    // Empty on failure or cancellation.
    QList<AudioPeak> peaks(int samplesPerBucket, const std::atomic<bool>* cancel = nullptr);
    QString errorString() const;

private:
    friend detail::ReaderCounters readerCounters(const AudioReader& reader);

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::media
