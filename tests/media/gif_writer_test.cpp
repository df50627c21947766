/*
 * Tests the GIF writer by writing frames into a temporary folder and reading the file back three
 * ways: with a small block parser, with Qt's image reader and, in some cases, with ffprobe.
 * writeGif runs the writer's open, addFrame and finish calls in that order and checks that the
 * writer's byte count matches the file on disk. parseGif walks the header, the global colour
 * table, the extensions and the image descriptors, and returns per-frame delays, rectangles, flags
 * and table sizes. The cases cover size limits, rejected frames, loop counts, delay rounding, LZW
 * round trips, cropping, palette modes and spooling frames to disk once a memory budget is
 * exceeded.
 */
#include "media/gif_writer.h"

#include "support/media_fixtures.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace qv::media;

namespace {

// What the tests read of a written file's blocks.
struct GifFrame
{
    // The graphic control fields stay -1 when no control extension came before the frame's image
    // descriptor.
    int delay = -1;
    int controlFlags = -1;
    int transparentIndex = -1;
    // The image descriptor's left, top, width and height, each read as a little-endian 16-bit
    // value.
    QRect rect;
    bool localTable = false;
    // Bit count of the table this frame uses: its local table's if it has one, otherwise the
    // global table's.
    int tableBits = 0;
    // The LZW minimum code size byte that follows the descriptor and any local table.
    int minCodeSize = 0;
};

// valid is set only when the trailer byte is the last byte of the data, so an early stop or
// trailing bytes leave it false.
struct GifFile
{
    bool valid = false;
    QSize size;
    // Stays 0 when the screen descriptor flags no global table.
    int globalBits = 0;
    QList<QRgb> globalTable;
    int repeatCount = -1; // -1: no loop extension
    QList<GifFrame> frames;
};

// Parses only the blocks the tests inspect and skips all image data; an unknown block stops
// parsing and leaves valid false.
GifFile parseGif(const QByteArray& data)
{
    GifFile gif;
    // Reading past the end gives -1 instead of indexing out of range, so truncated data ends the
    // loops below.
    const auto u8 = [&](qsizetype at) { return at < data.size() ? int(uchar(data[at])) : -1; };
    const auto u16 = [&](qsizetype at) { return u8(at) | (u8(at + 1) << 8); };
    // Each sub-block is a length byte followed by that many bytes, and a zero length ends the
    // chain. The result is the position just after the terminator. A -1 read past the end also
    // stops the loop.
    const auto skipSubBlocks = [&](qsizetype at) {
        while (at < data.size() && u8(at) > 0)
            at += u8(at) + 1;
        return at + 1;
    };
    // Six signature bytes plus the seven-byte logical screen descriptor make up the minimum of 13.
    if (!data.startsWith("GIF89a") || data.size() < 13)
        return gif;
    gif.size = QSize(u16(6), u16(8));
    const int packed = u8(10);
    qsizetype at = 13;
    // Bit 7 flags a global table, and the low three bits n give 2^(n+1) entries of three bytes
    // each. For example, packed 0x80 means 1 bit and 2 entries.
    if (packed & 0x80) {
        gif.globalBits = (packed & 7) + 1;
        for (int i = 0; i < (1 << gif.globalBits); ++i, at += 3)
            gif.globalTable.append(qRgb(u8(at), u8(at + 1), u8(at + 2)));
    }
    // Collects control-extension fields until the next image descriptor. It is reset after each
    // frame, so a frame without its own extension keeps the -1 defaults.
    GifFrame pending;
    while (at < data.size()) {
        const int kind = u8(at);
        if (kind == 0x3b) {
            gif.valid = at == data.size() - 1;
            break;
        }
        // Graphic control extension: block size at +2, packed flags at +3, delay in hundredths at
        // +4, transparent index at +6 and the terminator at +7, so the next block starts at +8.
        if (kind == 0x21 && u8(at + 1) == 0xf9) {
            pending.controlFlags = u8(at + 3);
            pending.delay = u16(at + 4);
            pending.transparentIndex = u8(at + 6);
            at += 8;
        } else if (kind == 0x21 && u8(at + 1) == 0xff) {
            if (data.mid(at + 3, 11) == "NETSCAPE2.0")
                gif.repeatCount = u16(at + 16);
            at = skipSubBlocks(at + 14);
        } else if (kind == 0x2c) {
            // The image descriptor is ten bytes: the separator, four 16-bit fields and a flags
            // byte.
            pending.rect = QRect(u16(at + 1), u16(at + 3), u16(at + 5), u16(at + 7));
            const int flags = u8(at + 9);
            at += 10;
            pending.localTable = flags & 0x80;
            pending.tableBits = pending.localTable ? (flags & 7) + 1 : gif.globalBits;
            if (pending.localTable)
                at += 3 * (1 << pending.tableBits);
            pending.minCodeSize = u8(at);
            at = skipSubBlocks(at + 1);
            gif.frames.append(pending);
            pending = GifFrame();
        } else {
            return gif;
        }
    }
    return gif;
}

// Returns an empty array when the file cannot be opened, and parseGif then reports the file as
// invalid.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes R, G, B, A bytes straight into an RGBA8888 image, which is the frame format the writer
// accepts (an ARGB32 frame is refused below).
QImage frameOf(int width, int height, const std::function<QRgb(int x, int y)>& colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const QRgb c = colour(x, y);
            p[0] = uchar(qRed(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qBlue(c));
            p[3] = uchar(qAlpha(c));
        }
    }
    return image;
}

QImage solid(int width, int height, QRgb colour)
{
    return frameOf(width, height, [colour](int, int) { return colour; });
}

// Any setting other than the size keeps its default.
GifSettings settingsOf(int width, int height)
{
    GifSettings settings;
    settings.width = width;
    settings.height = height;
    return settings;
}

// Writes the frames and returns the file's path; empty on a failure (reported).
QString writeGif(const QTemporaryDir& dir, const GifSettings& settings, const QList<QImage>& frames,
                 qint64 budget = GifWriter::kDefaultMemoryBudget)
{
    const QString path = dir.filePath(QStringLiteral("out.gif"));
    // Removes any earlier output, so the size check below measures this run's file.
    QFile::remove(path);
    GifWriter writer(budget);
    QString error;
    EXPECT_TRUE(writer.open(path, settings, &error)) << error.toStdString();
    for (const QImage& frame : frames)
        EXPECT_TRUE(writer.addFrame(frame, &error)) << error.toStdString();
    EXPECT_TRUE(writer.finish(&error)) << error.toStdString();
    // The writer's own byte count must equal the size of the finished file.
    EXPECT_EQ(writer.bytesWritten(), QFileInfo(path).size());
    return error.isEmpty() ? path : QString();
}

// Converts to ARGB32 so frames compare equal to the inputs converted the same way. Delays come in
// milliseconds, ten times the GIF's hundredths.
QList<QImage> readWithQt(const QString& path, QList<int>* delays = nullptr)
{
    QImageReader reader(path, "gif");
    QList<QImage> images;
    for (QImage image; reader.read(&image);) {
        images.append(image.convertToFormat(QImage::Format_ARGB32));
        if (delays)
            delays->append(reader.nextImageDelay());
    }
    return images;
}

QStringList spoolFiles(const QTemporaryDir& dir)
{
    // QDir::Hidden also counts a spool file whose name makes it hidden.
    return QDir(dir.path()).entryList({QStringLiteral("gif-spool-*.tmp")}, QDir::Files | QDir::Hidden);
}

// 256 colours that are their own 6-bit bucket centres, each alone in its 15-bit bin: mapped exactly.
QRgb exactColour(int i)
{
    // Red and green take three bits of i each and blue takes two. For example, i = 9 gives
    // qRgb(34, 34, 2).
    return qRgb(2 + 32 * (i & 7), 2 + 32 * ((i >> 3) & 7), 2 + 64 * ((i >> 6) & 3));
}

} // namespace

TEST(GifWriter, OpenChecksTheSize)
{
    const QTemporaryDir dir;
    const struct
    {
        int width;
        int height;
        bool ok;
    } cases[] = {{1, 1, true}, {65535, 1, true}, {0, 10, false}, {65536, 10, false}, {10, -1, false}};
    for (const auto& c : cases) {
        // Each case opens a fresh path.
        QFile::remove(dir.filePath(QStringLiteral("s.gif")));
        GifWriter writer;
        QString error;
        EXPECT_EQ(writer.open(dir.filePath(QStringLiteral("s.gif")), settingsOf(c.width, c.height), &error), c.ok)
            << c.width << "x" << c.height;
        EXPECT_EQ(error, c.ok ? QString() : QStringLiteral("A GIF must be between 1 and 65535 pixels wide and high."));
    }
    GifWriter writer;
    QString error;
    // The folder does not exist, so creating the file fails.
    EXPECT_FALSE(writer.open(dir.filePath(QStringLiteral("missing/s.gif")), settingsOf(2, 2), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write "))) << error.toStdString();
}

TEST(GifWriter, RefusesWrongFramesAndEmptyFiles)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.gif"));
    GifWriter writer;
    QString error;
    // Finishing a writer that was never opened fails and leaves the error empty.
    EXPECT_FALSE(writer.finish(&error)) << "not open";
    EXPECT_TRUE(error.isEmpty());
    ASSERT_TRUE(writer.open(path, settingsOf(4, 3), &error));
    QImage argb(4, 3, QImage::Format_ARGB32);
    argb.fill(Qt::red);
    // The three frames are refused for, in turn, the ARGB32 format, the transposed 3 x 4 size and
    // being null.
    for (const QImage& wrong : {argb, solid(3, 4, qRgb(1, 2, 3)), QImage()}) {
        error.clear();
        EXPECT_FALSE(writer.addFrame(wrong, &error));
        EXPECT_EQ(error, QStringLiteral("GIF encoder: wrong frame format"));
    }
    // With no frame accepted, finish fails. The file that open created remains, empty, and no
    // bytes are counted.
    EXPECT_FALSE(writer.finish(&error));
    EXPECT_EQ(error, QStringLiteral("No frame was written."));
    EXPECT_EQ(writer.bytesWritten(), 0);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(GifWriter, LoopExtension)
{
    const struct
    {
        int loopCount;
        int repeatCount;
    } cases[] = {{1, -1}, {0, 0}, {-4, 0}, {3, 2}, {100000, 65535}};
    for (const auto& c : cases) {
        const QTemporaryDir dir;
        GifSettings settings = settingsOf(1, 1);
        settings.loopCount = c.loopCount;
        const QString path = writeGif(dir, settings, {solid(1, 1, qRgb(9, 9, 9))});
        const GifFile gif = parseGif(readAll(path));
        ASSERT_TRUE(gif.valid) << "loop " << c.loopCount;
        EXPECT_EQ(gif.repeatCount, c.repeatCount) << "loop " << c.loopCount;
    }
}

TEST(GifWriter, DelaysDoNotDriftAndReadersAgree)
{
    const struct
    {
        int numerator;
        int denominator;
        QList<int> delays;
        bool probe;
    } cases[] = {{30, 1, {3, 4, 3, 3, 4, 3}, true},
                 {100, 1, {2, 2, 2}, true},
                 {30000, 1001, {3, 4, 3, 3}, false},
                 {1, 2, {200, 200}, false}};
    for (const auto& c : cases) {
        const QTemporaryDir dir;
        GifSettings settings = settingsOf(20, 12);
        settings.frameRateNumerator = c.numerator;
        settings.frameRateDenominator = c.denominator;
        QList<QImage> frames;
        for (int i = 0; i < c.delays.size(); ++i)
            frames.append(frameOf(20, 12, [i](int x, int y) { return qRgb(x * 12, y * 20, i * 40); }));
        const QString path = writeGif(dir, settings, frames);
        const GifFile gif = parseGif(readAll(path));
        ASSERT_TRUE(gif.valid);
        EXPECT_EQ(gif.size, QSize(20, 12));
        QList<int> delays;
        for (const GifFrame& frame : gif.frames)
            delays.append(frame.delay);
        EXPECT_EQ(delays, c.delays) << c.numerator << "/" << c.denominator;

        QList<int> qtDelays;
        const QList<QImage> images = readWithQt(path, &qtDelays);
        ASSERT_EQ(images.size(), c.delays.size());
        EXPECT_EQ(images.first().size(), QSize(20, 12));
        EXPECT_EQ(qtDelays.first(), c.delays.first() * 10);

        // Only the cases marked probe are also checked with ffprobe.
        if (!c.probe)
            continue;
        const QJsonObject stream = qv::test::ffprobeStream(qv::test::ffprobe(path, {QStringLiteral("-count_frames")}),
                                                           QStringLiteral("video"));
        EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("gif"));
        EXPECT_EQ(stream.value(QStringLiteral("width")).toInt(), 20);
        EXPECT_EQ(stream.value(QStringLiteral("height")).toInt(), 12);
        // ffprobe returns the counted frames as a string.
        EXPECT_EQ(stream.value(QStringLiteral("nb_read_frames")).toString().toInt(), c.delays.size());
    }
}

TEST(GifWriter, PixelsSurviveLzwAcrossDictionaryResets)
{
    // 256 exact colours in a noisy pattern fill the 4096-code dictionary many times over.
    const QTemporaryDir dir;
    GifSettings settings = settingsOf(203, 157);
    // With both modes at 0 and only exact colours, each pixel should come back unchanged, so Qt's
    // decoded frames must equal the inputs.
    settings.ditherMode = 0;
    settings.paletteMode = 0;
    const auto pattern = [](int shift) {
        return frameOf(203, 157, [shift](int x, int y) {
            // Unsigned: the products wrap around instead of overflowing.
            const quint32 h = quint32(x) * 73856093u ^ quint32(y + shift) * 19349663u;
            // Bits 7 to 14 of the hash choose one of the 256 exact colours.
            return exactColour(int((h >> 7) & 255));
        });
    };
    // The second frame repeats the first and so shrinks to one pixel; the third is shifted by five
    // rows.
    const QList<QImage> frames{pattern(0), pattern(0), pattern(5)};
    const QString path = writeGif(dir, settings, frames);
    const GifFile gif = parseGif(readAll(path));
    ASSERT_TRUE(gif.valid);
    ASSERT_EQ(gif.frames.size(), 3);
    // 256 colours fill an 8-bit table, and the LZW minimum code size equals it.
    EXPECT_EQ(gif.globalBits, 8);
    EXPECT_EQ(gif.frames[0].minCodeSize, 8);
    EXPECT_EQ(gif.frames[0].rect, QRect(0, 0, 203, 157));
    EXPECT_EQ(gif.frames[1].rect, QRect(0, 0, 1, 1)) << "an unchanged frame";
    const QList<QImage> images = readWithQt(path);
    ASSERT_EQ(images.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QImage expected = frames[i].convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(images[i], expected) << "frame " << i;
    }
}

TEST(GifWriter, CropsToWhatChangedOrShows)
{
    const QTemporaryDir dir;
    const QImage base = solid(16, 10, qRgb(30, 60, 90));
    QImage moved = base;
    for (int y = 3; y <= 5; ++y) {
        for (int x = 7; x <= 12; ++x)
            moved.setPixelColor(x, y, QColor(250, 10, 10));
    }
    GifSettings opaque = settingsOf(16, 10);
    GifFile gif = parseGif(readAll(writeGif(dir, opaque, {base, base, moved})));
    ASSERT_EQ(gif.frames.size(), 3);
    EXPECT_EQ(gif.frames[0].rect, QRect(0, 0, 16, 10));
    EXPECT_EQ(gif.frames[1].rect, QRect(0, 0, 1, 1));
    // The changed block spans x 7 to 12 and y 3 to 5, giving 6 x 3 pixels at (7, 3).
    EXPECT_EQ(gif.frames[2].rect, QRect(7, 3, 6, 3));
    // 0x04 is disposal method 1 with no transparency flag.
    EXPECT_EQ(gif.frames[2].controlFlags, 0x04);

    // With alpha the rectangle holds the visible pixels; an empty frame is one transparent pixel.
    const QTemporaryDir alphaDir;
    GifSettings alpha = settingsOf(16, 10);
    alpha.alpha = true;
    const QImage clear = solid(16, 10, qRgba(0, 0, 0, 0));
    QImage dot = clear;
    dot.setPixelColor(4, 8, QColor(0, 200, 0));
    const QString path = writeGif(alphaDir, alpha, {dot, clear});
    gif = parseGif(readAll(path));
    ASSERT_EQ(gif.frames.size(), 2);
    EXPECT_EQ(gif.frames[0].rect, QRect(4, 8, 1, 1));
    EXPECT_EQ(gif.frames[1].rect, QRect(0, 0, 1, 1));
    // 0x09 is disposal method 2 with the transparency flag set.
    EXPECT_EQ(gif.frames[1].controlFlags, 0x09);
    // Two colours with alpha: the colour and the transparent entry, a table of 2, code size 2.
    EXPECT_EQ(gif.globalBits, 1);
    EXPECT_EQ(gif.globalTable, (QList<QRgb>{qRgb(0, 200, 0), qRgb(0, 0, 0)}));
    // The transparent index points at the second table entry.
    EXPECT_EQ(gif.frames[0].transparentIndex, 1);
    // A 1-bit table still gets code size 2, since a GIF's minimum code size is at least 2.
    EXPECT_EQ(gif.frames[0].minCodeSize, 2);
    const QList<QImage> images = readWithQt(path);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].pixel(4, 8), qRgb(0, 200, 0));
    // The pixel next to the dot stays transparent after decoding.
    EXPECT_EQ(qAlpha(images[0].pixel(3, 8)), 0);
    EXPECT_EQ(qAlpha(images[1].pixel(0, 0)), 0);
}

TEST(GifWriter, PaletteModesChooseGlobalOrLocalTables)
{
    const QImage warm = frameOf(24, 16, [](int x, int y) { return qRgb(200 + x, 40 + y, 10); });
    const QImage cool = frameOf(24, 16, [](int x, int y) { return qRgb(10, 40 + y, 200 + x); });
    const struct
    {
        int mode;
        QList<bool> local;
    } cases[] = {{0, {false, false, false, false}}, {1, {false, false, true, true}}, {2, {false, false, true, true}}};
    for (const auto& c : cases) {
        const QTemporaryDir dir;
        GifSettings settings = settingsOf(24, 16);
        settings.paletteMode = c.mode;
        // Caps the colour count.
        settings.colours = 64;
        const GifFile gif = parseGif(readAll(writeGif(dir, settings, {warm, warm, cool, cool})));
        ASSERT_TRUE(gif.valid);
        QList<bool> local;
        for (const GifFrame& frame : gif.frames)
            local.append(frame.localTable);
        EXPECT_EQ(local, c.local) << "mode " << c.mode;
    }
}

TEST(GifWriter, FramesPastTheBudgetSpoolBesideTheOutput)
{
    // Each 32 x 32 RGBA frame is 4096 bytes, so a 5000-byte budget holds one frame and the rest
    // must go to disk.
    const QList<QImage> frames{solid(32, 32, exactColour(1)), solid(32, 32, exactColour(2)),
                               frameOf(32, 32, [](int x, int y) { return exactColour(x + y * 3); }),
                               solid(32, 32, exactColour(200))};
    for (const bool finishIt : {true, false}) {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("spooled.gif"));
        GifSettings settings = settingsOf(32, 32);
        settings.paletteMode = 0;
        settings.ditherMode = 0;
        GifWriter writer(5000); // one 4 KiB frame in memory
        QString error;
        ASSERT_TRUE(writer.open(path, settings, &error));
        for (const QImage& frame : frames)
            ASSERT_TRUE(writer.addFrame(frame, &error)) << error.toStdString();
        // Four frames leave exactly one spool file beside the output.
        EXPECT_EQ(spoolFiles(dir).size(), 1);
        if (finishIt) {
            ASSERT_TRUE(writer.finish(&error)) << error.toStdString();
            // A successful finish removes the spool file.
            EXPECT_TRUE(spoolFiles(dir).isEmpty());
            const QList<QImage> images = readWithQt(path);
            ASSERT_EQ(images.size(), frames.size());
            for (int i = 0; i < frames.size(); ++i)
                EXPECT_EQ(images[i], frames[i].convertToFormat(QImage::Format_ARGB32)) << "frame " << i;
        } else {
            // abort removes the spool file and closes the writer, so a later finish fails.
            writer.abort();
            EXPECT_TRUE(spoolFiles(dir).isEmpty());
            EXPECT_FALSE(writer.finish(&error)) << "closed by abort";
        }
    }
}
