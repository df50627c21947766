#include "media/deflate_encoder.h"

#include "core/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace qv::media {

namespace {

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
// A candidate this far back or further is not followed: its slot in the ring may already hold a newer position.
constexpr int kMaxDistance = kWindow - kMaxMatch - 4;
// A three-byte match this far back costs about what its literals do.
constexpr int kTooFar = 4096;
constexpr int kHashBits = 16;
// zlib's block size at its default memory use.
constexpr int kSymbolsPerBlock = 16383;
constexpr int kLiteralCodes = 286;
constexpr int kDistanceCodes = 30;
constexpr int kLengthCodes = 19;
constexpr int kEndOfBlock = 256;
// A long match that repeats the bytes just before it (a run of one value, one pixel or a few) enters only its last
// positions into the chains: every position inside the run holds what its last ones hold, and entering each one
// cost more than the rest of the search. Other matches enter every position, as zlib does.
constexpr int kEnterWithin = 32;
constexpr unsigned kRunDistance = 16;
constexpr int kEnteredAtEnd = 3;
constexpr qsizetype kLongestRun = qsizetype(1) << 30;

// good: a match this long quarters the search for a better one; lazy: no better one is looked for past it (for the
// first-match levels, the longest match whose positions are entered); nice: the search stops at it; chain: how
// many candidates are tried. zlib's own table.
struct Config
{
    int good, lazy, nice, chain;
    bool lookAhead;
};
constexpr Config kConfigs[10] = {
    {0, 0, 0, 0, false},        {4, 4, 8, 4, false},        {4, 5, 16, 8, false},    {4, 6, 32, 32, false},
    {4, 4, 16, 16, true},       {8, 16, 32, 32, true},      {8, 16, 128, 128, true}, {8, 32, 128, 256, true},
    {32, 128, 258, 1024, true}, {32, 258, 258, 4096, true},
};

constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are sent.
constexpr std::array<int, 19> kLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length code index (0..28) by match length - 3.
constexpr std::array<uint8_t, 256> kLengthCode = [] {
    std::array<uint8_t, 256> codes{};
    for (int code = 0; code < 28; ++code) {
        for (int n = 0; n < (1 << kLengthExtra[size_t(code)]); ++n) {
            const int length = kLengthBase[size_t(code)] + n;
            if (length - 3 < 256)
                codes[size_t(length - 3)] = uint8_t(code);
        }
    }
    codes[255] = 28;
    return codes;
}();

inline int distanceCode(unsigned distance)
{
    const unsigned x = distance - 1;
    if (x < 4)
        return int(x);
    const int top = 31 - __builtin_clz(x);
    return 2 * top + int((x >> (top - 1)) & 1);
}

inline uint16_t reversed(uint16_t code, int length)
{
    uint16_t r = 0;
    for (int i = 0; i < length; ++i, code >>= 1)
        r = uint16_t((r << 1) | (code & 1));
    return r;
}

// Canonical codes for lengths, bit-reversed because deflate sends a code's first bit in the lowest place.
void canonicalCodes(const uint8_t* lengths, int count, uint16_t* codes)
{
    int perLength[16] = {};
    for (int i = 0; i < count; ++i)
        ++perLength[lengths[i]];
    perLength[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int i = 0; i < count; ++i)
        codes[i] = lengths[i] ? reversed(uint16_t(next[lengths[i]]++), lengths[i]) : 0;
}

// Huffman code lengths no longer than limit. The tree is built from the counts; when it grows too deep the counts
// are halved (kept at least one) and it is built again. At least two symbols get a length, so every code sent is
// complete, as decoders require.
void codeLengths(const uint32_t* counts, int count, int limit, uint8_t* lengths)
{
    std::memset(lengths, 0, size_t(count));
    struct Leaf
    {
        uint32_t weight;
        int symbol;
    };
    Leaf leaves[kLiteralCodes];
    int used = 0;
    for (int i = 0; i < count; ++i) {
        if (counts[i])
            leaves[used++] = {counts[i], i};
    }
    if (used < 2) {
        const int only = used == 1 ? leaves[0].symbol : 0;
        lengths[only] = 1;
        lengths[only == 0 ? 1 : 0] = 1;
        return;
    }
    uint32_t weight[2 * kLiteralCodes];
    int parent[2 * kLiteralCodes];
    int depth[2 * kLiteralCodes];
    for (;;) {
        std::sort(leaves, leaves + used, [](const Leaf& a, const Leaf& b) {
            return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
        });
        for (int i = 0; i < used; ++i)
            weight[i] = leaves[i].weight;
        // Two queues: the sorted leaves, and the joined nodes, which come out in order of weight.
        int leaf = 0;
        int joined = used;
        const auto take = [&](int made) {
            if (leaf < used && (joined >= made || weight[leaf] <= weight[joined]))
                return leaf++;
            return joined++;
        };
        for (int made = used; made < 2 * used - 1; ++made) {
            const int a = take(made);
            const int b = take(made);
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = made;
        }
        const int root = 2 * used - 2;
        depth[root] = 0;
        int deepest = 0;
        for (int node = root - 1; node >= 0; --node) {
            depth[node] = depth[parent[node]] + 1;
            deepest = std::max(deepest, depth[node]);
        }
        if (deepest <= limit) {
            for (int i = 0; i < used; ++i)
                lengths[leaves[i].symbol] = uint8_t(depth[i]);
            return;
        }
        for (int i = 0; i < used; ++i)
            leaves[i].weight = std::max<uint32_t>(1, leaves[i].weight >> 1);
    }
}

class BitWriter
{
public:
    explicit BitWriter(uchar* out) : m_out(out) {}

    // n up to 32 bits, the first bit sent in the lowest place.
    void put(uint32_t bits, int n)
    {
        m_bits |= uint64_t(bits) << m_count;
        m_count += n;
        if (m_count >= 32) {
            const uint32_t word = uint32_t(m_bits);
            std::memcpy(m_out, &word, 4);
            m_out += 4;
            m_bits >>= 32;
            m_count -= 32;
        }
    }

    // Pads with zero bits to the next byte boundary and writes out every whole byte.
    void align()
    {
        while (m_count > 0) {
            *m_out++ = uchar(m_bits);
            m_bits >>= 8;
            m_count -= 8;
        }
        m_bits = 0;
        m_count = 0;
    }

    void bytes(const uchar* data, qsizetype length)
    {
        std::memcpy(m_out, data, size_t(length));
        m_out += length;
    }

    int pending() const { return m_count; }
    uchar* position() const { return m_out; }

private:
    uchar* m_out;
    uint64_t m_bits = 0;
    int m_count = 0;
};

// Stored blocks of at most 65535 bytes each; only the last can be final.
void writeStored(BitWriter& bits, const uchar* data, qsizetype length, bool final)
{
    do {
        const qsizetype part = std::min<qsizetype>(length, 65535);
        length -= part;
        bits.put(final && length == 0 ? 1 : 0, 1);
        bits.put(0, 2);
        bits.align();
        const uchar header[4] = {uchar(part), uchar(part >> 8), uchar(~part), uchar(~part >> 8)};
        bits.bytes(header, 4);
        bits.bytes(data, part);
        data += part;
    } while (length > 0);
}

struct FixedCodes
{
    uint8_t literalLengths[288];
    uint16_t literalCodes[288];
    uint8_t distanceLengths[kDistanceCodes];
    uint16_t distanceCodes[kDistanceCodes];
};

const FixedCodes& fixedCodes()
{
    static const FixedCodes codes = [] {
        FixedCodes c{};
        for (int i = 0; i < 288; ++i)
            c.literalLengths[i] = uint8_t(i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8);
        canonicalCodes(c.literalLengths, 288, c.literalCodes);
        std::fill(std::begin(c.distanceLengths), std::end(c.distanceLengths), uint8_t(5));
        canonicalCodes(c.distanceLengths, kDistanceCodes, c.distanceCodes);
        return c;
    }();
    return codes;
}

inline uint16_t load16(const uchar* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint32_t load32(const uchar* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t load64(const uchar* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many bytes from a and b agree, up to limit; b lies before a, and both may overlap.
inline int commonLength(const uchar* a, const uchar* b, int limit)
{
    int n = 0;
    while (n + 8 <= limit) {
        const uint64_t x = load64(a + n) ^ load64(b + n);
        if (x)
            return n + (__builtin_ctzll(x) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

} // namespace

struct DeflateEncoder::Tables
{
    // Positions are counted across calls so that the tables need no clearing: a candidate before the current
    // call's data is simply out of reach. Zero is never a position.
    std::vector<uint32_t> head;
    // Written before they are read, so left unset: clearing them would cost more than a small picture's search.
    std::unique_ptr<uint32_t[]> previous{new uint32_t[kWindow]};
    std::unique_ptr<uint32_t[]> symbols{new uint32_t[kSymbolsPerBlock]};
    uint32_t base = 1;

    uint32_t literalCounts[kLiteralCodes];
    uint32_t distanceCounts[kDistanceCodes];
    uint64_t extraBits = 0;
    int symbolCount = 0;

    Tables() : head(size_t(1) << kHashBits, 0) { clearCounts(); }

    void clearCounts()
    {
        std::memset(literalCounts, 0, sizeof literalCounts);
        std::memset(distanceCounts, 0, sizeof distanceCounts);
        extraBits = 0;
        symbolCount = 0;
    }
};

namespace {

// One call's state: the data, where the symbols have reached, and the block being gathered.
class Run
{
public:
    Run(DeflateEncoder::Tables& t, const Config& config, const uchar* data, qsizetype length, bool last, uchar* out)
        : m_t(t), m_config(config), m_data(data), m_length(length), m_bits(out), m_last(last)
    {
    }

    void literal(uchar byte)
    {
        m_t.symbols[size_t(m_t.symbolCount++)] = byte;
        ++m_t.literalCounts[byte];
        ++m_covered;
        if (m_t.symbolCount == kSymbolsPerBlock)
            flush(false);
    }

    void match(int length, unsigned distance)
    {
        m_t.symbols[size_t(m_t.symbolCount++)] = 0x80000000u | uint32_t(length - 3) << 16 | (distance - 1);
        const int lengthCode = kLengthCode[size_t(length - 3)];
        const int distCode = distanceCode(distance);
        ++m_t.literalCounts[257 + lengthCode];
        ++m_t.distanceCounts[distCode];
        m_t.extraBits += uint64_t(kLengthExtra[size_t(lengthCode)] + kDistanceExtra[size_t(distCode)]);
        m_covered += length;
        if (m_t.symbolCount == kSymbolsPerBlock)
            flush(false);
    }

    // Enters position i (three bytes must remain) and returns the previous position of its hash, 0 for none. Four
    // bytes are hashed where four remain: the chains then hold few candidates that end at three, so a search of the
    // same depth reaches further back. A match of three is still taken where a chain holds one.
    uint32_t enter(qsizetype i)
    {
        const uchar* p = m_data + i;
        const uint32_t v = i + 4 <= m_length ? load32(p) : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        const uint32_t h = (v * 0x9E3779B1u) >> (32 - kHashBits);
        const uint32_t at = m_t.base + uint32_t(i);
        const uint32_t before = m_t.head[h];
        m_t.head[h] = at;
        m_t.previous[at & (kWindow - 1)] = before;
        // A head left by an earlier call is out of reach: as good as none, and cheaper to see here than in a search.
        return before >= m_t.base ? before : 0;
    }

    // The longest match at i among the chain from candidate, if longer than best; distance set when found.
    int longest(qsizetype i, uint32_t candidate, int best, unsigned* distance) const
    {
        const int limit = int(std::min<qsizetype>(kMaxMatch, m_length - i));
        if (best >= limit)
            return best;
        const uint32_t at = m_t.base + uint32_t(i);
        int chain = best >= m_config.good ? m_config.chain >> 2 : m_config.chain;
        const int nice = std::min(m_config.nice, limit);
        const uchar* here = m_data + i;
        const int found = best;
        // The oldest position in reach: nothing before this call's data, nor a whole window back.
        const uint32_t lowest = at > m_t.base + uint32_t(kMaxDistance) ? at - uint32_t(kMaxDistance) : m_t.base;
        if (candidate < lowest)
            return best;
        for (;;) {
            // Read ahead of the comparisons: the walk waits on this load more than on anything else.
            const uint32_t next = m_t.previous[candidate & (kWindow - 1)];
            const uchar* there = m_data + (candidate - m_t.base);
            // A candidate that differs at the end of the best match so far, or at its start, cannot beat it.
            if (load16(there + best - 1) == load16(here + best - 1) && load16(there) == load16(here)) {
                const int length = commonLength(here, there, limit);
                if (length > best) {
                    best = length;
                    *distance = at - candidate;
                    if (length >= nice)
                        break;
                }
            }
            // Stops out of reach, and on a link that does not lead back, which only a stale slot could hold.
            if (--chain == 0 || next - lowest >= candidate - lowest)
                break;
            candidate = next;
        }
        if (best > found && best == kMinMatch && *distance > uint32_t(kTooFar))
            return found;
        return best;
    }

    // After a match that ends at end: its positions from first on enter the chains, or only the last few of a run.
    void enterMatch(qsizetype first, qsizetype end, int length, unsigned distance)
    {
        const qsizetype stop = std::min(end, m_length - kMinMatch + 1);
        const bool run = length > kEnterWithin && distance <= kRunDistance;
        qsizetype i = run ? std::max(first, end - kEnteredAtEnd) : first;
        for (; i < stop; ++i)
            enter(i);
    }

    void firstMatches()
    {
        qsizetype i = 0;
        while (i < m_length) {
            int length = 0;
            unsigned distance = 0;
            if (i + kMinMatch <= m_length) {
                const uint32_t candidate = enter(i);
                if (candidate)
                    length = longest(i, candidate, kMinMatch - 1, &distance);
            }
            if (length >= kMinMatch) {
                match(length, distance);
                if (length <= m_config.lazy)
                    enterMatch(i + 1, i + length, length, distance);
                i += length;
            } else {
                literal(m_data[i]);
                ++i;
            }
        }
    }

    // zlib's lazy evaluation: a match is taken only if the next byte does not start a longer one.
    void lookAheadMatches()
    {
        qsizetype i = 0;
        int length = kMinMatch - 1;
        unsigned distance = 0;
        bool pending = false;
        while (i < m_length) {
            const int previousLength = length;
            const unsigned previousDistance = distance;
            length = kMinMatch - 1;
            if (i + kMinMatch <= m_length) {
                const uint32_t candidate = enter(i);
                // Only a longer match than the one at i - 1 counts; a long one there shortens the search.
                if (candidate && previousLength < m_config.lazy)
                    length = longest(i, candidate, previousLength, &distance);
            }
            if (previousLength >= kMinMatch && length <= previousLength) {
                // The match found at i - 1 wins; i is already entered.
                match(previousLength, previousDistance);
                const qsizetype end = i - 1 + previousLength;
                enterMatch(i + 1, end, previousLength, previousDistance);
                i = end;
                pending = false;
                length = kMinMatch - 1;
            } else if (pending) {
                literal(m_data[i - 1]);
                ++i;
            } else {
                pending = true;
                ++i;
            }
        }
        if (pending)
            literal(m_data[i - 1]);
    }

    // Level 0: the data as stored blocks only.
    void stored() { writeStored(m_bits, m_data, m_length, m_last); }

    // Writes the gathered symbols as the cheapest of a stored, a fixed-code and a dynamic-code block.
    void flush(bool final)
    {
        DeflateEncoder::Tables& t = m_t;
        const qsizetype span = m_covered - m_blockStart;
        ++t.literalCounts[kEndOfBlock];

        uint8_t literalLengths[kLiteralCodes];
        uint8_t distanceLengths[kDistanceCodes];
        codeLengths(t.literalCounts, kLiteralCodes, 15, literalLengths);
        codeLengths(t.distanceCounts, kDistanceCodes, 15, distanceLengths);
        int literalsSent = kLiteralCodes;
        while (literalsSent > 257 && literalLengths[literalsSent - 1] == 0)
            --literalsSent;
        int distancesSent = kDistanceCodes;
        while (distancesSent > 1 && distanceLengths[distancesSent - 1] == 0)
            --distancesSent;

        // The lengths of both codes as one run-length coded sequence: 16 repeats the last length 3..6 times,
        // 17 and 18 give 3..10 and 11..138 zeros.
        uint8_t all[kLiteralCodes + kDistanceCodes];
        std::memcpy(all, literalLengths, size_t(literalsSent));
        std::memcpy(all + literalsSent, distanceLengths, size_t(distancesSent));
        const int total = literalsSent + distancesSent;
        uint16_t runs[kLiteralCodes + kDistanceCodes];
        int runCount = 0;
        uint32_t lengthCounts[kLengthCodes] = {};
        const auto send = [&](int symbol, int extra) {
            runs[runCount++] = uint16_t(symbol | extra << 8);
            ++lengthCounts[symbol];
        };
        for (int i = 0; i < total;) {
            const int value = all[i];
            int run = 1;
            while (i + run < total && all[i + run] == value)
                ++run;
            i += run;
            if (value == 0) {
                for (; run >= 11; run -= std::min(run, 138))
                    send(18, std::min(run, 138) - 11);
                if (run >= 3) {
                    send(17, run - 3);
                    run = 0;
                }
            } else {
                send(value, 0);
                --run;
                for (; run >= 3; run -= std::min(run, 6))
                    send(16, std::min(run, 6) - 3);
            }
            for (; run > 0; --run)
                send(value, 0);
        }
        uint8_t lengthLengths[kLengthCodes];
        codeLengths(lengthCounts, kLengthCodes, 7, lengthLengths);
        int lengthsSent = kLengthCodes;
        while (lengthsSent > 4 && lengthLengths[kLengthOrder[size_t(lengthsSent - 1)]] == 0)
            --lengthsSent;

        const FixedCodes& fixed = fixedCodes();
        uint64_t dynamicBits = 3 + 5 + 5 + 4 + 3 * uint64_t(lengthsSent) + t.extraBits;
        uint64_t fixedBits = 3 + t.extraBits;
        for (int s = 0; s < kLengthCodes; ++s)
            dynamicBits += uint64_t(lengthCounts[s]) * lengthLengths[s];
        dynamicBits += uint64_t(lengthCounts[16]) * 2 + uint64_t(lengthCounts[17]) * 3 + uint64_t(lengthCounts[18]) * 7;
        for (int s = 0; s < kLiteralCodes; ++s) {
            dynamicBits += uint64_t(t.literalCounts[s]) * literalLengths[s];
            fixedBits += uint64_t(t.literalCounts[s]) * fixed.literalLengths[s];
        }
        for (int s = 0; s < kDistanceCodes; ++s) {
            dynamicBits += uint64_t(t.distanceCounts[s]) * distanceLengths[s];
            fixedBits += uint64_t(t.distanceCounts[s]) * 5;
        }
        // Stored: the header, the padding to a byte, and four length bytes for every 65535 bytes.
        const uint64_t storedBits =
            uint64_t(span) * 8 + uint64_t(std::max<qsizetype>(1, (span + 65534) / 65535)) * (32 + 3 + 7);

        if (storedBits < std::min(dynamicBits, fixedBits)) {
            writeStored(m_bits, m_data + m_blockStart, span, final);
        } else if (fixedBits <= dynamicBits) {
            m_bits.put(final ? 1 : 0, 1);
            m_bits.put(1, 2);
            writeSymbols(fixed.literalLengths, fixed.literalCodes, fixed.distanceLengths, fixed.distanceCodes);
        } else {
            uint16_t lengthCodes[kLengthCodes];
            canonicalCodes(lengthLengths, kLengthCodes, lengthCodes);
            m_bits.put(final ? 1 : 0, 1);
            m_bits.put(2, 2);
            m_bits.put(uint32_t(literalsSent - 257), 5);
            m_bits.put(uint32_t(distancesSent - 1), 5);
            m_bits.put(uint32_t(lengthsSent - 4), 4);
            for (int i = 0; i < lengthsSent; ++i)
                m_bits.put(lengthLengths[kLengthOrder[size_t(i)]], 3);
            static constexpr int kRepeatBits[3] = {2, 3, 7};
            for (int i = 0; i < runCount; ++i) {
                const int symbol = runs[i] & 0xff;
                m_bits.put(lengthCodes[symbol], lengthLengths[symbol]);
                if (symbol >= 16)
                    m_bits.put(uint32_t(runs[i] >> 8), kRepeatBits[symbol - 16]);
            }
            uint16_t literalCodes[kLiteralCodes];
            uint16_t distanceCodes[kDistanceCodes];
            canonicalCodes(literalLengths, kLiteralCodes, literalCodes);
            canonicalCodes(distanceLengths, kDistanceCodes, distanceCodes);
            writeSymbols(literalLengths, literalCodes, distanceLengths, distanceCodes);
        }
        m_blockStart = m_covered;
        t.clearCounts();
    }

    void end()
    {
        if (m_last) {
            flush(true);
            m_bits.align();
        } else {
            if (m_t.symbolCount > 0)
                flush(false);
            endOpen();
        }
    }

    // An empty stored block: the stream stops on a byte boundary, open for the next run.
    void endOpen()
    {
        m_bits.put(0, 3);
        m_bits.align();
        static constexpr uchar kEmpty[4] = {0, 0, 0xff, 0xff};
        m_bits.bytes(kEmpty, 4);
    }

    uchar* position() const { return m_bits.position(); }

private:
    void writeSymbols(const uint8_t* literalLengths, const uint16_t* literalCodes, const uint8_t* distanceLengths,
                      const uint16_t* distanceCodes)
    {
        const uint32_t* symbols = m_t.symbols.get();
        for (int i = 0; i < m_t.symbolCount; ++i) {
            const uint32_t s = symbols[i];
            if (!(s & 0x80000000u)) {
                m_bits.put(literalCodes[s], literalLengths[s]);
                continue;
            }
            const int lengthLess3 = int(s >> 16) & 0xff;
            const int lengthCode = kLengthCode[size_t(lengthLess3)];
            m_bits.put(literalCodes[257 + lengthCode], literalLengths[257 + lengthCode]);
            if (kLengthExtra[size_t(lengthCode)])
                m_bits.put(uint32_t(lengthLess3 + 3 - kLengthBase[size_t(lengthCode)]),
                           kLengthExtra[size_t(lengthCode)]);
            const unsigned distance = (s & 0xffffu) + 1;
            const int distCode = distanceCode(distance);
            m_bits.put(distanceCodes[distCode], distanceLengths[distCode]);
            if (kDistanceExtra[size_t(distCode)])
                m_bits.put(distance - unsigned(kDistanceBase[size_t(distCode)]), kDistanceExtra[size_t(distCode)]);
        }
        m_bits.put(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
    }

    DeflateEncoder::Tables& m_t;
    const Config& m_config;
    const uchar* m_data;
    qsizetype m_length;
    BitWriter m_bits;
    bool m_last;
    qsizetype m_covered = 0;
    qsizetype m_blockStart = 0;
};

} // namespace

DeflateEncoder::DeflateEncoder(int level) : m_level(std::clamp(level, 0, 9)) {}

DeflateEncoder::~DeflateEncoder() = default;

qsizetype DeflateEncoder::bound(qsizetype length)
{
    // A block is never larger than its bytes stored; blocks hold at least kSymbolsPerBlock bytes except the last.
    return length + (length / kSymbolsPerBlock + 2) * 8 + (length / 65535 + 1) * 6 + (length / kLongestRun + 1) * 8 +
           32;
}

qsizetype DeflateEncoder::compress(const uchar* data, qsizetype length, bool last, uchar* out)
{
    if (!m_tables) {
        try {
            m_tables = std::make_unique<Tables>();
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    // Positions stay within 31 bits: a longer input goes as several runs.
    qsizetype written = 0;
    for (; length > kLongestRun; data += kLongestRun, length -= kLongestRun)
        written += compressRun(data, kLongestRun, false, out + written);
    return written + compressRun(data, length, last, out + written);
}

qsizetype DeflateEncoder::compressRun(const uchar* data, qsizetype length, bool last, uchar* out)
{
    Tables& t = *m_tables;
    if (uint64_t(t.base) + uint64_t(length) + kWindow >= 0x7fffffffu) {
        std::fill(t.head.begin(), t.head.end(), 0u);
        t.base = 1;
    }
    t.clearCounts();
    const Config& config = kConfigs[m_level];
    Run run(t, config, data, length, last, out);
    if (m_level == 0 && length > 0) {
        run.stored();
        if (!last)
            run.endOpen();
        return run.position() - out;
    }
    if (config.lookAhead)
        run.lookAheadMatches();
    else
        run.firstMatches();
    run.end();
    t.base += uint32_t(length);
    return run.position() - out;
}

namespace {

#if defined(__x86_64__)
// Adds steps 32-byte steps of data to the sums, as the SSE2 loop below does sixteen bytes at a time.
__attribute__((target("avx2"))) void adlerStepsAvx2(const uchar* data, qsizetype steps, uint32_t* a, uint32_t* b)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                             13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i sums = zero, before = zero, weighted = zero;
    for (qsizetype s = 0; s < steps; ++s, data += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        before = _mm256_add_epi32(before, sums);
        sums = _mm256_add_epi32(sums, _mm256_sad_epu8(v, zero));
        weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    alignas(32) uint32_t lanes[3][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), before);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), weighted);
    uint64_t added[3] = {};
    for (int k = 0; k < 3; ++k) {
        for (const uint32_t lane : lanes[k])
            added[k] += lane;
    }
    const uint64_t b64 = uint64_t(*b) + 32 * uint64_t(*a) * uint64_t(steps) + 32 * added[1] + added[2];
    *a = uint32_t((uint64_t(*a) + added[0]) % 65521);
    *b = uint32_t(b64 % 65521);
}

const bool kAdlerAvx2 = core::cpuHasAvx2();
#endif

} // namespace

quint32 adler32Update(quint32 adler, const uchar* data, qsizetype length) noexcept
{
    constexpr uint32_t kModulus = 65521;
    // The most bytes before the sums must be reduced to stay within 32 bits, rounded down to whole 16-byte steps.
    constexpr qsizetype kMostBytes = 5552 / 16 * 16;
    uint32_t a = adler & 0xffff;
    uint32_t b = adler >> 16;
    while (length > 0) {
        qsizetype chunk = std::min(length, kMostBytes);
        length -= chunk;
#if defined(__x86_64__)
        if (kAdlerAvx2 && chunk >= 32) {
            const qsizetype steps = chunk / 32;
            adlerStepsAvx2(data, steps, &a, &b);
            data += steps * 32;
            chunk -= steps * 32;
        }
#endif
#if defined(__SSE2__)
        const qsizetype steps = chunk / 16;
        if (steps > 0) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
            const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i sums = zero;     // the bytes
            __m128i before = zero;   // the byte sums before each step, added up
            __m128i weighted = zero; // each byte times its distance from the step's end
            for (qsizetype s = 0; s < steps; ++s, data += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
                before = _mm_add_epi32(before, sums);
                sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
            }
            const auto added = [](__m128i v) {
                alignas(16) uint32_t lanes[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
                return uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
            };
            const uint64_t bytes = added(sums);
            const uint64_t b64 =
                uint64_t(b) + 16 * uint64_t(a) * uint64_t(steps) + 16 * added(before) + added(weighted);
            a = uint32_t((uint64_t(a) + bytes) % kModulus);
            b = uint32_t(b64 % kModulus);
            chunk -= steps * 16;
        }
#endif
        for (; chunk > 0; --chunk) {
            a += *data++;
            b += a;
        }
        a %= kModulus;
        b %= kModulus;
    }
    return b << 16 | a;
}

} // namespace qv::media
