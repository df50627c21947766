// The provider's memory-bounded store of decoded stills and SVG rasters, least recently used first out.
#pragma once

#include "core/frame_buffer.h"

#include <QSize>
#include <QString>

#include <list>
#include <map>
#include <tuple>

namespace qv::services::detail {

struct FrameKey
{
    QString file; // footage key
    int width = 0;
    int height = 0;
    int alphaMode = 1; // decode reading of alpha: an ignored alpha keeps colour a straight one would clear

    friend bool operator<(const FrameKey& a, const FrameKey& b)
    {
        return std::tie(a.file, a.width, a.height, a.alphaMode) < std::tie(b.file, b.width, b.height, b.alphaMode);
    }
};

// Not thread-safe: the provider guards it with its mutex.
class StillStore
{
public:
    explicit StillStore(qint64 budget) : m_budget(budget) {}

    static qint64 byteSize(const core::FrameBuffer& frame) { return frame.pixelCount() * 16; }

    // A hit becomes the most recently used.
    bool find(const FrameKey& key, core::FrameBuffer* out);
    // Keeps an absent key unless the frame alone exceeds the budget, then drops the least recently used
    // frames while over budget, keeping at least the new one. False when not stored.
    bool insert(const FrameKey& key, const core::FrameBuffer& frame);
    void removeFile(const QString& file);
    void clear();

    qint64 bytes() const { return m_bytes; }
    int count() const { return int(m_frames.size()); }

private:
    struct Stored
    {
        core::FrameBuffer frame;
        qint64 bytes = 0;
        std::list<FrameKey>::iterator use;
    };

    void erase(std::map<FrameKey, Stored>::iterator it);

    qint64 m_budget = 0;
    qint64 m_bytes = 0;
    std::map<FrameKey, Stored> m_frames;
    std::list<FrameKey> m_use; // least recently used first
};

} // namespace qv::services::detail
