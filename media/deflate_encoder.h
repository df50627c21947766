// Raw deflate for the picture writers: chains of four-byte hashes searched as deep as zlib's level of the same
// number, with runs copied ahead in whole words and long matches left out of the chains, since rendered pictures
// are mostly runs.
#pragma once

#include <QtGlobal>

#include <memory>

namespace qv::media {

class DeflateEncoder
{
public:
    // zlib's levels 0..9: 0 stores, 1..3 take the first match found, 4..9 look one byte further before taking it.
    explicit DeflateEncoder(int level);
    ~DeflateEncoder();
    DeflateEncoder(const DeflateEncoder&) = delete;
    DeflateEncoder& operator=(const DeflateEncoder&) = delete;

    // The most bytes one compress() call writes for length input bytes.
    static qsizetype bound(qsizetype length);

    // Compresses data into out, which holds bound(length) bytes, matching within data only. The last run of a
    // stream sets the final block; any other ends on a byte boundary after an empty stored block, so runs made
    // apart join into one stream in order. Returns the bytes written, or -1 out of memory.
    qsizetype compress(const uchar* data, qsizetype length, bool last, uchar* out);

    // The chains and the block being gathered, kept from call to call.
    struct Tables;

private:
    qsizetype compressRun(const uchar* data, qsizetype length, bool last, uchar* out);

    std::unique_ptr<Tables> m_tables;
    int m_level = 6;
};

// Adler-32 of data continued from adler (1 for a fresh sum), as the zlib format checks it.
quint32 adler32Update(quint32 adler, const uchar* data, qsizetype length) noexcept;

} // namespace qv::media
