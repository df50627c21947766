// Thumbnail cache keys and the composition renderer the session installs for thumbnails.
#pragma once

#include "core/frame_buffer.h"
#include "model/id.h"
#include "model/project_data.h"

#include <QHashFunctions>

#include <atomic>
#include <functional>

namespace qv::services {

struct ThumbKey
{
    model::Id item = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ThumbKey&, const ThumbKey&) = default;
};

inline size_t qHash(const ThumbKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.item, key.width, key.height);
}

// Renders composition comp of the snapshot at time seconds with every dimension multiplied by scale; may return a
// null buffer. Called from worker threads.
using CompositionRenderer = std::function<core::FrameBuffer(const model::ProjectSnapshot& snapshot, qint64 comp,
                                                            double time, double scale,
                                                            const std::atomic<bool>* cancel)>;

} // namespace qv::services
