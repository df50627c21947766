/*
 * Renders contact sheets through a headless session loaded with three compositions, then checks
 * the returned image, the JSON answer and the error texts. The fixture's constructor loads the
 * project, and sheet() parses a JSON argument string and hands it to renderContactSheet. Every
 * expected size fits one layout: width = 8 + columns × (tile width + 8) and height = 8 + rows ×
 * (tile height + 28). Tile height follows the composition's 16:9 shape, so tile_size 64 gives 64 ×
 * 36. In each refusal case the image and the answer both stay empty.
 */
#include "headless/picture_result.h"
#include "model/keyframe.h"
#include "model/property.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using headless::PictureResult;
using test::jsonObject;
using test::jsonValue;

namespace {

// Composition ids that the JSON "comp" argument refers to; kRed is the solid item that the layers
// show.
constexpr model::Id kStill = 1;
constexpr model::Id kMoving = 2;
constexpr model::Id kSingle = 3;
constexpr model::Id kRed = 10;

// Three 30 fps compositions: a still 10 s one, a 10 s one whose solid slides right, and one of a single frame.
test::ProjectBuilder sheetProject()
{
    test::ProjectBuilder builder;
    builder.addSolid(kRed, QStringLiteral("Red"), QSize(400, 400), Qt::red);
    builder.addComposition(kStill, QStringLiteral("Still"));
    builder.addLayer(kStill, test::solidLayer(21, kRed, QPointF(760, 340)));
    builder.addComposition(kMoving, QStringLiteral("Moving"));
    // The sliding layer is keyed from x 0 at 0 s to x 1920 at 10 s, so tiles taken at different
    // times differ.
    model::Layer sliding = test::solidLayer(22, kRed);
    model::Property* position = model::findMutableProperty(sliding.transform, u"position");
    model::Keyframe from;
    from.t = 0.0;
    from.v = QPointF(0, 340);
    model::Keyframe to;
    to.t = 10.0;
    to.v = QPointF(1920, 340);
    position->keyframes = {from, to};
    builder.addLayer(kMoving, sliding);
    // A duration of 1/30 s is a single frame, so the default range has no room for two distinct
    // times.
    builder.addComposition(kSingle, QStringLiteral("Single"), QSize(1920, 1080), 1.0 / 30.0);
    return builder;
}

class ContactSheetTest : public test::HeadlessSessionTest
{
protected:
    // Loads the project before any test body runs.
    ContactSheetTest() { load(sheetProject()); }

    PictureResult sheet(const char* arguments) { return session.renderContactSheet(jsonObject(arguments)); }
};

} // namespace

TEST_F(ContactSheetTest, DefaultsLayEightTilesOverTheWholeComposition)
{
    const PictureResult result = sheet(R"({"comp": 1})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QJsonObject& answer = result.answer;
    // Worked layout: 8 + 4 × (320 + 8) = 1320 wide and 8 + 2 × (180 + 28) = 424 high.
    EXPECT_EQ(answer.value("size"), jsonValue("[1320, 424]"));
    EXPECT_EQ(result.image.size(), QSize(1320, 424));
    EXPECT_EQ(answer.value("count").toInt(), 8);
    EXPECT_EQ(answer.value("columns").toInt(), 4);
    EXPECT_EQ(answer.value("rows").toInt(), 2);
    EXPECT_EQ(answer.value("tile_size"), jsonValue("[320, 180]"));
    // The range ends at the start of the last frame, 299 / 30 = 9.966667 s, not at the 10 s
    // duration.
    EXPECT_EQ(answer.value("range"), jsonValue("[0, 9.966667]"));
    EXPECT_EQ(answer.value("format").toString(), QStringLiteral("jpeg"));
    EXPECT_EQ(result.mimeType, QStringLiteral("image/jpeg"));

    const QJsonArray tiles = answer.value("tiles").toArray();
    ASSERT_EQ(tiles.size(), 8);
    // The expected times are frames i × 299 / 7 rounded down: 42.7 → 42 (1.4 s), 85.4 → 85, 170.9
    // → 170 (5.666667 s). Each tile therefore lands on a whole frame.
    const double times[] = {0, 1.4, 2.833333, 4.266667, 5.666667, 7.1, 8.533333, 9.966667};
    for (int i = 0; i < 8; ++i) {
        const QJsonObject tile = tiles.at(i).toObject();
        EXPECT_EQ(tile.value("index").toInt(), i + 1);
        EXPECT_EQ(tile.value("time").toDouble(), times[i]) << i;
        EXPECT_EQ(tile.value("frame").toInt(), qRound(times[i] * 30)) << i;
        // Only the first tile has no tile before it, so only that tile lacks change_from_previous.
        EXPECT_EQ(tile.value("change_from_previous").isUndefined(), i == 0);
    }
    // Tile 6 sits in row 1, column 1: x = 8 + 320 + 8 = 336 and y = 8 + 180 + 28 = 216.
    EXPECT_EQ(tiles.at(5).toObject().value("rect"), jsonValue("[336, 216, 320, 180]"));
    // The red square covers 400 × 400 of 1920 × 1080 (7.72 %); the tile's partly covered edge pixels count too.
    EXPECT_NEAR(tiles.at(0).toObject().value("coverage").toDouble(), 7.9, 0.3);

    // Tiles sit on the dark sheet; the red square in the middle of tile 1.
    EXPECT_EQ(result.image.pixel(2, 2), qRgb(30, 30, 30));
    // Tile 1 starts at the 8-pixel margin, so its centre lies at (8 + 160, 8 + 90).
    const QRgb centre = result.image.pixel(8 + 160, 8 + 90);
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qGreen(centre), 60);
}

TEST_F(ContactSheetTest, LayoutFollowsCountColumnsAndTheSheetLimit)
{
    const struct
    {
        const char* arguments;
        int columns;
        int rows;
        const char* tileSize;
        const char* size;
    } cases[] = {
        {R"({"comp": 1, "count": 3})", 3, 1, "[320, 180]", "[992, 216]"},
        {R"({"comp": 1, "count": 6, "columns": 10})", 6, 1, "[320, 180]", "[1976, 216]"},
        {R"({"comp": 1, "count": 5, "columns": 2, "tile_size": 64})", 2, 3, "[64, 36]", "[152, 200]"},
        // Shrunk twice, from 1024 to 252 and then to 246 pixels, to stay within 4096.
        {R"({"comp": 1, "count": 16, "columns": 16, "tile_size": 1024})", 16, 1, "[246, 138]", "[4072, 174]"},
    };
    // In the second case "columns" 10 exceeds "count" 6, so the grid is 6 × 1 and the width 8 + 6
    // × 328 = 1976. In the third, five tiles in two columns need three rows, 8 + 3 × (36 + 28) =
    // 200 high.
    for (const auto& c : cases) {
        const PictureResult result = sheet(c.arguments);
        ASSERT_TRUE(result.ok()) << c.arguments << ": " << result.error.toStdString();
        EXPECT_EQ(result.answer.value("columns").toInt(), c.columns) << c.arguments;
        EXPECT_EQ(result.answer.value("rows").toInt(), c.rows) << c.arguments;
        EXPECT_EQ(result.answer.value("tile_size"), jsonValue(c.tileSize)) << c.arguments;
        EXPECT_EQ(result.answer.value("size"), jsonValue(c.size)) << c.arguments;
    }
}

TEST_F(ContactSheetTest, ChangeBetweenTilesTellsWhetherTheCompositionAnimates)
{
    const PictureResult still = sheet(R"({"comp": "Still", "count": 4})");
    ASSERT_TRUE(still.ok()) << still.error.toStdString();
    EXPECT_FALSE(still.answer.value("animates").toBool());
    for (const QJsonValue& tile : still.answer.value("tiles").toArray())
        EXPECT_EQ(tile.toObject().value("change_from_previous").toDouble(0.0), 0.0);

    // On a checkerboard background the sliding solid must change from tile 1 to tile 2 by more
    // than 0.0005.
    const PictureResult moving = sheet(R"({"comp": "Moving", "count": 4, "background": "checkerboard"})");
    ASSERT_TRUE(moving.ok()) << moving.error.toStdString();
    EXPECT_TRUE(moving.answer.value("animates").toBool());
    const QJsonArray tiles = moving.answer.value("tiles").toArray();
    EXPECT_GT(tiles.at(1).toObject().value("change_from_previous").toDouble(), 0.0005);
}

TEST_F(ContactSheetTest, RangeAndArgumentsAreChecked)
{
    // The message prints the composition's duration as its full double text, so the single-frame
    // composition shows 0.03333333333333333.
    const QString range = QStringLiteral("The range must lie inside the composition (0 to %1 s) with \"start\" before "
                                         "\"end\".");
    const struct
    {
        const char* arguments;
        QString error;
    } cases[] = {
        {R"({"comp": 1, "start": 5, "end": 5})", range.arg(QLatin1String("10"))},
        {R"({"comp": 1, "end": 10.5})", range.arg(QLatin1String("10"))},
        {R"({"comp": 1, "start": 6, "end": 2})", range.arg(QLatin1String("10"))},
        {R"({"comp": 3})", range.arg(QLatin1String("0.03333333333333333"))},
        {R"({"comp": 1, "background": "transparent"})", "\"background\" must be one of: comp, checkerboard."},
        {R"({"comp": 1, "count": 1})", "\"count\" must be a whole number from 2 to 16."},
        {R"({"comp": 1, "tile_size": 2000})", "\"tile_size\" must be a whole number from 64 to 1024."},
        {R"({"comp": 1, "output_path": "sheet.gif"})", "\"output_path\" must be a .png or .jpg file."},
    };
    // A refusal must give no image and an empty answer, never a partial result.
    for (const auto& c : cases) {
        const PictureResult result = sheet(c.arguments);
        EXPECT_EQ(result.error, c.error) << c.arguments;
        EXPECT_TRUE(result.image.isNull());
        EXPECT_TRUE(result.answer.isEmpty());
    }
    // A single frame still makes a sheet when the range is given.
    const PictureResult single = sheet(R"({"comp": 3, "start": 0, "end": 0.03, "count": 2})");
    ASSERT_TRUE(single.ok()) << single.error.toStdString();
    // 0.03 s is frame 0.9 at 30 fps, so both tiles fall on frame 0 and the call is not refused.
    EXPECT_EQ(single.answer.value("tiles")[1].toObject().value("frame").toInt(), 0);
}

TEST_F(ContactSheetTest, WritesAPngSheetWhenThePathAsksForOne)
{
    QTemporaryDir folder;
    // The "sheets" folder does not exist inside the new temporary folder, so a successful write
    // means the call created it.
    const QString path = QDir(folder.path()).filePath(QStringLiteral("sheets/motion.png"));
    const PictureResult result =
        session.renderContactSheet(QJsonObject{{"comp", 2}, {"count", 2}, {"tile_size", 64}, {"output_path", path}});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // A .png path switches the format away from the jpeg default.
    EXPECT_EQ(result.answer.value("format").toString(), QStringLiteral("png"));
    EXPECT_EQ(result.answer.value("path").toString(), QDir::toNativeSeparators(path));
    const QImage written(path, "PNG");
    // Two 64-pixel tiles: 8 + 2 × 72 = 152 wide and 8 + 36 + 28 = 72 high.
    EXPECT_EQ(written.size(), QSize(152, 72));

    // A folder under the sheet's name is refused with the sheet's own word.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".d.png")));
    // The error names the path with native separators, as the answer's "path" does.
    EXPECT_EQ(
        session.renderContactSheet(QJsonObject{{"comp", 2}, {"output_path", path + QStringLiteral(".d.png")}}).error,
        QStringLiteral("The contact sheet could not be written to %1: not a regular file")
            .arg(QDir::toNativeSeparators(path + QStringLiteral(".d.png"))));
}
