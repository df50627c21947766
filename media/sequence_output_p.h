// Image-sequence frames written in the background through Qt's image writers, under temporary names until the
// whole sequence is committed.
#pragma once

#include "media/media_writer.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace qv::media::detail {

class SequenceOutput
{
public:
    SequenceOutput(const QString& outputPath, const VideoSettings& settings, int permits);
    // Waits for the writes in flight; the caller commits or removes first.
    ~SequenceOutput();
    SequenceOutput(const SequenceOutput&) = delete;
    SequenceOutput& operator=(const SequenceOutput&) = delete;

    // Starts writing the frame (already at the settings' size) as frame number n; blocks while the permitted
    // number of writes is in flight. False with the error of an earlier write that failed.
    bool write(const core::FrameBuffer& frame, qint64 frameNumber, QString* error);
    // Waits for every write; false with the first write error.
    bool wait(QString* error);
    // Syncs every written frame, then moves each to its name in frame order. A frame that cannot be synced fails
    // before any moves; the frames before a failed move keep their names.
    bool commit(QString* error);
    // Waits, then deletes every temporary file; frames already committed stay.
    void remove();
    qint64 bytes() const { return m_state->bytes.load(); }

    struct Written
    {
        qint64 frameNumber = 0;
        QString temporaryPath;
        QString framePath;
    };
    struct State
    {
        std::mutex lock;
        // Signalled whenever a write ends.
        std::condition_variable ended;
        int running = 0;
        QList<Written> written;
        QString error;
        std::atomic<qint64> bytes{0};
    };

private:
    QString m_outputPath;
    VideoSettings m_settings;
    std::shared_ptr<State> m_state;
    int m_permits = 1;

    // Holds the state's lock.
    void waitForWrites(std::unique_lock<std::mutex>& lock);
};

} // namespace qv::media::detail
