// What a FrameBuffer of a given size costs, checked before it is asked for.
#pragma once

#include <QtGlobal>

namespace qv::core {

// Bytes a FrameBuffer of width × height pixels takes; -1 when FrameBuffer cannot hold that size at all.
qint64 frameBufferBytes(qint64 width, qint64 height);

} // namespace qv::core
