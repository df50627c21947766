/*
 * Runs JSON tool scripts through the console program with --keep-going and checks each step's
 * output line. One test renames layers and compositions and checks the warnings about expressions
 * that used the old names. Another checks that track-matte cycles are refused. The last checks
 * which parent and matte links a precompose reports as cut or handed on to the new layer. The
 * fixture writes each script into its own temporary folder and parses every output line as a JSON
 * object.
 */
#include "support/cli_process.h"
#include "support/json_checks.h"
#include "support/media_fixtures.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv::test::cli_layer_links_test {
namespace {

// Runs a script with --keep-going and hands back each step's output line as an object.
class LayerLinksScriptTest : public ::testing::Test
{
protected:
    // Runs without --project, so each script builds its compositions from nothing; with
    // --keep-going a failing step still yields its own line and later steps still run, and a line
    // that is not a JSON object parses to an empty object.
    QList<QJsonObject> runLinkScript(const char* text)
    {
        const QString file = QDir(folder.path()).filePath(QStringLiteral("links.json"));
        EXPECT_TRUE(writeText(file, text));
        const CliRun run = runCli({QStringLiteral("run"), QStringLiteral("--keep-going"), file});
        QList<QJsonObject> steps;
        for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            steps.append(QJsonDocument::fromJson(line.toUtf8()).object());
        return steps;
    }

    static QJsonObject linkResult(const QJsonObject& step) { return step.value(QLatin1String("result")).toObject(); }
    // Returns an empty list when the step's result has no "warnings" array.
    static QStringList linkWarnings(const QJsonObject& step)
    {
        QStringList texts;
        for (const QJsonValue& text : linkResult(step).value(QLatin1String("warnings")).toArray())
            texts.append(text.toString());
        return texts;
    }

    // A fresh folder for each test, removed when the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(LayerLinksScriptTest, RenamesListTheExpressionsThatNamedTheOldName)
{
    // Badge: null Rig and null Dot, whose position reads Rig. Main: Badge unnamed (so it shows "Badge") and Follower,
    // which reads Rig through comp('Badge') and the Badge layer through thisComp.
    const QList<QJsonObject> steps = runLinkScript(R"([
        {"tool": "create_composition", "arguments": {"name": "Badge", "width": 200, "height": 200}},
        {"tool": "add_layers", "arguments": {"comp": "Badge", "layers": [{"type": "null", "name": "Rig"},
                                                                      {"type": "null", "name": "Dot"}]}},
        {"tool": "set_properties", "arguments": {"comp": "Badge", "properties": [
            {"layer": "Dot", "path": "transform.position",
             "expression": "thisComp.layer(\"Rig\").transform.position"}]}},
        {"tool": "create_composition", "arguments": {"name": "Main"}},
        {"tool": "add_layers", "arguments": {"comp": "Main", "layers": [{"type": "precomp", "source": "Badge"},
                                                                     {"type": "null", "name": "Follower"}]}},
        {"tool": "set_properties", "arguments": {"comp": "Main", "properties": [
            {"layer": "Follower", "path": "transform.opacity",
             "expression": "comp( 'Badge' ).layer('Rig').transform.opacity"},
            {"layer": "Follower", "path": "transform.rotation",
             "expression": "thisComp.layer(\"Badge\").transform.rotation"}]}},
        {"tool": "modify_layers", "arguments": {"comp": "Badge", "layers": [{"layer": "Dot", "name": "Dot 2"}]}},
        {"tool": "modify_layers", "arguments": {"comp": "Badge", "layers": [{"layer": "Rig", "name": "Orbit"}]}},
        {"tool": "modify_layers", "arguments": {"comp": "Badge", "layers": [{"layer": "Orbit", "name": "Rig"}]}},
        {"tool": "modify_layers", "arguments": {"comp": "Badge", "layers": [{"layer": "Rig", "name": "Hub"},
                                                                         {"layer": "Dot 2", "name": "Rig"}]}},
        {"tool": "modify_composition", "arguments": {"comp": "Badge", "name": "Sticker"}},
        {"tool": "modify_composition", "arguments": {"comp": "Sticker", "width": 300}}
    ])");
    // Twelve steps, one output line each, and all of them must succeed, since renames only warn.
    ASSERT_EQ(steps.size(), 12);
    for (const QJsonObject& step : steps)
        ASSERT_EQ(step.value(QLatin1String("ok")), QJsonValue(true)) << compactJson(step).constData();

    // Nobody names Dot, and going back to the name the expressions use breaks nothing.
    EXPECT_FALSE(linkResult(steps.at(6)).contains(QLatin1String("warnings"))) << compactJson(steps.at(6)).constData();
    // Step 8 renames Orbit back to Rig, the name the expressions already use, so nothing breaks.
    EXPECT_FALSE(linkResult(steps.at(8)).contains(QLatin1String("warnings"))) << compactJson(steps.at(8)).constData();
    // Step 11 changes only the width of the renamed composition, so no name changes and nothing is
    // reported.
    EXPECT_FALSE(linkResult(steps.at(11)).contains(QLatin1String("warnings"))) << compactJson(steps.at(11)).constData();
    // The answer itself is as before.
    EXPECT_EQ(linkResult(steps.at(7)).value(QLatin1String("layers")).toArray().first()[QLatin1String("name")],
              QJsonValue(QStringLiteral("Orbit")));

    // Step 7 renames Rig to Orbit, which warns about Dot 2's thisComp reference and Follower's
    // comp('Badge') reference, despite the spaces and single quotes in the latter. Follower's
    // rotation names the layer "Badge" and is left out.
    EXPECT_EQ(linkWarnings(steps.at(7)),
              QStringList({QStringLiteral("Layer \"Dot 2\" (id 3) in \"Badge\", transform.position: its expression "
                                          "names layer \"Rig\", which is now \"Orbit\"; it fails until the "
                                          "expression is changed."),
                           QStringLiteral("Layer \"Follower\" (id 6) in \"Main\", transform.opacity: its expression "
                                          "names layer \"Rig\", which is now \"Orbit\"; it fails until the "
                                          "expression is changed.")}));
    // A name handed on in the same call: the expressions now read the other layer.
    const QStringList handedOn = linkWarnings(steps.at(9));
    // Step 9 renames Rig to Hub and Dot 2 to Rig in one call, so the expression on layer 3
    // resolves "Rig" to layer 3 itself; only the first of the two warnings is checked.
    ASSERT_EQ(handedOn.size(), 2) << handedOn.join(u'\n').toStdString();
    EXPECT_EQ(handedOn.first(), QStringLiteral("Layer \"Rig\" (id 3) in \"Badge\", transform.position: its expression "
                                               "names layer \"Rig\", which is now \"Hub\"; it now reads another layer "
                                               "of that name (id 3)."));

    // Step 10 renames the composition Badge to Sticker, which hits both the unnamed precomp layer
    // that shows "Badge" and the comp('Badge') call, and the warning quotes the name with double
    // quotes.
    EXPECT_EQ(linkWarnings(steps.at(10)),
              QStringList({QStringLiteral("Layer \"Follower\" (id 6) in \"Main\", transform.rotation: its expression "
                                          "names layer \"Badge\", which is now \"Sticker\"; it fails until the "
                                          "expression is changed."),
                           QStringLiteral("Layer \"Follower\" (id 6) in \"Main\", transform.opacity: its expression "
                                          "names comp(\"Badge\"), which is now \"Sticker\"; it fails until the "
                                          "expression is changed.")}));
}

TEST_F(LayerLinksScriptTest, MatteLoopsAreRefusedLikeParentLoops)
{
    // Builds the chain C matted by B and B matted by A. A by B closes A-B-A, A by C closes
    // A-C-B-A, and M and N added together matte each other. C by A only points at the chain's end.
    const QList<QJsonObject> steps = runLinkScript(R"([
        {"tool": "create_composition", "arguments": {"name": "Main"}},
        {"tool": "add_layers", "arguments": {"layers": [{"type": "null", "name": "A"},
                                                        {"type": "null", "name": "B", "matte": "A"},
                                                        {"type": "null", "name": "C", "matte": "B"}]}},
        {"tool": "modify_layers", "arguments": {"layers": [{"layer": "A", "matte": "B"}]}},
        {"tool": "modify_layers", "arguments": {"layers": [{"layer": "A", "matte": "C", "matteType": "luma"}]}},
        {"tool": "add_layers", "arguments": {"layers": [{"type": "null", "name": "M", "matte": "N"},
                                                        {"type": "null", "name": "N", "matte": "M"}]}},
        {"tool": "modify_layers", "arguments": {"layers": [{"layer": "C", "matte": "A"}]}},
        {"tool": "get_composition", "arguments": {}}
    ])");
    ASSERT_EQ(steps.size(), 7);
    // Gives an empty string for a step that has no "error" field.
    const auto error = [&](int index) { return steps.at(index).value(QLatin1String("error")).toString(); };
    // The refused step fails with this text, and --keep-going lets the later steps run.
    EXPECT_EQ(error(2), QStringLiteral("layers[0]: That would make a cycle of track mattes."));
    EXPECT_EQ(error(3), QStringLiteral("layers[0]: That would make a cycle of track mattes."));
    // When both new layers would form the cycle, one error lists both indices.
    EXPECT_TRUE(error(4).contains(QStringLiteral("layers[0].matte: that would make a cycle of track mattes.")))
        << error(4).toStdString();
    EXPECT_TRUE(error(4).contains(QStringLiteral("layers[1].matte: that would make a cycle of track mattes.")));
    // Pointing C at the chain's end again closes nothing.
    EXPECT_EQ(steps.at(5).value(QLatin1String("ok")), QJsonValue(true)) << compactJson(steps.at(5)).constData();

    // The refused add_layers added neither M nor N, so only A, B and C remain, and the refused
    // edits left A without a matte.
    const QJsonArray layers = linkResult(steps.at(6)).value(QLatin1String("layers")).toArray();
    ASSERT_EQ(layers.size(), 3) << compactJson(steps.at(6)).constData();
    for (const QJsonValue& layer : layers) {
        if (layer[QLatin1String("name")] == QJsonValue(QStringLiteral("A"))) {
            EXPECT_FALSE(layer.toObject().contains(QLatin1String("matte"))) << compactJson(layer).constData();
        }
    }
}

TEST_F(LayerLinksScriptTest, PrecomposeSaysWhichLinksItCutOrHandedToTheNewLayer)
{
    // Dot orbits with Rig and is matted by Hole; Shadow follows Dot and Cutout uses Dot as its matte.
    const QList<QJsonObject> steps = runLinkScript(R"([
        {"tool": "create_composition", "arguments": {"name": "Main", "width": 400, "height": 400}},
        {"tool": "add_layers", "arguments": {"layers": [
            {"type": "null", "name": "Rig"},
            {"type": "null", "name": "Hole"},
            {"type": "null", "name": "Dot", "parent": "Rig", "matte": "Hole"},
            {"type": "null", "name": "Shadow", "parent": "Dot"},
            {"type": "null", "name": "Cutout", "matte": "Dot"}]}},
        {"tool": "set_properties", "arguments": {"properties": [
            {"layer": "Rig", "path": "transform.rotation", "keyframes": [{"t": 0, "v": 0}, {"t": 2, "v": 360}]}]}},
        {"tool": "precompose", "arguments": {"layers": ["Dot"], "name": "Dot Comp"}},
        {"tool": "undo", "arguments": {}},
        {"tool": "add_layers", "arguments": {"layers": {"type": "solid", "name": "Plate", "parent": "Rig"}}},
        {"tool": "precompose", "arguments": {"layers": "Plate", "move_attributes": false}}
    ])");
    // Seven steps: the precompose, an undo of it, a solid added as a single object rather than an
    // array, and a precompose of that solid with its layer given as a plain string.
    ASSERT_EQ(steps.size(), 7);
    for (const QJsonObject& step : steps)
        ASSERT_EQ(step.value(QLatin1String("ok")), QJsonValue(true)) << compactJson(step).constData();

    // Reading the warning texts, Rig is id 2, Hole 3, Dot 4, Shadow 5 and Cutout 6.
    const QJsonObject precomposed = linkResult(steps.at(3));
    // The new precomp layer's id comes from the result, because the program assigns it.
    const qint64 replacing = precomposed.value(QLatin1String("layer"))[QLatin1String("id")].toInteger();
    // In stack order, top first.
    EXPECT_EQ(
        linkWarnings(steps.at(3)),
        QStringList(
            {QStringLiteral("Layer \"Cutout\" (id 6) now takes its track matte from the new layer (id %1) in place of "
                            "\"Dot\" (id 4), which moved into \"Dot Comp\".")
                 .arg(replacing),
             QStringLiteral("Layer \"Shadow\" (id 5) lost its parent \"Dot\" (id 4), which moved into \"Dot Comp\": it "
                            "keeps the parent's placement at its in point but no longer follows the parent's motion."),
             QStringLiteral("Layer \"Dot\" (id 4) moved into \"Dot Comp\" without its parent \"Rig\" (id 2), which "
                            "stays in \"Main\": it keeps the parent's placement at its in point but no longer follows "
                            "the parent's motion."),
             QStringLiteral("Layer \"Dot\" (id 4) moved into \"Dot Comp\" without its track matte \"Hole\" (id 3), "
                            "which stays in \"Main\".")}));
    // Leaving the attributes on the layer keeps its parent: nothing to report.
    EXPECT_FALSE(linkResult(steps.at(6)).contains(QLatin1String("warnings"))) << compactJson(steps.at(6)).constData();
    // With move_attributes false, the layer that replaces Plate in Main keeps Plate's parent, Rig,
    // id 2.
    EXPECT_EQ(linkResult(steps.at(6)).value(QLatin1String("layer"))[QLatin1String("parent")], QJsonValue(2));
}

} // namespace
} // namespace qv::test::cli_layer_links_test
