/*
 * Compresses one frame's palette indices into GIF image data. encode grows LZW strings through an
 * open-addressing table of prefix-and-index keys and hands each code to CodeStream, which packs
 * bits and cuts the bytes into counted sub-blocks. The tables belong to the encoder and are reset
 * at each call, so one encoder serves every frame.
 */
#include "media/gif_lzw_p.h"

#include <cstring>

namespace qv::media {

namespace {

// Packs codes into bytes and bytes into sub-blocks of at most 255.
class CodeStream
{
public:
    explicit CodeStream(QByteArray& out) : m_out(out) {}

    void put(int code, int width)
    {
        // Codes are at most 12 bits and fewer than 8 bits stay behind after each put, so m_count
        // stays below 20 and fits the 32-bit accumulator.
        m_bits |= quint32(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            putByte(uchar(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }

    void finish()
    {
        if (m_count > 0)
            putByte(uchar(m_bits & 0xff));
        m_bits = 0;
        m_count = 0;
        flushBlock();
        m_out.append(char(0));
    }

private:
    void putByte(uchar byte)
    {
        m_block[m_used++] = byte;
        if (m_used == 255)
            flushBlock();
    }

    void flushBlock()
    {
        if (m_used == 0)
            return;
        m_out.append(char(m_used));
        m_out.append(reinterpret_cast<const char*>(m_block), m_used);
        m_used = 0;
    }

    QByteArray& m_out;
    quint32 m_bits = 0;
    int m_count = 0;
    uchar m_block[255];
    int m_used = 0;
};

} // namespace

GifLzwEncoder::GifLzwEncoder() : m_keys(new qint32[kSlots]), m_codes(new quint16[kSlots])
{
    resetDictionary();
}

void GifLzwEncoder::resetDictionary()
{
    std::memset(m_keys.get(), 0xff, sizeof(qint32) * kSlots);
}

void GifLzwEncoder::encode(const uchar* indices, qint64 stride, int width, int height, int minCodeSize, QByteArray& out)
{
    out.append(char(minCodeSize));
    CodeStream stream(out);
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    int nextCode = clearCode + 2;
    int codeWidth = minCodeSize + 1;
    resetDictionary();
    stream.put(clearCode, codeWidth);

    qint32* keys = m_keys.get();
    quint16* codes = m_codes.get();
    int current = -1;
    for (int y = 0; y < height; ++y) {
        const uchar* row = indices + qint64(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int k = row[x];
            if (current < 0) {
                current = k;
                continue;
            }
            const qint32 key = (current << 8) | k;
            // Shifting the 32-bit product right by 18 leaves 14 bits, one of the 16384 slots.
            // Fewer than 4096 codes are ever stored, so linear probing always reaches an empty
            // slot or the key.
            quint32 slot = (quint32(key) * 2654435761u) >> 18;
            while (keys[slot] != -1 && keys[slot] != key)
                slot = (slot + 1) & (kSlots - 1);
            if (keys[slot] == key) {
                current = codes[slot];
                continue;
            }
            stream.put(current, codeWidth);
            // Once code 4095 is taken the dictionary is full: the string is sent, then a clear
            // code restarts at the first free code with minCodeSize + 1 bits.
            if (nextCode > 4095) {
                stream.put(clearCode, codeWidth);
                resetDictionary();
                nextCode = clearCode + 2;
                codeWidth = minCodeSize + 1;
            } else {
                keys[slot] = key;
                codes[slot] = quint16(nextCode++);
                // With minCodeSize 2, codes start at 6 in 3 bits; storing code 8 makes nextCode 9,
                // so the codes that follow take 4 bits.
                if (nextCode > (1 << codeWidth) && codeWidth < 12)
                    ++codeWidth;
            }
            current = k;
        }
    }
    // The string still being grown is sent before the end code; an empty frame sends only the
    // clear and end codes.
    if (current >= 0)
        stream.put(current, codeWidth);
    stream.put(endCode, codeWidth);
    stream.finish();
}

} // namespace qv::media
