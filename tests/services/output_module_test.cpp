/*
 * Checks OutputModule's normalize(), which brings codec, alpha, audio and numeric settings into
 * line with the chosen format and returns whether it changed anything. It also checks the queries
 * built on those fields: the codecs handed to the writer, the summary text, the file extension and
 * the name lookups. The local module() helper sets only format and codec and does not normalize,
 * so every other field starts at its default, which the summary test shows to be MP4, H.264 and
 * AAC.
 */
#include "services/output_module.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv::services;
using namespace qv::media;

namespace {

OutputModule module(OutputFormat format, VideoCodec codec)
{
    OutputModule m;
    m.format = format;
    m.codec = codec;
    return m;
}

} // namespace

// A codec the format cannot carry is replaced by the format's fallback, ProRes422Codec for MOV and
// H264Codec for MP4, while GIF, image sequences and WAV clear it to NoVideoCodec; an unnamed value
// such as VideoCodec(42) is treated like any other unsupported codec.
TEST(OutputModule, NormalizeBringsTheCodecInLineAndSettles)
{
    const struct
    {
        OutputFormat format;
        VideoCodec codec;
        VideoCodec expected;
    } cases[] = {
        {FormatMov, NoVideoCodec, ProRes422Codec},   {FormatMp4, ProRes4444Codec, H264Codec},
        {FormatGif, H264Codec, NoVideoCodec},        {FormatPngSequence, HevcCodec, NoVideoCodec},
        {FormatMov, VideoCodec(42), ProRes422Codec}, {FormatWav, QuickTimeAnimationCodec, NoVideoCodec},
    };
    for (const auto& c : cases) {
        OutputModule m = module(c.format, c.codec);
        EXPECT_TRUE(m.normalize()) << c.format << " " << c.codec;
        EXPECT_EQ(m.codec, c.expected) << c.format << " " << c.codec;
        EXPECT_FALSE(m.normalize()) << "second call changes nothing";
    }
    // HEVC is accepted in MOV, so nothing changes and normalize() reports false.
    OutputModule hevc = module(FormatMov, HevcCodec);
    EXPECT_FALSE(hevc.normalize());
}

// alpha survives normalize() only where the writer's codec carries it: QuickTimeAnimationCodec and
// ProRes4444Codec in MOV, and PNG, TIFF and GIF frames; JPEG, H.264, HEVC, ProRes422HqCodec and
// WAV clear it.
TEST(OutputModule, AlphaStaysOnlyWhereTheWrittenCodecCarriesIt)
{
    const struct
    {
        OutputFormat format;
        VideoCodec codec;
        bool keeps;
    } cases[] = {
        {FormatMov, H264Codec, false},
        {FormatMov, QuickTimeAnimationCodec, true},
        {FormatMov, ProRes4444Codec, true},
        {FormatMov, ProRes422HqCodec, false},
        {FormatPngSequence, NoVideoCodec, true},
        {FormatJpegSequence, NoVideoCodec, false},
        {FormatTiffSequence, NoVideoCodec, true},
        {FormatGif, NoVideoCodec, true},
        {FormatMp4, HevcCodec, false},
        {FormatWav, NoVideoCodec, false},
    };
    for (const auto& c : cases) {
        OutputModule m = module(c.format, c.codec);
        m.alpha = true;
        // alpha is switched on before normalize(), so a false afterwards means normalize() cleared
        // the field, and hasAlpha() must agree with it.
        m.normalize();
        EXPECT_EQ(m.alpha, c.keeps) << c.format << " " << c.codec;
        EXPECT_EQ(m.hasAlpha(), c.keeps) << c.format << " " << c.codec;
    }
}

// WAV forces audio on and PCM whatever was set, a default MP4 module moves PCM to AAC, and GIF
// turns audio off.
TEST(OutputModule, NormalizeSetsAudioAndClampsRanges)
{
    OutputModule wav = module(FormatWav, NoVideoCodec);
    wav.audio = false;
    wav.audioCodec = OutputAudioAac;
    EXPECT_TRUE(wav.normalize());
    EXPECT_TRUE(wav.audio);
    EXPECT_EQ(wav.audioCodec, OutputAudioPcm);
    EXPECT_EQ(wav.writerVideoCodec(), NoVideoCodec);
    EXPECT_EQ(wav.writerAudioCodec(), Pcm16Codec);
    // With no video codec, the WAV summary is just the format label, with no audio part.
    EXPECT_EQ(wav.summary(), QStringLiteral("WAV"));

    OutputModule mp4;
    mp4.audioCodec = OutputAudioPcm;
    mp4.normalize();
    EXPECT_EQ(mp4.audioCodec, OutputAudioAac);

    OutputModule gif = module(FormatGif, NoVideoCodec);
    gif.normalize();
    EXPECT_FALSE(gif.audio);

    // Each row is the input jpeg, colors and loops, then the expected outputs: jpegQuality is held
    // in 1..100, gifColors in 2..256 and gifLoopCount at 0 or more, so 0, 1, -3 becomes 1, 2, 0
    // and 250, 300, 4 becomes 100, 256, 4.
    const struct
    {
        int jpeg, colors, loops;
        int jpegOut, colorsOut, loopsOut;
    } ranges[] = {{0, 1, -3, 1, 2, 0}, {250, 300, 4, 100, 256, 4}, {55, 16, 0, 55, 16, 0}};
    for (const auto& r : ranges) {
        OutputModule m;
        m.jpegQuality = r.jpeg;
        m.gifColors = r.colors;
        m.gifLoopCount = r.loops;
        m.normalize();
        EXPECT_EQ(m.jpegQuality, r.jpegOut);
        EXPECT_EQ(m.gifColors, r.colorsOut);
        EXPECT_EQ(m.gifLoopCount, r.loopsOut);
    }

    // A resize with zero width is switched off and normalize() reports the change, but resizeSize
    // itself keeps the entered values.
    OutputModule resized;
    resized.resize = true;
    resized.resizeSize = QSize(0, 720);
    EXPECT_TRUE(resized.normalize());
    EXPECT_FALSE(resized.resize);
    EXPECT_EQ(resized.resizeSize, QSize(0, 720));
}

// writerVideoCodec() also works on unnormalized modules: it applies the same MOV and MP4 fallback
// as normalize(), maps image sequences and GIF to their frame codecs, and gives NoVideoCodec for a
// format value with no match.
TEST(OutputModule, WriterCodecs)
{
    EXPECT_EQ(module(FormatMov, ProRes422Codec).writerVideoCodec(), ProRes422Codec);
    EXPECT_EQ(module(FormatMov, NoVideoCodec).writerVideoCodec(), ProRes422Codec);
    EXPECT_EQ(module(FormatMov, ProRes422LtCodec).writerVideoCodec(), ProRes422LtCodec);
    EXPECT_EQ(module(FormatMp4, HevcCodec).writerVideoCodec(), HevcCodec);
    EXPECT_EQ(module(FormatMp4, ProRes4444Codec).writerVideoCodec(), H264Codec);
    EXPECT_EQ(module(FormatPngSequence, NoVideoCodec).writerVideoCodec(), PngCodec);
    EXPECT_EQ(module(FormatJpegSequence, NoVideoCodec).writerVideoCodec(), JpegCodec);
    EXPECT_EQ(module(FormatTiffSequence, NoVideoCodec).writerVideoCodec(), TiffCodec);
    EXPECT_EQ(module(FormatGif, NoVideoCodec).writerVideoCodec(), GifCodec);
    EXPECT_EQ(module(OutputFormat(9), H264Codec).writerVideoCodec(), NoVideoCodec);

    OutputModule mov = module(FormatMov, ProRes422Codec);
    // writerAudioCodec() turns the PCM choice into Pcm16Codec and gives NoAudioCodec once audio is
    // off, except for WAV below.
    mov.audioCodec = OutputAudioPcm;
    EXPECT_EQ(mov.writerAudioCodec(), Pcm16Codec);
    EXPECT_EQ(mov.summary(), QStringLiteral("MOV, ProRes 422, PCM"));
    mov.audio = false;
    EXPECT_EQ(mov.writerAudioCodec(), NoAudioCodec);
    EXPECT_EQ(mov.summary(), QStringLiteral("MOV, ProRes 422"));
    OutputModule mp4;
    mp4.audio = false;
    EXPECT_EQ(mp4.writerAudioCodec(), NoAudioCodec);
    OutputModule wav = module(FormatWav, NoVideoCodec);
    wav.audio = false; // a WAV is audio whatever the switch says
    EXPECT_EQ(wav.writerAudioCodec(), Pcm16Codec);
}

// summary() joins the present parts with ", ": format, video codec (with " + Alpha" when alpha is
// on), audio codec while audio is on, then the resize size as "W x H".
TEST(OutputModule, SummariesAndNames)
{
    EXPECT_EQ(OutputModule().summary(), QStringLiteral("MP4, H.264, AAC"));

    OutputModule prores = module(FormatMov, ProRes4444Codec);
    prores.alpha = true;
    prores.audioCodec = OutputAudioPcm;
    EXPECT_EQ(prores.summary(), QStringLiteral("MOV, ProRes 4444 + Alpha, PCM"));

    OutputModule animation = module(FormatMov, QuickTimeAnimationCodec);
    // The summary uses the long codec label, while videoCodecName() below gives the short one.
    EXPECT_EQ(animation.summary(), QStringLiteral("MOV, QuickTime Animation, AAC"));

    OutputModule png = module(FormatPngSequence, NoVideoCodec);
    png.alpha = true;
    png.normalize();
    EXPECT_EQ(png.summary(), QStringLiteral("PNG Sequence + Alpha"));

    OutputModule web;
    web.audio = false;
    web.resize = true;
    web.resizeSize = QSize(1280, 720);
    EXPECT_EQ(web.summary(), QStringLiteral("MP4, H.264, 1280 x 720"));

    EXPECT_EQ(outputFormatName(FormatMov), QStringLiteral("QuickTime (MOV)"));
    EXPECT_EQ(outputFormatName(FormatGif), QStringLiteral("Animated GIF"));
    EXPECT_TRUE(outputFormatName(9).isEmpty());
    EXPECT_TRUE(outputFormatName(-1).isEmpty());
    EXPECT_EQ(videoCodecName(QuickTimeAnimationCodec), QStringLiteral("Animation"));
    EXPECT_TRUE(videoCodecName(NoVideoCodec).isEmpty());
    EXPECT_TRUE(videoCodecName(PngCodec).isEmpty());
    EXPECT_EQ(module(FormatTiffSequence, NoVideoCodec).fileExtension(), QStringLiteral("tif"));
    EXPECT_TRUE(module(OutputFormat(7), NoVideoCodec).fileExtension().isEmpty());
    // The MOV list starts with its fallback codec, ProRes422Codec, and holds seven entries.
    EXPECT_EQ(codecsForFormat(FormatMov).first(), ProRes422Codec);
    EXPECT_EQ(codecsForFormat(FormatMov).size(), 7);
}
