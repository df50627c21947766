// Footage decoded by the provider and drawn by the renderer under each alpha interpretation: an ignored alpha
// must show the colour the file stores under alpha 0, not black.
#include "services/footage_provider_impl.h"

#include "model/item.h"
#include "model/layer.h"
#include "render/renderer.h"

#include "support/media_fixtures.h"
#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/render_fixtures.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qv::model::AlphaMode;
using qv::model::FootageKind;
using qv::test::Rgba;

// At 8 pixels wide, columns 1 and 6 fall in the opaque half and the transparent half.
constexpr int kAlphaPictureSide = 8;
// Left half opaque, right half fully transparent over a colour the file still stores.
const QColor kAlphaOpaqueColour(30, 90, 160, 255);
// Alpha 0 over a colour that is not black, so ignoring the alpha shows a visible colour.
const QColor kAlphaHiddenColour(200, 50, 20, 0);

// The unnamed first parameter is not used, so every video frame gets the same picture.
QImage alphaFixturePicture(int, int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, x < width / 2 ? kAlphaOpaqueColour : kAlphaHiddenColour);
    return picture;
}

Rgba alphaOpaqueOf(const QColor& c)
{
    // The expected colour once alpha is ignored: the stored RGB with alpha forced to 1.
    return {float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f};
}

class FootageAlphaInterpretationTest : public ::testing::Test
{
protected:
    // Written once for the whole suite: a still, a sequence of three numbered PNGs and a
    // three-frame video, all with the same picture.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        const QImage picture = alphaFixturePicture(0, kAlphaPictureSide, kAlphaPictureSide);
        ASSERT_TRUE(qv::test::writeImage(file("still.png"), picture));
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(qv::test::writeImage(file(QStringLiteral("seq_%1.png").arg(i)), picture));
        qv::test::VideoFixture video;
        video.width = video.height = kAlphaPictureSide;
        video.frames = 3;
        video.rateNumerator = 25;
        // qtrle with the argb pixel format keeps the alpha channel in the video.
        video.encoder = QStringLiteral("qtrle");
        video.pixelFormat = QStringLiteral("argb");
        video.picture = alphaFixturePicture;
        QString error;
        ASSERT_TRUE(qv::test::writeVideo(file("clip.mov"), video, &error)) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder and the fixtures in it.
        delete folder;
        folder = nullptr;
    }
    static QString file(const QString& name) { return folder->filePath(name); }
    static QString file(const char* name) { return file(QString::fromLatin1(name)); }

    static QTemporaryDir* folder;
};

// Definition of the static member; the folder stays null outside the suite.
QTemporaryDir* FootageAlphaInterpretationTest::folder = nullptr;

TEST_F(FootageAlphaInterpretationTest, RenderedPixelsFollowTheAlphaModeForEveryKindOfFootage)
{
    const struct
    {
        const char* name;
        FootageKind kind;
        const char* file;
    } sources[] = {
        {"still", qv::model::FootageKindStill, "still.png"},
        {"sequence", qv::model::FootageKindSequence, "seq_1.png"},
        {"video", qv::model::FootageKindVideo, "clip.mov"},
    };
    // The opaque half must come out the same under every mode and kind.
    const Rgba opaque = alphaOpaqueOf(kAlphaOpaqueColour);
    const struct
    {
        const char* name;
        AlphaMode mode;
        QColor matte;
        Rgba hidden; // the pixel stored as (200, 50, 20) at alpha 0
    } modes[] = {
        {"ignore shows the stored colour, opaque", qv::model::AlphaModeIgnore, Qt::black,
         alphaOpaqueOf(kAlphaHiddenColour)},
        {"straight", qv::model::AlphaModeStraight, Qt::black, qv::test::Rgba{0, 0, 0, 0}},
        {"premultiplied over white", qv::model::AlphaModePremultiplied, Qt::white, qv::test::Rgba{0, 0, 0, 0}},
    };
    for (const auto& source : sources) {
        for (const auto& m : modes) {
            SCOPED_TRACE(std::string(source.name) + ": " + m.name);
            qv::test::ProjectBuilder builder;
            qv::model::Item& clip = builder.addFootage(10, QStringLiteral("Clip"),
                                                       QSize(kAlphaPictureSide, kAlphaPictureSide), 0.12, source.kind);
            clip.footage.path = file(source.file);
            clip.footage.frameRate = {25, 1};
            clip.footage.hasAudio = false;
            clip.footage.hasAlpha = true;
            clip.footage.alphaMode = m.mode;
            clip.footage.matteColor = m.matte;
            builder.addComposition(1, QStringLiteral("Comp"), QSize(kAlphaPictureSide, kAlphaPictureSide));
            builder.addLayer(1, qv::test::makeTestLayer(qv::model::LayerTypeFootage, 2, 10));
            qv::services::FootageProviderImpl provider(2);
            qv::render::Renderer renderer(&provider, qv::test::smallCache());
            qv::render::RenderRequest request = qv::test::requestFor(builder.snapshot(), 1);
            request.layerId = 2;
            const qv::render::RenderResult result = renderer.render(request);
            ASSERT_EQ(result.image.size(), QSize(kAlphaPictureSide, kAlphaPictureSide));
            // Pixel (1, 4) lies in the opaque half and pixel (6, 4) in the transparent half.
            EXPECT_TRUE(qv::test::pixelNear(result.image, 1, 4, opaque, 2e-3f));
            EXPECT_TRUE(qv::test::pixelNear(result.image, 6, 4, m.hidden, 2e-3f));
        }
    }
}

// One file under two items: the ignored reading must not be served from the straight one's stored picture.
TEST_F(FootageAlphaInterpretationTest, ItemsSharingAFileKeepTheirOwnAlphaReading)
{
    // One provider serves both items and both kinds, so a picture kept from the first read could
    // be returned for the second.
    qv::services::FootageProviderImpl provider(2);
    for (const FootageKind kind : {qv::model::FootageKindStill, qv::model::FootageKindVideo}) {
        SCOPED_TRACE(int(kind));
        qv::model::Item straight;
        straight.id = 1;
        straight.type = qv::model::ItemTypeFootage;
        straight.footage.kind = kind;
        straight.footage.path = file(kind == qv::model::FootageKindStill ? "still.png" : "clip.mov");
        straight.footage.width = straight.footage.height = kAlphaPictureSide;
        straight.footage.frameRate = {25, 1};
        straight.footage.hasVideo = true;
        // The copy differs only in its id and its alpha mode, so just the alpha reading separates
        // the two requests.
        qv::model::Item ignored = straight;
        ignored.id = 2;
        ignored.footage.alphaMode = qv::model::AlphaModeIgnore;
        const QSize size(kAlphaPictureSide, kAlphaPictureSide);
        const qv::core::FrameBuffer first = provider.frame(straight, 0.0, size, nullptr);
        const qv::core::FrameBuffer second = provider.frame(ignored, 0.0, size, nullptr);
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        // The straight reading still returns transparent black after the other item has read the
        // same file.
        EXPECT_TRUE(qv::test::pixelNear(first, 6, 4, qv::test::Rgba{0, 0, 0, 0}, 2e-3f));
        EXPECT_TRUE(qv::test::pixelNear(second, 6, 4, alphaOpaqueOf(kAlphaHiddenColour), 2e-3f));
    }
}

} // namespace
