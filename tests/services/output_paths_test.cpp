/*
 * Tests resolveOutputPath(), which expands a path template with tokens from an OutputPathContext,
 * forces the module's extension and, for image sequences, a bracketed frame pattern, and roots
 * relative results at the context's base folder. It also covers the filename sanitisers and the
 * numbered variants used to avoid overwriting output. The fixture fixes a context inside a
 * temporary directory, with its base folder "r" left uncreated, and touch() makes empty files for
 * outputExists() and uniqueOutputPath() to find.
 */
#include "services/output_paths.h"

#include "services/output_module.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::services;

namespace {

OutputModule module(OutputFormat format)
{
    OutputModule m;
    m.format = format;
    m.normalize();
    return m;
}

class OutputPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        base = temp.path() + QStringLiteral("/r");
        context.compName = QStringLiteral("Main");
        context.projectName = QStringLiteral("Film");
        context.baseFolder = base;
        context.size = QSize(1920, 1080);
        context.time = QDateTime(QDate(2026, 3, 9), QTime(14, 5));
    }

    QString resolve(const QString& pathTemplate, OutputFormat format = FormatMp4) const
    {
        return resolveOutputPath(pathTemplate, module(format), context);
    }

    // Creates the parent folders first, since QFile::open does not; the file stays empty and is
    // closed when it leaves scope.
    void touch(const QString& path) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }

    QTemporaryDir temp;
    QString base;
    OutputPathContext context;
};

} // namespace

// The extension is forced to the format's: a wrong one (.MOV for MP4) is replaced, but an unknown
// one such as .txt is kept and the right one added, and ".mp4" alone counts as a bare name.
// Sequences get "_[#####]" unless a bracket pattern is already there, and other formats drop such
// a pattern, falling back to "Render" when nothing is left. A trailing "/" takes the comp name,
// and surrounding spaces, "//" and ".." are cleaned away.
TEST_F(OutputPaths, Expansion)
{
    const struct
    {
        const char* pathTemplate;
        OutputFormat format;
        const char* expected; // relative to the base folder
    } cases[] = {
        {"out/clip.MOV", FormatMp4, "out/clip.mp4"},
        {"clip.final.txt", FormatMov, "clip.final.txt.mov"},
        {".mp4", FormatMp4, ".mp4.mp4"},
        {"frames/shot.png", FormatPngSequence, "frames/shot_[#####].png"},
        {"frames/shot_[###].png", FormatPngSequence, "frames/shot_[###].png"},
        {"shot_[###].mov", FormatMov, "shot_.mov"},
        {"[##].mp4", FormatMp4, "Render.mp4"},
        {"out/", FormatWav, "out/Main.wav"},
        {"  a//b/../c.gif  ", FormatGif, "a/c.gif"},
        {"{project}_{width}x{height}_{fps}", FormatMp4, "Film_1920x1080_30.mp4"},
        {"{date}", FormatMp4, "2026-03-09.mp4"},
        {"{date:}-{date:HH:mm}", FormatMp4, "2026-03-09-14_05.mp4"},
        {"{module}", FormatPngSequence, "PNG Sequence_[#####].png"},
        {"{Comp}", FormatMp4, "{Comp}.mp4"},
    };
    // Token names are case-sensitive, so {Comp} stays as text; a bare {date} or {date:} gives the
    // default date form, and the ":" in a custom format's output comes out as "_".
    for (const auto& c : cases) {
        EXPECT_EQ(resolve(QLatin1String(c.pathTemplate), c.format), base + QLatin1Char('/') + QLatin1String(c.expected))
            << c.pathTemplate;
    }
    // A blank template gives no path, and an absolute one ignores the base folder.
    EXPECT_TRUE(resolve(QStringLiteral("   ")).isEmpty());
    EXPECT_EQ(resolve(temp.path() + QStringLiteral("/abs/x.mp4")), temp.path() + QStringLiteral("/abs/x.mp4"));
}

// Token values are sanitised like file names, so a comp name can never add a folder level or climb
// out: ".." and " . " become "_", and each "/" inside a value becomes "_".
TEST_F(OutputPaths, TokenValuesAreSanitisedAndStayInTheFolder)
{
    context.compName = QStringLiteral("Main: Title?");
    EXPECT_EQ(resolve(QStringLiteral("{comp}")), base + QStringLiteral("/Main_ Title_.mp4"));

    const struct
    {
        const char* compName;
        const char* expected;
    } cases[] = {
        {"..", "/_/x.mp4"},
        {" . ", "/_/x.mp4"},
        {"../..", "/.._../x.mp4"},
        {"a/b", "/a_b/x.mp4"},
        // An empty value leaves the template relative rather than rooting it at "/".
        {"", "/x.mp4"},
    };
    for (const auto& c : cases) {
        context.compName = QLatin1String(c.compName);
        EXPECT_EQ(resolve(QStringLiteral("{comp}/x")), base + QLatin1String(c.expected)) << c.compName;
    }
    context.compName = QStringLiteral("..");
    // The comp name also fills the file name after a trailing "/", and it is sanitised there too.
    EXPECT_EQ(resolve(QStringLiteral("out/")), base + QStringLiteral("/out/_.mp4"));
    context.projectName.clear();
    EXPECT_EQ(resolve(QStringLiteral("{project}")), base + QStringLiteral("/Untitled.mp4"));

    // The template's own text is the user's choice.
    EXPECT_EQ(resolve(QStringLiteral("../up")), temp.path() + QStringLiteral("/up.mp4"));
}

// {fps} is num/den with trailing zeros dropped: 30000/1001 ≈ 29.97003 prints as 29.97, 24000/1001
// ≈ 23.97602 as 23.976, 25/2 as 12.5, and whole rates print with no decimal point.
TEST_F(OutputPaths, FrameRateText)
{
    const struct
    {
        qv::model::FrameRate rate;
        const char* text;
    } cases[] = {{{30, 1}, "30"},   {{30000, 1001}, "29.97"}, {{24000, 1001}, "23.976"},
                 {{25, 2}, "12.5"}, {{60000, 1001}, "59.94"}, {{120, 1}, "120"}};
    for (const auto& c : cases) {
        context.frameRate = c.rate;
        EXPECT_EQ(resolve(QStringLiteral("{fps}")), base + QLatin1Char('/') + QLatin1String(c.text) + ".mp4");
    }
}

// sanitizeFileName() trims spaces and turns each of backslash, / : * ? " < > | and control
// characters into "_", while keeping non-ASCII letters.
TEST_F(OutputPaths, Sanitize)
{
    EXPECT_EQ(sanitizeFileName(QStringLiteral(" a\\b/c:d*e?f\"g<h>i|j ")), QStringLiteral("a_b_c_d_e_f_g_h_i_j"));
    EXPECT_EQ(sanitizeFileName(QStringLiteral("Ünï code.v2")), QStringLiteral("Ünï code.v2"));

    // Names from projects and users: one file in its folder, whatever they hold.
    const struct
    {
        const char* text;
        const char* safe;
    } cases[] = {
        {"a/b", "a_b"},
        {"../up", ".._up"},
        {"..", "_"},
        {" ... ", "_"},
        {".", "_"},
        {"a\tb", "a_b"},
        {"\tTab\n", "Tab"},
        {"bell\x07\x7f", "bell__"},
        {"c1\u0085x", "c1_x"},
        {".hidden", ".hidden"},
        {"", ""},
    };
    // safeFileName() also trims tabs and newlines, replaces inner control characters, DEL and C1
    // controls with "_", and turns a name made only of dots into "_"; ".hidden" and an empty
    // string pass through unchanged.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(safeFileName(text), QString::fromUtf8(c.safe)) << c.text;
    }
    // The plain sanitiser leaves dots alone; the saved-template names rely on refusing them themselves.
    EXPECT_EQ(sanitizeFileName(QStringLiteral("..")), QStringLiteral(".."));
    // The literal is split because "\x01b" would be read as one hex escape that swallows the "b".
    EXPECT_EQ(sanitizeFileName(QStringLiteral("a\x01"
                                              "b")),
              QStringLiteral("a_b"));
}

// uniqueOutputPath() returns the path itself while it is free, and otherwise the first free "_n"
// variant, inserted before the extension and before a trailing "_", so "clip_.mp4" becomes
// "clip_1_.mp4". The number in "take-2" is not read as a counter, and the extension is kept even
// when it is not the module's.
TEST_F(OutputPaths, NumberedVariants)
{
    const OutputModule mp4 = module(FormatMp4);
    const QString clip = base + QStringLiteral("/clip.mp4");
    EXPECT_EQ(uniqueOutputPath(clip, mp4, 0), clip);
    EXPECT_FALSE(outputExists(clip, mp4, 0));
    EXPECT_FALSE(outputExists(QString(), mp4, 0));
    touch(clip);
    EXPECT_TRUE(outputExists(clip, mp4, 0));
    EXPECT_EQ(uniqueOutputPath(clip, mp4, 0), base + QStringLiteral("/clip_1.mp4"));
    touch(base + QStringLiteral("/clip_1.mp4"));
    EXPECT_EQ(uniqueOutputPath(clip, mp4, 0), base + QStringLiteral("/clip_2.mp4"));

    const struct
    {
        const char* existing;
        const char* variant;
    } cases[] = {{"clip_.mp4", "clip_1_.mp4"}, {"take-2.mov", "take-2_1.mov"}, {"noext", "noext_1"}};
    for (const auto& c : cases) {
        const QString path = base + QLatin1Char('/') + QLatin1String(c.existing);
        touch(path);
        EXPECT_EQ(uniqueOutputPath(path, mp4, 0), base + QLatin1Char('/') + QLatin1String(c.variant));
    }

    const OutputModule png = module(FormatPngSequence);
    const QString shot = base + QStringLiteral("/shot_[#####].png");
    EXPECT_FALSE(outputExists(shot, png, 0));
    touch(base + QStringLiteral("/shot_00000.png"));
    EXPECT_TRUE(outputExists(shot, png, 0));
    // The third argument picks the frame whose file is checked, here shot_00012.png, which was
    // never created.
    EXPECT_FALSE(outputExists(shot, png, 12)) << "a sequence is tested by its first frame's file";
    EXPECT_EQ(uniqueOutputPath(shot, png, 0), base + QStringLiteral("/shot_1_[#####].png"));
}

TEST_F(OutputPaths, NoVariantLeftGivesNoPath)
{
    // The sequence form lets one file per variant stand for it: frame 0 of v_n_[#].png is v_n_0.png.
    const OutputModule png = module(FormatPngSequence);
    QDir().mkpath(base);
    touch(base + QStringLiteral("/v_0.png"));
    for (int n = 1; n <= 99999; ++n) {
        QFile file(base + QStringLiteral("/v_%1_0.png").arg(n));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // With v_[#].png and every variant from 1 to 99999 taken by its frame-0 file, no free name is
    // left and the result is empty.
    EXPECT_TRUE(uniqueOutputPath(base + QStringLiteral("/v_[#].png"), png, 0).isEmpty());
}
