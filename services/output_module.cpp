/*
 * Maps an output module's format and chosen codec to display names, a file extension, a summary
 * and the codecs handed to a writer. The format table is indexed by the OutputFormat value and the
 * codec-name table by codec number, so both must stay in enum order. normalize uses
 * codecsForFormat and writerVideoCodec to bring a module back in line after edits. summary builds
 * its text from the writer codecs rather than the stored choices, so it describes what will
 * actually be written.
 */
#include "services/output_module.h"

#include "services/services_text_p.h"

#include <QStringList>

#include <algorithm>

namespace qv::services {

namespace {

struct FormatEntry
{
    const char* displayName;
    // Short head for the summary; null means the translated display name is used instead.
    const char* summaryHead;
    const char* extension;
};

// Indexed by OutputFormat, so entries follow that enum's order.
constexpr FormatEntry kFormatEntries[] = {
    {QT_TRANSLATE_NOOP("qv::services", "MP4"), "MP4", "mp4"},
    {QT_TRANSLATE_NOOP("qv::services", "QuickTime (MOV)"), "MOV", "mov"},
    {QT_TRANSLATE_NOOP("qv::services", "PNG Sequence"), nullptr, "png"},
    {QT_TRANSLATE_NOOP("qv::services", "JPEG Sequence"), nullptr, "jpg"},
    {QT_TRANSLATE_NOOP("qv::services", "TIFF Sequence"), nullptr, "tif"},
    {QT_TRANSLATE_NOOP("qv::services", "Animated GIF"), nullptr, "gif"},
    {QT_TRANSLATE_NOOP("qv::services", "WAV"), nullptr, "wav"},
};

// Indexed by codec number; slot 0 is no codec and has no name.
constexpr const char* kCodecNames[] = {
    nullptr,
    QT_TRANSLATE_NOOP("qv::services", "H.264"),
    QT_TRANSLATE_NOOP("qv::services", "HEVC"),
    QT_TRANSLATE_NOOP("qv::services", "ProRes 422 LT"),
    QT_TRANSLATE_NOOP("qv::services", "ProRes 422"),
    QT_TRANSLATE_NOOP("qv::services", "ProRes 422 HQ"),
    QT_TRANSLATE_NOOP("qv::services", "ProRes 4444"),
    QT_TRANSLATE_NOOP("qv::services", "Animation"),
};

const FormatEntry* formatEntry(int format)
{
    // An out-of-range format, such as a bad int read from a file, gives null, which callers turn
    // into empty text.
    return format >= 0 && format < int(std::size(kFormatEntries)) ? &kFormatEntries[format] : nullptr;
}

} // namespace

bool isImageSequence(OutputFormat format)
{
    return format == FormatPngSequence || format == FormatJpegSequence || format == FormatTiffSequence;
}

QList<int> codecsForFormat(int format)
{
    using namespace media;
    switch (format) {
    case FormatMp4:
        // The first entry is the default that normalize falls back to.
        return {H264Codec, HevcCodec};
    case FormatMov:
        return {ProRes422Codec,          ProRes422LtCodec, ProRes422HqCodec, ProRes4444Codec,
                QuickTimeAnimationCodec, H264Codec,        HevcCodec};
    default:
        // Formats without a codec choice allow only none, so normalize resets their codec to it.
        return {NoVideoCodec};
    }
}

QString outputFormatName(int format)
{
    const FormatEntry* entry = formatEntry(format);
    return entry ? serviceText(entry->displayName) : QString();
}

QString videoCodecName(int codec)
{
    // Zero and any value past the table give empty text.
    if (codec <= 0 || codec >= int(std::size(kCodecNames)))
        return {};
    return serviceText(kCodecNames[codec]);
}

bool OutputModule::normalize()
{
    // Kept to compare at the end, so the result reports a change in any field adjusted below.
    const OutputModule before = *this;

    const QList<int> allowed = codecsForFormat(format);
    if (!allowed.contains(codec))
        codec = media::VideoCodec(allowed.first());
    // Checked after the codec is settled, so alpha follows the codec actually written.
    if (alpha && !media::codecSupportsAlpha(writerVideoCodec()))
        alpha = false;

    switch (format) {
    case FormatMp4:
        // MP4 offers only AAC, so a PCM choice left over from MOV is replaced.
        audioCodec = OutputAudioAac;
        break;
    case FormatWav:
        // WAV is audio only, so audio is forced on.
        audio = true;
        audioCodec = OutputAudioPcm;
        break;
    case FormatPngSequence:
    case FormatJpegSequence:
    case FormatTiffSequence:
    case FormatGif:
        audio = false;
        break;
    default:
        break;
    }

    jpegQuality = std::clamp(jpegQuality, 1, 100);
    gifColors = std::clamp(gifColors, 2, 256);
    gifLoopCount = std::max(gifLoopCount, 0);
    // The size stays, so switching resize back on offers what the user typed.
    if (resize && (!resizeSize.isValid() || resizeSize.isEmpty()))
        resize = false;

    return !(*this == before);
}

media::VideoCodec OutputModule::writerVideoCodec() const
{
    using namespace media;
    switch (format) {
    case FormatMp4:
        // Any codec other than HEVC, including a stale ProRes choice, writes H.264 into MP4.
        return codec == HevcCodec ? HevcCodec : H264Codec;
    case FormatMov:
        switch (codec) {
        case H264Codec:
        case HevcCodec:
        case ProRes422LtCodec:
        case ProRes422HqCodec:
        case ProRes4444Codec:
        case QuickTimeAnimationCodec:
            return codec;
        default:
            // No codec or any codec MOV does not list falls back to ProRes 422.
            return ProRes422Codec;
        }
    case FormatPngSequence:
        return PngCodec;
    case FormatJpegSequence:
        return JpegCodec;
    case FormatTiffSequence:
        return TiffCodec;
    case FormatGif:
        return GifCodec;
    default:
        return NoVideoCodec;
    }
}

media::AudioCodec OutputModule::writerAudioCodec() const
{
    using namespace media;
    switch (format) {
    case FormatMp4:
        return audio ? AacCodec : NoAudioCodec;
    case FormatMov:
        if (!audio)
            return NoAudioCodec;
        // Only MOV honours the module's PCM choice; every other container with audio gets AAC or
        // nothing.
        return audioCodec == OutputAudioPcm ? Pcm16Codec : AacCodec;
    case FormatWav:
        return Pcm16Codec;
    default:
        return NoAudioCodec;
    }
}

bool OutputModule::hasAlpha() const
{
    // WAV is excluded outright, whatever the codec check would say.
    return alpha && format != FormatWav && media::codecSupportsAlpha(writerVideoCodec());
}

QString OutputModule::fileExtension() const
{
    const FormatEntry* entry = formatEntry(format);
    return entry ? QString::fromLatin1(entry->extension) : QString();
}

QString OutputModule::summary() const
{
    const FormatEntry* entry = formatEntry(format);
    // The containers show their short head, the other known formats show the translated name, and
    // unknown formats start empty.
    QString head = !entry               ? QString()
                   : entry->summaryHead ? QString::fromLatin1(entry->summaryHead)
                                        : serviceText(entry->displayName);
    const QString alphaText = hasAlpha() ? QStringLiteral(" + Alpha") : QString();

    QStringList parts;
    if (format == FormatMp4 || format == FormatMov) {
        // Only the two containers name a video codec, with the alpha suffix after it; sequences
        // and GIF put the suffix on the head.
        parts << head << media::videoCodecDisplayName(writerVideoCodec()) + alphaText;
    } else {
        parts << head + alphaText;
    }
    // Audio is named from the writer codec; WAV skips "PCM" because its format already implies it.
    const media::AudioCodec audioOut = writerAudioCodec();
    if (audioOut == media::AacCodec)
        parts << QStringLiteral("AAC");
    else if (audioOut == media::Pcm16Codec && format != FormatWav)
        parts << QStringLiteral("PCM");
    // The size is listed only while resize is on and the size is valid.
    if (resize && resizeSize.isValid())
        parts << QStringLiteral("%1 x %2").arg(resizeSize.width()).arg(resizeSize.height());
    return parts.join(QStringLiteral(", "));
}

} // namespace qv::services
