// What the footage readers did, counted for tests and benchmarks.
#pragma once

#include <QtGlobal>

namespace qv::media {

class AudioReader;
class VideoReader;

namespace detail {

struct ReaderCounters
{
    qint64 seeks = 0;         // demuxer seeks
    qint64 decodedFrames = 0; // frames received from the decoder
};

} // namespace detail

detail::ReaderCounters readerCounters(const VideoReader& reader);
detail::ReaderCounters readerCounters(const AudioReader& reader);

} // namespace qv::media
