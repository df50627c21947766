#include "headless/picture_result.h"
#include "headless/session.h"
#include "model/document/project.h"
#include "model/file/project_json.h"
#include "services/physical_memory.h"

#include "support/address_space_limits.h"
#include "support/cli_process.h"
#include "support/json_checks.h"
#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace huge_composition_test {

using namespace qv;
using headless::PictureResult;
using test::jsonObject;
using test::jsonValue;

constexpr model::Id kHuge = 1;
constexpr model::Id kWide = 2;
constexpr model::Id kHugeSolid = 10;

const QString kHugeSolidMessage =
    QStringLiteral("The frame is too large to render: 30000 x 30000 needs 14.4 GB of memory.");

// The largest composition and solid a project may hold: "Huge" is 30000 × 30000 and white all over; "Wide" is an
// HD composition showing the same solid, its top-left corner at the composition's.
test::ProjectBuilder hugeProject()
{
    test::ProjectBuilder builder;
    builder.addSolid(kHugeSolid, QStringLiteral("Huge solid"), QSize(30000, 30000), Qt::white);
    builder.addComposition(kHuge, QStringLiteral("Huge"), QSize(30000, 30000));
    builder.addLayer(kHuge, test::solidLayer(20, kHugeSolid));
    builder.addComposition(kWide, QStringLiteral("Wide"));
    builder.addLayer(kWide, test::solidLayer(21, kHugeSolid));
    return builder;
}

// The preview engine takes its memory limit when it is made, so the stand-in comes before the session.
struct PhysicalMemoryStandIn
{
    explicit PhysicalMemoryStandIn(qint64 bytes) { services::setPhysicalMemoryForTesting(bytes); }
    ~PhysicalMemoryStandIn() { services::setPhysicalMemoryForTesting(0); }
    PhysicalMemoryStandIn(const PhysicalMemoryStandIn&) = delete;
    PhysicalMemoryStandIn& operator=(const PhysicalMemoryStandIn&) = delete;
};

// On a machine of 512 MB a full-size buffer of the huge composition or solid is refused, so every picture that
// comes back was rendered near its own size.
class HugeCompositionTest : public ::testing::Test
{
protected:
    HugeCompositionTest() { session.project()->reset(hugeProject().snapshot()); }

    PhysicalMemoryStandIn memory{qint64(512) << 20};
    test::InProcessEnvironment environment;
    headless::Session session;
};

TEST_F(HugeCompositionTest, SmallPicturesRenderNearTheirOwnSize)
{
    const struct
    {
        const char* arguments;
        const char* size;
    } cases[] = {
        {R"({"comp": 1, "max_size": 64})", "[64, 64]"},
        // What `frame --size 64` asks for: full is the finest allowed, not the size rendered at.
        {R"({"comp": 1, "max_size": 64, "resolution": "full"})", "[64, 64]"},
        {R"({"comp": 2, "max_size": 64})", "[64, 36]"},
    };
    for (const auto& c : cases) {
        const PictureResult result = session.renderFrame(jsonObject(c.arguments));
        ASSERT_TRUE(result.ok()) << c.arguments << ": " << result.error.toStdString();
        EXPECT_EQ(result.answer.value("size"), jsonValue(c.size)) << c.arguments;
        EXPECT_EQ(result.image.size(),
                  QSize(result.answer.value("size")[0].toInt(), result.answer.value("size")[1].toInt()));
        EXPECT_EQ(result.answer.value("coverage").toDouble(), 100.0) << c.arguments;
        // 30000 / 64 leaves a last row and column only partly covered at the render size.
        EXPECT_GT(result.answer.value("mean_luma").toDouble(), 0.99) << c.arguments;
    }
    EXPECT_EQ(session.renderFrame(jsonObject(R"({"comp": 1, "max_size": 64})")).answer.value("comp_size"),
              jsonValue("[30000, 30000]"));

    const PictureResult sheet = session.renderContactSheet(jsonObject(R"({"comp": 1, "count": 2, "tile_size": 64})"));
    ASSERT_TRUE(sheet.ok()) << sheet.error.toStdString();
    EXPECT_EQ(sheet.answer.value("tile_size"), jsonValue("[64, 64]"));
}

TEST_F(HugeCompositionTest, AFrameTooLargeForMemoryFailsWithItsSize)
{
    // The HD frame at full size needs the whole solid.
    const PictureResult frame = session.renderFrame(jsonObject(R"({"comp": 2, "max_size": 1920})"));
    EXPECT_FALSE(frame.ok());
    EXPECT_EQ(frame.error, kHugeSolidMessage);

    const PictureResult sheet =
        session.renderContactSheet(jsonObject(R"({"comp": 2, "count": 2, "tile_size": 1024, "start": 0, "end": 1})"));
    EXPECT_FALSE(sheet.ok());
    EXPECT_TRUE(sheet.error.startsWith(QStringLiteral("The frame is too large to render: ")))
        << sheet.error.toStdString();
}

// The console program with its address space held to 1.5 GB: a buffer of the full composition cannot even be asked
// for there.
class HugeCompositionCliTest : public ::testing::Test
{
protected:
    static constexpr qint64 kAddressSpace = qint64(3) << 29;

    void SetUp() override
    {
        QV_REQUIRE_ADDRESS_SPACE_LIMITS();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(test::writeText(projectPath(), model::toJson(hugeProject().snapshot(), folder.path(), 100)));
    }

    QString projectPath() const { return QDir(folder.path()).filePath(QStringLiteral("huge.qvfray")); }
    QString path(const char* name) const { return QDir(folder.path()).filePath(QString::fromLatin1(name)); }

    QTemporaryDir folder;
};

TEST_F(HugeCompositionCliTest, FrameWithASmallSizeRendersWithinTheLimit)
{
    const QString out = path("small.png");
    const test::CliRun run = test::runCliWithAddressSpace(
        {QStringLiteral("frame"), projectPath(), QStringLiteral("--comp"), QStringLiteral("Huge"), QStringLiteral("-o"),
         out, QStringLiteral("--size"), QStringLiteral("64")},
        kAddressSpace);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Wrote frame 0 (0 s) to %1 (64 x 64)\n").arg(out));
    EXPECT_EQ(QImageReader(out).size(), QSize(64, 64));
}

TEST_F(HugeCompositionCliTest, AFullSizeFrameBeyondTheLimitFailsWithAMessage)
{
    const QString out = path("full.png");
    const test::CliRun run =
        test::runCliWithAddressSpace({QStringLiteral("frame"), projectPath(), QStringLiteral("--comp"),
                                      QStringLiteral("Wide"), QStringLiteral("-o"), out},
                                     kAddressSpace);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err, kHugeSolidMessage + QLatin1Char('\n'));
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

} // namespace huge_composition_test
