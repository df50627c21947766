/*
 * AudioFeeder mixes a composition's sound on a background thread in blocks of kBlockFrames,
 * keeping up to one second buffered ahead of the read position. read() hands frames out of that
 * buffer to any thread. The buffer, its start, the read position, the reset counter and the stop
 * flag are shared under one mutex. m_space wakes the mixer when room frees up or stop is set, and
 * m_data wakes a waiting reader. The mixer renders with the lock released and drops its block if a
 * read cleared or moved the buffer in the meantime.
 */
#include "services/audio_feeder.h"

#include "render/renderer.h"

#include <algorithm>
#include <chrono>

namespace qv::services {

AudioFeeder::AudioFeeder(Parameters parameters) : m_parameters(std::move(parameters))
{
    // The thread starts only once every member is initialised, since run reads them at once.
    m_thread = std::thread([this] { run(); });
}

AudioFeeder::~AudioFeeder()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // Both conditions are signalled so a waiting mixer and a waiting reader both wake and see the
    // stop flag.
    m_space.notify_all();
    m_data.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void AudioFeeder::run()
{
    std::vector<float> block(std::size_t(kBlockFrames) * 2);
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto bufferedAhead = [this] { return m_bufferStart + qint64(m_buffer.size() / 2) - m_readPosition; };
        // Mixing resumes once less than sampleRate frames, one second, lie ahead of the reader.
        m_space.wait(lock, [&] { return m_stop || bufferedAhead() < m_parameters.sampleRate; });
        if (m_stop)
            return;
        const qint64 p = m_bufferStart + qint64(m_buffer.size() / 2);
        // The reset count is captured so a read that cleared the buffer while the lock was
        // released makes this block stale.
        const qint64 resets = m_resets;
        lock.unlock();
        renderBlock(p, block.data());
        lock.lock();
        if (m_resets == resets && m_bufferStart + qint64(m_buffer.size() / 2) == p)
            m_buffer.insert(m_buffer.end(), block.begin(), block.end());
        m_data.notify_all();
    }
}

void AudioFeeder::renderBlock(qint64 p, float* block) const
{
    // The block is zeroed first, so frames past the end of a non-looping range stay silent.
    std::fill(block, block + qint64(kBlockFrames) * 2, 0.0f);
    const qint64 rangeFrames = m_parameters.rangeFrames;
    if (rangeFrames < 1)
        return;
    qint64 i = 0;
    while (i < kBlockFrames) {
        qint64 d = p + m_parameters.startOffset + i;
        if (m_parameters.loop) {
            // Looping wraps d into [0, rangeFrames), including negative start offsets.
            d %= rangeFrames;
            if (d < 0)
                d += rangeFrames;
        } else if (d >= rangeFrames) {
            break;
        }
        // A piece stops at the range end, so a loop continues from the range start on the next
        // pass.
        const qint64 count = std::min<qint64>(rangeFrames - d, kBlockFrames - i);
        float* piece = block + 2 * i;
        render::Renderer::mixAudio(m_parameters.evaluator, m_parameters.snapshot, m_parameters.compId,
                                   m_parameters.rangeStart + double(d) / m_parameters.sampleRate, int(count),
                                   m_parameters.sampleRate, piece, m_parameters.provider);
        for (qint64 j = 0; j < count; ++j) {
            // g is the distance to the nearest of playback start, range start and range end. Below
            // kFadeFrames it scales the gain linearly, e.g. the first played frame gets 1/256.
            const qint64 g = std::min({p + i + j + 1, d + j + 1, rangeFrames - d - j});
            if (g < kFadeFrames) {
                const float gain = float(g) / kFadeFrames;
                piece[2 * j] *= gain;
                piece[2 * j + 1] *= gain;
            }
        }
        i += count;
    }
}

void AudioFeeder::read(float* out, int frames, int waitMs)
{
    if (frames <= 0)
        return;
    std::unique_lock lock(m_mutex);
    const qint64 target = m_readPosition + frames;
    const auto bufferEnd = [this] { return m_bufferStart + qint64(m_buffer.size() / 2); };
    // The mixer is woken before waiting, so it can produce the frames this read needs.
    m_space.notify_all();
    if (waitMs > 0) {
        m_data.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_stop || bufferEnd() >= target; });
    }
    // The output is zeroed first, so frames not yet mixed play as silence.
    std::fill(out, out + qint64(frames) * 2, 0.0f);
    const qint64 from = std::max(m_readPosition, m_bufferStart);
    const qint64 to = std::min(bufferEnd(), target);
    if (to > from) {
        std::copy(m_buffer.begin() + std::ptrdiff_t((from - m_bufferStart) * 2),
                  m_buffer.begin() + std::ptrdiff_t((to - m_bufferStart) * 2), out + (from - m_readPosition) * 2);
    }
    m_readPosition = target;
    // If the buffer reaches past the target, only the consumed frames are dropped. Otherwise it is
    // emptied and the reset count bumped, so the mixer's in-flight block is discarded and mixing
    // restarts at the new read position.
    if (bufferEnd() > target) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t((target - m_bufferStart) * 2));
    } else {
        m_buffer.clear();
        ++m_resets;
    }
    m_bufferStart = m_readPosition;
    m_space.notify_all();
}

} // namespace qv::services
