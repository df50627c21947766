#pragma once

// The renderer's shared cache of intermediate pictures, found by content signature.

#include "core/frame_buffer.h"
#include "model/project_data.h"
#include "model/property_ref.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace qv::render::detail {

// SHA-1 over the fields that determine one cached picture, appended in call order.
class KeyBuilder
{
public:
    KeyBuilder();

    // The characters of an ASCII literal, without terminator or length.
    KeyBuilder& tag(const char* text);
    // 8 bytes as stored in memory.
    KeyBuilder& add64(qint64 value);
    KeyBuilder& addDouble(double value);
    KeyBuilder& addAddress(const void* address);
    // 4 bytes.
    KeyBuilder& add32(qint32 value);
    KeyBuilder& addU32(quint32 value);
    // 1 byte, 0 or 1.
    KeyBuilder& flag(bool value);
    // Its length as 8 bytes, then its bytes.
    KeyBuilder& bytes(const QByteArray& data);

    // For signatures that other code writes straight into the hash.
    QCryptographicHash& hash() { return m_hash; }
    // The 20-byte digest.
    QByteArray result() const;

private:
    QCryptographicHash m_hash;
};

struct CacheEntry
{
    core::FrameBuffer image;
    // Mask entries: one value per pixel of the raster rectangle.
    std::shared_ptr<const std::vector<float>> coverage;
    // Nested-composition entries: what the nested render raised.
    QStringList messages;
    QHash<model::PropertyRef, QString> expressionErrors;
    // Nested-composition entries keep their project state alive, so no address in their key is reused.
    model::ProjectSnapshot snapshot;
};

// Bytes an entry is charged: 16 per pixel, 4 per coverage value, 256 fixed.
qint64 cacheEntryCost(const CacheEntry& entry);

// When a probationary picture was made, for a render to file whose frames go forward in time: a picture made for a
// frame more than `window` seconds before the newest one put in, and not asked for again, no frame still to come
// will ask for. A window of zero or less sets no limit by time.
struct ProbationTime
{
    double madeFor = 0.0;
    double window = 0.0;
};

// A least-recently-used map under one mutex, held only for lookup, insert and clear.
class LayerImageCache
{
public:
    struct Stats
    {
        qint64 bytesUsed = 0;
        qint64 byteBudget = 0;
        qint64 entryCount = 0;
        qint64 hits = 0;
        qint64 misses = 0;
        qint64 evictions = 0;
    };

    explicit LayerImageCache(qint64 byteBudget);
    ~LayerImageCache();

    // A copy sharing the cached pixels; counts a hit or a miss. A probationary entry joins the rest of the cache
    // when found again, unless the finder is a frame for output asking at the very time the entry was made for:
    // a picture used twice within one frame (a nested composition placed twice) is not asked for by later frames
    // any more than one used once.
    bool find(const QByteArray& key, CacheEntry* entry, std::optional<double> askedFor = std::nullopt);
    // An entry larger than the whole budget is not stored. A probationary entry waits in a small part of the
    // budget and joins the rest only when it is found again; until then it is the first to go, and it goes at
    // once when a probationary entry made for a time past its window comes in.
    void insert(const QByteArray& key, const CacheEntry& entry, bool probation = false, ProbationTime time = {});
    // Keeps the hit, miss and eviction counts.
    void clear();
    Stats stats() const;

private:
    struct Node
    {
        QByteArray key;
        CacheEntry entry;
        // Probationary entries: the time of the frame they were made for.
        double madeFor = 0.0;
    };
    struct Slot
    {
        std::list<Node>::iterator position;
        bool probation = false;
    };

    void eraseLocked(const Slot& slot);

    mutable QMutex m_mutex;
    // Most recently used first.
    std::list<Node> m_entries;
    std::list<Node> m_probation;
    QHash<QByteArray, Slot> m_index;
    qint64 m_bytesUsed = 0;
    qint64 m_byteBudget = 0;
    qint64 m_probationBytes = 0;
    qint64 m_probationBudget = 0;
    qint64 m_hits = 0;
    qint64 m_misses = 0;
    qint64 m_evictions = 0;
};

} // namespace qv::render::detail
