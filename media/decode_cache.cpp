/*
 * Keeps decoded frames in a list ordered from most to least recently used, with a hash index from
 * key to list position; one mutex guards both. Each entry is charged 16 bytes per pixel, and put
 * evicts from the least recently used end until the total fits the budget.
 */
#include "media/decode_cache.h"

#include "core/frame_buffer.h"

#include <QColor>

#include <list>
#include <mutex>
#include <unordered_map>

namespace qv::media {

namespace {

struct KeyHash
{
    size_t operator()(const DecodeCache::Key& key) const noexcept
    {
        quint64 h = key.fileHash;
        const auto fold = [&h](quint64 v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        fold(quint64(qint64(key.stream)));
        fold(quint64(key.frameIndex));
        // Width and height are packed into one 64-bit word before mixing.
        fold((quint64(quint32(key.width)) << 32) + quint64(quint32(key.height)));
        fold(quint64(qint64(key.alphaKey)));
        return size_t(h);
    }
};

struct Entry
{
    DecodeCache::Key key;
    core::FrameBuffer frame;
    qint64 cost = 0;
};

} // namespace

class DecodeCache::Private
{
public:
    using List = std::list<Entry>;

    explicit Private(qint64 budget) : budget(budget)
    {
        index.max_load_factor(1.0f);
        index.rehash(8);
    }

    void erase(List::iterator it)
    {
        total -= it->cost;
        index.erase(it->key);
        entries.erase(it);
    }

    // std::mutex rather than QMutex: render threads share the cache, and its hand-over is visible to ThreadSanitizer.
    mutable std::mutex mutex;
    List entries; // most recently used first
    std::unordered_map<Key, List::iterator, KeyHash> index;
    qint64 total = 0;
    qint64 budget = 0;
};

DecodeCache::DecodeCache(qint64 budgetBytes) : d(std::make_unique<Private>(budgetBytes)) {}

DecodeCache::~DecodeCache() = default;

DecodeCache* DecodeCache::shared()
{
    // A function-local static, so initialisation happens once even when first calls race.
    static DecodeCache cache;
    return &cache;
}

bool DecodeCache::get(const Key& key, core::FrameBuffer* out)
{
    std::lock_guard lock(d->mutex);
    const auto found = d->index.find(key);
    if (found == d->index.end())
        return false;
    // splice moves the node to the front without copying it, so the iterators in the index stay
    // valid.
    d->entries.splice(d->entries.begin(), d->entries, found->second);
    if (out)
        *out = found->second->frame;
    return true;
}

void DecodeCache::put(const Key& key, const core::FrameBuffer& frame)
{
    if (frame.isNull())
        return;
    const qint64 cost = frame.pixelCount() * 16;
    std::lock_guard lock(d->mutex);
    const auto found = d->index.find(key);
    // An existing entry is dropped first, even when the new frame then proves too large, so a
    // stale frame never survives a put.
    if (found != d->index.end())
        d->erase(found->second);
    if (cost > d->budget)
        return;
    d->entries.push_front(Entry{key, frame, cost});
    d->index.emplace(key, d->entries.begin());
    d->total += cost;
    // Evicts from the back: with a budget of 1000 and entries costing 400, a third put leaves two.
    while (d->total > d->budget && !d->entries.empty())
        d->erase(std::prev(d->entries.end()));
}

void DecodeCache::removeFile(quint64 fileHash)
{
    std::lock_guard lock(d->mutex);
    for (auto it = d->entries.begin(); it != d->entries.end();) {
        // The successor is taken before erase invalidates the current node.
        const auto next = std::next(it);
        if (it->key.fileHash == fileHash)
            d->erase(it);
        it = next;
    }
}

qint64 DecodeCache::totalCost() const
{
    std::lock_guard lock(d->mutex);
    return d->total;
}

int DecodeCache::count() const
{
    std::lock_guard lock(d->mutex);
    return int(d->entries.size());
}

int alphaKey(int alphaMode, const QColor& matte)
{
    // Mode 2 shifts the matte's RGB into the upper 24 bits with 2 below, so each matte gets its
    // own key; the alpha byte of QColor::rgb is shifted out. Other modes are their own key.
    if (alphaMode == 2)
        return int(quint32(matte.rgb()) << 8 | 2u);
    return alphaMode;
}

} // namespace qv::media
