// The GIF flavour of LZW: variable-width codes packed least significant bit first, in sub-blocks.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

namespace qv::media {

class GifLzwEncoder
{
public:
    GifLzwEncoder();

    // Appends the minimum code size, the coded width x height indices read from rows of stride bytes, and the
    // ending zero block. Every index must be below 2^minCodeSize.
    void encode(const uchar* indices, qint64 stride, int width, int height, int minCodeSize, QByteArray& out);

private:
    static constexpr int kSlots = 16384;
    void resetDictionary();

    // Keys are prefix code x 256 + index, -1 for an empty slot.
    std::unique_ptr<qint32[]> m_keys;
    std::unique_ptr<quint16[]> m_codes;
};

} // namespace qv::media
