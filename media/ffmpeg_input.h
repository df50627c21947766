// Opening footage for demuxing and decoding through FFmpeg, its error texts and the display rotation.
#pragma once

#include <QString>

struct AVCodecContext;
struct AVFormatContext;
struct AVStream;

namespace qv::media {

// A local file only: FFmpeg gets the file: form of the absolute path, the file protocol and the
// demuxers of the footage suffixes, so playlists never reach other files or the network. Stream
// information is read. The caller closes the result with avformat_close_input; null with the error set.
AVFormatContext* openInput(const QString& path, QString* error = nullptr);
// An opened decoder for the stream; the caller frees it with avcodec_free_context. threads 0 lets FFmpeg choose.
AVCodecContext* openDecoder(const AVStream* stream, QString* error, int threads);
QString ffmpegErrorText(int code);
// Degrees clockwise (0, 90, 180, 270) that turn the decoded picture upright.
int displayRotation(const AVStream* stream);
// Once per process: FFmpeg prints only fatal messages.
void ensureFfmpegLogLevel();

} // namespace qv::media
