// Ids, values at a bound and keyframe keys as a script's caller writes them, through the console program.
#include "support/cli_process.h"
#include "support/headless_session.h"
#include "support/media_fixtures.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::test::argument_ids_test {
namespace {

QJsonObject argumentIdsLine(const QString& line)
{
    // Invalid JSON, or a line that is not an object, gives an empty object, so later lookups find
    // nothing instead of failing here.
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

// Runs the script with --keep-going in a new project; one answer per step.
QList<QJsonObject> runArgumentIdsScript(const QTemporaryDir& folder, const QByteArray& script)
{
    const QString file = QDir(folder.path()).filePath(QStringLiteral("script.json"));
    EXPECT_TRUE(writeText(file, script));
    // With --keep-going, a refused step does not stop the run. That lets the test find step n's
    // answer at index n - 1 even after several failures.
    const CliRun run = runCli({QStringLiteral("run"), file, QStringLiteral("--keep-going")});
    QList<QJsonObject> answers;
    // Empty lines are skipped, so a trailing newline adds no answer.
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        answers.append(argumentIdsLine(line));
    return answers;
}

// "Explainer" (id 1) holds C (id 7, with a blur, id 8) over B (id 4) over A (id 3); "Other" (id 2) is empty. Every
// later step writes an id as a fraction next to one that exists, then the composition is read back unchanged.
const char* const kFractionalIdsScript = R"([
 {"tool": "create_composition", "arguments": {"name": "Explainer"}},
 {"tool": "create_composition", "arguments": {"name": "Other"}},
 {"tool": "add_layers", "arguments": {"comp": "Explainer", "layers": [{"type": "null", "name": "A"},
   {"type": "null", "name": "B"}, {"type": "solid", "name": "C", "effects": [{"matchName": "Gaussian Blur"}]}]}},
 {"tool": "delete_layers", "arguments": {"comp": "Explainer", "layers": 3.5}},
 {"tool": "delete_layers", "arguments": {"comp": "Explainer", "layers": [4.0, 2.6]}},
 {"tool": "set_properties", "arguments": {"comp": "Explainer",
   "properties": [{"layer": 3.6, "path": "transform.opacity", "value": 50}]}},
 {"tool": "get_composition", "arguments": {"comp": 1.6}},
 {"tool": "modify_layers", "arguments": {"comp": "Explainer", "layers": [{"layer": "A", "parent": 3.5}]}},
 {"tool": "modify_layers", "arguments": {"comp": "Explainer", "layers": [{"layer": "B", "matte": 6.6}]}},
 {"tool": "add_layers", "arguments": {"comp": "Explainer", "layers": [{"type": "null", "parent": 3.5}]}},
 {"tool": "modify_effects", "arguments": {"comp": "Explainer", "layer": "C",
   "effects": [{"effect": 0.4, "enabled": false}]}},
 {"tool": "duplicate_layers", "arguments": {"comp": 1.0, "layers": [4.0]}},
 {"tool": "get_composition", "arguments": {"comp": "Explainer"}}
])";

} // namespace

TEST(FractionalIds, AreRefusedNamingTheArgumentAndChangeNothing)
{
    QTemporaryDir folder;
    const QList<QJsonObject> answers = runArgumentIdsScript(folder, kFractionalIdsScript);
    // The script has 13 steps; fewer answers would mean the run stopped early and the indices
    // below would be wrong.
    ASSERT_EQ(answers.size(), 13);
    const QJsonArray added =
        answers.at(2).value(QLatin1String("result")).toObject().value(QLatin1String("layers")).toArray();
    ASSERT_EQ(added.size(), 3);
    // The refused ids in the script are written next to these ids, so they only mean anything if
    // the numbering came out as assumed.
    ASSERT_EQ(added.at(2).toObject().value(QLatin1String("id")), 7) << "the script's ids assume A 3, B 4, C 7";

    // Each refusal names the argument holding the fraction, with any enclosing list position in
    // front. modify_layers adds "parent: " or "matte: " before the key, and add_layers does not.
    const struct
    {
        int step;
        const char* error;
    } refused[] = {
        {4, R"("layers" holds 3.5; ids are whole numbers.)"},
        {5, R"("layers" holds 2.6; ids are whole numbers.)"},
        {6, R"(properties[0]: "layer" holds 3.6; ids are whole numbers.)"},
        {7, R"("comp" holds 1.6; ids are whole numbers.)"},
        {8, R"(layers[0]: parent: "parent" holds 3.5; ids are whole numbers.)"},
        {9, R"(layers[0]: matte: "matte" holds 6.6; ids are whole numbers.)"},
        {10, R"(layers[0]: "parent" holds 3.5; ids are whole numbers.)"},
        {11, R"(effects[0]: "effect" holds 0.4; ids are whole numbers.)"},
    };
    for (const auto& c : refused) {
        const QJsonObject& answer = answers.at(c.step - 1);
        EXPECT_EQ(answer.value(QLatin1String("ok")), false) << c.step;
        EXPECT_EQ(answer.value(QLatin1String("error")).toString(), QString::fromUtf8(c.error)) << c.step;
    }
    // Whole numbers written with a fraction part of zero still name their ids.
    EXPECT_EQ(answers.at(11).value(QLatin1String("ok")), true);

    const QJsonObject comp = answers.at(12).value(QLatin1String("result")).toObject();
    QStringList names;
    // None of the layers has a parent, a matte or an opacity entry, and no effect has an "enabled"
    // entry. This shows the refused steps 4 to 11 left every layer as it was.
    for (const QJsonValue& layer : comp.value(QLatin1String("layers")).toArray()) {
        const QJsonObject object = layer.toObject();
        names.append(object.value(QLatin1String("name")).toString());
        EXPECT_FALSE(object.contains(QLatin1String("parent")) || object.contains(QLatin1String("matte")));
        EXPECT_FALSE(object.contains(QLatin1String("opacity")));
        for (const QJsonValue& effect : object.value(QLatin1String("effects")).toArray())
            EXPECT_FALSE(effect.toObject().contains(QLatin1String("enabled")));
    }
    // Top to bottom: C, then the duplicate "B 2" just above B, then A. Nothing was deleted by the
    // refused delete_layers steps.
    EXPECT_EQ(names,
              QStringList({QStringLiteral("C"), QStringLiteral("B 2"), QStringLiteral("B"), QStringLiteral("A")}));
}

// Only a name for these tests; all behaviour comes from HeadlessSessionTest.
class ValuesAtABound : public HeadlessSessionTest
{
};

TEST_F(ValuesAtABound, ReadBackBetweenKeysStayInRangeAndWriteBack)
{
    ASSERT_TRUE(call("create_composition", R"({"name": "Explainer"})").ok());
    ASSERT_TRUE(call("add_layers", R"({"layers": {"type": "solid", "name": "Card"}})").ok());
    // Opacity holds at 100 from 0 s to 1 s, then eases to 0 at 2 s. These are the keys from which
    // a value read back could land just outside 0 to 100.
    const auto set = call("set_properties", R"({"properties": [{"layer": "Card", "path": "transform.opacity",
        "keyframes": [{"t": 0, "v": 100, "ease": "easyEase"}, {"t": 1, "v": 100, "ease": "easyEase"},
                      {"t": 2, "v": 0, "ease": "easyEase"}]}]})");
    ASSERT_TRUE(set.ok()) << set.error.toStdString();

    int read = 0;
    // Frames 0 to 60 at 30 fps sample every frame from 0 s to 2 s. The 17 significant digits write
    // each time so that it reads back as the same double.
    for (int frame = 0; frame <= 60; ++frame) {
        const QByteArray arguments = QByteArrayLiteral(R"({"layer": "Card", "prefix": "transform.opacity", "time": )") +
                                     QByteArray::number(frame / 30.0, 'g', 17) + '}';
        const auto answer = call("get_properties", arguments.constData());
        ASSERT_TRUE(answer.ok()) << answer.error.toStdString();
        const QJsonValue value =
            answer.value.value(QLatin1String("properties")).toArray().at(0)[QLatin1String("value")];
        ASSERT_TRUE(value.isDouble());
        EXPECT_GE(value.toDouble(), 0.0) << frame;
        EXPECT_LE(value.toDouble(), 100.0) << frame;
        ++read;
    }
    EXPECT_EQ(read, 61);

    // What a caller read back it can write again: a rounding error past the bound is the bound.
    const auto written = call("set_properties", R"({"properties": [{"layer": "Card", "path": "transform.opacity",
        "remove_keyframes": true, "value": 100.00000000000001}]})");
    ASSERT_TRUE(written.ok()) << written.error.toStdString();
    EXPECT_EQ(written.value.value(QLatin1String("set")).toArray().at(0)[QLatin1String("value")], 100);
    EXPECT_FALSE(call("set_properties", R"({"properties": [{"layer": "Card", "path": "transform.opacity",
        "value": 100.001}]})")
                     .ok());
}

class KeyframeKeys : public HeadlessSessionTest
{
};

// In each case one key is written under a wrong name. The error must name the missing key and the
// unknown one, and must not name keys that are valid or present.
TEST_F(KeyframeKeys, AMissingKeyIsNamedAndOnlyStrangeKeysAreUnknown)
{
    ASSERT_TRUE(call("create_composition", R"({"name": "Explainer"})").ok());
    ASSERT_TRUE(call("add_layers", R"({"layers": {"type": "solid", "name": "Card"}})").ok());
    // All keyframe messages are prefixed with this path to the first keyframe.
    const QString at = QStringLiteral("properties.transform.opacity.keyframes[0]");
    const struct
    {
        const char* keyframe;
        QStringList named;
        QStringList notNamed;
    } cases[] = {
        {R"({"time": 0, "v": 0})",
         {at + QStringLiteral(".t: missing"), at + QStringLiteral(".time: unknown key; accepted keys: ")},
         {at + QStringLiteral(".v: unknown key")}},
        {R"({"t": 0, "value": 0, "ease": "easeIn"})",
         {at + QStringLiteral(".v: missing"), at + QStringLiteral(".value: unknown key")},
         {at + QStringLiteral(".ease: unknown key"), at + QStringLiteral(".t: missing")}},
    };
    for (const auto& c : cases) {
        const QByteArray arguments =
            QByteArrayLiteral(R"({"properties": [{"layer": "Card", "path": "transform.opacity", "keyframes": [)") +
            c.keyframe + "]}]}";
        const auto answer = call("set_properties", arguments.constData());
        ASSERT_FALSE(answer.ok()) << c.keyframe;
        // Every error also carries the general rule for a keyframe under the same path, as well as
        // the per-key lines.
        EXPECT_TRUE(answer.error.contains(at + QStringLiteral(": a keyframe needs \"t\" (seconds) and \"v\" (value)")))
            << answer.error.toStdString();
        for (const QString& text : c.named)
            EXPECT_TRUE(answer.error.contains(text)) << c.keyframe << " lacks " << text.toStdString();
        for (const QString& text : c.notNamed)
            EXPECT_FALSE(answer.error.contains(text)) << c.keyframe << " has " << text.toStdString();
        // The full list, so the caller sees "t" beside the "time" it wrote.
        EXPECT_TRUE(answer.error.contains(QStringLiteral("accepted keys: auto, continuous, ease, easeIn, easeOut, i, "
                                                         "o, roving, spatialAuto, spatialContinuous, t, ti, to, v")))
            << answer.error.toStdString();
    }
}

} // namespace qv::test::argument_ids_test
