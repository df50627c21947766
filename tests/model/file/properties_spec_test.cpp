/*
 * Tests applyPropertiesSpec, which applies a JSON object keyed by dotted property paths to a
 * layer, accepting the same bare-value, keyframes and expression forms a file read accepts. The
 * tests check that a spec is applied all at once or not at all: any faulty key leaves the layer
 * equal to its starting copy and returns false. Problems that a file read only warns about count
 * as errors here. Messages are prefixed with the given context and come out in key order. The
 * helpers build an identical fresh solid layer on each call and the list of property paths the "no
 * such property" message quotes.
 */
#include "model/file/properties_spec.h"

#include "model/layer.h"
#include "model/property.h"

#include "support/json_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace qv::model {
namespace {

// Collects every path forEachProperty yields and joins them with ", ", so the expected "its
// properties:" text follows the layer's real property set.
QString allPaths(const Layer& layer)
{
    QStringList paths;
    forEachProperty(layer, [&paths](const QString& path, const Property&) { paths.append(path); });
    return paths.join(QStringLiteral(", "));
}

// Each call builds an equal layer, which lets the last test compare against a second call instead
// of a kept copy.
Layer solid()
{
    return test::makeTestLayer(LayerTypeSolid, 5, 0, QStringLiteral("Solid 1"));
}

TEST(ApplyPropertiesSpec, AppliesValuesKeyframesAndExpressionsInTheFileForms)
{
    Layer layer = solid();
    QList<QString> messages;
    // One key per form: a bare number, a keyframes object whose entries are out of time order, and
    // a value object with a disabled expression.
    const QJsonObject spec = test::jsonObject(R"({
        "transform.opacity": 40,
        "transform.position": {"keyframes": [{"t": 2, "v": [10, 20]}, {"t": 0, "v": [0, 0], "ease": "hold"}]},
        "transform.rotation": {"value": 15, "expression": "value * 2", "expressionEnabled": false}
    })");
    ASSERT_TRUE(applyPropertiesSpec(spec, &layer, &messages, QStringLiteral("properties")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(layer.property(QStringLiteral("transform.opacity"))->value.toDouble(), 40.0);
    const Property* position = layer.property(QStringLiteral("transform.position"));
    // The keyframes come back sorted by t, so the t=0 entry that carried "ease": "hold" is now
    // first and its out side is hold.
    ASSERT_EQ(position->keyframes.size(), 2);
    EXPECT_EQ(position->keyframes.at(0).t, 0.0);
    EXPECT_EQ(position->keyframes.at(0).outInterpolation, InterpolationHold);
    EXPECT_EQ(position->keyframes.at(1).v.toPointF(), QPointF(10, 20));
    const Property* rotation = layer.property(QStringLiteral("transform.rotation"));
    EXPECT_EQ(rotation->value.toDouble(), 15.0);
    EXPECT_EQ(rotation->expression, QStringLiteral("value * 2"));
    EXPECT_FALSE(rotation->expressionEnabled);
}

TEST(ApplyPropertiesSpec, AnyFaultyKeyLeavesTheWholeLayerUntouched)
{
    const Layer original = solid();
    // Each case pairs a spec with the exact message lines expected.
    const struct
    {
        const char* spec;
        QStringList lines;
    } cases[] = {
        // The valid key is read (it would pass) but not applied.
        {R"({"transform.opacity": 20, "transform.positon": [1, 2]})",
         {QStringLiteral("properties.transform.positon: the layer has no such property; its properties: ") +
          allPaths(original)}},
        // Warnings of a file read are errors here; lines come in key order.
        {R"({"transform.rotation": {"value": 1, "keyframes": [{"t": 0, "v": 1}]}, "transform.opacity": "half"})",
         {QStringLiteral("properties.transform.opacity: expected a number, got a string"),
          QStringLiteral("properties.transform.rotation: give either \"value\" or \"keyframes\", not both")}},
        {R"({"transform.position": {"keyframes": [{"t": 0, "v": [0, 0]}, {"t": 1, "v": "left"}]}})",
         {QStringLiteral(
             "properties.transform.position.keyframes[1].v: expected [x, y] (or one number for both), got a string")}},
        {R"({"transform.opacity": {"value": 3, "colour": 1}})",
         {QStringLiteral("properties.transform.opacity.colour: unknown key; accepted keys: expression, "
                         "expressionEnabled, keyframes, value")}},
    };
    for (const auto& c : cases) {
        // Every case starts from a copy of the same layer so the final equality check shows that
        // nothing, not even the valid keys, was applied.
        Layer layer = original;
        QList<QString> messages;
        EXPECT_FALSE(applyPropertiesSpec(test::jsonObject(c.spec), &layer, &messages, QStringLiteral("properties")))
            << c.spec;
        EXPECT_EQ(QStringList(messages), c.lines) << c.spec;
        EXPECT_EQ(layer, original) << c.spec;
    }
}

TEST(ApplyPropertiesSpec, AnEmptyPrefixLeavesTheKeyAsContextAndMessagesMayBeDropped)
{
    Layer layer = solid();
    QList<QString> messages;
    // With an empty prefix the message starts with the bare key, with no leading dot.
    EXPECT_FALSE(applyPropertiesSpec(test::jsonObject(R"({"nothing": 1})"), &layer, &messages, QString()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).startsWith(QStringLiteral("nothing: the layer has no such property; its properties: ")));

    // Without a list the refusal still stands, and an empty spec is no change at all.
    EXPECT_FALSE(applyPropertiesSpec(test::jsonObject(R"({"nothing": 1})"), &layer, nullptr, QString()));
    // An empty spec succeeds, and the layer still equals a fresh solid after all three calls.
    EXPECT_TRUE(applyPropertiesSpec(QJsonObject(), &layer, nullptr, QString()));
    EXPECT_EQ(layer, solid());
}

} // namespace
} // namespace qv::model
