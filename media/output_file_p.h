// A file created exclusively for an output and handed to FFmpeg's muxers as their I/O.
#pragma once

#include <QFile>
#include <QString>

struct AVFormatContext;
struct AVIOContext;

namespace qv::media::detail {

// The muxer writes through our own descriptor, and a muxer that reads its output back (MP4's fast start) reads
// the same open file, so nothing is ever opened by name after the exclusive create.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Fails when the file exists; error receives the system's reason.
    bool create(const QString& path, QString* error);
    // Makes the file the muxer's output; the context must outlive neither this object nor the attach.
    bool attach(AVFormatContext* context);
    // Flushes FFmpeg's buffer and the file to disk and closes it.
    bool close(QString* error);
    // Closes without flushing; the caller removes the file.
    void discard();
    bool isOpen() const { return m_io != nullptr; }
    qint64 position() const;

private:
    void freeIo();

    QFile m_file;
    int m_fd = -1;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_context = nullptr;
};

} // namespace qv::media::detail
