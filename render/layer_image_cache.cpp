#include "render/layer_image_cache.h"

#include <QByteArrayView>
#include <QMutexLocker>

#include <cstring>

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

LayerImageCache::LayerImageCache(qint64 byteBudget) : m_byteBudget(byteBudget) {}

LayerImageCache::~LayerImageCache() = default;

bool LayerImageCache::find(const QByteArray& key, CacheEntry* entry)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd()) {
        ++m_misses;
        return false;
    }
    // Splicing keeps the iterator stored in the index valid.
    m_entries.splice(m_entries.begin(), m_entries, found.value());
    if (entry)
        *entry = m_entries.front().second;
    ++m_hits;
    return true;
}

void LayerImageCache::insert(const QByteArray& key, const CacheEntry& entry)
{
    const qint64 cost = cacheEntryCost(entry);

    QMutexLocker lock(&m_mutex);
    if (m_byteBudget < cost)
        return;
    const auto existing = m_index.constFind(key);
    if (existing != m_index.constEnd())
        eraseLocked(existing.value());

    m_entries.emplace_front(key, entry);
    m_index.insert(key, m_entries.begin());
    m_bytesUsed += cost;

    while (m_bytesUsed > m_byteBudget && !m_entries.empty()) {
        eraseLocked(std::prev(m_entries.end()));
        ++m_evictions;
    }
}

void LayerImageCache::clear()
{
    std::list<Node> dropped;
    {
        QMutexLocker lock(&m_mutex);
        dropped.swap(m_entries);
        m_index.clear();
        m_bytesUsed = 0;
    }
    // The last references to large pixel blocks are released without holding up other jobs.
}

LayerImageCache::Stats LayerImageCache::stats() const
{
    QMutexLocker lock(&m_mutex);
    Stats stats;
    stats.bytesUsed = m_bytesUsed;
    stats.byteBudget = m_byteBudget;
    stats.entryCount = qint64(m_entries.size());
    stats.hits = m_hits;
    stats.misses = m_misses;
    stats.evictions = m_evictions;
    return stats;
}

void LayerImageCache::eraseLocked(std::list<Node>::iterator position)
{
    // Entries never change after insertion, so their cost is the one charged when they came in.
    m_bytesUsed -= cacheEntryCost(position->second);
    m_index.remove(position->first);
    m_entries.erase(position);
}

} // namespace qv::render::detail
