/*
 * Hands FFmpeg's muxers a file that Qt creates new-only and read-write, so the output is never
 * opened by name again. create makes the file; attach builds a write AVIOContext on its raw
 * descriptor and installs io_open/io_close2 hooks, so a muxer that reopens its own URL gets a
 * reader on the same descriptor with its own position. Both the write context and the format
 * context reach the descriptor through a pointer to m_fd. Calls go create, attach, then close or
 * discard; the destructor runs discard. freeIo clears the context's pb before freeing, so the
 * format context is not left holding a freed AVIOContext.
 */
#include "media/output_file_p.h"

#include "core/file_writing.h"
#include "media/ffmpeg_input.h"

#include <cerrno>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace qv::media::detail {

namespace {

// One 1 MiB buffer for each AVIOContext, the write one and each read-back one alike.
constexpr int kBufferSize = 1 << 20;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const uint8_t*;
#else
using WriteBuffer = uint8_t*;
#endif

// A reader of the output file on its own position, for muxers that read back what they wrote.
struct ReadBack
{
    // The output's descriptor, shared with the writer; closeReadBack deletes the ReadBack but
    // never closes this.
    int fd = -1;
    // A private read offset: pread leaves the descriptor's file offset where the writer's seeks
    // put it.
    int64_t position = 0;
};

// Negative AVERROR on failure, the form FFmpeg's seek callbacks return.
int64_t fileSize(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
}

int writePacket(void* opaque, WriteBuffer buffer, int size)
{
    // A nonzero result is taken as an errno value; on success FFmpeg expects the byte count back.
    const int failure = core::writeAllOrErrno(*static_cast<int*>(opaque), reinterpret_cast<const char*>(buffer), size);
    return failure != 0 ? AVERROR(failure) : size;
}

int64_t seekWrite(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    // AVSEEK_SIZE asks for the size only and must not move the offset.
    if (whence & AVSEEK_SIZE)
        return fileSize(fd);
    // AVSEEK_FORCE is a hint bit and is stripped because lseek accepts only a plain whence.
    const off_t result = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return result < 0 ? AVERROR(errno) : int64_t(result);
}

int readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<ReadBack*>(opaque);
    for (;;) {
        // pread at the reader's own offset; interrupted reads are retried.
        const ssize_t n = ::pread(reader->fd, buffer, size_t(size), off_t(reader->position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        // Zero bytes becomes AVERROR_EOF, the end-of-file code FFmpeg's read callbacks report.
        if (n == 0)
            return AVERROR_EOF;
        reader->position += n;
        return int(n);
    }
}

int64_t seekRead(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<ReadBack*>(opaque);
    // Taken even when unused: SEEK_END needs it and AVSEEK_SIZE returns it as is, error included.
    const int64_t size = fileSize(reader->fd);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += reader->position;
        break;
    case SEEK_END:
        if (size < 0)
            return size;
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Only a negative target is refused; a target past the end is kept and the next read reports
    // end of file. Example: size 100, SEEK_END with offset -10 gives 90.
    if (offset < 0)
        return AVERROR(EINVAL);
    reader->position = offset;
    return offset;
}

AVIOContext* newIo(void* opaque, bool write)
{
    // Allocated with av_malloc because the AVIOContext takes the buffer; freed here only when the
    // context could not be made.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
        return nullptr;
    AVIOContext* io = write ? avio_alloc_context(buffer, kBufferSize, 1, opaque, nullptr, writePacket, seekWrite)
                            : avio_alloc_context(buffer, kBufferSize, 0, opaque, readPacket, nullptr, seekRead);
    if (!io)
        av_free(buffer);
    return io;
}

void freeIoContext(AVIOContext** io)
{
    // avio_context_free leaves the internal buffer alone, so it is freed first.
    if (*io)
        av_freep(&(*io)->buffer);
    avio_context_free(io);
}

// Only reading back the output itself is allowed; the muxer's own output is never reopened for writing.
int openReadBack(AVFormatContext* context, AVIOContext** io, const char* url, int flags, AVDictionary**)
{
    *io = nullptr;
    // Writes and any URL other than the output's own get EPERM.
    if ((flags & AVIO_FLAG_WRITE) || !context->url || qstrcmp(url, context->url) != 0)
        return AVERROR(EPERM);
    // The descriptor comes from context->opaque, which attach points at m_fd.
    auto* reader = new (std::nothrow) ReadBack{*static_cast<int*>(context->opaque), 0};
    if (!reader)
        return AVERROR(ENOMEM);
    *io = newIo(reader, false);
    if (!*io) {
        delete reader;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int closeReadBack(AVFormatContext* context, AVIOContext* io)
{
    // The main write context belongs to OutputFile and is freed by freeIo, not here.
    if (!io || io == context->pb)
        return 0;
    delete static_cast<ReadBack*>(io->opaque);
    freeIoContext(&io);
    return 0;
}

} // namespace

OutputFile::~OutputFile()
{
    // Without close nothing is flushed: the I/O is freed and the file closed as is.
    discard();
}

bool OutputFile::create(const QString& path, QString* error)
{
    // NewOnly makes the open fail when the path exists, so an older file is never overwritten.
    m_file.setFileName(path);
    // Readable too: a muxer may read back what it wrote.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        *error = m_file.errorString();
        return false;
    }
    return true;
}

bool OutputFile::attach(AVFormatContext* context)
{
    // FFmpeg's callbacks read the descriptor through the format context's opaque pointer and the I/O's.
    m_fd = m_file.handle();
    m_io = newIo(&m_fd, true);
    if (!m_io)
        return false;
    m_context = context;
    context->pb = m_io;
    context->opaque = &m_fd;
    context->io_open = openReadBack;
    context->io_close2 = closeReadBack;
    return true;
}

bool OutputFile::close(QString* error)
{
    if (!m_io) {
        *error = ffmpegErrorText(AVERROR(EBADF));
        return false;
    }
    // avio_flush pushes out the buffered bytes; m_io->error then also reports any earlier failed
    // write.
    avio_flush(m_io);
    int result = m_io->error;
    freeIo();
    // fsync runs only when writing succeeded; the file is closed either way.
    if (result >= 0 && ::fsync(m_file.handle()) != 0)
        result = AVERROR(errno);
    m_file.close();
    if (result < 0)
        *error = ffmpegErrorText(result);
    return result >= 0;
}

void OutputFile::discard()
{
    freeIo();
    m_file.close();
}

qint64 OutputFile::position() const
{
    // Bytes written so far by avio_tell's count; 0 when not attached.
    return m_io ? qint64(avio_tell(m_io)) : 0;
}

void OutputFile::freeIo()
{
    // pb is cleared only while it still points at this object's context.
    if (m_context && m_context->pb == m_io)
        m_context->pb = nullptr;
    m_context = nullptr;
    freeIoContext(&m_io);
}

} // namespace qv::media::detail
