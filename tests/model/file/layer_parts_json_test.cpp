/*
 * Checks how masks, effects and shape nodes are read from JSON and written back. Each test parses
 * JSON text with parseJsonObject and reads it through readMask, readEffect, readShapeNode or
 * readShapeNodes into a model object, while a ReadLog collects the reporter's lines. The result is
 * then written with the matching ToJson function and is often read again to show that the second
 * read equals the first. Lenient reads prefix soft problems with "warning: " and still succeed,
 * while strict reads report the same line without the prefix and fail. Effect tests that look up
 * the test blur call registerPartsBlur first.
 */
#include "model/file/layer_parts_json.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/file/json_reading.h"
#include "model/keyframe.h"
#include "model/layer_parts.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/vocabulary.h"

#include "support/model_json_fixtures.h"
#include "support/model_printers.h"
#include "support/property_ids.h"
#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRectF>

#include "support/test_effects.h"

#include <gtest/gtest.h>

namespace qv::model {
namespace {

using test::compactJsonText;
using test::parseJsonObject;
using test::ReadLog;

// Match name under which registerPartsBlur registers the bounded blur with parameters radius and
// tint.
const QString kPartsBlur = QStringLiteral("test.partsJson.blur");
// Match name that no test registers; the missing-effect tests spell the same text inline in their
// JSON.
const QString kPartsGone = QStringLiteral("test.partsJson.gone");

// A blur with a bounded radius and a tint, registered once for the whole test program.
void registerPartsBlur()
{
    // A function-local static is initialised only on the first call, thread-safely since C++11, so
    // every later test that calls registerPartsBlur skips registering the same id again.
    static const bool registered = [] {
        test::registerBoundedBlur(kPartsBlur, QStringLiteral("Parts Blur"));
        return true;
    }();
    (void)registered;
}

// Reads only the static value of the mask's "path" property, so any keyframes on it are ignored
// here.
PathShape pathOf(const Mask& mask)
{
    return propertyOrEmpty(mask.properties, u"path").value.value<PathShape>();
}

// ---- masks ----

TEST(MaskJsonTest, RectAloneGivesAClosedFourCornerPathThatWritesBackWithoutTangents)
{
    ReadLog read;
    Mask mask;
    // A rect of [x, y, width, height] = [0, 0, 100, 50] becomes the closed outline (0,0), (100,0),
    // (100,50), (0,50): clockwise from the top-left corner.
    ASSERT_TRUE(
        readMask(parseJsonObject(R"({"rect": [0, 0, 100, 50]})"), &mask, &read.reporter, QStringLiteral("masks[0]")));
    EXPECT_TRUE(read.messages.isEmpty()) << read.messages.join(u'\n').toStdString();
    EXPECT_EQ(pathOf(mask),
              PathShape::fromPoints({QPointF(0, 0), QPointF(100, 0), QPointF(100, 50), QPointF(0, 50)}, true));
    // A mask given only an outline takes these defaults: add mode, colour (255, 204, 0), not
    // inverted and not locked.
    EXPECT_EQ(mask.mode, MaskModeAdd);
    EXPECT_EQ(mask.color, QColor(255, 204, 0));
    EXPECT_FALSE(mask.inverted);
    EXPECT_FALSE(mask.locked);
    // All four mask properties exist in this order even though only the outline was given.
    EXPECT_EQ(propertyIds(mask.properties), QStringList({QStringLiteral("path"), QStringLiteral("feather"),
                                                         QStringLiteral("opacity"), QStringLiteral("expansion")}));

    // Inverted, locked and the properties at their defaults are left out, and "rect" is written as
    // an explicit "path". The keys appear sorted because QJsonObject stores them sorted.
    const QJsonObject json = maskToJson(mask);
    EXPECT_EQ(json.keys(), QStringList({QStringLiteral("color"), QStringLiteral("id"), QStringLiteral("mode"),
                                        QStringLiteral("name"), QStringLiteral("path")}));
    const QJsonObject path = json.value(QStringLiteral("path")).toObject();
    // Straight corners need no tangent arrays, so only "closed" and "vertices" are written.
    EXPECT_EQ(compactJsonText(path), R"({"closed":true,"vertices":[[0,0],[100,0],[100,50],[0,50]]})");

    ReadLog again;
    Mask back;
    // The context string may be empty. Reading the written object must give a mask equal to the
    // first one.
    ASSERT_TRUE(readMask(json, &back, &again.reporter, QString()));
    EXPECT_EQ(back, mask);
}

TEST(MaskJsonTest, TheLaterOfPathDRectAndEllipseDecidesTheOutline)
{
    const PathShape rect = PathShape::fromRect(QRectF(0, 0, 100, 50));
    const PathShape ellipse = PathShape::fromEllipse(QRectF(10, 10, 30, 20));
    const PathShape fromD = PathShape::fromPoints({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}, true);
    struct Case
    {
        const char* json;
        PathShape expected;
        QStringList messages;
    };
    // The cases show a fixed order of outline keys: path, then d, then rect, then ellipse. When
    // two are given, the later one in that order sets the outline, whatever their text order. A
    // malformed later key gives a warning and leaves the earlier outline. With no valid outline at
    // all, the path stays an empty PathShape.
    const Case cases[] = {
        {R"({"path": {"vertices": [[0,10],[10,0],[20,10],[10,20]]}, "d": "M0 0 L10 0 L10 10 Z"})", fromD, {}},
        {R"({"d": "M0 0 L10 0 L10 10 Z", "rect": [0, 0, 100, 50]})", rect, {}},
        {R"({"rect": [0, 0, 100, 50], "ellipse": [10, 10, 30, 20]})", ellipse, {}},
        {R"({"d": "M0 0 L10 0 L10 10 Z", "rect": [0, 0, 100]})",
         fromD,
         {QStringLiteral("warning: masks[1].rect: expected [x, y, width, height]")}},
        {R"({"rect": [0, 0, 100, 50], "ellipse": [0, "0", 1, 1]})",
         rect,
         {QStringLiteral("warning: masks[1].ellipse: expected [x, y, width, height]")}},
        {R"({"rect": {"x": 0}})",
         PathShape(),
         {QStringLiteral("warning: masks[1].rect: expected [x, y, width, height]")}},
    };
    for (const Case& c : cases) {
        ReadLog read;
        Mask mask;
        // Every case is a lenient read under the context "masks[1]", so bad shapes are only
        // warnings and readMask still returns true.
        const bool ok = readMask(parseJsonObject(c.json), &mask, &read.reporter, QStringLiteral("masks[1]"));
        EXPECT_TRUE(ok) << c.json;
        EXPECT_EQ(pathOf(mask), c.expected) << c.json;
        EXPECT_EQ(read.messages, c.messages) << c.json;
    }

    // The same bad rectangle fails a strict read, with the line unprefixed.
    ReadLog strict(Strictness::Strict);
    Mask mask;
    EXPECT_FALSE(
        readMask(parseJsonObject(R"({"rect": [0, 0, 100]})"), &mask, &strict.reporter, QStringLiteral("masks[1]")));
    // Under strict reading the same problem is reported without "warning: ", and readMask returns
    // false.
    EXPECT_EQ(strict.messages, QList<QString>{QStringLiteral("masks[1].rect: expected [x, y, width, height]")});
}

TEST(MaskJsonTest, RectReplacesOnlyTheStaticValueAndKeyframesStay)
{
    ReadLog read;
    Mask mask;
    // "d" is animated with two keyframes, and "rect" comes later in the outline order.
    ASSERT_TRUE(readMask(parseJsonObject(R"({"d": {"keyframes": [{"t": 0, "v": "M0 0 L10 0 L10 10 Z"},
                                                          {"t": 1, "v": "M0 0 L20 0 L20 20 Z"}]},
                                   "rect": [0, 0, 100, 50]})"),
                         &mask, &read.reporter, QStringLiteral("masks[0]")));
    const Property& path = propertyOrEmpty(mask.properties, u"path");
    // The rectangle replaces only the static value; both keyframes of the animated "d" remain.
    EXPECT_EQ(path.keyframes.size(), 2);
    EXPECT_EQ(path.value.value<PathShape>(), PathShape::fromRect(QRectF(0, 0, 100, 50)));
}

TEST(MaskJsonTest, FieldsRoundTripAndADefaultMaskWritesOnlyItsIdentity)
{
    ReadLog read;
    Mask mask;
    // Sets every plain mask field, plus feather as a bare array and opacity in its object form.
    ASSERT_TRUE(readMask(parseJsonObject(R"({"id": 7.5, "name": "Hole", "color": "#112233", "mode": "subtract",
                                   "inverted": true, "locked": true, "feather": [4, 4],
                                   "opacity": {"value": 100, "expressionEnabled": false}})"),
                         &mask, &read.reporter, QStringLiteral("masks[0]")));
    EXPECT_TRUE(read.messages.isEmpty()) << read.messages.join(u'\n').toStdString();
    // The fractional id 7.5 is rounded to the whole id 8.
    EXPECT_EQ(mask.id, 8);
    EXPECT_EQ(mask.name, QStringLiteral("Hole"));
    EXPECT_EQ(mask.color, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(mask.mode, MaskModeSubtract);
    EXPECT_TRUE(mask.inverted);
    EXPECT_TRUE(mask.locked);

    const QJsonObject json = maskToJson(mask);
    // Every field that differs from its default is written. Feather is written as an array, and
    // opacity as an object that keeps the expressionEnabled flag it was read with.
    EXPECT_EQ(compactJsonText(json),
              R"({"color":"#112233","feather":[4,4],"id":8,"inverted":true,"locked":true,)"
              R"("mode":"subtract","name":"Hole","opacity":{"expressionEnabled":false,"value":100}})");
    ReadLog again;
    Mask back;
    ASSERT_TRUE(readMask(json, &back, &again.reporter, QString()));
    EXPECT_EQ(back, mask);

    ReadLog empty;
    Mask plain;
    // An empty object is a valid mask, so all fields take their defaults.
    ASSERT_TRUE(readMask(QJsonObject(), &plain, &empty.reporter, QString()));
    // A default mask writes only color, id, mode and name; the default colour (255, 204, 0)
    // appears as "#ffcc00".
    EXPECT_EQ(compactJsonText(maskToJson(plain)), R"({"color":"#ffcc00","id":0,"mode":"add","name":""})");
}

TEST(MaskJsonTest, UnknownKeysAreReportedButNotKept)
{
    ReadLog read;
    Mask mask;
    // Mode names are matched case-sensitively, so "Add" is rejected; the mode keeps its default,
    // which happens to be add.
    EXPECT_TRUE(
        readMask(parseJsonObject(R"({"shade": 1, "mode": "Add"})"), &mask, &read.reporter, QStringLiteral("m")));
    EXPECT_EQ(mask.mode, MaskModeAdd);
    // The messages follow the sorted key order, so "mode" comes before "shade". The unknown-key
    // message lists the accepted keys alphabetically.
    EXPECT_EQ(read.messages,
              QList<QString>({QStringLiteral("warning: m.mode: expected one of: none, add, subtract, intersect, "
                                             "lighten, darken, difference"),
                              QStringLiteral("warning: m.shade: unknown key; accepted keys: color, d, ellipse, "
                                             "expansion, feather, id, inverted, locked, mode, name, opacity, path, "
                                             "rect")}));
    // An unknown key is only reported; it is never stored on the mask, so it cannot be written
    // back.
    EXPECT_FALSE(maskToJson(mask).contains(QStringLiteral("shade")));
}

// ---- effects ----

TEST(EffectJsonTest, AMissingEffectKeepsItsParamsByteForByte)
{
    // The params include a null member and keys unrelated to any effect, to show that the kept
    // copy is exact.
    const QJsonObject source = parseJsonObject(R"({"id": 3, "matchName": "test.partsJson.gone", "name": "Old Glow",
                                         "enabled": false,
                                         "params": {"radius": 12, "curve": {"value": [1, 2], "odd": null},
                                                    "zeta": "text"}})");
    ReadLog read;
    Effect effect;
    ASSERT_TRUE(readEffect(source, &effect, &read.reporter, QStringLiteral("layers[0].effects[1]")));
    // In a lenient read an unavailable effect is a warning, not a failure.
    EXPECT_EQ(read.messages, QList<QString>{QStringLiteral("warning: layers[0].effects[1].matchName: effect "
                                                           "'test.partsJson.gone' is not available; it is kept as it "
                                                           "is")});
    // A missing effect has no typed parameters. Its whole "params" object is stored in extra
    // unchanged.
    EXPECT_TRUE(effect.missing);
    EXPECT_TRUE(effect.params.isEmpty());
    EXPECT_EQ(effect.extra, source.value(QStringLiteral("params")).toObject());
    EXPECT_EQ(effect.id, 3);
    EXPECT_EQ(effect.name, QStringLiteral("Old Glow"));
    EXPECT_FALSE(effect.enabled);

    // Written back, the whole object is what was read.
    EXPECT_EQ(compactJsonText(effectToJson(effect)), compactJsonText(source));

    // A pasted fragment keeps the placeholder silently.
    ReadLog strict(Strictness::Strict);
    Effect pasted;
    // Without unknownEffectIsError set, even a strict read accepts a missing effect and reports
    // nothing.
    EXPECT_TRUE(readEffect(source, &pasted, &strict.reporter, QStringLiteral("effects[0]")));
    EXPECT_TRUE(strict.messages.isEmpty()) << strict.messages.join(u'\n').toStdString();
    EXPECT_EQ(pasted, effect);
}

TEST(EffectJsonTest, UnknownEffectIsErrorListsEveryRegisteredId)
{
    registerPartsBlur();
    // Collects the registered ids in registry order, to build the exact list the error message
    // must end with.
    QStringList registered;
    for (const core::EffectDescriptor& descriptor : effects::EffectRegistry::instance().descriptors())
        registered.append(descriptor.id);
    ASSERT_TRUE(registered.contains(kPartsBlur));

    for (const Strictness strictness : {Strictness::Lenient, Strictness::Strict}) {
        ReadLog read(strictness);
        // With this flag a missing effect fails under both strictnesses, and the line carries no
        // "warning: " prefix.
        read.reporter.unknownEffectIsError = true;
        Effect effect;
        EXPECT_FALSE(readEffect(parseJsonObject(R"({"matchName": "test.partsJson.gone", "params": {"a": 1}})"), &effect,
                                &read.reporter, QStringLiteral("effects[0]")));
        EXPECT_EQ(read.messages, QList<QString>{QStringLiteral("effects[0].matchName: there is no effect "
                                                               "'test.partsJson.gone'; effects: ") +
                                                registered.join(u", ")});
        // The record is still filled for the caller to judge.
        EXPECT_TRUE(effect.missing);
        // The failed read still marks the effect missing and keeps its params in extra.
        EXPECT_EQ(compactJsonText(effect.extra), R"({"a":1})");
    }
}

TEST(EffectJsonTest, UnknownParametersGoToExtraWhenLenientAndFailWhenStrict)
{
    registerPartsBlur();
    const QJsonObject source =
        parseJsonObject(R"({"id": 5, "matchName": "test.partsJson.blur", "params": {"radius": 25, "spread": [1, 2]}})");
    // The expected line names the unknown parameter and then lists the effect's own parameters,
    // radius and tint.
    const QString text =
        QStringLiteral("layers[2].effects[0].params.spread: unknown parameter; parameters of test.partsJson.blur: "
                       "radius, tint");

    ReadLog read;
    Effect effect;
    // The lenient read keeps the known parameter radius and puts the unknown "spread" into extra.
    ASSERT_TRUE(readEffect(source, &effect, &read.reporter, QStringLiteral("layers[2].effects[0]")));
    EXPECT_EQ(read.messages, QList<QString>{QStringLiteral("warning: ") + text});
    EXPECT_FALSE(effect.missing);
    EXPECT_EQ(propertyOrEmpty(effect.params, u"radius").value.toDouble(), 25.0);
    EXPECT_EQ(compactJsonText(effect.extra), R"({"spread":[1,2]})");
    // Writing merges extra back into "params" next to the known parameters.
    EXPECT_EQ(compactJsonText(effectToJson(effect)),
              R"({"id":5,"matchName":"test.partsJson.blur","params":{"radius":25,"spread":[1,2]}})");

    ReadLog strict(Strictness::Strict);
    Effect pasted;
    // The strict read fails on the same unknown parameter and leaves extra empty.
    EXPECT_FALSE(readEffect(source, &pasted, &strict.reporter, QStringLiteral("layers[2].effects[0]")));
    EXPECT_EQ(strict.messages, QList<QString>{text});
    EXPECT_TRUE(pasted.extra.isEmpty());
}

TEST(EffectJsonTest, ParameterValuesAreCheckedAndASavedParameterReplacesAKeptEntry)
{
    registerPartsBlur();
    ReadLog read;
    Effect effect;
    EXPECT_TRUE(readEffect(parseJsonObject(R"({"matchName": "test.partsJson.blur", "params": {"radius": 900}})"),
                           &effect, &read.reporter, QStringLiteral("e")));
    // A radius of 900 is above the parameter's maximum of 500, so it is clamped to 500 with a
    // warning.
    EXPECT_EQ(read.messages,
              QList<QString>{QStringLiteral("warning: e.params.radius: 900 is out of range (0 to 500)")});
    EXPECT_EQ(propertyOrEmpty(effect.params, u"radius").value.toDouble(), 500.0);

    // An entry kept from an older file under a name that is now a parameter: the parameter is what is saved.
    effect.extra.insert(QStringLiteral("radius"), QStringLiteral("stale"));
    // When a name is in both extra and the parameters, the parameter value 500 is written and the
    // "stale" entry is dropped. The id is written as 0 because none was read.
    EXPECT_EQ(compactJsonText(effectToJson(effect)),
              R"({"id":0,"matchName":"test.partsJson.blur","params":{"radius":500}})");
}

TEST(EffectJsonTest, EffectObjectFormsAndMessages)
{
    registerPartsBlur();
    // At its defaults an effect writes only its identity.
    {
        ReadLog read;
        Effect effect;
        ASSERT_TRUE(readEffect(parseJsonObject(R"({"matchName": "test.partsJson.blur"})"), &effect, &read.reporter,
                               QStringLiteral("e")));
        // With every parameter at its default, "params" is left out and only id and matchName are
        // written.
        EXPECT_EQ(compactJsonText(effectToJson(effect)), R"({"id":0,"matchName":"test.partsJson.blur"})");
    }
    // No match name is an error under either strictness.
    {
        ReadLog read;
        Effect effect;
        // An effect with no "matchName" fails even in a lenient read.
        EXPECT_FALSE(readEffect(parseJsonObject(R"({"params": {"radius": 1}})"), &effect, &read.reporter,
                                QStringLiteral("effects[0]")));
        ASSERT_FALSE(read.messages.isEmpty());
        EXPECT_EQ(read.messages.first(), QStringLiteral("effects[0].matchName: an effect needs a \"matchName\""));
        // The effect is still marked missing, so a caller can tell that no registry entry was
        // matched.
        EXPECT_TRUE(effect.missing);
    }
    // "params" of the wrong form counts as empty; unknown keys are reported and not kept.
    {
        ReadLog read;
        Effect effect;
        // "params" given as an array gives a warning and is treated as empty. The unknown key
        // "blend" is reported and dropped.
        EXPECT_TRUE(readEffect(parseJsonObject(R"({"matchName": "test.partsJson.blur", "params": [1], "blend": 2})"),
                               &effect, &read.reporter, QStringLiteral("fx")));
        EXPECT_EQ(read.messages,
                  QList<QString>({QStringLiteral("warning: fx.params: expected an object, got an array"),
                                  QStringLiteral("warning: fx.blend: unknown key; accepted keys: enabled, id, "
                                                 "matchName, name, params")}));
        EXPECT_TRUE(effect.extra.isEmpty());
    }
    // An expression on a parameter goes through the property form.
    {
        ReadLog read;
        Effect effect;
        ASSERT_TRUE(readEffect(parseJsonObject(R"({"matchName": "test.partsJson.blur", "name": "Soft",
                                         "params": {"radius": {"expression": "time*10"}}})"),
                               &effect, &read.reporter, QStringLiteral("fx")));
        const QJsonObject json = effectToJson(effect);
        // A parameter with an expression is written as an object that holds both the expression
        // and a value.
        EXPECT_EQ(compactJsonText(json), R"({"id":0,"matchName":"test.partsJson.blur","name":"Soft",)"
                                         R"("params":{"radius":{"expression":"time*10","value":10}}})");
        ReadLog again;
        Effect back;
        ASSERT_TRUE(readEffect(json, &back, &again.reporter, QStringLiteral("fx")));
        EXPECT_EQ(back, effect);
    }
}

// ---- shape nodes ----

TEST(ShapeNodeJsonTest, NestedGroupsRoundTrip)
{
    // The inner group's "contents" is a single object rather than an array, and the ellipse's size
    // is keyframed. This covers both list forms and an animated property.
    const QJsonObject source = parseJsonObject(R"({
        "type": "group", "id": 1, "name": "Body",
        "transform.position": [10, 20],
        "contents": [
            {"type": "rectangle", "id": 2, "size": [40, 30], "roundness": 4},
            {"type": "group", "id": 3, "name": "Inner", "enabled": false,
             "contents": {"type": "ellipse", "id": 4,
                          "size": {"keyframes": [{"t": 0, "v": [0, 0]}, {"t": 1, "v": [50, 50]}]}}},
            {"type": "fill", "id": 5, "color": "#0000ff"}
        ]})");
    ReadLog read;
    ShapeNode node;
    ASSERT_TRUE(readShapeNode(source, &node, &read.reporter, QStringLiteral("contents[0]")));
    EXPECT_TRUE(read.messages.isEmpty()) << read.messages.join(u'\n').toStdString();

    EXPECT_EQ(node.type, ShapeTypeGroup);
    EXPECT_EQ(node.name, QStringLiteral("Body"));
    ASSERT_EQ(node.contents.size(), 3);
    EXPECT_EQ(node.contents[0].type, ShapeTypeRectangle);
    // A node read without a name gets one made from its type and a count, such as "Rectangle 1" or
    // "Fill 1".
    EXPECT_EQ(node.contents[0].name, QStringLiteral("Rectangle 1"));
    EXPECT_EQ(propertyOrEmpty(node.contents[0].properties, u"size").value.toPointF(), QPointF(40, 30));
    const ShapeNode& inner = node.contents[1];
    EXPECT_FALSE(inner.enabled);
    ASSERT_EQ(inner.contents.size(), 1);
    EXPECT_EQ(inner.contents[0].type, ShapeTypeEllipse);
    EXPECT_EQ(propertyOrEmpty(inner.contents[0].properties, u"size").keyframes.size(), 2);
    EXPECT_EQ(node.contents[2].type, ShapeTypeFill);
    // Only a group holds children, so the fill's contents list is empty.
    EXPECT_TRUE(node.contents[2].contents.isEmpty());

    const QJsonObject json = shapeNodeToJson(node);
    const QJsonArray contents = json.value(QStringLiteral("contents")).toArray();
    ASSERT_EQ(contents.size(), 3);
    // The default name is written out, and fields are written in sorted key order.
    EXPECT_EQ(compactJsonText(contents.at(0).toObject()),
              R"({"id":2,"name":"Rectangle 1","roundness":4,"size":[40,30],"type":"rectangle"})");
    EXPECT_EQ(compactJsonText(contents.at(2).toObject()),
              R"({"color":"#0000ff","id":5,"name":"Fill 1","type":"fill"})");
    EXPECT_EQ(contents.at(1).toObject().value(QStringLiteral("enabled")), QJsonValue(false));
    // The inner group's single-object "contents" is written back as an array.
    EXPECT_TRUE(contents.at(1).toObject().value(QStringLiteral("contents")).isArray());

    ReadLog again;
    ShapeNode back;
    ASSERT_TRUE(readShapeNode(json, &back, &again.reporter, QString()));
    EXPECT_TRUE(again.messages.isEmpty()) << again.messages.join(u'\n').toStdString();
    EXPECT_EQ(back, node);
    // Writing the reread node gives the same text, so the JSON form is stable after one round
    // trip.
    EXPECT_EQ(compactJsonText(shapeNodeToJson(back)), compactJsonText(json));
}

TEST(ShapeNodeJsonTest, OnlyAGroupHasContentsAndAGroupAlwaysWritesThem)
{
    ReadLog read;
    ShapeNode rectangle;
    // A rectangle with "contents" gives a warning, and the children are dropped.
    EXPECT_TRUE(readShapeNode(parseJsonObject(R"({"type": "rectangle", "contents": [{"type": "fill"}]})"), &rectangle,
                              &read.reporter, QStringLiteral("c[0]")));
    EXPECT_EQ(read.messages, QList<QString>{QStringLiteral("warning: c[0].contents: only a group has contents")});
    EXPECT_TRUE(rectangle.contents.isEmpty());
    EXPECT_FALSE(shapeNodeToJson(rectangle).contains(QStringLiteral("contents")));

    ReadLog groupRead;
    ShapeNode group;
    ASSERT_TRUE(readShapeNode(parseJsonObject(R"({"type": "group"})"), &group, &groupRead.reporter, QString()));
    // A group always writes "contents", even when it is empty, together with its default name
    // "Group 1".
    EXPECT_EQ(compactJsonText(shapeNodeToJson(group)), R"({"contents":[],"id":0,"name":"Group 1","type":"group"})");
}

TEST(ShapeNodeJsonTest, AMissingOrUnknownTypeGoesOnAsAGroup)
{
    const QString allTypes = shapeTypeNames().join(u", ");
    // The type messages list all 14 shape type names, joined by ", ".
    ASSERT_EQ(shapeTypeNames().size(), 14);

    ReadLog missing;
    ShapeNode node;
    // A missing "type" fails even when lenient. The node is still filled as a group, keeping its
    // name and its one child.
    EXPECT_FALSE(readShapeNode(parseJsonObject(R"({"name": "Thing", "contents": [{"type": "fill"}]})"), &node,
                               &missing.reporter, QStringLiteral("layers[0].contents[2]")));
    EXPECT_EQ(missing.messages,
              QList<QString>{QStringLiteral("layers[0].contents[2].type: a shape needs a \"type\": ") + allTypes});
    EXPECT_EQ(node.type, ShapeTypeGroup);
    EXPECT_EQ(node.name, QStringLiteral("Thing"));
    EXPECT_EQ(node.contents.size(), 1);

    ReadLog unknown;
    ShapeNode star;
    // An unknown type in a lenient read only gives a warning. The node becomes a group with a
    // default name and group properties, starting with transform.anchorPoint.
    EXPECT_TRUE(readShapeNode(parseJsonObject(R"({"type": "star", "contents": []})"), &star, &unknown.reporter,
                              QStringLiteral("s")));
    EXPECT_EQ(unknown.messages, QList<QString>{QStringLiteral("warning: s.type: expected one of: ") + allTypes});
    EXPECT_EQ(star.type, ShapeTypeGroup);
    EXPECT_EQ(star.name, QStringLiteral("Group 1"));
    EXPECT_EQ(propertyIds(star.properties).first(), QStringLiteral("transform.anchorPoint"));

    ReadLog strict(Strictness::Strict);
    // Under strict reading the unknown type fails, and the line has no prefix.
    EXPECT_FALSE(readShapeNode(parseJsonObject(R"({"type": "star"})"), &star, &strict.reporter, QStringLiteral("s")));
    EXPECT_EQ(strict.messages, QList<QString>{QStringLiteral("s.type: expected one of: ") + allTypes});
}

TEST(ShapeNodeJsonTest, ContentsListsLocateTheirElements)
{
    // A single object stands for a list of one and is still element 0.
    {
        ReadLog read;
        QList<ShapeNode> nodes;
        // A single object counts as a list of one, so its messages are placed at index [0].
        // Opacity 150 is above the range 0 to 100.
        EXPECT_TRUE(readShapeNodes(parseJsonObject(R"({"type": "fill", "opacity": 150})"), &nodes, &read.reporter,
                                   QStringLiteral("layers[0].contents")));
        ASSERT_EQ(nodes.size(), 1);
        EXPECT_EQ(read.messages, QList<QString>{QStringLiteral("warning: layers[0].contents[0].opacity: 150 is out of "
                                                               "range (0 to 100)")});
    }
    // Not a list at all.
    {
        ReadLog read;
        QList<ShapeNode> nodes;
        // A plain number is neither a shape object nor an array, so the read fails.
        EXPECT_FALSE(readShapeNodes(QJsonValue(3), &nodes, &read.reporter, QStringLiteral("contents")));
        EXPECT_EQ(read.messages,
                  QList<QString>{QStringLiteral("contents: expected a shape object or an array of them")});
    }
    // A failed element: a lenient read keeps it, a strict one drops it; a non-object is an error either way.
    const QJsonObject holder = parseJsonObject(R"({"c": [{"type": "fill"}, {"name": "No Type"}, 7]})");
    for (const Strictness strictness : {Strictness::Lenient, Strictness::Strict}) {
        ReadLog read(strictness);
        // The list starts with one node, and read nodes are appended after it. That is why the
        // fill lands at index 1.
        QList<ShapeNode> nodes{ShapeNode()};
        EXPECT_FALSE(readShapeNodes(holder.value(QStringLiteral("c")), &nodes, &read.reporter, QStringLiteral("c")));
        // Lenient keeps the typeless node as a group, giving 3 entries. Strict drops it, giving 2.
        // The number 7 is never added in either mode.
        EXPECT_EQ(nodes.size(), strictness == Strictness::Lenient ? 3 : 2) << int(strictness);
        EXPECT_EQ(nodes.at(1).type, ShapeTypeFill);
        // Both problems are errors under either strictness, so neither line carries "warning: ".
        ASSERT_EQ(read.messages.size(), 2);
        EXPECT_TRUE(read.messages.at(0).startsWith(QStringLiteral("c[1].type: a shape needs a \"type\": ")));
        EXPECT_EQ(read.messages.at(1), QStringLiteral("c[2]: expected a shape object"));
    }
}

} // namespace
} // namespace qv::model
