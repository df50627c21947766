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

class CliEditValuesTest : public ::testing::Test
{
protected:
    QString pathOf(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }

    // Runs the steps as a script and gives back one answer line per step that ran.
    QList<QJsonObject> runSteps(const QJsonArray& steps)
    {
        const QString file = pathOf("steps.json");
        EXPECT_TRUE(qv::test::writeText(file, QJsonDocument(steps).toJson()));
        last = qv::test::runCli({QStringLiteral("run"), QStringLiteral("--keep-going"), file});
        QList<QJsonObject> answers;
        for (const QString& line : last.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            answers.append(QJsonDocument::fromJson(line.toUtf8()).object());
        return answers;
    }

    static QJsonObject editStep(const char* tool, const QJsonObject& arguments)
    {
        return {{QStringLiteral("tool"), QString::fromLatin1(tool)}, {QStringLiteral("arguments"), arguments}};
    }

    static QJsonObject jsonArgs(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

    QTemporaryDir folder;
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
        spec.insert(QStringLiteral("name"), QString::fromLatin1(c.spec));
        specs.append(spec);
    }
    const QList<QJsonObject> answers =
        runSteps({editStep("import_footage", QJsonObject{{QStringLiteral("paths"), QJsonArray{pathOf("tone.wav")}}}),
                  editStep("create_composition", jsonArgs(R"({"name": "Main", "duration": 10})")),
                  editStep("add_layers", QJsonObject{{QStringLiteral("layers"), specs}})});
    ASSERT_EQ(answers.size(), 3) << last.out.toStdString() << last.err.toStdString();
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

} // namespace
