#pragma once

// 32-bit hashes whose values are fixed across runs and machines: seeds of dissolve patterns, random selector orders
// and the random numbers of expressions. All arithmetic wraps around in unsigned 32 bits.

#include <QtGlobal>

namespace qv::core {

// The MurmurHash3 32-bit finaliser.
quint32 fmix32(quint32 h);
// a ^ (b + 0x9e3779b9 + (a << 6) + (a >> 2)).
quint32 hashCombine(quint32 a, quint32 b);
// fmix32(hashCombine(fmix32(low 32 bits), fmix32(high 32 bits))).
quint32 idHash(qint64 id);

} // namespace qv::core
