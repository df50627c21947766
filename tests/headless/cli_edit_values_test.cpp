// Scripts run through the console program that show how layer timing, key lists and expression results come out.
#include "support/cli_process.h"
#include "support/media_fixtures.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using qv::test::CliRun;

// Writes a list of tool steps to a script in a temporary folder, runs it through the console
// program, and reads back one JSON answer per output line.
class CliEditValuesTest : public ::testing::Test
{
protected:
    QString pathOf(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }

    // Runs the steps as a script and gives back one answer line per step that ran.
    QList<QJsonObject> runSteps(const QJsonArray& steps)
    {
        const QString file = pathOf("steps.json");
        EXPECT_TRUE(qv::test::writeText(file, QJsonDocument(steps).toJson()));
        // --keep-going lets later steps run after one fails, so refused steps still leave one
        // answer line each, and the tests can index answers by step.
        last = qv::test::runCli({QStringLiteral("run"), QStringLiteral("--keep-going"), file});
        QList<QJsonObject> answers;
        for (const QString& line : last.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            answers.append(QJsonDocument::fromJson(line.toUtf8()).object());
        return answers;
    }

    static QJsonObject editStep(const char* tool, const QJsonObject& arguments)
    {
        // Builds one step as a {"tool", "arguments"} object.
        return {{QStringLiteral("tool"), QString::fromLatin1(tool)}, {QStringLiteral("arguments"), arguments}};
    }

    // Text that does not parse as a JSON object gives an empty object, meaning no arguments.
    static QJsonObject jsonArgs(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

    QTemporaryDir folder;
    // Output and error text of the last run, kept for failure messages.
    CliRun last;
};

TEST_F(CliEditValuesTest, SourceLayersPlayTheirSourceOnceFromTheirStartTime)
{
    ASSERT_TRUE(folder.isValid());
    qv::test::AudioFixture tone;
    tone.seconds = 3.0;
    QString error;
    ASSERT_TRUE(qv::test::writeAudio(pathOf("tone.wav"), tone, &error)) << error.toStdString();

    struct Case
    {
        const char* spec;
        double in;
        double out;
        double startTime;
    };
    // The tone is 3 s long. startTime 1 gives in 1 and out 1 + 3 = 4. "0:00:01:15" comes to 1.5 s,
    // so 15 frames are 0.5 s here. in alone moves the start time with it, out 2 cuts the layer
    // short, and stretch 200 doubles the 3 s to 6, so out is 1 + 6 = 7.
    const Case cases[] = {
        {R"({"startTime": 1})", 1.0, 4.0, 1.0},
        {R"({"startTime": "0:00:01:15"})", 1.5, 4.5, 1.5},
        {R"({})", 0.0, 3.0, 0.0},
        {R"({"in": 0.5})", 0.5, 3.5, 0.5},
        {R"({"startTime": 1, "in": 2})", 2.0, 5.0, 1.0},
        {R"({"startTime": 1, "out": 2})", 1.0, 2.0, 1.0},
        {R"({"startTime": 1, "stretch": 200})", 1.0, 7.0, 1.0},
    };
    QJsonArray specs;
    for (const Case& c : cases) {
        QJsonObject spec = jsonArgs(c.spec);
        spec.insert(QStringLiteral("source"), QStringLiteral("tone.wav"));
        // Each layer is named after its own spec text, which also keeps the names distinct.
        spec.insert(QStringLiteral("name"), QString::fromLatin1(c.spec));
        specs.append(spec);
    }
    const QList<QJsonObject> answers =
        runSteps({editStep("import_footage", QJsonObject{{QStringLiteral("paths"), QJsonArray{pathOf("tone.wav")}}}),
                  editStep("create_composition", jsonArgs(R"({"name": "Main", "duration": 10})")),
                  editStep("add_layers", QJsonObject{{QStringLiteral("layers"), specs}})});
    ASSERT_EQ(answers.size(), 3) << last.out.toStdString() << last.err.toStdString();
    // All the layers come from the one add_layers step, so the third answer lists them in the
    // order of the specs.
    ASSERT_EQ(answers.at(2).value(QLatin1String("ok")), QJsonValue(true)) << last.out.toStdString();
    const QJsonArray layers =
        answers.at(2).value(QLatin1String("result")).toObject().value(QLatin1String("layers")).toArray();
    ASSERT_EQ(layers.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.spec);
        const QJsonObject layer = layers.at(i).toObject();
        const double in = layer.value(QLatin1String("in")).toDouble();
        EXPECT_NEAR(in, c.in, 1e-3);
        EXPECT_NEAR(layer.value(QLatin1String("out")).toDouble(), c.out, 1e-3);
        // The answer names the start time only where it differs from the in point.
        EXPECT_NEAR(layer.value(QLatin1String("startTime")).toDouble(in), c.startTime, 1e-3);
    }
}

TEST_F(CliEditValuesTest, TwoKeysAtOneTimeAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(folder.isValid());
    struct Case
    {
        const char* tool;
        const char* arguments;
        const char* error;
    };
    // In every case two keys land on one instant, however the times are written: seconds, a
    // timecode or a frame count. As the expected errors state, "0:00:00:15" matches 0.5 s and
    // {"frame": 30} matches 1 s. Each error names the path of the offending key list and the
    // indexes of the two keys.
    const Case cases[] = {
        {"set_properties",
         R"({"properties": {"layer": "Box", "path": "transform.opacity",
             "keyframes": [{"t": 1, "v": 3}, {"t": 1, "v": 9}]}})",
         "properties[0]: keyframes: keys 0 and 1 are both at 1 s; give one key per time."},
        // A timecode and seconds that name the same instant, apart in the list.
        {"set_properties",
         R"({"properties": {"layer": "Box", "path": "transform.opacity", "replace": false,
             "keyframes": [{"t": "0:00:00:15", "v": 3}, {"t": 2, "v": 5}, {"t": 0.5, "v": 9}]}})",
         "properties[0]: keyframes: keys 0 and 2 are both at 0.5 s; give one key per time."},
        {"add_layers",
         R"({"layers": [{"type": "null"}, {"type": "solid", "name": "Second",
             "keyframes": {"transform.rotation": [{"t": 0, "v": 0}, {"t": {"frame": 30}, "v": 1},
                                                  {"t": 1, "v": 2}]}}]})",
         "layers[1].keyframes.transform.rotation: keys 1 and 2 are both at 1 s; give one key per time."},
        {"add_layers",
         R"({"layers": {"type": "solid", "transform": {"scale": {"keyframes": [{"t": 2, "v": [1, 1]},
             {"t": 2, "v": [5, 5]}]}}}})",
         "layer.transform.scale.keyframes: keys 0 and 1 are both at 2 s; give one key per time."},
    };
    // Steps 0 and 1 create the composition and Box; the refused cases follow from step 2 on, then
    // one accepted edit and a get_composition to inspect the result.
    QJsonArray steps{editStep("create_composition", jsonArgs(R"({"name": "Main"})")),
                     editStep("add_layers", jsonArgs(R"({"layers": {"type": "solid", "name": "Box"}})"))};
    for (const Case& c : cases)
        steps.append(editStep(c.tool, jsonArgs(c.arguments)));
    // Keys a frame apart are two keys.
    steps.append(editStep("set_properties", jsonArgs(R"({"properties": {"layer": "Box", "path": "transform.opacity",
        "keyframes": [{"t": 1, "v": 3}, {"t": "0:00:01:01", "v": 9}]}})")));
    steps.append(editStep("get_composition", {}));

    const QList<QJsonObject> answers = runSteps(steps);
    ASSERT_EQ(answers.size(), steps.size()) << last.out.toStdString() << last.err.toStdString();
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const QJsonObject& answer = answers.at(i + 2);
        SCOPED_TRACE(cases[i].arguments);
        EXPECT_EQ(answer.value(QLatin1String("ok")), QJsonValue(false));
        EXPECT_EQ(answer.value(QLatin1String("error")).toString(), QString::fromLatin1(cases[i].error));
    }
    // The accepted edit is the second to last answer, just before get_composition; a count of 2
    // means both of its keys were stored.
    const QJsonObject kept = answers.at(answers.size() - 2);
    ASSERT_EQ(kept.value(QLatin1String("ok")), QJsonValue(true))
        << kept.value(QLatin1String("error")).toString().toStdString();
    EXPECT_EQ(kept.value(QLatin1String("result"))[QLatin1String("set")][0][QLatin1String("keyframeCount")],
              QJsonValue(2));
    // Only Box was ever added.
    const QJsonArray layers =
        answers.last().value(QLatin1String("result")).toObject().value(QLatin1String("layers")).toArray();
    // The refused add_layers steps added none of their layers, not even the null listed before the
    // bad spec.
    EXPECT_EQ(layers.size(), 1) << QJsonDocument(layers).toJson().toStdString();
}

TEST_F(CliEditValuesTest, AnExpressionGivingTextIsReportedAsText)
{
    ASSERT_TRUE(folder.isValid());
    // Opacity's expression yields a string outright; rotation's appends 'deg' to its value, which
    // turns the number into text.
    const QList<QJsonObject> answers =
        runSteps({editStep("create_composition", jsonArgs(R"({"name": "Main"})")),
                  editStep("add_layers", jsonArgs(R"({"layers": {"type": "solid", "name": "Box"}})")),
                  editStep("set_properties", jsonArgs(R"({"properties": [
             {"layer": "Box", "path": "transform.opacity", "expression": "'half'"},
             {"layer": "Box", "path": "transform.rotation", "expression": "value + 'deg'"}]})")),
                  editStep("get_properties", jsonArgs(R"({"layer": "Box", "prefix": "transform"})"))});
    ASSERT_EQ(answers.size(), 4) << last.out.toStdString() << last.err.toStdString();
    QMap<QString, QString> errors;
    // Maps each property path to its expressionError, so the checks below find their property
    // whatever the answer order.
    for (const QJsonValue& entry : answers.at(3).value(QLatin1String("result"))[QLatin1String("properties")].toArray())
        errors.insert(entry[QLatin1String("path")].toString(), entry[QLatin1String("expressionError")].toString());
    EXPECT_EQ(errors.value(QStringLiteral("transform.opacity")),
              QStringLiteral("expression result must be a number, not text (\"half\")"));
    // The text "0deg" shows that rotation's value was 0 before the expression joined it with
    // 'deg'.
    EXPECT_EQ(errors.value(QStringLiteral("transform.rotation")),
              QStringLiteral("expression result must be a number, not text (\"0deg\")"));
}

} // namespace
