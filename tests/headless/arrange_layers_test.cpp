/*
 * Drives the arrange_layers tool through a headless session and checks restacking, aligning,
 * distributing and sequencing against a composition built for each test. Each test fills a
 * Fixture, loads its builder into the session, calls the tool with JSON arguments, then reads the
 * outcome back through fresh project snapshots and the session's layerBounds measurement. Many
 * tests also check the undo history: a call that changes something is expected to add one undo
 * step, and a refused call to leave both the project and the history as they were.
 */
#include "model/property.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace qv;
using test::jsonObject;
using test::jsonValue;

namespace {

// Id of the one composition every Fixture builds; every lookup and measurement in these tests goes
// through it.
constexpr model::Id kComp = 1;

// Builds a keyframe at time t in seconds holding v, leaving every other keyframe field
// default-initialised.
model::Keyframe key(double t, const QVariant& v)
{
    model::Keyframe k;
    k.t = t;
    k.v = v;
    return k;
}

class ArrangeLayersTest : public test::HeadlessSessionTest
{
protected:
    // Replaces m_snapshot with a fresh snapshot and returns a reference into it, so the reference
    // stays good only until the next call of layer or position; read what is needed before calling
    // again.
    const model::Layer& layer(model::Id id)
    {
        m_snapshot = project().snapshot();
        const model::Layer* found = m_snapshot.layerById(kComp, id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }

    // Reads the combined position value; a layer with separated dimensions keeps its values in
    // xPosition and yPosition instead, as the separated-position test reads them.
    QPointF position(model::Id id) { return model::findProperty(layer(id).transform, u"position")->value.toPointF(); }

    // Names top first.
    QStringList stack()
    {
        const model::ProjectSnapshot snapshot = project().snapshot();
        QStringList names;
        for (const auto& each : snapshot.compositionById(kComp)->layers)
            names.append(each->name);
        return names;
    }

    // Drops the error text; a layer that cannot be measured gives an invalid rectangle, as the
    // missing-layer check near the end of LayersWithoutBoundsSayWhy shows.
    QRectF bounds(model::Id id, double time = 0.0)
    {
        QString ignored;
        return session.layerBounds(kComp, id, time, &ignored);
    }

    // Backs the references handed out by layer, so it must outlive them.
    model::ProjectSnapshot m_snapshot;
};

// A 1920 x 1080 composition (or the size given) with one solid item per size; each solid layer named after its id.
class Fixture
{
public:
    explicit Fixture(const QSize& size = QSize(1920, 1080))
    {
        builder.addComposition(kComp, QStringLiteral("Main"), size);
    }

    // The solid's top-left corner lands on `topLeft`: the anchor point is the layer's origin.
    model::Layer& solid(model::Id id, const QSize& size, const QPointF& topLeft, const QString& name)
    {
        // Each solid layer gets its own source item whose id is 100 plus the layer id, so layer 2
        // uses item 102 and item ids stay clear of the small layer ids.
        builder.addSolid(100 + id, QStringLiteral("Solid %1").arg(id), size, Qt::white);
        model::Layer made = test::solidLayer(id, 100 + id, topLeft);
        made.name = name;
        return builder.addLayer(kComp, made);
    }

    model::Layer& null(model::Id id, const QString& name)
    {
        // A null layer is given no source item, so the source id passed is 0.
        return builder.addLayer(kComp, test::makeTestLayer(model::LayerTypeNull, id, 0, name));
    }

    test::ProjectBuilder builder;
};

} // namespace

TEST_F(ArrangeLayersTest, ArgumentsAreCheckedBeforeAnythingChanges)
{
    Fixture fixture;
    fixture.solid(2, QSize(100, 50), QPointF(10, 10), QStringLiteral("A"));
    load(fixture.builder);
    const QString alignMessage =
        QStringLiteral("\"align\" is one or a list of: left, hcenter, right, top, vcenter, bottom, center.");
    const QString nothing = QStringLiteral(
        "arrange_layers needs something to do: \"order\", \"index\", \"align\", \"distribute\" or \"sequence\".");
    // Each case pairs a bad argument set with the exact message expected. The order shows which
    // check wins when several apply: a lone "time" or "start", or "overlap" with "sequence":
    // false, still counts as nothing to do rather than as a misplaced overlap.
    const struct
    {
        const char* arguments;
        QString error;
    } cases[] = {
        {R"({"layers": "A"})", nothing},
        {R"({"layers": "A", "time": 1})", nothing},
        {R"({"layers": "A", "start": 1})", nothing},
        {R"({"layers": "A", "sequence": false, "overlap": 1})", nothing},
        {R"({"layers": "A", "order": "front", "index": 0})", QStringLiteral("Give \"order\" or \"index\", not both.")},
        {R"({"layers": "A", "align": "left", "overlap": 0.5})",
         QStringLiteral("\"overlap\" and \"start\" go with \"sequence\": true.")},
        {R"({"layers": "A", "order": "back", "start": 0})",
         QStringLiteral("\"overlap\" and \"start\" go with \"sequence\": true.")},
        {R"({"layers": "A", "sequence": true, "overlap": -0.5})", QStringLiteral("\"overlap\" cannot be negative.")},
        {R"({"layers": "A", "align": "middle"})", alignMessage},
        {R"({"layers": "A", "align": "Left"})", alignMessage},
        {R"({"layers": "A", "align": []})", alignMessage},
        {R"({"layers": "A", "align": ["left", 3]})", alignMessage},
        {R"({"layers": "A", "align": true})", alignMessage},
        // The align check comes before the other arguments' errors.
        {R"({"layers": "A", "align": "middle", "order": "up"})", alignMessage},
        {R"({"layers": "A", "order": "up"})", QStringLiteral("\"order\" must be one of: front, back, as_listed.")},
        {R"({"layers": "A", "index": -2})", QStringLiteral("\"index\" must be a whole number from -1 to 1000000.")},
        {R"({"layers": "A", "distribute": "diagonal"})",
         QStringLiteral("\"distribute\" must be one of: horizontal, vertical.")},
        {R"({"layers": "A", "sequence": "yes"})", QStringLiteral("\"sequence\" must be true or false.")},
        {R"({"layers": "B", "order": "front"})",
         QStringLiteral("There is no layer named \"B\" in this composition. Layers: \"A\" (id 2).")},
    };
    // All cases run on the same loaded project, so the checks after the loop show that none of the
    // refused calls moved the layer or left an undo step.
    for (const auto& c : cases) {
        const auto result = call("arrange_layers", c.arguments);
        EXPECT_EQ(result.error, c.error) << c.arguments;
    }
    EXPECT_FALSE(project().canUndo());
    EXPECT_EQ(position(2), QPointF(10, 10));
}

TEST_F(ArrangeLayersTest, RestackByOrderOrIndex)
{
    // In the first case, the set's topmost layer L1 stood at index 1, so L3 and then L1 take
    // indexes 1 and 2 while the rest keep their order. Index 10 (past the bottom) and -1 both mean
    // the bottom, the same as back. Index 3 for L3 and L4 leaves L0, L1 and L2 above them, which
    // is the starting stack.
    const struct
    {
        const char* arguments;
        QStringList expected;
    } cases[] = {
        // The set stacks in the listed order from where its topmost layer stood.
        {R"({"layers": ["L3", "L1"], "order": "as_listed"})", {"L0", "L3", "L1", "L2", "L4"}},
        // Listed bottom first: reversed in place, the unlisted layer between them ends up below.
        {R"({"layers": ["L4", "L2"], "order": "as_listed"})", {"L0", "L1", "L4", "L2", "L3"}},
        {R"({"layers": ["L2", "L0"], "order": "back"})", {"L1", "L3", "L4", "L0", "L2"}},
        {R"({"layers": ["L2", "L0"], "index": 10})", {"L1", "L3", "L4", "L0", "L2"}},
        {R"({"layers": ["L2", "L0"], "index": -1})", {"L1", "L3", "L4", "L0", "L2"}},
        // front and index keep the set's own stacking order, not the listed one.
        {R"({"layers": ["L4", "L2"], "order": "front"})", {"L2", "L4", "L0", "L1", "L3"}},
        {R"({"layers": "L4", "index": 1})", {"L0", "L4", "L1", "L2", "L3"}},
        {R"({"layers": ["L3", "L4"], "index": 3})", {"L0", "L1", "L2", "L3", "L4"}},
    };
    // Each case starts over with five null layers L0 to L4 (ids 2 to 6); the first layer added
    // ends up on top, so stack() begins as L0, L1, L2, L3, L4.
    for (const auto& c : cases) {
        Fixture fixture;
        for (int i = 0; i < 5; ++i)
            fixture.null(2 + i, QStringLiteral("L%1").arg(i));
        load(fixture.builder);
        const auto result = call("arrange_layers", c.arguments);
        ASSERT_TRUE(result.ok()) << c.arguments << ": " << result.error.toStdString();
        EXPECT_EQ(stack(), c.expected) << c.arguments;
        // No bounds in the answer when nothing was aligned or distributed.
        EXPECT_FALSE(result.value.value("layers").toArray().at(0).toObject().contains("bounds"));
        const QStringList before{"L0", "L1", "L2", "L3", "L4"};
        // A call that leaves the stack as it was adds no undo step.
        EXPECT_EQ(project().undo(), c.expected != before) << c.arguments;
        EXPECT_EQ(stack(), before) << c.arguments;
    }
}

TEST_F(ArrangeLayersTest, AlignMovesTheVisiblePixels)
{
    // Each case rebuilds a 1920 x 1080 composition with a 100 x 50 solid at (10, 10). Centring
    // gives ((1920 - 100) / 2, (1080 - 50) / 2) = (910, 515), right gives 1920 - 100 = 1820 and
    // bottom 1080 - 50 = 1030. An axis that no name touches keeps its 10.
    const struct
    {
        const char* align;
        QPointF position;
    } cases[] = {
        {R"("center")", QPointF(910, 515)},
        {R"(["left", "top"])", QPointF(0, 0)},
        // The later name on an axis wins.
        {R"(["left", "right"])", QPointF(1820, 10)},
        {R"(["hcenter", "bottom"])", QPointF(910, 1030)},
        {R"(["vcenter"])", QPointF(10, 515)},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.solid(2, QSize(100, 50), QPointF(10, 10), QStringLiteral("A"));
        load(fixture.builder);
        const QByteArray arguments = QByteArray(R"({"layers": "A", "align": )") + c.align + "}";
        const auto result = call("arrange_layers", arguments.constData());
        ASSERT_TRUE(result.ok()) << c.align << ": " << result.error.toStdString();
        EXPECT_EQ(position(2), c.position) << c.align;
        const QJsonObject entry = result.value.value("layers").toArray().at(0).toObject();
        // Bounds come back as [x, y, width, height], measured after the move, so they start at the
        // new position.
        EXPECT_EQ(entry.value("bounds"), QJsonValue(QJsonArray{c.position.x(), c.position.y(), 100, 50})) << c.align;
        EXPECT_EQ(entry.value("in").toDouble(), 0.0);
        EXPECT_EQ(entry.value("out").toDouble(), 10.0);
        EXPECT_EQ(entry.value("name").toString(), QStringLiteral("A"));
        EXPECT_EQ(result.value.value("comp").toInt(), kComp);
    }
}

TEST_F(ArrangeLayersTest, MovesFollowTheParentAndEveryPositionForm)
{
    Fixture fixture;
    // Parent scaled 200 % about the origin: the child's 100 x 50 pixels show as 200 x 100 from (20, 20).
    model::Layer& parent = fixture.null(2, QStringLiteral("Parent"));
    model::setPropertyValue(parent.transform, u"scale", QPointF(200, 200));
    fixture.solid(3, QSize(100, 50), QPointF(10, 10), QStringLiteral("Child")).parent = 2;
    // Animated: every key moves, the motion keeps its shape.
    model::Layer& moving = fixture.solid(4, QSize(100, 50), QPointF(0, 0), QStringLiteral("Moving"));
    model::findMutableProperty(moving.transform, u"position")
        ->setKeyframes({key(0.0, QPointF(40, 40)), key(1.0, QPointF(140, 40))});
    // Separated position.
    model::Layer& split = fixture.solid(5, QSize(100, 50), QPointF(0, 0), QStringLiteral("Split"));
    split.separated = true;
    model::setPropertyValue(split.transform, u"xPosition", 30.0);
    model::setPropertyValue(split.transform, u"yPosition", 60.0);
    load(fixture.builder);

    // One call aligns all three layers to the composition's top-left corner, whatever form each
    // one's position takes.
    const auto result = call("arrange_layers", R"({"layers": ["Child", "Moving", "Split"], "align": ["left", "top"]})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();

    // On screen the child moved by (-20, -20): half of that in its parent's space.
    EXPECT_EQ(position(3), QPointF(0, 0));
    EXPECT_EQ(bounds(3), QRectF(0, 0, 200, 100));

    // Moving's bounds at time 0 began at its first key (40, 40), so the shift is (-40, -40), and
    // it is applied to both keys: (140, 40) becomes (100, 0).
    const model::Property& keyed = *model::findProperty(layer(4).transform, u"position");
    ASSERT_EQ(keyed.keyframes.size(), 2);
    EXPECT_EQ(keyed.keyframes.at(0).v.toPointF(), QPointF(0, 0));
    EXPECT_EQ(keyed.keyframes.at(1).v.toPointF(), QPointF(100, 0));

    // Split's bounds began at (30, 60), so each separate dimension moves by its own axis's shift,
    // -30 and -60.
    EXPECT_EQ(model::findProperty(layer(5).transform, u"xPosition")->value.toDouble(), 0.0);
    EXPECT_EQ(model::findProperty(layer(5).transform, u"yPosition")->value.toDouble(), 0.0);
    EXPECT_EQ(bounds(5), QRectF(0, 0, 100, 50));

    // All three moves are one undo step.
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(position(3), QPointF(10, 10));
    EXPECT_EQ(model::findProperty(layer(4).transform, u"position")->keyframes.at(0).v.toPointF(), QPointF(40, 40));
    EXPECT_FALSE(project().canUndo());
}

TEST_F(ArrangeLayersTest, DistributeLeavesEqualGapsInTheOrderOfTheCentres)
{
    Fixture fixture(QSize(1000, 500));
    fixture.solid(2, QSize(100, 50), QPointF(600, 0), QStringLiteral("C"));
    fixture.solid(3, QSize(100, 50), QPointF(10, 100), QStringLiteral("A"));
    fixture.solid(4, QSize(200, 50), QPointF(300, 200), QStringLiteral("B"));
    load(fixture.builder);

    // The composition is 1000 x 500. Sorted by centre, the order is A (60), B (400), C (650).
    // Their widths add up to 400, so the 600 left over becomes two gaps of 300, with the outer
    // layers at the edges: A at 0, B at 100 + 300 = 400, C at 600 + 300 = 900. The y values stay
    // as they were.
    const auto result = call("arrange_layers", R"({"layers": ["C", "A", "B"], "distribute": "horizontal"})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(position(3), QPointF(0, 100));
    EXPECT_EQ(position(4), QPointF(400, 200));
    EXPECT_EQ(position(2), QPointF(900, 0));
    // The answer keeps the listed order.
    const QJsonArray layers = result.value.value("layers").toArray();
    EXPECT_EQ(layers.at(0).toObject().value("bounds"), QJsonValue(QJsonArray{900, 0, 100, 50}));
    EXPECT_EQ(layers.at(2).toObject().value("bounds"), QJsonValue(QJsonArray{400, 200, 200, 50}));

    // A single layer is centred on the axis.
    ASSERT_TRUE(call("arrange_layers", R"({"layers": "A", "distribute": "vertical"})").ok());
    // The y value is (500 - 50) / 2 = 225; the x value of 0 is where the horizontal distribute
    // left A.
    EXPECT_EQ(position(3), QPointF(0, 225));
}

TEST_F(ArrangeLayersTest, SequencePlacesTheLayersOneAfterAnother)
{
    Fixture fixture;
    for (int i = 0; i < 3; ++i) {
        model::Layer& made = fixture.solid(2 + i, QSize(10, 10), QPointF(0, 0), QString(QChar('A' + i)));
        made.out = 2.0;
        // Keys travel with their layer.
        model::findMutableProperty(made.transform, u"opacity")->setKeyframes({key(0.0, 0.0), key(1.0, 100.0)});
    }
    load(fixture.builder);

    // Three 10 x 10 solids, each 2 s long. With a 0.5 s overlap, each next in point is the
    // previous one plus 2 - 0.5 = 1.5 s, giving 1, 2.5 and 4.
    auto result =
        call("arrange_layers", R"({"layers": ["A", "B", "C"], "sequence": true, "overlap": 0.5, "start": 1})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QJsonArray layers = result.value.value("layers").toArray();
    ASSERT_EQ(layers.size(), 3);
    const double ins[] = {1.0, 2.5, 4.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(layers.at(i).toObject().value("in").toDouble(), ins[i]);
        EXPECT_DOUBLE_EQ(layers.at(i).toObject().value("out").toDouble(), ins[i] + 2.0);
    }
    const model::Property& opacity = *model::findProperty(layer(3).transform, u"opacity");
    // B moved from 0 to 2.5 s, and its first opacity key moved from 0 to 2.5 s with it.
    EXPECT_DOUBLE_EQ(opacity.keyframes.at(0).t, 2.5);

    // Without "start" the first layer stays where it is; frames as times.
    result = call("arrange_layers", R"({"layers": ["C", "A"], "sequence": true, "overlap": {"frame": 15}})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // C keeps the in point of 4 it got from the first call, and A follows at 4 + 2 - 0.5 = 5.5, so
    // 15 frames came to 0.5 s in this composition.
    EXPECT_DOUBLE_EQ(layer(4).in, 4.0);
    EXPECT_DOUBLE_EQ(layer(2).in, 5.5);
}

TEST_F(ArrangeLayersTest, AFailureUndoesWhatTheCallAlreadyDid)
{
    Fixture fixture;
    fixture.solid(2, QSize(10, 10), QPointF(0, 0), QStringLiteral("A")).out = 2.0;
    fixture.solid(3, QSize(10, 10), QPointF(0, 0), QStringLiteral("B")).out = 3.0;
    load(fixture.builder);

    // Restacked first, then the overlap is refused: the stack comes back too.
    const auto result = call("arrange_layers", R"({"layers": ["B", "A"], "order": "as_listed", "sequence": true,
                                                 "overlap": 2, "start": 5})");
    // The overlap is refused because it is not shorter than A's 2 s length. The checks below show
    // that the stack, B's in point and the undo history are all as they were before the call.
    EXPECT_EQ(result.error, QStringLiteral("The overlap (2 s) must be shorter than layer \"A\" (2 s)."));
    EXPECT_EQ(stack(), QStringList({"A", "B"}));
    EXPECT_EQ(layer(3).in, 0.0);
    EXPECT_FALSE(project().canUndo());

    // One layer has no neighbour to overlap.
    const auto single = call("arrange_layers", R"({"layers": "A", "sequence": true, "overlap": 2, "start": 1})");
    ASSERT_TRUE(single.ok()) << single.error.toStdString();
    // With one layer the overlap is never compared with a length, and the in point goes straight
    // to "start".
    EXPECT_EQ(layer(2).in, 1.0);
}

TEST_F(ArrangeLayersTest, LayersWithoutBoundsSayWhy)
{
    Fixture fixture;
    fixture.null(2, QStringLiteral("Null 1"));
    // Faded in from nothing: transparent at its in point, visible from 1 s.
    model::Layer& fading = fixture.solid(3, QSize(100, 50), QPointF(10, 10), QStringLiteral("Fade"));
    // Opacity runs from 0 at 0 s to 100 at 1 s, so Fade has no bounds at 0 s but does at 0.5 s or
    // 1 s.
    model::findMutableProperty(fading.transform, u"opacity")->setKeyframes({key(0.0, 0.0), key(1.0, 100.0)});
    model::Layer& late = fixture.solid(4, QSize(100, 50), QPointF(10, 10), QStringLiteral("Late"));
    // Late's in point of 20 s lies beyond the time it is measured at; the error below names
    // 9.966666666666667 s, which is one 1/30 s frame short of 10 s.
    late.in = 20.0;
    late.out = 30.0;
    load(fixture.builder);

    EXPECT_EQ(call("arrange_layers", R"({"layers": ["Fade", "Null 1"], "align": "center", "time": 1})").error,
              QStringLiteral("Layer \"Null 1\" paints nothing (null layer), so it has no bounds to align by."));
    // The first layer's move is undone with the failure.
    EXPECT_EQ(position(3), QPointF(10, 10));

    EXPECT_EQ(
        call("arrange_layers", R"({"layers": "Fade", "align": "center"})").error,
        QStringLiteral("Layer \"Fade\" shows nothing at 0 s (outside its in / out points, transparent, or off the "
                       "frame), so it has no bounds to align by; give \"time\"."));
    // An in point past the end is measured at the last frame, where the layer does not play yet.
    EXPECT_EQ(call("arrange_layers", R"({"layers": "Late", "distribute": "vertical"})").error,
              QStringLiteral(
                  "Layer \"Late\" shows nothing at 9.966666666666667 s (outside its in / out points, transparent, or "
                  "off the frame), so it has no bounds to align by; give \"time\"."));
    // None of the three refused calls above left an undo step, including the first, whose move of
    // Fade was rolled back.
    EXPECT_FALSE(project().canUndo());

    // Timecode 0:00:00:15 is 0.5 s here, where Fade's opacity is 50 and it has bounds; centring
    // the 100 x 50 solid then gives (910, 515).
    const auto result = call("arrange_layers", R"({"layers": "Fade", "align": "center", "time": "0:00:00:15"})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(position(3), QPointF(910, 515));
    // The answer measures again at the given time.
    EXPECT_EQ(result.value.value("layers").toArray().at(0).toObject().value("bounds"),
              QJsonValue(QJsonArray{910, 515, 100, 50}));

    QString error;
    // An id with no layer gives an invalid rectangle and fills in the error text.
    EXPECT_FALSE(session.layerBounds(kComp, 99, 0.0, &error).isValid());
    EXPECT_EQ(error, QStringLiteral("The layer does not exist."));
}

TEST_F(ArrangeLayersTest, MeasuresOnlyTheLayerAsItWouldShowAlone)
{
    Fixture fixture;
    // A layer above it covers the whole frame, and its own switches would hide it.
    fixture.solid(2, QSize(1920, 1080), QPointF(0, 0), QStringLiteral("Cover")).switches.solo = true;
    model::Layer& hidden = fixture.solid(3, QSize(100, 50), QPointF(30, 40), QStringLiteral("Hidden"));
    hidden.switches.video = false;
    hidden.blendMode = model::BlendModeMultiply;
    load(fixture.builder);

    // Cover's solo, Hidden's switched-off video and Hidden's multiply blend mode do not affect the
    // measurement: the result is the solid's own 100 x 50 at (30, 40).
    EXPECT_EQ(bounds(3), QRectF(30, 40, 100, 50));
    // The project itself is left as it was.
    EXPECT_FALSE(layer(3).switches.video);
    EXPECT_TRUE(layer(2).switches.solo);
    EXPECT_FALSE(project().canUndo());
}

TEST_F(ArrangeLayersTest, LargeCompositionsAreMeasuredAtHalfResolution)
{
    Fixture fixture(QSize(4096, 2160));
    fixture.solid(2, QSize(200, 100), QPointF(1000, 600), QStringLiteral("A"));
    load(fixture.builder);

    // The bounds are expected to match the solid exactly, and all of its edges (1000, 600, 1200,
    // 700) fall on even pixels. Centring gives ((4096 - 200) / 2, (2160 - 100) / 2) = (1948,
    // 1030).
    EXPECT_EQ(bounds(2), QRectF(1000, 600, 200, 100));
    const auto result = call("arrange_layers", R"({"layers": "A", "align": "center"})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(position(2), QPointF(1948, 1030));
    EXPECT_EQ(result.value.value("layers").toArray().at(0).toObject().value("bounds"),
              QJsonValue(QJsonArray{1948, 1030, 200, 100}));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// This test is left out under the address and thread sanitizers, which reserve large amounts of
// address space of their own and so could not run under the limit set here.
TEST_F(ArrangeLayersTest, AFrameTooLargeToAllocateIsAnErrorNotACrash)
{
    Fixture fixture(QSize(30000, 30000));
    fixture.solid(2, QSize(100, 50), QPointF(10, 10), QStringLiteral("A"));
    load(fixture.builder);

    // The half-resolution frame needs 3.6 GB; leave the process far less room than that.
    QFile statm(QStringLiteral("/proc/self/statm"));
    ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
    // The first field of /proc/self/statm is the process's total size in pages, so multiplied by
    // the page size it gives the address space already in use.
    const rlim_t used = rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(getpagesize());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit limited = saved;
    // Allows 1 GiB (1 << 30 bytes) beyond what is already in use, far short of the 3.6 GB frame,
    // so the frame allocation fails while the rest of the call still has room.
    limited.rlim_cur = used + (rlim_t(1) << 30);
    // setrlimit refuses a soft limit above a finite hard limit, so in that case the test is
    // skipped rather than failed.
    if (saved.rlim_max != RLIM_INFINITY && limited.rlim_cur > saved.rlim_max)
        GTEST_SKIP() << "the hard address-space limit leaves no room to test with";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    const auto result = call("arrange_layers", R"({"layers": "A", "align": "center"})");
    // The limit is restored before any assertion, so the checks and later tests run with the
    // original address space.
    setrlimit(RLIMIT_AS, &saved);

    EXPECT_EQ(result.error, QStringLiteral("The layer could not be rendered."));
    EXPECT_EQ(position(2), QPointF(10, 10));
}
#endif
