#include "render/layer_image_cache.h"

#include <QByteArrayView>
#include <QMutexLocker>

#include <cstring>
#include <iterator>

namespace qv::render::detail {

namespace {

template <typename T> void addRaw(QCryptographicHash& hash, T value)
{
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&value), sizeof(value)));
}

} // namespace

KeyBuilder::KeyBuilder() : m_hash(QCryptographicHash::Sha1) {}

KeyBuilder& KeyBuilder::tag(const char* text)
{
    m_hash.addData(QByteArrayView(text, qsizetype(std::strlen(text))));
    return *this;
}

KeyBuilder& KeyBuilder::add64(qint64 value)
{
    addRaw(m_hash, value);
    return *this;
}

KeyBuilder& KeyBuilder::addDouble(double value)
{
    static_assert(sizeof(double) == 8);
    addRaw(m_hash, value);
    return *this;
}

KeyBuilder& KeyBuilder::addAddress(const void* address)
{
    // Widened so that the key has the same layout whatever the pointer size.
    return add64(qint64(reinterpret_cast<quintptr>(address)));
}

KeyBuilder& KeyBuilder::add32(qint32 value)
{
    addRaw(m_hash, value);
    return *this;
}

KeyBuilder& KeyBuilder::addU32(quint32 value)
{
    addRaw(m_hash, value);
    return *this;
}

KeyBuilder& KeyBuilder::flag(bool value)
{
    addRaw(m_hash, quint8(value ? 1 : 0));
    return *this;
}

KeyBuilder& KeyBuilder::bytes(const QByteArray& data)
{
    add64(data.size());
    m_hash.addData(data);
    return *this;
}

QByteArray KeyBuilder::result() const
{
    return m_hash.result();
}

qint64 cacheEntryCost(const CacheEntry& entry)
{
    const qint64 pixels = entry.image.isNull() ? 0 : entry.image.pixelCount();
    const qint64 coverage = entry.coverage ? qint64(entry.coverage->size()) : 0;
    return 16 * pixels + 4 * coverage + 256;
}

// An eighth of the budget holds the pictures a render to file made for one frame until another frame asks for them
// again: moving layers' pictures leave it soon, their buffers go back to the pool for the next frames, and the cache
// does not grow through fresh pages with pictures no frame will ask for.
LayerImageCache::LayerImageCache(qint64 byteBudget) : m_byteBudget(byteBudget), m_probationBudget(byteBudget / 8) {}

LayerImageCache::~LayerImageCache() = default;

bool LayerImageCache::find(const QByteArray& key, CacheEntry* entry, std::optional<double> askedFor)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_index.find(key);
    if (found == m_index.end()) {
        ++m_misses;
        return false;
    }
    // Splicing keeps the iterator stored in the index valid.
    Slot& slot = found.value();
    if (slot.probation && askedFor && *askedFor == slot.position->madeFor) {
        m_probation.splice(m_probation.begin(), m_probation, slot.position);
        if (entry)
            *entry = m_probation.front().entry;
        ++m_hits;
        return true;
    }
    if (slot.probation) {
        m_probationBytes -= cacheEntryCost(slot.position->entry);
        m_entries.splice(m_entries.begin(), m_probation, slot.position);
        slot.probation = false;
    } else {
        m_entries.splice(m_entries.begin(), m_entries, slot.position);
    }
    if (entry)
        *entry = m_entries.front().entry;
    ++m_hits;
    return true;
}

void LayerImageCache::insert(const QByteArray& key, const CacheEntry& entry, bool probation, ProbationTime time)
{
    const qint64 cost = cacheEntryCost(entry);

    QMutexLocker lock(&m_mutex);
    if (m_byteBudget < cost)
        return;
    const auto existing = m_index.constFind(key);
    if (existing != m_index.constEnd())
        eraseLocked(existing.value());

    std::list<Node>& list = probation ? m_probation : m_entries;
    list.push_front(Node{key, entry, time.madeFor});
    m_index.insert(key, Slot{list.begin(), probation});
    m_bytesUsed += cost;
    if (probation) {
        m_probationBytes += cost;
        // Frames finish out of order, so the list is not sorted by time: every older entry is looked at.
        if (time.window > 0.0) {
            const double oldest = time.madeFor - time.window;
            for (auto it = std::next(m_probation.begin()); it != m_probation.end();) {
                const auto next = std::next(it);
                if (it->madeFor < oldest) {
                    eraseLocked(Slot{it, true});
                    ++m_evictions;
                }
                it = next;
            }
        }
        while (m_probationBytes > m_probationBudget && m_probation.size() > 1) {
            eraseLocked(Slot{std::prev(m_probation.end()), true});
            ++m_evictions;
        }
    }

    // Probation goes first, but never the entry just put in.
    const size_t kept = probation ? 1 : 0;
    while (m_bytesUsed > m_byteBudget && !(m_entries.empty() && m_probation.size() <= kept)) {
        if (m_probation.size() > kept)
            eraseLocked(Slot{std::prev(m_probation.end()), true});
        else
            eraseLocked(Slot{std::prev(m_entries.end()), false});
        ++m_evictions;
    }
}

void LayerImageCache::clear()
{
    std::list<Node> dropped;
    std::list<Node> droppedProbation;
    {
        QMutexLocker lock(&m_mutex);
        dropped.swap(m_entries);
        droppedProbation.swap(m_probation);
        m_index.clear();
        m_bytesUsed = 0;
        m_probationBytes = 0;
    }
    // The last references to large pixel blocks are released without holding up other jobs.
}

LayerImageCache::Stats LayerImageCache::stats() const
{
    QMutexLocker lock(&m_mutex);
    Stats stats;
    stats.bytesUsed = m_bytesUsed;
    stats.byteBudget = m_byteBudget;
    stats.entryCount = qint64(m_entries.size() + m_probation.size());
    stats.hits = m_hits;
    stats.misses = m_misses;
    stats.evictions = m_evictions;
    return stats;
}

void LayerImageCache::eraseLocked(const Slot& slot)
{
    // Entries never change after insertion, so their cost is the one charged when they came in.
    const qint64 cost = cacheEntryCost(slot.position->entry);
    m_bytesUsed -= cost;
    if (slot.probation)
        m_probationBytes -= cost;
    m_index.remove(slot.position->key);
    (slot.probation ? m_probation : m_entries).erase(slot.position);
}

} // namespace qv::render::detail
