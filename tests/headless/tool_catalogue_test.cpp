/*
 * Checks the tool catalogue that the headless session exposes, and the helpers that build its
 * messages. The first test pins the list itself: its size, the positions of a few tools, unique
 * names, non-empty descriptions, and the tools a batch may run as steps. The second compares
 * generated JSON input schemas with literal objects. The third covers the accepted-key table,
 * unknown-key errors and the two string joiners. The two helpers look a tool up by name and read
 * its schema or one of its properties.
 */
#include "headless/tool_catalogue.h"
#include "headless/tool_messages.h"
#include "support/json_checks.h"
#include "support/qt_printers.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace qv::headless;
using qv::test::jsonObject;
using qv::test::jsonValue;

namespace {

QJsonObject schemaOf(const char* tool)
{
    // findTool returns null for an unknown name, and that becomes an empty schema, so a misspelled
    // tool name shows up as a failed comparison rather than a crash.
    const ToolSpec* spec = findTool(QString::fromLatin1(tool));
    return spec ? toolInputSchema(*spec) : QJsonObject();
}

QJsonObject propertyOf(const char* tool, const char* argument)
{
    // Each QJsonValue::toObject in the chain yields an empty object when a key is absent, so a
    // missing property compares equal to QJsonObject().
    return schemaOf(tool).value(QLatin1String("properties")).toObject().value(QLatin1String(argument)).toObject();
}

} // namespace

TEST(ToolCatalogue, HoldsTheToolsInOrderWithUniqueNamesAndTheBatchSteps)
{
    const QList<ToolSpec>& tools = toolCatalogue();
    // Adding or moving a tool changes these counts and indices; the 29 here and the 29 for the
    // name set below must change together.
    ASSERT_EQ(tools.size(), 29);
    EXPECT_EQ(tools.first().name, QStringLiteral("project_info"));
    EXPECT_EQ(tools.at(23).name, QStringLiteral("render_frame"));
    EXPECT_EQ(tools.last().name, QStringLiteral("batch"));
    QSet<QString> names;
    for (const ToolSpec& tool : tools) {
        names.insert(tool.name);
        EXPECT_FALSE(tool.description.isEmpty()) << tool.name.toStdString();
        for (const ToolArgSpec& arg : tool.arguments)
            EXPECT_FALSE(arg.description.isEmpty()) << tool.name.toStdString() << "." << arg.name.toStdString();
    }
    // The set has as many names as the list has tools only when no two tools share a name.
    EXPECT_EQ(names.size(), 29);

    // The batch description must end with this same list joined by commas, so the text and
    // batchStepTools are checked against one another.
    const QStringList steps{"import_footage", "create_composition", "modify_composition", "add_layers",
                            "modify_layers",  "delete_layers",      "duplicate_layers",   "arrange_layers",
                            "precompose",     "set_properties",     "add_effects",        "modify_effects",
                            "add_masks",      "add_markers",        "set_work_area",      "render_video"};
    EXPECT_EQ(batchStepTools(), steps);
    EXPECT_TRUE(findTool(QStringLiteral("batch"))
                    ->description.endsWith(QStringLiteral("their answers are in \"after_commit\". Steps: ") +
                                           joinWithCommas(steps) + QLatin1Char('.')));
    EXPECT_TRUE(findTool(QStringLiteral("render_frame"))
                    ->description.endsWith(
                        QStringLiteral(" With output_path the picture is also written to that .png / .jpg file.")));

    EXPECT_NE(findTool(QStringLiteral("render_frame")), nullptr);
    // Lookup is case-sensitive, and an empty name finds nothing.
    EXPECT_EQ(findTool(QStringLiteral("RENDER_FRAME")), nullptr);
    EXPECT_EQ(findTool(QString()), nullptr);
}

TEST(ToolCatalogue, InputSchemas)
{
    // A tool without arguments still gets an object schema with empty properties and
    // additionalProperties false, so the schema allows no argument at all.
    EXPECT_EQ(schemaOf("new_project"),
              jsonObject(R"({"type": "object", "properties": {}, "additionalProperties": false})"));

    const QJsonObject frame = schemaOf("render_frame");
    // render_frame has eight arguments and none is required, so the required key is left out
    // rather than given as an empty array.
    EXPECT_EQ(frame.value(QLatin1String("properties")).toObject().size(), 8);
    EXPECT_FALSE(frame.contains(QLatin1String("required")));
    EXPECT_EQ(frame.value(QLatin1String("additionalProperties")), QJsonValue(false));
    // time carries no type, because a time may be a number, a string or an object; comp accepts a
    // string or an integer.
    EXPECT_FALSE(propertyOf("render_frame", "time").contains(QLatin1String("type")));
    EXPECT_EQ(propertyOf("render_frame", "comp").value(QLatin1String("type")), jsonValue(R"(["string", "integer"])"));

    // The whole layers property is compared. Its description is copied from the generated schema,
    // so only the type and items are pinned: one object or an array of objects.
    EXPECT_EQ(propertyOf("add_layers", "layers"),
              QJsonObject({{"type", jsonValue(R"(["object", "array"])")},
                           {"items", jsonValue(R"({"type": "object"})")},
                           {"description", propertyOf("add_layers", "layers").value(QLatin1String("description"))}}));
    EXPECT_EQ(propertyOf("add_layers", "svg_position").value(QLatin1String("items")),
              jsonValue(R"({"type": "number"})"));
    EXPECT_EQ(propertyOf("arrange_layers", "align").value(QLatin1String("type")), jsonValue(R"(["string", "array"])"));
    EXPECT_EQ(propertyOf("arrange_layers", "align").value(QLatin1String("items")), jsonValue(R"({"type": "string"})"));
    // A layer selection takes any value, so it has neither a type nor items.
    EXPECT_EQ(propertyOf("delete_layers", "layers").keys(), QStringList{QStringLiteral("description")});

    // The required names must appear in the order shown.
    EXPECT_EQ(schemaOf("add_effects").value(QLatin1String("required")), jsonValue(R"(["layers", "effects"])"));
    EXPECT_EQ(schemaOf("modify_effects").value(QLatin1String("required")), jsonValue(R"(["layer", "effects"])"));
    EXPECT_EQ(schemaOf("set_work_area").value(QLatin1String("required")), jsonValue(R"(["begin", "end"])"));
    EXPECT_FALSE(schemaOf("add_layers").contains(QLatin1String("required")));
}

TEST(ToolMessages, UnknownKeysAndJoins)
{
    const QStringList markerKeys = buildAcceptedKeys().value(QStringLiteral("marker"));
    // The accepted keys are listed in the table's order, not sorted: t, comment, duration, label.
    EXPECT_EQ(unknownKeyError(jsonObject(R"({"t": 1, "time": 2})"), markerKeys, QStringLiteral("markers[0]")),
              QStringLiteral("Unknown key \"time\" in markers[0]. Accepted keys: t, comment, duration, label."));
    // Keys are examined in the object's sorted order and compared case-sensitively.
    EXPECT_TRUE(unknownKeyError(jsonObject(R"({"b": 1, "a": 2})"), {}, QStringLiteral("x"))
                    .startsWith(QStringLiteral("Unknown key \"a\"")));
    EXPECT_TRUE(unknownKeyError(jsonObject(R"({"Layer": 1})"), {QStringLiteral("layer")}, QStringLiteral("x"))
                    .startsWith(QStringLiteral("Unknown key \"Layer\"")));
    // An object without unknown keys, here an empty one, gives an empty string.
    EXPECT_EQ(unknownKeyError(QJsonObject(), {}, QStringLiteral("x")), QString());

    const QMap<QString, QStringList> accepted = buildAcceptedKeys();
    // Ten key groups; the sizes of two of them and the exact keys of batch.operation are pinned.
    EXPECT_EQ(accepted.size(), 10);
    EXPECT_EQ(accepted.value(QStringLiteral("modify_layers.layer")).size(), 16);
    EXPECT_EQ(accepted.value(QStringLiteral("switches")).size(), 13);
    EXPECT_EQ(accepted.value(QStringLiteral("batch.operation")), (QStringList{"tool", "arguments"}));

    // No items give an empty string and a single item gives just itself, so no separator is added
    // at either end.
    EXPECT_EQ(joinWithCommas({}), QString());
    EXPECT_EQ(joinWithCommas({QStringLiteral("a")}), QStringLiteral("a"));
    EXPECT_EQ(joinWithCommas({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a, b"));

    // Entries that are blank after trimming are dropped, and when nothing remains the fallback is
    // returned.
    EXPECT_EQ(joinDistinctMessages({QStringLiteral(" "), QString()}, QStringLiteral("fallback")),
              QStringLiteral("fallback"));
    // Duplicates are removed by exact text, so the second "a " goes but "a" stays. Survivors keep
    // their first position and their untrimmed text and are joined with newlines; the tab-only
    // entry is dropped as blank.
    EXPECT_EQ(joinDistinctMessages({QStringLiteral("a "), QStringLiteral("b"), QStringLiteral("a "),
                                    QStringLiteral("a"), QStringLiteral("\t")},
                                   QStringLiteral("fallback")),
              QStringLiteral("a \nb\na"));
}
