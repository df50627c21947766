// Decoded footage for the renderer: shared video readers, a store of stills, sequences and audio readers.
#pragma once

#include "model/id.h"
#include "render/footage_provider.h"

#include <QList>

#include <functional>
#include <memory>

class QObject;
class QSize;
class QString;

namespace qv::media {
struct AudioPeak;
} // namespace qv::media

namespace qv::services {

namespace detail {
struct ProviderAccess;
} // namespace detail

// The resolution divisor (1 to 16) at which a picture of native size is decoded to be drawn at requested;
// 1 when either size is empty or invalid.
int decodeDivisor(const QSize& native, const QSize& requested);

// Called at once from render workers, the render-queue thread, the audio feeder and thumbnail jobs. One mutex
// guards the tables; opening, decoding and sequence detection run outside it.
class FootageProviderImpl : public render::FootageProvider
{
public:
    static constexpr qint64 kDefaultStillBudget = 268435456;

    // Receives each file's first warning on the receiver's context thread.
    using WarningReceiver = std::function<void(model::Id itemId, const QString& path, const QString& message)>;

    // readersPerFile 0 or less: the processor count, at least 2.
    explicit FootageProviderImpl(int readersPerFile = 0, qint64 stillBudget = kDefaultStillBudget);
    // Releases the tables without waiting; no call may be running.
    ~FootageProviderImpl() override;
    FootageProviderImpl(const FootageProviderImpl&) = delete;
    FootageProviderImpl& operator=(const FootageProviderImpl&) = delete;

    core::FrameBuffer frame(const model::Item& item, double time, const QSize& targetSize,
                            const std::atomic<bool>* cancel) override;
    core::FrameBuffer frameWithFault(const model::Item& item, double time, const QSize& targetSize,
                                     const std::atomic<bool>* cancel, render::FootageFault* fault) override;
    void audio(const model::Item& item, qint64 startFrame, int frameCount, int sampleRate, float* output) override;
    // Opens a reader of the file when none was opened yet.
    bool variableFrameRate(const model::Item& item) override;

    // Drops the readers, stored frames, sequence description and failure marks of one file. Readers lent out
    // at the time are destroyed when they come back.
    void forgetFile(const QString& path);
    void purge();
    // From now on frames are null, audio is silent and returned readers are closed; then purges.
    void shutdown();

    // A null context clears the receiver; warnings queued before stay with the old context.
    void setWarningReceiver(QObject* context, WarningReceiver receiver);

    int readersPerFile() const;

    // The file's audio at sampleRate through its shared entry (opened once, a failure warned once): the length in
    // frames, -1 when it cannot be read; and its peaks, empty when it cannot be read or the read was cancelled.
    qint64 audioFrameCount(model::Id itemId, const QString& path, int sampleRate);
    QList<media::AudioPeak> audioPeaks(model::Id itemId, const QString& path, int sampleRate, int samplesPerBucket,
                                       const std::atomic<bool>* cancel);

private:
    friend struct detail::ProviderAccess;

    struct AudioEntry;
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::services
