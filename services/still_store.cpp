/*
 * Keeps frames in a map by key beside a list of keys ordered from least to most recently used.
 * Each entry holds its key's list iterator, which splice and later insertions leave valid, so a
 * hit moves to the back in constant time and eviction takes the front. m_bytes is the sum of
 * stored sizes, changed only by insert, erase and clear.
 */
#include "services/still_store_p.h"

#include <climits>

namespace qv::services::detail {

bool StillStore::find(const FrameKey& key, core::FrameBuffer* out)
{
    const auto it = m_frames.find(key);
    if (it == m_frames.end())
        return false;
    m_use.splice(m_use.end(), m_use, it->second.use);
    if (out)
        *out = it->second.frame;
    return true;
}

bool StillStore::insert(const FrameKey& key, const core::FrameBuffer& frame)
{
    const qint64 bytes = byteSize(frame);
    if (frame.isNull() || bytes > m_budget || m_frames.count(key))
        return false;
    const auto use = m_use.insert(m_use.end(), key);
    m_frames.emplace(key, Stored{frame, bytes, use});
    m_bytes += bytes;
    while (m_bytes > m_budget && m_frames.size() > 1)
        erase(m_frames.find(m_use.front()));
    return true;
}

void StillStore::removeFile(const QString& file)
{
    // Keys order by file first, so INT_MIN for the other fields finds the file's first key.
    auto it = m_frames.lower_bound(FrameKey{file, INT_MIN, INT_MIN, INT_MIN});
    while (it != m_frames.end() && it->first.file == file) {
        const auto next = std::next(it);
        erase(it);
        it = next;
    }
}

void StillStore::clear()
{
    m_frames.clear();
    m_use.clear();
    m_bytes = 0;
}

void StillStore::erase(std::map<FrameKey, Stored>::iterator it)
{
    m_bytes -= it->second.bytes;
    m_use.erase(it->second.use);
    m_frames.erase(it);
}

} // namespace qv::services::detail
