/*
 * Exercises importSvg as a whole. It covers how the root's width, height and viewBox set the
 * drawing size and the fitting group, which documents are refused and with what message, and which
 * elements the tree walk skips. It also checks how split mode turns top-level elements into
 * layers, and the limits that stop oversized or entity-declaring documents. Results are read
 * through the shared helpers, and every node list is top first.
 */
#include "headless/svg_import.h"
#include "support/qt_printers.h"
#include "support/svg_import_checks.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using qv::test::importedContents;
using qv::test::importSvgText;
using qv::test::nodeNames;
using qv::test::nodeNumber;
using qv::test::nodePoint;

namespace {

TEST(SvgImport, ViewBoxFitsTheDrawingThroughOneGroup)
{
    // The identity mapping needs no group.
    EXPECT_EQ(nodeNames(importedContents(
                  R"svg(<svg viewBox="0 0 100 100" width="100" height="100"><rect width="1" height="1"/></svg>)svg")),
              QStringList({"Rectangle"}));

    // A 50 x 25 viewBox in a 200 x 200 viewport scales by the smaller ratio, min(200/50, 200/25) =
    // 4, shown as 400 percent. The scaled height of 100 is centred, which gives a y offset of (200
    // - 100) / 2 = 50.
    const headless::SvgImportResult result = importSvgText(
        R"svg(<svg viewBox="0 0 50 25" width="200" height="200"><rect width="50%" height="100%"/></svg>)svg");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.size, QSizeF(200, 200));
    ASSERT_EQ(result.layers.size(), 1);
    EXPECT_EQ(result.layers[0].name, QStringLiteral("SVG"));
    const QList<model::ShapeNode>& contents = result.layers[0].contents;
    ASSERT_EQ(nodeNames(contents), QStringList({"SVG"}));
    EXPECT_EQ(nodePoint(contents[0], u"transform.position"), QPointF(0, 50));
    EXPECT_EQ(nodePoint(contents[0], u"transform.scale"), QPointF(400, 400));
    EXPECT_DOUBLE_EQ(nodeNumber(contents[0], u"transform.opacity"), 100);
    // Percentages inside refer to the viewBox.
    const model::ShapeNode* rect = qv::test::childOfType(contents[0].contents[0], model::ShapeTypeRectangle);
    ASSERT_TRUE(rect);
    // Width 50% of the viewBox's 50 and height 100% of its 25 both give 25.
    EXPECT_EQ(nodePoint(*rect, u"size"), QPointF(25, 25));
}

TEST(SvgImport, DrawingSizeFromWidthHeightAndViewBox)
{
    struct Case
    {
        const char* root;
        QSizeF size;
    };
    // With no usable size the drawing is 300 x 150, and each axis falls back on its own, so a
    // zero, negative or unreadable value replaces only that axis. A viewBox gives the size when
    // width and height are absent, and percentages are shares of it: 50% of 200 x 80 is 100 x 40.
    // Without a viewBox, 50% gives 50.
    const Case cases[] = {
        {R"svg(<svg>)svg", {300, 150}},
        {R"svg(<svg width="0" height="-5">)svg", {300, 150}},
        {R"svg(<svg width="2in" height="abc">)svg", {192, 150}},
        {R"svg(<svg viewBox="0 0 200 80">)svg", {200, 80}},
        {R"svg(<svg viewBox="0 0 200 80" width="50%" height="50%">)svg", {100, 40}},
        {R"svg(<svg width="50%" height="50%">)svg", {50, 50}},
        // Three numbers or a zero width make no viewBox.
        {R"svg(<svg viewBox="0 0 200" width="50%">)svg", {50, 150}},
        {R"svg(<svg viewBox="0 0 0 80" width="50%">)svg", {50, 150}},
    };
    for (const Case& c : cases) {
        const headless::SvgImportResult result = headless::importSvg(QByteArray(c.root) + "</svg>", false);
        ASSERT_TRUE(result.ok) << c.root;
        EXPECT_EQ(result.size, c.size) << c.root;
    }
}

TEST(SvgImport, RefusesWhatIsNotAnSvgDocument)
{
    struct Case
    {
        const char* data;
        const char* error;
    };
    const Case cases[] = {
        {R"svg(<svg:svg xmlns:svg="http://www.w3.org/2000/svg"/>)svg",
         "Not an SVG document (the root element is <svg:svg>)."},
        {R"svg(<html><svg/></html>)svg", "Not an SVG document (the root element is <html>)."},
        {"<svg>\n<g></svg>", "Not valid SVG: "},
        {"", "Not valid SVG: "},
    };
    // On failure the error text carries the reason, and no layer is returned.
    for (const Case& c : cases) {
        const headless::SvgImportResult result = importSvgText(c.data);
        EXPECT_FALSE(result.ok) << c.data;
        EXPECT_TRUE(result.error.startsWith(QString::fromUtf8(c.error))) << result.error.toStdString();
        EXPECT_TRUE(result.layers.isEmpty());
    }
    EXPECT_TRUE(importSvgText("<svg>\n<g></svg>").error.endsWith(QStringLiteral("(line 2)")));
}

TEST(SvgImport, WalkSkipsDefinitionsForeignElementsAndHiddenGroups)
{
    // Title, desc and metadata are ignored. The foreign inkscape:layer is skipped together with
    // its rectangle, and so is the display:none group. The three text elements give a single
    // warning, so a repeated warning is listed once.
    const headless::SvgImportResult result = importSvgText(R"svg(<?xml version="1.0"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<svg width="100" height="100" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape">
    <title>t</title><desc>d</desc><metadata/>
    <defs><rect id="hidden" width="5" height="5"/>
        <linearGradient id="late"><stop offset="0" stop-color="blue"/></linearGradient></defs>
    <inkscape:layer><rect width="1" height="1"/></inkscape:layer>
    <g style="display:none"><rect width="1" height="1"/></g>
    <g id="kept"><circle r="1"/><a><rect width="1" height="1" fill="url(#late)"/></a></g>
    <g/>
    <text>one</text><text>two</text><g><text>three</text></g>
    <svg x="50" width="1"><rect width="1" height="1"/></svg>
</svg>)svg");
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.warnings, QStringList({"<text> is not supported and was skipped."}));
    const QList<model::ShapeNode>& contents = result.layers[0].contents;
    // Read from the document's end: the nested svg, the g holding only text, the empty g, then
    // kept. The two skipped elements leave no node.
    ASSERT_EQ(nodeNames(contents), QStringList({"Group", "Group", "Group", "kept"}));
    // A nested svg is a plain group; its x and width are not read.
    EXPECT_EQ(nodePoint(contents[0], u"transform.position"), QPointF(0, 0));
    EXPECT_EQ(nodeNames(contents[0].contents), QStringList({"Rectangle"}));
    EXPECT_TRUE(contents[1].contents.isEmpty()); // only text inside
    EXPECT_TRUE(contents[2].contents.isEmpty()); // the empty g
    // Children of a container run from the last to the first; the gradient defined inside defs is found.
    ASSERT_EQ(nodeNames(contents[3].contents), QStringList({"Group", "Ellipse"}));
    // The a element becomes a plain group around the rectangle's shape group.
    EXPECT_EQ(nodeNames(contents[3].contents[0].contents[0].contents), QStringList({"Rectangle 1", "Gradient Fill 1"}));
}

TEST(SvgImport, SplitGivesOneLayerPerTopLevelElementTopFirst)
{
    const char* svg = R"svg(<svg id="drawing" viewBox="0 0 10 10" width="20" height="20">
        <rect id="a" width="1" height="1"/><g/><circle r="1"/>
    </svg>)svg";
    // In split mode each layer is named by its element's id or, without one, by its tag name.
    const headless::SvgImportResult split = importSvgText(svg, true);
    ASSERT_TRUE(split.ok);
    ASSERT_EQ(split.layers.size(), 3);
    EXPECT_EQ(split.layers[0].name, QStringLiteral("circle"));
    EXPECT_EQ(split.layers[1].name, QStringLiteral("g"));
    EXPECT_EQ(split.layers[2].name, QStringLiteral("a"));
    // Every layer has its own viewBox group, and the ids run on across layers, a node before its contents.
    qint64 expectedId = 1;
    const std::function<void(const QList<model::ShapeNode>&)> checkIds = [&](const QList<model::ShapeNode>& nodes) {
        for (const model::ShapeNode& node : nodes) {
            EXPECT_EQ(node.id, expectedId++) << node.name.toStdString();
            checkIds(node.contents);
        }
    };
    for (const headless::SvgLayer& layer : split.layers) {
        ASSERT_EQ(nodeNames(layer.contents), QStringList({"SVG"}));
        // The 10 x 10 viewBox in a 20 x 20 viewport doubles everything, shown as 200 percent.
        EXPECT_EQ(nodePoint(layer.contents[0], u"transform.scale"), QPointF(200, 200));
        checkIds(layer.contents);
    }

    const headless::SvgImportResult whole = importSvgText(svg, false);
    ASSERT_TRUE(whole.ok);
    ASSERT_EQ(whole.layers.size(), 1);
    EXPECT_EQ(whole.layers[0].name, QStringLiteral("drawing"));
    // Without split there is one layer, named by the root's id, holding one viewBox group. Unnamed
    // elements take the names Ellipse and Group, and the rect takes its id a.
    EXPECT_EQ(nodeNames(whole.layers[0].contents[0].contents), QStringList({"Ellipse", "Group", "a"}));
    // Ids restart at 1 for each import.
    expectedId = 1;
    checkIds(whole.layers[0].contents);
}

TEST(SvgImport, NothingImportableGivesOneEmptyLayerOrNone)
{
    const char* svg = R"svg(<svg width="10" height="10"><text>hi</text></svg>)svg";
    const headless::SvgImportResult whole = importSvgText(svg, false);
    ASSERT_TRUE(whole.ok);
    ASSERT_EQ(whole.layers.size(), 1);
    // Whole mode still returns one layer when nothing was imported. Split mode returns none, but
    // it gives the same warning.
    EXPECT_TRUE(whole.layers[0].contents.isEmpty());
    const headless::SvgImportResult split = importSvgText(svg, true);
    ASSERT_TRUE(split.ok);
    EXPECT_TRUE(split.layers.isEmpty());
    EXPECT_EQ(split.warnings, QStringList({"<text> is not supported and was skipped."}));
}

TEST(SvgImport, HostileDocumentsFailFastWithoutReadingOutside)
{
    QElapsedTimer timer;
    timer.start();

    // External entity: its text must never reach an answer.
    const headless::SvgImportResult external = importSvgText(R"svg(<?xml version="1.0"?>
<!DOCTYPE svg [<!ENTITY secret SYSTEM "file:///etc/passwd">]>
<svg width="10" height="10"><g id="&secret;"><text>&secret;</text></g></svg>)svg");
    // Any entity declaration is refused outright, so an external entity's text can never appear in
    // an id or a text node.
    EXPECT_FALSE(external.ok);
    EXPECT_EQ(external.error, QStringLiteral("The document declares entities, which are not accepted."));

    // Each level repeats the one below ten times, so l9 would expand to 15 * 10^9 characters. The
    // refusal has to come from the declaration, not from the expanded size.
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY l0 \"lollollollollol\">\n";
    for (int i = 1; i < 10; ++i)
        bomb += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">\n")
                    .arg(i)
                    .arg(i - 1)
                    .toUtf8();
    bomb += "]>\n<svg><g id=\"&l9;\"/></svg>";
    const headless::SvgImportResult bombed = headless::importSvg(bomb, false);
    EXPECT_FALSE(bombed.ok);
    EXPECT_EQ(bombed.error, QStringLiteral("The document declares entities, which are not accepted."));

    // The 100000 nested groups pass the 256-level cap long before the end.
    QByteArray deep = "<svg>";
    deep += QByteArray("<g>").repeated(100000);
    deep += QByteArray("</g>").repeated(100000);
    deep += "</svg>";
    const headless::SvgImportResult nested = headless::importSvg(deep, false);
    EXPECT_FALSE(nested.ok);
    EXPECT_EQ(nested.error, QStringLiteral("Elements are nested more than 256 deep."));

    // The 200001 sibling groups exceed the 200000 element cap.
    const QByteArray many = "<svg>" + QByteArray("<g/>").repeated(200001) + "</svg>";
    const headless::SvgImportResult crowded = headless::importSvg(many, false);
    EXPECT_FALSE(crowded.ok);
    EXPECT_EQ(crowded.error, QStringLiteral("The drawing has more than 200000 elements."));

    // All four refusals together must finish in under five seconds.
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(SvgImport, StopsPastFourMillionPathPoints)
{
    // Five paths of 900,001 vertices each pass the bound in the fifth.
    const QByteArray path = "<path d=\"M0 0" + QByteArray("h1").repeated(900000) + "\"/>";
    // Four paths hold 3,600,004 points, inside the cap of 4,000,000. A fifth brings the total to
    // 4,500,005, which stops the import.
    const QByteArray svg = "<svg>" + path.repeated(5) + "</svg>";
    const headless::SvgImportResult result = headless::importSvg(svg, false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, QStringLiteral("The drawing has more than 4000000 path points."));
    EXPECT_TRUE(headless::importSvg("<svg>" + path.repeated(4) + "</svg>", false).ok);
}

} // namespace
