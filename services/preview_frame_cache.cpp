/*
 * Caches rendered preview frames in an ordered map keyed by composition, resolution, draft flag
 * and frame, with a std::list recording use from least to most recent. Each entry holds an
 * iterator into that list, so insert, touch and erase keep both containers and bytesUsed in step.
 * dirtyFrameSpan turns a changed time range into the span that removeFrames takes.
 */
#include "services/preview_frame_cache_p.h"

#include <cmath>
#include <limits>

namespace qv::services {

namespace {

constexpr qint64 kLowestFrame = std::numeric_limits<qint64>::min();
constexpr qint64 kHighestFrame = std::numeric_limits<qint64>::max();

// Frame numbers beyond qint64 saturate instead of overflowing the conversion.
qint64 saturatedFrame(double value)
{
    // NaN fails both comparisons and so saturates to the lowest frame.
    if (!(value > -9.2e18))
        return kLowestFrame;
    if (!(value < 9.2e18))
        return kHighestFrame;
    return qint64(value);
}

} // namespace

QPair<qint64, qint64> dirtyFrameSpan(const model::FrameRate& rate, const model::TimeRange& range)
{
    const auto [from, to] = range;
    // A composition without a usable rate has no frame grid to cut at: everything it shows may have changed.
    if (rate.numerator < 1 || rate.denominator < 1)
        return {kLowestFrame, kHighestFrame};
    const double num = rate.numerator;
    const double den = rate.denominator;
    // The start rounds down and the end rounds up, then excludes its own frame: at 30/1, [1.0,
    // 2.0) gives floor(30) = 30 and ceil(60) - 1 = 59, so frames 30..59.
    const qint64 first =
        std::isinf(from) && from < 0 ? kLowestFrame : saturatedFrame(std::floor(num * from / den + 0.000001));
    qint64 last = kHighestFrame;
    if (!(std::isinf(to) && to > 0)) {
        last = saturatedFrame(std::ceil(num / den * to - 0.000001));
        // Skipped at the lowest value so that the decrement cannot overflow.
        if (last != kLowestFrame)
            last -= 1;
    }
    return {first, last};
}

void PreviewFrameCache::setBudget(qint64 bytes)
{
    m_budget = bytes < 1 ? 0 : bytes;
}

qint64 PreviewFrameCache::insert(const CacheKey& key, const QImage& image, const QStringList& messages,
                                 QSet<qint64>* evictedComps)
{
    // Removing the old entry first keeps bytesUsed exact; it stays gone even when the new image is
    // then refused as too large.
    if (auto it = m_entries.find(key); it != m_entries.end())
        erase(it);
    const qint64 bytes = image.sizeInBytes();
    if (bytes > m_budget)
        return 0;
    // The new key goes to the most recent end, and its entry stores that list position for later
    // splices and erasures.
    m_lru.push_back(key);
    m_entries.emplace(key, FrameCacheEntry{image, messages, bytes, std::prev(m_lru.end())});
    m_bytesUsed += bytes;
    qint64 evicted = 0;
    // Example: with a budget of 100 holding A(40) and B(40), inserting C(50) reaches 130, evicts
    // A, stops at 90 and returns 1.
    while (m_bytesUsed > m_budget && !m_lru.empty()) {
        const CacheKey oldest = m_lru.front();
        if (oldest == key && m_entries.size() == 1)
            break;
        if (evictedComps)
            evictedComps->insert(oldest.compId);
        ++evicted;
        erase(m_entries.find(oldest));
    }
    return evicted;
}

const FrameCacheEntry* PreviewFrameCache::touch(const CacheKey& key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    // splice moves the node without invalidating the iterator stored in the entry.
    m_lru.splice(m_lru.end(), m_lru, it->second.lru);
    return &it->second;
}

qint64 PreviewFrameCache::removeComposition(qint64 compId)
{
    return removeFrames(compId, kLowestFrame, kHighestFrame);
}

qint64 PreviewFrameCache::removeFrames(qint64 compId, qint64 first, qint64 last)
{
    if (last < first)
        return 0;
    qint64 removed = 0;
    // The smallest key the composition can have, so the walk starts at its first group.
    auto it = m_entries.lower_bound(CacheKey{compId, std::numeric_limits<int>::min(), false, kLowestFrame});
    while (it != m_entries.end() && it->first.compId == compId) {
        // One resolution and draft group at a time: jump to its first frame in range, erase to its last.
        const CacheKey group = it->first;
        it = m_entries.lower_bound(CacheKey{compId, group.resolution, group.draft, first});
        while (it != m_entries.end() && it->first.compId == compId && it->first.resolution == group.resolution &&
               it->first.draft == group.draft && it->first.frame <= last) {
            it = erase(it);
            ++removed;
        }
        // When last is the highest frame, the inner loop has already run to the group's end;
        // otherwise this skips the group's frames after last.
        if (last != kHighestFrame)
            it = m_entries.upper_bound(CacheKey{compId, group.resolution, group.draft, kHighestFrame});
    }
    return removed;
}

qint64 PreviewFrameCache::clear()
{
    const qint64 count = frameCount();
    m_entries.clear();
    m_lru.clear();
    m_bytesUsed = 0;
    return count;
}

QList<qint64> PreviewFrameCache::compositions() const
{
    QList<qint64> result;
    auto it = m_entries.begin();
    while (it != m_entries.end()) {
        const qint64 comp = it->first.compId;
        result.append(comp);
        // Stops here because comp + 1 would overflow.
        if (comp == kHighestFrame)
            break;
        it = m_entries.lower_bound(CacheKey{comp + 1, std::numeric_limits<int>::min(), false, kLowestFrame});
    }
    return result;
}

QList<QPair<qint64, qint64>> PreviewFrameCache::ranges(qint64 compId, int resolution) const
{
    QList<QPair<qint64, qint64>> result;
    for (auto it = m_entries.lower_bound(CacheKey{compId, resolution, false, kLowestFrame});
         it != m_entries.end() && it->first.compId == compId && it->first.resolution == resolution && !it->first.draft;
         ++it) {
        const qint64 frame = it->first.frame;
        // Frames 3, 4, 5 and 9 give [3, 5] and [9, 9]; the highest-frame check keeps + 1 from
        // overflowing.
        if (!result.isEmpty() && result.last().second != kHighestFrame && result.last().second + 1 == frame)
            result.last().second = frame;
        else
            result.append({frame, frame});
    }
    return result;
}

PreviewFrameCache::Map::iterator PreviewFrameCache::erase(Map::iterator it)
{
    // Every removal goes through here, so the byte count and the use list stay in step with the
    // map.
    m_bytesUsed -= it->second.bytes;
    m_lru.erase(it->second.lru);
    return m_entries.erase(it);
}

} // namespace qv::services
