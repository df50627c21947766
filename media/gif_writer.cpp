/*
 * Writes an animated GIF from equal-sized RGBA8888 frames; the calls go open, addFrame for each
 * frame, then finish, or abort. Frames gather into segments that share one palette built from the
 * segment's histogram: mode 0 keeps everything in one segment, mode 1 cuts at scene changes or at
 * 240 frames, and mode 2 gives each frame its own segment. Pending frames stay in memory up to the
 * budget, then go to a temporary file beside the output. writeSegment builds the palette, writes
 * the header with the first segment, and sends each frame through mapToPalette and writeFrame,
 * which writes only the rectangle that matters.
 */
#include "media/gif_writer.h"

#include "core/file_writing.h"
#include "core/parallel_rows.h"
#include "media/gif_lzw_p.h"
#include "media/gif_palette_p.h"
#include "media/media_text_p.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <new>

#include <unistd.h>

namespace qv::media {

namespace {

using detail::tr;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Little-endian 16-bit, as GIF stores sizes, positions and delays.
void putWord(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void putTable(QByteArray& out, const QList<quint32>& table)
{
    for (quint32 argb : table) {
        out.append(char(qRed(argb)));
        out.append(char(qGreen(argb)));
        out.append(char(qBlue(argb)));
    }
}

// A scene cut: half the histograms' difference above this.
constexpr double kSceneChange = 0.4;
// Frames held by one segment in per-scene mode.
constexpr qint64 kMaxSceneFrames = 240;

} // namespace

class GifWriter::Private
{
public:
    explicit Private(qint64 budget) : memoryBudget(budget) {}

    bool write(const QByteArray& bytes, QString* error);
    bool writeSegment(QString* error);
    bool writeFrame(const QList<quint32>& table, int bits, int transparent, bool localTable, QString* error);
    bool spoolFrame(const QImage& frame, QString* error);
    bool readSpooled(qint64 index, QString* error);
    void resetSegment();
    qint64 pendingFrames() const { return qint64(memoryFrames.size()) + spooledFrames; }
    qint64 pixelCount() const { return qint64(settings.width) * settings.height; }

    const qint64 memoryBudget;
    GifSettings settings;
    QFile file;
    QString path; // as opened
    bool headerWritten = false;
    qint64 bytes = 0;
    qint64 framesWritten = 0;

    // The pending segment's frames in order, all ahead of any spooled ones.
    QList<QImage> memoryFrames;
    qint64 memoryBytes = 0;
    // Created for the first frame past the budget; from then on every frame of the segment goes
    // there.
    std::unique_ptr<QTemporaryFile> spool;
    qint64 spooledFrames = 0;
    QImage readBack;

    GifHistogram histogram;
    QList<float> signature;
    QList<quint32> globalTable;
    std::unique_ptr<quint32[]> displayed; // the colour each pixel shows after the last frame (alpha off)
    // False until the first frame has filled displayed, so that frame is written whole.
    bool displayedFilled = false;

    GifColorCache cache;
    std::unique_ptr<uchar[]> indices; // one frame's palette indices
    GifLzwEncoder lzw;
    QByteArray block;
};

bool GifWriter::Private::write(const QByteArray& data, QString* error)
{
    // Straight to the descriptor: a buffered write would report a full disk only later, and without its reason.
    QString reason;
    if (!core::writeAll(file.handle(), data.constData(), data.size(), &reason)) {
        setError(error, tr("Cannot write %1: %2").arg(QFileInfo(file.fileName()).fileName(), reason));
        return false;
    }
    bytes += data.size();
    return true;
}

bool GifWriter::Private::spoolFrame(const QImage& frame, QString* error)
{
    if (!spool) {
        spool =
            std::make_unique<QTemporaryFile>(QFileInfo(path).absolutePath() + QStringLiteral("/gif-spool-XXXXXX.tmp"));
        // The file is deleted when the QTemporaryFile is destroyed, which resetSegment and the
        // destructor do.
        spool->setAutoRemove(true);
        if (!spool->open()) {
            setError(error, tr("Cannot create a temporary file: %1").arg(spool->errorString()));
            spool.reset();
            return false;
        }
        // Qt may open an unnamed file; the spool is meant to show beside the output while it is written.
        spool->fileName();
    }
    const qint64 rowBytes = qint64(settings.width) * 4;
    // Appended through the descriptor, so a full disk shows at once with its reason; reads seek before each frame.
    const int fd = spool->handle();
    QString reason;
    // readSpooled moves the file position, so each append seeks to the end first.
    bool ok = ::lseek(fd, 0, SEEK_END) >= 0;
    if (!ok) {
        reason = core::systemErrorText(errno);
    } else if (frame.bytesPerLine() == rowBytes) {
        ok = core::writeAll(fd, reinterpret_cast<const char*>(frame.constBits()), rowBytes * settings.height, &reason);
    } else {
        for (int y = 0; ok && y < settings.height; ++y)
            ok = core::writeAll(fd, reinterpret_cast<const char*>(frame.constScanLine(y)), rowBytes, &reason);
    }
    if (!ok) {
        setError(error, tr("Cannot write a temporary file: %1").arg(reason));
        return false;
    }
    ++spooledFrames;
    return true;
}

bool GifWriter::Private::readSpooled(qint64 index, QString* error)
{
    if (readBack.isNull()) {
        readBack = QImage(settings.width, settings.height, QImage::Format_RGBA8888);
        if (readBack.isNull()) {
            setError(error, QStringLiteral("Out of memory"));
            return false;
        }
    }
    // A frame of 65535 x 65535 alone is 17 GB: offsets stay 64-bit.
    const qint64 rowBytes = qint64(settings.width) * 4;
    // Frames sit back to back. A 1920 × 1080 frame takes 7680 × 1080 = 8 294 400 bytes, so frame 3
    // starts at 24 883 200.
    bool ok = spool->seek(index * settings.height * rowBytes);
    for (int y = 0; ok && y < settings.height; ++y)
        ok = spool->read(reinterpret_cast<char*>(readBack.scanLine(y)), rowBytes) == rowBytes;
    if (!ok) {
        setError(error, tr("Cannot read back a temporary file."));
        return false;
    }
    return true;
}

void GifWriter::Private::resetSegment()
{
    memoryFrames.clear();
    memoryBytes = 0;
    spool.reset();
    spooledFrames = 0;
    histogram.clear();
}

bool GifWriter::Private::writeSegment(QString* error)
{
    if (pendingFrames() == 0)
        return true;
    const int colours = std::clamp(settings.colours, 2, 256);
    // With alpha, one colour is held back for the transparent entry.
    QList<quint32> table = buildPalette(histogram, settings.alpha ? colours - 1 : colours);
    if (table.isEmpty())
        table.append(0xff000000u);
    const int paletteColours = int(table.size());
    // The transparent entry follows the palette: 100 colours put it at index 100.
    const int transparent = settings.alpha ? paletteColours : -1;
    if (settings.alpha)
        table.append(0xff000000u);
    int bits = 1;
    // The table is padded with opaque black to a power of two, at least 2. With 101 entries, bits
    // is 7 and the table has 128 entries.
    while ((1 << bits) < table.size())
        ++bits;
    while (table.size() < (1 << bits))
        table.append(0xff000000u);

    if (!headerWritten) {
        QByteArray header("GIF89a");
        putWord(header, settings.width);
        putWord(header, settings.height);
        // The packed byte holds the global-table flag, full colour resolution and the table size
        // as bits - 1; the background index and aspect follow as 0.
        header.append(char(0xf0 | (bits - 1)));
        header.append(char(0));
        header.append(char(0));
        putTable(header, table);
        // A single play has no loop extension. loopCount 0 or below stores 0, and 3 stores 2.
        if (settings.loopCount != 1) {
            header.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
            putWord(header, settings.loopCount <= 0 ? 0 : std::min(settings.loopCount - 1, 65535));
            header.append(char(0));
        }
        if (!write(header, error))
            return false;
        globalTable = table;
        headerWritten = true;
    }
    // A later segment whose table differs from the first carries its own local table.
    const bool localTable = table != globalTable;

    if (!indices) {
        indices.reset(new (std::nothrow) uchar[size_t(pixelCount())]);
        if (!indices) {
            setError(error, QStringLiteral("Out of memory"));
            return false;
        }
    }
    // Indices cached for the previous palette would be wrong for this one.
    cache.clear();
    const auto writeOne = [&](const QImage& frame) {
        // Without alpha, transparent is -1, so pixels of alpha 0 get index 0.
        mapToPalette(frame, table, paletteColours, std::max(transparent, 0), settings.ditherMode, cache, indices.get());
        return writeFrame(table, bits, transparent, localTable, error);
    };
    // Memory frames come first, then spooled ones, which is the order addFrame received them in.
    for (const QImage& frame : std::as_const(memoryFrames)) {
        if (!writeOne(frame))
            return false;
    }
    for (qint64 i = 0; i < spooledFrames; ++i) {
        if (!readSpooled(i, error) || !writeOne(readBack))
            return false;
    }
    resetSegment();
    return true;
}

bool GifWriter::Private::writeFrame(const QList<quint32>& table, int bits, int transparent, bool localTable,
                                    QString* error)
{
    const int width = settings.width;
    const int height = settings.height;
    const uchar* picture = indices.get();
    if (!settings.alpha && !displayed) {
        displayed.reset(new (std::nothrow) quint32[size_t(pixelCount())]);
        if (!displayed) {
            setError(error, QStringLiteral("Out of memory"));
            return false;
        }
    }

    // The rectangle that changed (alpha off) or that shows anything (alpha on); rows in parallel.
    int left = width, top = height, right = -1, bottom = -1;
    std::mutex merge;
    const quint32* colours = table.constData();
    quint32* shown = displayed.get();
    // Read before the rows run: for the first frame, every pixel counts as changed.
    const bool everyPixel = !displayedFilled;
    core::parallelRows(height, [&](int begin, int end) {
        int l = width, t = height, r = -1, b = -1;
        for (int y = begin; y < end; ++y) {
            const uchar* row = picture + qint64(y) * width;
            int first = -1, last = -1;
            // With alpha, the background is restored after each frame, so the rectangle has to
            // cover every visible pixel.
            if (settings.alpha) {
                for (int x = 0; x < width; ++x) {
                    if (row[x] != transparent) {
                        if (first < 0)
                            first = x;
                        last = x;
                    }
                }
            } else {
                // Without alpha, the previous frame stays on screen, so only pixels whose colour
                // differs from it are sent.
                quint32* shownRow = shown + qint64(y) * width;
                for (int x = 0; x < width; ++x) {
                    const quint32 colour = colours[row[x]];
                    if (everyPixel || shownRow[x] != colour) {
                        shownRow[x] = colour;
                        if (first < 0)
                            first = x;
                        last = x;
                    }
                }
            }
            if (first >= 0) {
                l = std::min(l, first);
                r = std::max(r, last);
                t = std::min(t, y);
                b = y;
            }
        }
        // Each chunk merges its bounds once, under the mutex.
        if (r >= 0) {
            const std::lock_guard<std::mutex> lock(merge);
            left = std::min(left, l);
            right = std::max(right, r);
            top = std::min(top, t);
            bottom = std::max(bottom, b);
        }
    });
    if (!settings.alpha)
        displayedFilled = true;
    // When nothing is visible or nothing changed, a 1 × 1 frame at the corner still carries the
    // delay.
    if (right < 0) {
        left = top = 0;
        right = bottom = 0;
    }

    // Whole hundredths from the exact running time, so rounding never drifts.
    const double hundredths = double(settings.frameRateDenominator) / double(settings.frameRateNumerator) * 100.0;
    // Takes the difference of rounded running times. At 24 fps, 4.1667 hundredths per frame, the
    // totals are 4, 8, 13, so the delays are 4, 4, 5; the least delay written is 2.
    const qint64 delay = std::clamp<qint64>(std::llround(double(framesWritten + 1) * hundredths) -
                                                std::llround(double(framesWritten) * hundredths),
                                            2, 65535);

    block.resize(0);
    block.append("\x21\xf9\x04", 3);
    // With alpha, 0x09 restores the background after the frame and marks the transparent index;
    // without alpha, 0x04 leaves the frame in place.
    block.append(char(settings.alpha ? 0x09 : 0x04));
    putWord(block, int(delay));
    block.append(char(settings.alpha ? transparent : 0));
    block.append(char(0));
    block.append(char(0x2c));
    putWord(block, left);
    putWord(block, top);
    putWord(block, right - left + 1);
    putWord(block, bottom - top + 1);
    block.append(char(localTable ? 0x80 | (bits - 1) : 0));
    if (localTable)
        putTable(block, table);
    // The rectangle is read from the full-width index buffer, so the stride stays width. GIF needs
    // a minimum code size of at least 2.
    lzw.encode(picture + qint64(top) * width + left, width, right - left + 1, bottom - top + 1, std::max(2, bits),
               block);
    if (!write(block, error))
        return false;
    ++framesWritten;
    return true;
}

GifWriter::GifWriter(qint64 memoryBudget) : d(std::make_unique<Private>(memoryBudget)) {}

GifWriter::~GifWriter()
{
    // Deletes the spool's temporary file before the output is closed.
    d->spool.reset();
    d->file.close();
}

bool GifWriter::open(const QString& path, const GifSettings& settings, QString* error)
{
    d->settings = settings;
    if (settings.width < 1 || settings.width > 65535 || settings.height < 1 || settings.height > 65535) {
        setError(error, tr("A GIF must be between 1 and 65535 pixels wide and high."));
        return false;
    }
    d->path = path;
    d->file.setFileName(path);
    // Created exclusively: the path is a temporary name that must not already lead anywhere.
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        setError(error, tr("Cannot write %1: %2").arg(path, d->file.errorString()));
        return false;
    }
    return true;
}

bool GifWriter::addFrame(const QImage& frame, QString* error)
{
    if (frame.format() != QImage::Format_RGBA8888 || frame.width() != d->settings.width ||
        frame.height() != d->settings.height) {
        setError(error, QStringLiteral("GIF encoder: wrong frame format"));
        return false;
    }
    const qint64 pending = d->pendingFrames();
    const int mode = d->settings.paletteMode;
    // Mode 2 flushes before every frame after the first, and any non-zero mode flushes once 240
    // frames are pending; the new frame then starts the next segment.
    if (mode != 0 && pending > 0 && (mode == 2 || pending >= kMaxSceneFrames)) {
        if (!d->writeSegment(error))
            return false;
    } else if (mode == 1) {
        QList<float> signature = sceneSignature(frame);
        // A cut needs a pending frame to close and a previous signature to compare with.
        if (pending > 0 && !d->signature.isEmpty() && signatureDistance(d->signature, signature) > kSceneChange) {
            if (!d->writeSegment(error))
                return false;
        }
        d->signature = std::move(signature);
    }

    // Counted after any flush, so the frame's colours go to the segment it starts or joins.
    d->histogram.add(frame);

    const qint64 size = frame.sizeInBytes();
    // Memory is used only until the spool exists, which keeps memory frames ahead of spooled ones.
    if (!d->spool && d->memoryBytes + size <= d->memoryBudget) {
        d->memoryFrames.append(frame);
        d->memoryBytes += size;
        return true;
    }
    return d->spoolFrame(frame, error);
}

bool GifWriter::finish(QString* error)
{
    // Not open, or already finished or aborted: returns false with no error text.
    if (!d->file.isOpen())
        return false;
    if (!d->writeSegment(error))
        return false;
    if (!d->headerWritten) {
        setError(error, tr("No frame was written."));
        return false;
    }
    if (!d->write(QByteArray(1, char(0x3b)), error))
        return false;
    // A write-back the disk refuses shows only at the sync.
    if (::fsync(d->file.handle()) != 0) {
        setError(error, tr("Cannot write %1: %2").arg(QFileInfo(d->path).fileName(), core::systemErrorText(errno)));
        return false;
    }
    d->file.close();
    return true;
}

void GifWriter::abort()
{
    // Drops the pending frames and the spool and closes the output; bytes already written stay in
    // the file.
    d->resetSegment();
    d->readBack = QImage();
    if (d->file.isOpen())
        d->file.close();
}

qint64 GifWriter::bytesWritten() const
{
    return d->bytes;
}

} // namespace qv::media
