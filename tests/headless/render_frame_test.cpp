/*
 * Tests the headless render_frame tool and the picture helpers behind it: fitting to a long edge,
 * choosing the render resolution, measuring luma, coverage and content bounds, composing onto a
 * background, and building failure results. Session tests load a 1920 × 1080 composition whose
 * left half is a white solid, plus a small empty one. They request frames with JSON arguments and
 * check the answer fields, the encoded bytes, the returned image and the files written into a
 * temporary folder. The helper tests build float RGBA frame buffers by hand with premultiplied
 * values, and require the statistics gathered while composing to equal the separate measurement
 * exactly.
 */
#include "core/frame_buffer.h"
#include "headless/picture_result.h"
#include "model/property.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace render_frame_test {

using namespace qv;
using headless::PictureResult;
using test::jsonObject;
using test::jsonValue;

namespace {

// Ids for the main composition, the small composition and the white solid source.
constexpr model::Id kComp = 1;
constexpr model::Id kSmall = 2;
constexpr model::Id kWhite = 10;

// A 10 s, 30 fps, 1920 × 1080 black composition whose left half is a white solid, and a small empty one.
test::ProjectBuilder halfWhiteProject()
{
    test::ProjectBuilder builder;
    builder.addSolid(kWhite, QStringLiteral("White"), QSize(960, 1080), Qt::white);
    builder.addComposition(kComp, QStringLiteral("Main"));
    // The anchor is the solid's top-left corner.
    builder.addLayer(kComp, test::solidLayer(21, kWhite, QPointF(0, 0)));
    // The small composition has no layers and is used for empty frames.
    builder.addComposition(kSmall, QStringLiteral("Small"), QSize(320, 180));
    return builder;
}

class RenderFrameTest : public test::HeadlessSessionTest
{
protected:
    // The project is loaded in the constructor, so each test starts from the same project.
    RenderFrameTest() { load(halfWhiteProject()); }

    // Parses the argument text into JSON and passes it to the session.
    PictureResult frame(const char* arguments) { return session.renderFrame(jsonObject(arguments)); }
    // Every output path lies inside the temporary folder, so a test can check whether anything was
    // written.
    QString outputPath(const char* name) const { return QDir(folder.path()).filePath(QLatin1String(name)); }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir folder;
};

} // namespace

TEST(PictureHelpers, FitToLongEdgeNeverEnlargesAndRoundsHalvesUp)
{
    using headless::fitToLongEdge;
    // 1080 × 1024 / 1920 = 576.
    EXPECT_EQ(fitToLongEdge(QSize(1920, 1080), 1024), QSize(1024, 576));
    // The long edge is the height here: 1080 × 480 / 1920 = 270.
    EXPECT_EQ(fitToLongEdge(QSize(1080, 1920), 480), QSize(270, 480));
    // Already within the limit, so the size stays unchanged.
    EXPECT_EQ(fitToLongEdge(QSize(320, 180), 1024), QSize(320, 180));
    // 3 × 2 / 4 = 1.5 rounds up to 2.
    EXPECT_EQ(fitToLongEdge(QSize(4, 3), 2), QSize(2, 2));
    // A thin side never vanishes.
    EXPECT_EQ(fitToLongEdge(QSize(4000, 1), 64), QSize(64, 1));
}

TEST(PictureHelpers, CoveringResolutionIsTheLowestThatFillsTheTarget)
{
    using namespace qv::services;
    const struct
    {
        QSize target;
        Resolution expected;
    } cases[] = {
        {QSize(480, 270), ResolutionQuarter}, {QSize(481, 270), ResolutionThird}, {QSize(640, 360), ResolutionThird},
        {QSize(960, 540), ResolutionHalf},    {QSize(1024, 576), ResolutionFull}, {QSize(320, 180), ResolutionQuarter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(headless::coveringResolution(QSize(1920, 1080), c.target), c.expected) << c.target.width();
}

TEST(PictureHelpers, MeasurePictureReadsLumaOverTheBackgroundAndCountsOnlyVisiblePixels)
{
    // Four by two pixels, eight in all, with four floats each.
    core::FrameBuffer buffer(4, 2);
    buffer.fill(0.0f, 0.0f, 0.0f, 0.0f);
    // Half-transparent red (premultiplied) at (1, 0); exactly 1/255 alpha at (3, 1) does not count as covered.
    float* p = buffer.scanLine(0) + 4;
    p[0] = 0.5f;
    p[3] = 0.5f;
    // Offset 12 + 3 is the alpha of pixel 3 in the second row.
    buffer.scanLine(1)[12 + 3] = 1.0f / 255.0f;

    const headless::PictureStatistics overBlack = headless::measurePicture(buffer, Qt::black);
    // Only pixel 1 has colour: red 0.5 times the red weight 0.2126, averaged over 8 pixels.
    EXPECT_NEAR(overBlack.meanLuma, 0.2126 * 0.5 / 8.0, 1e-7);
    // One covered pixel out of 8 is 12.5 %.
    EXPECT_DOUBLE_EQ(overBlack.coverage, 12.5);
    EXPECT_EQ(overBlack.contentBounds, QRect(1, 0, 1, 1));

    // Over white, the transparent pixels count as white and the red one gains the other half.
    const headless::PictureStatistics overWhite = headless::measurePicture(buffer, Qt::white);
    // Over white, each channel gains white × (1 − 0.5). Red becomes 1, and green and blue become
    // 0.5.
    const double redPixel = 0.2126 * 1.0 + (0.7152 + 0.0722) * 0.5;
    // The pixel with alpha 1/255 has no colour and gains white × (1 − 1/255).
    const double nearlyWhite = 1.0 - 1.0 / 255.0;
    // The six fully transparent pixels count as white, 1 each.
    EXPECT_NEAR(overWhite.meanLuma, (6.0 + redPixel + nearlyWhite) / 8.0, 1e-6);

    // An empty buffer gives zero statistics and null bounds.
    const headless::PictureStatistics empty = headless::measurePicture(core::FrameBuffer(), Qt::white);
    EXPECT_EQ(empty.meanLuma, 0.0);
    EXPECT_EQ(empty.coverage, 0.0);
    EXPECT_TRUE(empty.contentBounds.isNull());
}

TEST(PictureHelpers, ComposePictureOverEachBackground)
{
    core::FrameBuffer buffer(128, 64);
    buffer.fill(0.0f, 0.0f, 0.0f, 0.0f);
    // An opaque green pixel at (10, 0).
    buffer.scanLine(0)[10 * 4 + 1] = 1.0f;
    buffer.scanLine(0)[10 * 4 + 3] = 1.0f;

    // Transparent keeps the alpha, in ARGB32.
    const QImage transparent = headless::composePicture(buffer, QStringLiteral("transparent"), Qt::blue);
    EXPECT_EQ(transparent.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(transparent.pixel(0, 0)), 0);
    EXPECT_EQ(transparent.pixel(10, 0), qRgba(0, 255, 0, 255));

    // comp fills uncovered pixels with the given background colour and drops the alpha.
    const QImage comp = headless::composePicture(buffer, QStringLiteral("comp"), Qt::blue);
    EXPECT_FALSE(comp.hasAlphaChannel());
    EXPECT_EQ(comp.pixel(0, 0), qRgb(0, 0, 255));

    // Squares of max(4, 128 / 64) = 4 pixels, the top-left one dark.
    const QImage checker = headless::composePicture(buffer, QStringLiteral("checkerboard"), Qt::blue);
    // (3, 3) is still inside the first square. (4, 0) and (0, 4) start the neighbouring lighter
    // squares, (4, 4) is dark again, and the opaque green pixel covers the pattern.
    EXPECT_EQ(checker.pixel(0, 0), qRgb(153, 153, 153));
    EXPECT_EQ(checker.pixel(3, 3), qRgb(153, 153, 153));
    EXPECT_EQ(checker.pixel(4, 0), qRgb(204, 204, 204));
    EXPECT_EQ(checker.pixel(0, 4), qRgb(204, 204, 204));
    EXPECT_EQ(checker.pixel(4, 4), qRgb(153, 153, 153));
    EXPECT_EQ(checker.pixel(10, 0), qRgb(0, 255, 0));
}

// The statistics taken while composing are the separate pass's, whatever the background; the luma is the sum in
// pixel order of the per-pixel doubles, exactly, values that are no numbers and out of range included.
TEST(PictureHelpers, StatisticsTakenWhileComposingAreTheSeparatePassesExactly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Seven patterns, including colours above 1 or below 0, alpha above 1, alpha below 0, alpha
    // 1/255 and a fully transparent pixel.
    const std::array<std::array<float, 4>, 7> values{{{0.5f, 0.0f, 0.25f, 0.5f},
                                                      {1.5f, -0.5f, 0.3f, 1.0f},
                                                      {0.1f, 0.2f, 0.3f, 1.25f},
                                                      {0.0f, 0.0f, 0.0f, 1.0f / 255.0f},
                                                      {0.2f, 0.9f, 0.4f, 0.7f},
                                                      {0.0f, 0.0f, 0.0f, 0.0f},
                                                      {0.3f, 0.3f, 0.3f, -0.5f}}};
    // Seven columns: a tail after the four-pixel steps; rows 2 and 4 are empty.
    core::FrameBuffer buffer(7, 6);
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            // The pattern index (x + y) mod 7 shifts along each row; rows 2 and 4 are fully
            // transparent.
            const auto& v = (y == 2 || y == 4) ? values[5] : values[size_t(x + y) % values.size()];
            std::copy(v.begin(), v.end(), buffer.scanLine(y) + 4 * x);
        }
    }
    const QColor background = QColor::fromRgbF(0.2f, 0.6f, 1.0f);
    double expectedLuma = 0.0;
    // Mirrors the expected sum: alpha clamped to [0, 1], background added by the alpha left over,
    // each channel clamped, then the luma weights. Rows are summed first and then added, because
    // the later checks demand exact equality.
    for (int y = 0; y < buffer.height(); ++y) {
        double row = 0.0;
        for (int x = 0; x < buffer.width(); ++x) {
            const float* p = buffer.constScanLine(y) + 4 * x;
            const float rest = 1.0f - std::clamp(p[3], 0.0f, 1.0f);
            const double r = std::clamp(p[0] + float(background.redF()) * rest, 0.0f, 1.0f);
            const double g = std::clamp(p[1] + float(background.greenF()) * rest, 0.0f, 1.0f);
            const double b = std::clamp(p[2] + float(background.blueF()) * rest, 0.0f, 1.0f);
            row += 0.2126 * r + 0.7152 * g + 0.0722 * b;
        }
        expectedLuma += row;
    }
    const headless::PictureStatistics alone = headless::measurePicture(buffer, background);
    // 7 × 6 = 42 pixels.
    EXPECT_EQ(alone.meanLuma, expectedLuma / 42.0);
    // The bounds span the whole buffer, because the other rows cover every column even though rows
    // 2 and 4 are empty.
    EXPECT_EQ(alone.contentBounds, QRect(QPoint(0, 0), QPoint(6, 5)));

    // For each background, asking for statistics must leave the image unchanged and give
    // bit-identical numbers.
    for (const char* choice : {"comp", "transparent", "checkerboard"}) {
        headless::PictureStatistics together;
        const QImage image = headless::composePicture(buffer, QString::fromLatin1(choice), background, &together);
        EXPECT_EQ(image, headless::composePicture(buffer, QString::fromLatin1(choice), background)) << choice;
        EXPECT_EQ(together.meanLuma, alone.meanLuma) << choice;
        EXPECT_EQ(together.coverage, alone.coverage) << choice;
        EXPECT_EQ(together.contentBounds, alone.contentBounds) << choice;
    }

    // A colour that is not a number counts as 0 in both passes alike.
    buffer.scanLine(1)[4 * 5 + 1] = nan;
    headless::PictureStatistics withNaN;
    headless::composePicture(buffer, QStringLiteral("comp"), background, &withNaN);
    EXPECT_TRUE(std::isfinite(withNaN.meanLuma));
    EXPECT_EQ(withNaN.meanLuma, headless::measurePicture(buffer, background).meanLuma);
}

// A sample that is no number counts as 0; infinities clamp to 0 or 1 like any value out of range. Each pixel sits
// between two ordinary ones, so a NaN would spoil the whole mean, not only its own part.
TEST(PictureHelpers, SamplesThatAreNoNumberCountAsZeroInTheMeanLuma)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const QColor background = QColor::fromRgbF(0.2f, 0.6f, 1.0f);
    const double backR = background.redF();
    const double backG = background.greenF();
    const double backB = background.blueF();
    // The luma of a pixel the frame does not cover at all.
    const double backLuma = 0.2126 * backR + 0.7152 * backG + 0.0722 * backB;
    const double ordinaryLuma = 0.2126 * 0.5 + 0.7152 * 0.25;
    // Each case's luma is what the middle pixel adds. A NaN red leaves only green's share. A NaN
    // alpha counts as 0, so the full background is added: red 0.5 + backR is clamped to 1, and
    // blue becomes 1. +inf clamps to 1 and −inf to 0. An alpha of −inf leaves the bare background.
    // NaN with +inf adds backR and backB, with green clamped to 1.
    const struct
    {
        const char* label;
        std::array<float, 4> pixel;
        double luma;
        bool covered;
    } cases[] = {
        {"ordinary", {0.5f, 0.25f, 0.0f, 1.0f}, ordinaryLuma, true},
        {"red NaN", {nan, 0.25f, 0.0f, 1.0f}, 0.7152 * 0.25, true},
        {"alpha NaN",
         {0.5f, 0.25f, 0.0f, nan},
         0.2126 * std::min(0.5 + backR, 1.0) + 0.7152 * (0.25 + backG) + 0.0722,
         false},
        {"all NaN", {nan, nan, nan, nan}, backLuma, false},
        {"green +inf", {0.0f, inf, 0.0f, 1.0f}, 0.7152, true},
        {"blue -inf", {0.5f, 0.25f, -inf, 1.0f}, ordinaryLuma, true},
        {"alpha +inf", {0.5f, 0.25f, 0.0f, inf}, ordinaryLuma, true},
        {"alpha -inf", {0.0f, 0.0f, 0.0f, -inf}, backLuma, false},
        {"NaN with +inf", {nan, inf, 0.0f, nan}, 0.2126 * backR + 0.7152 + 0.0722 * backB, false},
    };
    for (const auto& c : cases) {
        // Three pixels, with the one under test in the middle between two ordinary ones.
        core::FrameBuffer buffer(3, 1);
        for (int x = 0; x < 3; ++x) {
            const std::array<float, 4> ordinary{0.5f, 0.25f, 0.0f, 1.0f};
            const auto& v = x == 1 ? c.pixel : ordinary;
            std::copy(v.begin(), v.end(), buffer.scanLine(0) + 4 * x);
        }
        const headless::PictureStatistics alone = headless::measurePicture(buffer, background);
        EXPECT_NEAR(alone.meanLuma, (2.0 * ordinaryLuma + c.luma) / 3.0, 1e-6) << c.label;
        // Coverage is 3 or 2 covered pixels out of 3, as a percentage.
        EXPECT_DOUBLE_EQ(alone.coverage, (c.covered ? 3.0 : 2.0) * 100.0 / 3.0) << c.label;
        for (const char* choice : {"comp", "transparent"}) {
            headless::PictureStatistics together;
            headless::composePicture(buffer, QString::fromLatin1(choice), background, &together);
            EXPECT_EQ(together.meanLuma, alone.meanLuma) << c.label << " " << choice;
        }
    }
}

TEST_F(RenderFrameTest, PictureSizeAndResolutionFollowTheLimit)
{
    // Without max_size the picture is 1024 × 576. A 1000 limit gives 1080 × 1000 / 1920 = 562.5,
    // rounded to 563, still rendered at full because half is only 960 wide. 480 and 960 render at
    // quarter and half. A quarter render stays 480 × 270 under a 4096 limit.
    const struct
    {
        const char* arguments;
        const char* size;
        const char* resolution;
    } cases[] = {
        {R"({"comp": 1})", "[1024, 576]", "full"},
        {R"({"comp": 1, "max_size": 480})", "[480, 270]", "quarter"},
        {R"({"comp": 1, "max_size": 1000})", "[1000, 563]", "full"},
        {R"({"comp": 1, "max_size": 960})", "[960, 540]", "half"},
        // Never enlarged beyond what was rendered.
        {R"({"comp": 1, "resolution": "quarter", "max_size": 4096})", "[480, 270]", "quarter"},
        {R"({"comp": 2})", "[320, 180]", "full"},
    };
    for (const auto& c : cases) {
        const PictureResult result = frame(c.arguments);
        ASSERT_TRUE(result.ok()) << c.arguments << ": " << result.error.toStdString();
        EXPECT_EQ(result.answer.value("size"), jsonValue(c.size)) << c.arguments;
        // The image size agrees with the size the answer reports.
        EXPECT_EQ(result.image.size(),
                  QSize(result.answer.value("size")[0].toInt(), result.answer.value("size")[1].toInt()));
        EXPECT_EQ(result.answer.value("resolution").toString(), QLatin1String(c.resolution)) << c.arguments;
    }
    // comp_size is the composition's size, not the picture's.
    EXPECT_EQ(frame(R"({"comp": 2})").answer.value("comp_size"), jsonValue("[320, 180]"));
}

TEST_F(RenderFrameTest, AnswerMeasuresTheFrameInCompositionPixels)
{
    const PictureResult result = frame(R"({"comp": "Main"})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QJsonObject& answer = result.answer;
    EXPECT_EQ(answer.value("comp"), jsonValue("1"));
    EXPECT_EQ(answer.value("comp_size"), jsonValue("[1920, 1080]"));
    // Half the frame is white with luma 1 and half is uncovered black, so coverage is exactly 50
    // and mean luma exactly 0.5.
    EXPECT_EQ(answer.value("coverage").toDouble(), 50.0);
    EXPECT_EQ(answer.value("mean_luma").toDouble(), 0.5);
    // Bounds are x, y, width and height in composition pixels, not in the 1024 × 576 picture.
    EXPECT_EQ(answer.value("content_bounds"), jsonValue("[0, 0, 960, 1080]"));
    EXPECT_EQ(answer.value("background").toString(), QStringLiteral("comp"));
    EXPECT_EQ(answer.value("format").toString(), QStringLiteral("jpeg"));
    EXPECT_EQ(answer.value("bytes").toInt(), result.bytes.size());
    // These keys appear only when there is something to report: a written file, warnings, or
    // expression errors.
    EXPECT_FALSE(answer.contains("path"));
    EXPECT_FALSE(answer.contains("warnings"));
    EXPECT_FALSE(answer.contains("expression_errors"));
    EXPECT_EQ(result.mimeType, QStringLiteral("image/jpeg"));
    EXPECT_TRUE(QImage::fromData(result.bytes, "JPEG").size() == QSize(1024, 576));
    // In the 1024-wide picture the white half ends at x 512, so (10, 10) is white and (1000, 10)
    // is black.
    EXPECT_EQ(result.image.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(result.image.pixel(1000, 10), qRgb(0, 0, 0));

    // Nothing covered: the luma is the composition colour's, and there are no bounds.
    const PictureResult empty = frame(R"({"comp": "Small"})");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.answer.value("coverage").toDouble(), 0.0);
    EXPECT_EQ(empty.answer.value("mean_luma").toDouble(), 0.0);
    EXPECT_TRUE(empty.answer.value("content_bounds").isNull());
}

TEST_F(RenderFrameTest, TimeIsSnappedToItsFrame)
{
    const struct
    {
        // 1.51 × 30 = 45.3 snaps to frame 45. A time of 10, the duration, gives frame 299, which
        // is 299 / 30 = 9.966667 s.
        const char* arguments;
        double time;
        int frame;
        const char* timecode;
    } cases[] = {
        {R"({"comp": 2, "time": {"frame": 45}})", 1.5, 45, "0:00:01:15"},
        {R"({"comp": 2, "time": "0:00:01:15"})", 1.5, 45, "0:00:01:15"},
        {R"({"comp": 2, "time": 1.51})", 1.5, 45, "0:00:01:15"},
        // The duration itself shows the last frame.
        {R"({"comp": 2, "time": 10})", 9.966667, 299, "0:00:09:29"},
    };
    for (const auto& c : cases) {
        const PictureResult result = frame(c.arguments);
        ASSERT_TRUE(result.ok()) << c.arguments << ": " << result.error.toStdString();
        EXPECT_EQ(result.answer.value("time").toDouble(), c.time) << c.arguments;
        EXPECT_EQ(result.answer.value("frame").toInt(), c.frame) << c.arguments;
        EXPECT_EQ(result.answer.value("timecode").toString(), QLatin1String(c.timecode)) << c.arguments;
    }
}

TEST_F(RenderFrameTest, TimecodeCountsFromTheStartTimecode)
{
    test::ProjectBuilder builder = halfWhiteProject();
    // A start of 3600 s adds one hour, so 1.5 s reads 1:00:01:15.
    builder.composition(kSmall).startTimecode = 3600.0;
    load(builder);
    EXPECT_EQ(frame(R"({"comp": 2, "time": 1.5})").answer.value("timecode").toString(), QStringLiteral("1:00:01:15"));
}

TEST_F(RenderFrameTest, RefusesBadArgumentsWithTheirMessage)
{
    const QString tif = outputPath("a.tif");
    const QString jpg = outputPath("a.jpg");
    // An uppercase .JPG still counts as a JPEG target.
    const QString upperJpg = outputPath("a.JPG");
    const struct
    {
        QString arguments;
        QString error;
    } cases[] = {
        {R"({"comp": 1, "size": 3})", "Unknown key \"size\" in render_frame."},
        {R"({"comp": 7})", "There is no composition with id 7."},
        {R"({"comp": 1, "time": 10.5})", "\"time\" 10.5 s is outside the composition (0 to 10 s)."},
        {R"({"comp": 1, "time": -0.5})", "\"time\" -0.5 s is outside the composition (0 to 10 s)."},
        {R"({"comp": 1, "resolution": "auto"})", "\"resolution\" must be one of: full, half, third, quarter."},
        {R"({"comp": 1, "max_size": 5000})", "\"max_size\" must be a whole number from 64 to 4096."},
        {R"({"comp": 1, "max_size": 32})", "\"max_size\" must be a whole number from 64 to 4096."},
        {R"({"comp": 1, "quality": 0})", "\"quality\" must be a whole number from 1 to 100."},
        {R"({"comp": 1, "background": "transparent", "format": "jpeg"})",
         "A transparent background needs \"format\": \"png\" (JPEG has no alpha)."},
        {QStringLiteral(R"({"comp": 1, "background": "transparent", "output_path": "%1"})").arg(upperJpg),
         "A transparent background needs \"format\": \"png\" (JPEG has no alpha)."},
        {QStringLiteral(R"({"comp": 1, "output_path": "%1"})").arg(tif),
         "\"output_path\" must be a .png or .jpg file."},
        {QStringLiteral(R"({"comp": 1, "format": "png", "output_path": "%1"})").arg(jpg),
         "\"format\" (png) and the extension of \"output_path\" (.jpg) disagree."},
        {R"({"comp": 1, "output_path": 5})", "\"output_path\" must be text."},
    };
    for (const auto& c : cases) {
        const PictureResult result = session.renderFrame(jsonObject(c.arguments.toUtf8().constData()));
        // Only the start of each message is fixed.
        EXPECT_TRUE(result.error.startsWith(c.error))
            << c.arguments.toStdString() << ": " << result.error.toStdString();
        EXPECT_FALSE(result.ok());
        // A refused call returns no image, no bytes and no answer.
        EXPECT_TRUE(result.image.isNull());
        EXPECT_TRUE(result.bytes.isEmpty());
        EXPECT_TRUE(result.answer.isEmpty());
    }
    // None of the refused calls wrote anything.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(RenderFrameTest, FormatFollowsTheBackgroundAndTheExtension)
{
    // A transparent background alone selects png. At max_size 64 the picture is 64 × 36, so x 60
    // lies in the uncovered half.
    const PictureResult transparent = frame(R"({"comp": 1, "background": "transparent", "max_size": 64})");
    ASSERT_TRUE(transparent.ok()) << transparent.error.toStdString();
    EXPECT_EQ(transparent.answer.value("format").toString(), QStringLiteral("png"));
    EXPECT_EQ(transparent.mimeType, QStringLiteral("image/png"));
    const QImage decoded = QImage::fromData(transparent.bytes, "PNG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_TRUE(decoded.hasAlphaChannel());
    EXPECT_EQ(qAlpha(decoded.pixel(60, 10)), 0);
    EXPECT_EQ(decoded.pixel(10, 10), qRgba(255, 255, 255, 255));

    // The missing folders deep/er are created, and the uppercase .PNG extension selects png.
    const QString path = outputPath("deep/er/still.PNG");
    const PictureResult written =
        session.renderFrame(QJsonObject{{"comp", 1}, {"max_size", 64}, {"output_path", path}});
    ASSERT_TRUE(written.ok()) << written.error.toStdString();
    EXPECT_EQ(written.answer.value("format").toString(), QStringLiteral("png"));
    // The path is reported with native separators.
    EXPECT_EQ(written.answer.value("path").toString(), QDir::toNativeSeparators(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds exactly the bytes that were returned.
    EXPECT_EQ(file.readAll(), written.bytes);

    const PictureResult jpeg = frame(R"({"comp": 1, "max_size": 64, "format": "jpeg", "quality": 20})");
    ASSERT_TRUE(jpeg.ok());
    // The bytes begin with the JPEG start-of-image marker.
    EXPECT_TRUE(jpeg.bytes.startsWith("\xFF\xD8"));
    // Without "format" the picture is JPEG, and quality 20 encodes smaller than quality 100.
    EXPECT_LT(jpeg.bytes.size(), frame(R"({"comp": 1, "max_size": 64, "quality": 100})").bytes.size());
}

TEST_F(RenderFrameTest, OutputReplacesAFileWholeAndRefusesSpecialFiles)
{
    const QString path = outputPath("frame.jpg");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old picture");
    }
    // An existing file of other content is overwritten entirely.
    const QJsonObject arguments{{"comp", 1}, {"max_size", 64}, {"output_path", path}};
    const PictureResult replaced = session.renderFrame(arguments);
    ASSERT_TRUE(replaced.ok()) << replaced.error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), replaced.bytes);
    // Nothing but the picture is left beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("frame.jpg")});

    // A folder or a FIFO under the picture's name stays as it is.
    const QString folderPath = outputPath("folder.png");
    ASSERT_TRUE(QDir().mkpath(folderPath));
    const QString fifoPath = outputPath("pipe.jpg");
    // Creates a named pipe with POSIX mkfifo, so this test needs a POSIX system.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoPath).constData(), 0600), 0);
    for (const QString& target : {folderPath, fifoPath}) {
        const PictureResult result =
            session.renderFrame(QJsonObject{{"comp", 1}, {"max_size", 64}, {"output_path", target}});
        // Both special files are refused with the same message, and no image is returned.
        EXPECT_EQ(result.error, QStringLiteral("The frame could not be written to %1: not a regular file")
                                    .arg(QDir::toNativeSeparators(target)));
        EXPECT_TRUE(result.image.isNull());
    }
    // The folder is still a folder and the pipe is still a pipe afterwards.
    EXPECT_TRUE(QFileInfo(folderPath).isDir());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(fifoPath).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // A folder that cannot be made: a file stands where it would go.
    const QString blocked = outputPath("frame.jpg/inner.jpg");
    // The message names the file in the way, frame.jpg, as the folder that cannot be created.
    EXPECT_EQ(session.renderFrame(QJsonObject{{"comp", 1}, {"output_path", blocked}}).error,
              QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(path)));
}

TEST_F(RenderFrameTest, ReportsExpressionErrorsByLayer)
{
    test::ProjectBuilder builder = halfWhiteProject();
    model::Layer broken = test::solidLayer(22, kWhite, QPointF(0, 0));
    broken.name = QStringLiteral("Broken");
    // The opacity expression does not parse.
    model::Property* opacity = model::findMutableProperty(broken.transform, u"opacity");
    opacity->expression = QStringLiteral("this is not (script");
    builder.addLayer(kComp, broken);
    load(builder);

    const PictureResult result = frame(R"({"comp": 1, "max_size": 64})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // Exactly one error is reported, carrying the layer id, the layer name and the property path.
    const QJsonArray errors = result.answer.value("expression_errors").toArray();
    ASSERT_EQ(errors.size(), 1);
    const QJsonObject error = errors.at(0).toObject();
    EXPECT_EQ(error.value("layer"), jsonValue("22"));
    EXPECT_EQ(error.value("name").toString(), QStringLiteral("Broken"));
    EXPECT_EQ(error.value("path").toString(), QStringLiteral("transform.opacity"));
    EXPECT_FALSE(error.value("error").toString().isEmpty());
}

TEST(PictureHelpers, PictureFailureAlwaysCarriesAMessage)
{
    // An empty message is replaced by "Nothing to render.", so every failure has some text.
    EXPECT_EQ(headless::pictureFailure(QString()).error, QStringLiteral("Nothing to render."));
    EXPECT_FALSE(headless::pictureFailure(QStringLiteral("x")).ok());
    // A default-constructed result counts as a failure.
    EXPECT_FALSE(PictureResult().ok());
}

} // namespace render_frame_test
