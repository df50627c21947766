#include "media/sequence_output_p.h"

#include "core/file_writing.h"
#include "core/frame_buffer.h"
#include "core/handed_over_work.h"
#include "media/media_codecs_p.h"
#include "media/media_text_p.h"
#include "media/pixel_conversions.h"
#include "media/png_encoder.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qv::media {

QString sequenceFramePath(const QString& outputPath, qint64 frameNumber)
{
    const qsizetype open = outputPath.lastIndexOf(QLatin1Char('['));
    const qsizetype close = open < 0 ? -1 : outputPath.indexOf(QLatin1Char(']'), open);
    if (close > open + 1) {
        const qsizetype digits = close - open - 1;
        const QStringView run = QStringView(outputPath).mid(open + 1, digits);
        if (std::all_of(run.begin(), run.end(), [](QChar c) { return c == QLatin1Char('#'); })) {
            return outputPath.left(open) + QStringLiteral("%1").arg(frameNumber, int(digits), 10, QLatin1Char('0')) +
                   outputPath.mid(close + 1);
        }
    }
    const QFileInfo info(outputPath);
    QString name = info.completeBaseName() + QStringLiteral("_%1").arg(frameNumber, 5, 10, QLatin1Char('0'));
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    if (info.path() == QLatin1String(".") && !outputPath.contains(QLatin1Char('/')))
        return name;
    return QDir(info.path()).filePath(name);
}

namespace detail {

namespace {

// Writes a frame's encoded bytes under its temporary name; the error is empty on success.
QString writeFrameBytes(const QByteArray& bytes, const QString& nativePath, const QString& temporaryPath, qint64* size)
{
    // A leftover of an earlier, interrupted render carries our own temporary name.
    QFile::remove(temporaryPath);
    QString reason;
    // Synced at the commit, all together, before any frame is put in place.
    if (!core::writeNewFile(temporaryPath, bytes, &reason))
        return tr("Cannot write %1: %2").arg(nativePath, reason);
    *size = bytes.size();
    return QString();
}

// Writes one frame under its temporary name; the error is empty on success.
QString writeFrameFile(const core::FrameBuffer& frame, const QString& framePath, const QString& temporaryPath,
                       const VideoSettings& settings, qint64* size)
{
    const bool jpeg = settings.codec == JpegCodec;
    const px::ColorSpec spec = settings.alpha && !jpeg ? px::ColorSpec() : px::ColorSpec(settings.background);
    const QString nativePath = QDir::toNativeSeparators(framePath);
    QByteArray bytes;
    // 8-bit PNG rows are converted as the encoder reaches them, the same bytes as through toImage8.
    if (settings.codec == PngCodec && !settings.sixteenBit) {
        const bool straight = spec.keepAlpha;
        const int channels = straight ? 4 : 3;
        const std::array<float, 3> back =
            core::opaqueBackground(QColor::fromRgbF(spec.backgroundRed, spec.backgroundGreen, spec.backgroundBlue));
        const auto convert = [&](const float* pixels, int count, uchar* out) {
            if (straight)
                core::straightRgba8Row(pixels, count, out);
            else
                core::opaqueRgb8Row(pixels, count, back.data(), out);
        };
        const int width = frame.width();
        // Rows a put-off fill holds are all one colour: converted once, and never stored as floats and read back.
        const core::FrameBuffer::PendingFill pending = frame.pendingFill();
        std::vector<uchar> fillRow;
        if (pending.value) {
            fillRow.resize(size_t(width) * size_t(channels));
            convert(pending.value, 1, fillRow.data());
            for (size_t x = size_t(channels); x < fillRow.size(); ++x)
                fillRow[x] = fillRow[x - size_t(channels)];
        }
        const PngRows rows = [&](int y, uchar* out) {
            if (pending.value && (y < pending.top || y >= pending.bottom))
                std::memcpy(out, fillRow.data(), fillRow.size());
            else
                convert(frame.storedScanLine(y), width, out);
        };
        bytes =
            straight ? encodePngRgba8Rows(width, frame.height(), rows) : encodePngRgb8Rows(width, frame.height(), rows);
        if (bytes.isEmpty())
            return tr("Cannot write %1: %2").arg(nativePath, QStringLiteral("Out of memory"));
        return writeFrameBytes(bytes, nativePath, temporaryPath, size);
    }
    const QImage picture = settings.sixteenBit && !jpeg ? px::toImage16(frame, spec) : px::toImage8(frame, spec);

    if (picture.isNull())
        return tr("Cannot write %1: %2").arg(nativePath, QStringLiteral("Out of memory"));
    // Encoded in memory, so the one write to disk and its close are each checked; the sync comes at the commit.
    if (settings.codec == PngCodec) {
        bytes = encodePng(picture);
        if (bytes.isEmpty())
            return tr("Cannot write %1: %2").arg(nativePath, QStringLiteral("Out of memory"));
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, imageFormatName(settings.codec));
        if (jpeg)
            writer.setQuality(std::clamp(settings.jpegQuality, 1, 100));
        else if (settings.codec == TiffCodec)
            writer.setCompression(1);
        if (!writer.write(picture))
            return tr("Cannot write %1: %2").arg(nativePath, writer.errorString());
    }
    return writeFrameBytes(bytes, nativePath, temporaryPath, size);
}

} // namespace

SequenceOutput::SequenceOutput(const QString& outputPath, const VideoSettings& settings, int permits)
    : m_outputPath(outputPath), m_settings(settings), m_state(std::make_shared<State>()),
      m_permits(std::max(permits, 1))
{
}

SequenceOutput::~SequenceOutput()
{
    std::unique_lock lock(m_state->lock);
    waitForWrites(lock);
}

void SequenceOutput::waitForWrites(std::unique_lock<std::mutex>& lock)
{
    m_state->ended.wait(lock, [this] { return m_state->running == 0; });
}

bool SequenceOutput::write(const core::FrameBuffer& frame, qint64 frameNumber, QString* error)
{
    const QString framePath = sequenceFramePath(m_outputPath, frameNumber);
    {
        std::unique_lock lock(m_state->lock);
        m_state->ended.wait(lock, [this] { return m_state->running < m_permits || !m_state->error.isEmpty(); });
        if (!m_state->error.isEmpty()) {
            *error = m_state->error;
            return false;
        }
        ++m_state->running;
    }
    QThreadPool::globalInstance()->start(
        core::handOver([state = m_state, frame, frameNumber, framePath, settings = m_settings] {
            const QString temporaryPath = framePath + QStringLiteral(".partial");
            qint64 size = 0;
            const QString failure = writeFrameFile(frame, framePath, temporaryPath, settings, &size);
            const std::lock_guard lock(state->lock);
            if (failure.isEmpty()) {
                state->written.append({frameNumber, temporaryPath, framePath});
                state->bytes += size;
            } else if (state->error.isEmpty()) {
                state->error = failure;
            }
            --state->running;
            state->ended.notify_all();
        }));
    return true;
}

bool SequenceOutput::wait(QString* error)
{
    std::unique_lock lock(m_state->lock);
    waitForWrites(lock);
    if (m_state->error.isEmpty())
        return true;
    *error = m_state->error;
    return false;
}

bool SequenceOutput::commit(QString* error)
{
    if (!wait(error))
        return false;
    const std::lock_guard lock(m_state->lock);
    // Writes finish out of order; frames are synced and put in place in order, so a failure names the first.
    std::sort(m_state->written.begin(), m_state->written.end(),
              [](const Written& a, const Written& b) { return a.frameNumber < b.frameNumber; });
    // No frame takes its name before every frame is on the disk; one that is not fails the whole sequence.
    QStringList written;
    written.reserve(m_state->written.size());
    for (const Written& file : std::as_const(m_state->written))
        written.append(file.temporaryPath);
    qsizetype failed = -1;
    QString reason;
    if (!core::syncFiles(written, &failed, &reason)) {
        *error = tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(m_state->written.at(failed).framePath), reason);
        return false;
    }
    while (!m_state->written.isEmpty()) {
        const QString temporaryPath = m_state->written.constFirst().temporaryPath;
        const QString framePath = m_state->written.constFirst().framePath;
        // One rename(2): an older frame of the same name is replaced only by a complete new one.
        if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(framePath).constData()) != 0) {
            *error = tr("Cannot write %1.").arg(QDir::toNativeSeparators(framePath));
            return false;
        }
        m_state->written.removeFirst();
    }
    return true;
}

void SequenceOutput::remove()
{
    std::unique_lock lock(m_state->lock);
    waitForWrites(lock);
    for (const Written& file : std::as_const(m_state->written))
        QFile::remove(file.temporaryPath);
    m_state->written.clear();
}

} // namespace detail

} // namespace qv::media
