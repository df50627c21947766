/*
 * Fixed wrap-around mixing of 32-bit values; idHash mixes each half of a 64-bit id, combines the
 * two and mixes the result again.
 */
#include "core/stable_hash.h"

namespace qv::core {

quint32 fmix32(quint32 h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

quint32 hashCombine(quint32 a, quint32 b)
{
    return a ^ (b + 0x9E3779B9u + (a << 6) + (a >> 2));
}

quint32 idHash(qint64 id)
{
    const quint64 bits = quint64(id);
    return fmix32(hashCombine(fmix32(quint32(bits)), fmix32(quint32(bits >> 32))));
}

} // namespace qv::core
