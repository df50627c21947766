// The preview engine's frame cache: rendered frames by composition, resolution, draft flag and frame number, kept
// under a byte budget with the least recently used frames evicted first.
#pragma once

#include "model/frame_rate.h"
#include "model/id.h"
#include "model/property_ref.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <list>
#include <map>

namespace qv::services {

// One cached or in-flight frame. The order groups a composition's frames by resolution and draft flag, each group
// in frame order, so range walks touch only their own keys.
struct CacheKey
{
    qint64 compId = 0;
    // A Resolution, never auto.
    int resolution = 1;
    bool draft = false;
    qint64 frame = 0;

    friend bool operator==(const CacheKey&, const CacheKey&) = default;
    friend auto operator<=>(const CacheKey&, const CacheKey&) = default;
};

struct FrameCacheEntry
{
    QImage image;
    QStringList messages;
    qint64 bytes = 0;
    std::list<CacheKey>::iterator lru;
};

// The frames [first, last] a dirty time range covers at rate: the lowest or highest frame number for an infinite
// end; last < first when it covers none.
QPair<qint64, qint64> dirtyFrameSpan(const model::FrameRate& rate, const model::TimeRange& range);

class PreviewFrameCache
{
public:
    qint64 budget() const { return m_budget; }
    // Takes effect at the next insertion; below 1 counts as 0.
    void setBudget(qint64 bytes);
    qint64 bytesUsed() const { return m_bytesUsed; }
    qint64 frameCount() const { return qint64(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Replaces any entry of key, then evicts the least recently used frames down to the budget. A frame larger than
    // the whole budget is not kept and evicts nothing. Returns how many frames were evicted; the compositions they
    // belonged to are added to evictedComps (may be null).
    qint64 insert(const CacheKey& key, const QImage& image, const QStringList& messages,
                  QSet<qint64>* evictedComps = nullptr);
    // A hit: the entry, now the most recently used; null when the key is not cached.
    const FrameCacheEntry* touch(const CacheKey& key);
    bool contains(const CacheKey& key) const { return m_entries.count(key) != 0; }

    // Each returns how many frames it removed.
    qint64 removeComposition(qint64 compId);
    // Frames first..last of the composition at every resolution and draft setting.
    qint64 removeFrames(qint64 compId, qint64 first, qint64 last);
    qint64 clear();

    // The compositions that have cached frames, ascending.
    QList<qint64> compositions() const;
    // Runs of consecutive frames of the composition at the resolution with draft off, as [first, last].
    QList<QPair<qint64, qint64>> ranges(qint64 compId, int resolution) const;

private:
    using Map = std::map<CacheKey, FrameCacheEntry>;
    Map::iterator erase(Map::iterator it);

    Map m_entries;
    // Front: least recently used.
    std::list<CacheKey> m_lru;
    qint64 m_bytesUsed = 0;
    qint64 m_budget = 1024LL * 1024 * 1024;
};

} // namespace qv::services
