#include "media/deflate_encoder.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

using qv::media::adler32Update;
using qv::media::DeflateEncoder;

namespace {

using Bytes = std::vector<uchar>;

// Past bound(length) the output buffer carries this many guard bytes, which compress() must leave alone.
constexpr size_t kDeflateGuardBytes = 64;

uchar deflateGuardByte(size_t i)
{
    return uchar(0xa5 ^ (i * 37));
}

Bytes deflateNoise(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uchar& b : bytes)
        b = uchar(random());
    return bytes;
}

Bytes deflateRepeated(const Bytes& unit, size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = unit[i % unit.size()];
    return bytes;
}

// Words from a small vocabulary: many short matches at scattered distances, as in text.
Bytes deflateText(size_t size)
{
    static const char* const words[] = {"the ",   "layer ", "frame ", "opacity ", "key",   "s, ",    "position ",
                                        "of ",    "and ",   "a ",     "mask ",    "blur ", "\n",     "time ",
                                        "scale ", "track ", "0.5 ",   "matte ",   "is ",   "render "};
    std::mt19937 random(11);
    Bytes bytes;
    while (bytes.size() < size) {
        const char* word = words[random() % std::size(words)];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    bytes.resize(size);
    return bytes;
}

// Rows of a picture, each mostly the one above with a few bytes changed: long matches at the row's distance.
Bytes deflateRows(int rowBytes, int rows)
{
    std::mt19937 random(5);
    Bytes bytes = deflateNoise(size_t(rowBytes), 3);
    for (int y = 1; y < rows; ++y) {
        const Bytes above(bytes.end() - rowBytes, bytes.end());
        bytes.insert(bytes.end(), above.begin(), above.end());
        for (int k = 0; k < 4; ++k)
            bytes[bytes.size() - 1 - random() % rowBytes] = uchar(random());
    }
    return bytes;
}

// Runs of one byte between stretches of noise, of varied lengths.
Bytes deflateRunsAndNoise(size_t size)
{
    std::mt19937 random(17);
    Bytes bytes;
    while (bytes.size() < size) {
        bytes.insert(bytes.end(), 1 + random() % 600, uchar(random()));
        for (unsigned n = 1 + random() % 200; n > 0; --n)
            bytes.push_back(uchar(random()));
    }
    bytes.resize(size);
    return bytes;
}

// Input copied to end where an inaccessible page begins, so that reading past its end faults.
class InputAtPageEnd
{
public:
    explicit InputAtPageEnd(size_t capacity)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_size = (capacity + page - 1) / page * page + page;
        void* base = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_base = base == MAP_FAILED ? nullptr : static_cast<uchar*>(base);
        if (m_base && mprotect(m_base + m_size - page, page, PROT_NONE) != 0) {
            munmap(m_base, m_size);
            m_base = nullptr;
        }
        m_end = m_base ? m_base + m_size - page : nullptr;
    }
    ~InputAtPageEnd()
    {
        if (m_base)
            munmap(m_base, m_size);
    }
    InputAtPageEnd(const InputAtPageEnd&) = delete;
    InputAtPageEnd& operator=(const InputAtPageEnd&) = delete;

    bool valid() const { return m_base != nullptr; }
    std::span<const uchar> place(const Bytes& bytes)
    {
        uchar* at = m_end - bytes.size();
        if (!bytes.empty())
            std::memcpy(at, bytes.data(), bytes.size());
        return {at, bytes.size()};
    }

private:
    uchar* m_base = nullptr;
    uchar* m_end = nullptr;
    size_t m_size = 0;
};

// One compress() call into bound(length) bytes and a guard; returns the bytes written.
Bytes deflateRun(DeflateEncoder& encoder, std::span<const uchar> data, bool last)
{
    const qsizetype bound = DeflateEncoder::bound(qsizetype(data.size()));
    Bytes out(size_t(bound) + kDeflateGuardBytes);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = deflateGuardByte(i);
    const qsizetype written = encoder.compress(data.data(), qsizetype(data.size()), last, out.data());
    EXPECT_GE(written, 0);
    EXPECT_LE(written, bound);
    for (size_t i = size_t(bound); i < out.size(); ++i) {
        if (out[i] != deflateGuardByte(i)) {
            ADD_FAILURE() << "wrote past bound(" << data.size() << ") = " << bound << " at byte " << i;
            break;
        }
    }
    out.resize(size_t(std::clamp<qsizetype>(written, 0, bound)));
    return out;
}

struct RawInflate
{
    Bytes bytes;
    int status = Z_OK;
    // Stream bytes left after inflate stopped.
    uInt unread = 0;
    std::string message;
};

// zlib's raw inflate over the whole stream, with room to notice output beyond what is expected.
RawInflate inflateRaw(std::span<const uchar> stream, size_t expectedSize)
{
    RawInflate result;
    result.bytes.resize(expectedSize + 4096);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        result.status = Z_MEM_ERROR;
        return result;
    }
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = result.bytes.data();
    z.avail_out = uInt(result.bytes.size());
    do {
        result.status = inflate(&z, Z_NO_FLUSH);
    } while (result.status == Z_OK && z.avail_in > 0 && z.avail_out > 0);
    result.bytes.resize(z.total_out);
    result.unread = z.avail_in;
    if (z.msg)
        result.message = z.msg;
    inflateEnd(&z);
    return result;
}

testing::AssertionResult sameBytes(std::span<const uchar> actual, std::span<const uchar> expected)
{
    const size_t common = std::min(actual.size(), expected.size());
    size_t i = 0;
    while (i < common && actual[i] == expected[i])
        ++i;
    if (i == common && actual.size() == expected.size())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.size() << " bytes for " << expected.size() << ", first difference at "
                                       << i;
}

// What a run that is not the last must end with: the lengths of an empty stored block.
bool endsWithSyncMarker(const Bytes& run)
{
    static const uchar marker[] = {0x00, 0x00, 0xff, 0xff};
    return run.size() >= 4 && std::equal(run.end() - 4, run.end(), marker);
}

struct DeflateInput
{
    const char* name;
    Bytes bytes;
};

std::vector<DeflateInput> deflateInputs()
{
    std::vector<DeflateInput> inputs;
    inputs.push_back({"empty", {}});
    inputs.push_back({"one byte", {0x42}});
    inputs.push_back({"two bytes", {0x42, 0x42}});
    inputs.push_back({"three bytes", {0x42, 0x42, 0x42}});
    inputs.push_back({"four equal bytes", Bytes(4, 0x42)});
    // A literal, the longest match, then the shortest.
    inputs.push_back({"262 zeros", Bytes(262, 0)});
    inputs.push_back({"100 KB of zeros", Bytes(100'000, 0)});
    inputs.push_back({"one RGB pixel repeated", deflateRepeated({0x12, 0x34, 0x56}, 90'001)});
    inputs.push_back({"rows repeating at 3001 bytes", deflateRows(3001, 100)});
    inputs.push_back({"noise", deflateNoise(50'000, 1)});
    // Stored blocks hold at most 65535 bytes.
    inputs.push_back({"noise of 65535 bytes", deflateNoise(65'535, 2)});
    inputs.push_back({"noise of 65536 bytes", deflateNoise(65'536, 2)});
    inputs.push_back({"noise of 131071 bytes", deflateNoise(131'071, 2)});
    inputs.push_back({"text", deflateText(80'000)});
    inputs.push_back({"runs and noise", deflateRunsAndNoise(200'000)});
    // Noise repeating from far back in the window, at the farthest distance deflate can refer to, and one beyond.
    inputs.push_back({"noise repeating at 32500", deflateRepeated(deflateNoise(32'500, 4), 1'000'003)});
    inputs.push_back({"noise repeating at 32768", deflateRepeated(deflateNoise(32'768, 4), 1'000'003)});
    inputs.push_back({"noise repeating at 32769", deflateRepeated(deflateNoise(32'769, 4), 1'000'003)});
    return inputs;
}

} // namespace

// Every level reads back to its input through zlib, within bound() and without reading past the input; a run that
// is not the last leaves the stream open on a byte boundary.
TEST(DeflateEncoder, EveryLevelInflatesBackWithinTheBound)
{
    const std::vector<DeflateInput> inputs = deflateInputs();
    size_t largest = 0;
    for (const DeflateInput& input : inputs)
        largest = std::max(largest, input.bytes.size());
    InputAtPageEnd placed(largest);
    ASSERT_TRUE(placed.valid());
    for (int level = 0; level <= 9; ++level) {
        DeflateEncoder encoder(level);
        for (const DeflateInput& input : inputs) {
            for (const bool last : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "level " << level << ", " << input.name << (last ? "" : ", not last"));
                const Bytes run = deflateRun(encoder, placed.place(input.bytes), last);
                const RawInflate inflated = inflateRaw(run, input.bytes.size());
                EXPECT_EQ(inflated.status, last ? Z_STREAM_END : Z_OK) << inflated.message;
                EXPECT_EQ(inflated.unread, 0u);
                EXPECT_TRUE(sameBytes(inflated.bytes, input.bytes));
                if (!last) {
                    EXPECT_TRUE(endsWithSyncMarker(run));
                }
            }
        }
    }
}

// Pieces compressed one by one join into one stream, whether one encoder makes them all or each its own; each piece
// refers only to its own bytes, so it also reads back alone, even where it repeats the piece before.
TEST(DeflateEncoder, RunsMadeApartJoinIntoOneStream)
{
    const Bytes text = deflateText(30'000);
    Bytes whole = deflateRunsAndNoise(100'000);
    whole.insert(whole.end(), text.begin(), text.end());
    whole.insert(whole.end(), text.begin(), text.end());
    whole.insert(whole.end(), 70'000, 0);
    const Bytes noise = deflateNoise(70'000, 9);
    whole.insert(whole.end(), noise.begin(), noise.end());
    // The text piece is followed by its copy; the empty piece sits in the middle.
    const size_t sizes[] = {1, 99'999, 30'000, 30'000, 0, 3, 69'997, 70'000};
    for (int level = 0; level <= 9; ++level) {
        DeflateEncoder reused(level);
        Bytes stream;
        size_t offset = 0;
        for (size_t p = 0; p < std::size(sizes); ++p) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", piece " << p);
            const std::span<const uchar> piece(whole.data() + offset, sizes[p]);
            offset += sizes[p];
            const bool last = p + 1 == std::size(sizes);
            const Bytes run = deflateRun(reused, piece, last);
            DeflateEncoder fresh(level);
            EXPECT_TRUE(sameBytes(deflateRun(fresh, piece, last), run));
            const RawInflate alone = inflateRaw(run, piece.size());
            EXPECT_EQ(alone.status, last ? Z_STREAM_END : Z_OK) << alone.message;
            EXPECT_TRUE(sameBytes(alone.bytes, piece));
            if (!last) {
                EXPECT_TRUE(endsWithSyncMarker(run));
            }
            stream.insert(stream.end(), run.begin(), run.end());
        }
        ASSERT_EQ(offset, whole.size());
        SCOPED_TRACE(testing::Message() << "level " << level << ", joined");
        const RawInflate joined = inflateRaw(stream, whole.size());
        EXPECT_EQ(joined.status, Z_STREAM_END) << joined.message;
        EXPECT_EQ(joined.unread, 0u);
        EXPECT_TRUE(sameBytes(joined.bytes, whole));
    }
}

// The bytes depend on the input and level only: not on the encoder object, nor on what it compressed before.
TEST(DeflateEncoder, SameInputGivesTheSameBytes)
{
    const Bytes input = deflateRunsAndNoise(300'000);
    const Bytes before = deflateText(500'000);
    const Bytes smaller = deflateRows(1201, 40);
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        DeflateEncoder first(level);
        DeflateEncoder second(level);
        const Bytes expected = deflateRun(first, input, true);
        EXPECT_TRUE(sameBytes(deflateRun(second, input, true), expected));
        deflateRun(first, before, false);
        deflateRun(first, smaller, true);
        EXPECT_TRUE(sameBytes(deflateRun(first, input, true), expected));
        EXPECT_TRUE(sameBytes(deflateRun(first, input, false), deflateRun(second, input, false)));
    }
}

// A matcher that never matches still round-trips; the sizes catch it. zlib at the same level is the yardstick for
// inputs that deflate well.
TEST(DeflateEncoder, CompressesLikeZlibAndStoresAtLevelZero)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        // What levels 1..9 must at least reach, in output bytes per thousand input bytes; 0 for no bound.
        size_t perMille;
    };
    const Case cases[] = {
        {"1 MB of zeros", Bytes(1 << 20, 0), 10},
        {"one RGB pixel repeated", deflateRepeated({0x12, 0x34, 0x56}, 300'000), 10},
        {"rows repeating at 3001 bytes", deflateRows(3001, 100), 0},
        {"text", deflateText(80'000), 0},
        {"runs and noise", deflateRunsAndNoise(200'000), 0},
        {"noise repeating at 32500", deflateRepeated(deflateNoise(32'500, 4), 1'000'003), 0},
    };
    for (int level = 0; level <= 9; ++level) {
        DeflateEncoder encoder(level);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", " << c.name);
            const size_t size = c.bytes.size();
            const size_t written = deflateRun(encoder, c.bytes, true).size();
            if (level == 0) {
                // Five header bytes per stored block of at most 65535.
                EXPECT_GE(written, size);
                EXPECT_LE(written, size + 5 * (size / 65'535 + 1));
                continue;
            }
            if (c.perMille > 0) {
                EXPECT_LT(written, size * c.perMille / 1000);
            }
            z_stream z{};
            ASSERT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
            Bytes reference(deflateBound(&z, uLong(size)));
            z.next_in = const_cast<Bytef*>(c.bytes.data());
            z.avail_in = uInt(size);
            z.next_out = reference.data();
            z.avail_out = uInt(reference.size());
            ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
            const size_t zlibSize = z.total_out;
            deflateEnd(&z);
            EXPECT_LE(written, zlibSize + zlibSize / 4 + 64) << "zlib: " << zlibSize;
        }
    }
}

// The checksum equals zlib's at any length and alignment, including all-0xff bytes from a sum whose halves are
// already at their largest, which is where deferring the modulo overflows first.
TEST(Adler32, MatchesZlib)
{
    const size_t lengths[] = {0, 1, 15, 16, 17, 5551, 5552, 5553, 100'000, (1 << 20) + 7};
    const size_t largest = (1 << 20) + 7 + 8;
    const Bytes noise = deflateNoise(largest, 21);
    const Bytes ones(largest, 0xff);
    const quint32 starts[] = {1, 0xfff0fff0, (40'000u << 16) | 12'345u};
    for (const Bytes* data : {&noise, &ones}) {
        for (const size_t length : lengths) {
            for (size_t offset = 0; offset < 8; offset += 3) {
                for (const quint32 start : starts) {
                    SCOPED_TRACE(testing::Message() << (data == &ones ? "0xff" : "noise") << ", " << length
                                                    << " bytes at offset " << offset << ", from " << start);
                    const uchar* at = data->data() + offset;
                    EXPECT_EQ(adler32Update(start, at, qsizetype(length)), adler32(start, at, uInt(length)));
                }
            }
        }
    }
}

// A sum continued over a second part equals the sum over both at once, wherever the split falls.
TEST(Adler32, ContinuedSumsEqualOneSum)
{
    const Bytes noise = deflateNoise(200'000, 23);
    const quint32 whole = adler32Update(1, noise.data(), qsizetype(noise.size()));
    ASSERT_EQ(whole, adler32(1, noise.data(), uInt(noise.size())));
    for (const size_t split : {size_t(0), size_t(1), size_t(5552), size_t(5553), size_t(77'777), noise.size()}) {
        SCOPED_TRACE(testing::Message() << "split at " << split);
        const quint32 head = adler32Update(1, noise.data(), qsizetype(split));
        EXPECT_EQ(adler32Update(head, noise.data() + split, qsizetype(noise.size() - split)), whole);
    }
}
