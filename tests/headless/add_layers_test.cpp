/*
 * These tests drive the add_layers tool through a headless session, each starting from a
 * one-composition project that holds a single grey solid layer. Calls pass their arguments as JSON
 * text and get back either an error string or a JSON answer. The tests check that bad arguments,
 * bad specs, unreadable files and failed SVG imports leave the layers and the undo history as they
 * were. Successful calls are checked for layer names, indices, stacking order, positions and a
 * single "Add Layers" undo step. Temporary SVG files are written into a folder that each test
 * owns.
 */
#include "model/composition.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace qv::headless {
namespace {

using model::Id;
using test::jsonObject;

// kComp is the composition, kSolidItem is the project item the solid layer uses, and kSolid is
// that layer, which specs can use as a parent.
constexpr Id kComp = 1;
constexpr Id kSolidItem = 2;
constexpr Id kSolid = 10;

// "Main", 1920 x 1080 at 30 fps, holds one grey solid (10).
test::ProjectBuilder fixture()
{
    test::ProjectBuilder builder;
    // 30/1 fps makes frame numbers and timecodes in the specs easy to check, for example {"frame":
    // 15} is 0.5 s.
    builder.addComposition(kComp, QStringLiteral("Main")).frameRate = {30, 1};
    builder.addSolid(kSolidItem, QStringLiteral("Grey"), QSize(400, 300), Qt::gray);
    builder.addLayer(kComp, test::makeTestLayer(model::LayerTypeSolid, kSolid, kSolidItem, QStringLiteral("Solid")));
    return builder;
}

class AddLayersTest : public test::HeadlessSessionTest
{
protected:
    void SetUp() override
    {
        // writeFile and the file cases all build paths inside this folder, so a folder that failed
        // to be created would make every later failure misleading.
        ASSERT_TRUE(folder.isValid());
        load(fixture());
    }

    // A new snapshot is read on every call, so this sees the changes made by calls and undo. It
    // dereferences the lookup without a check, which relies on the fixture's composition 1.
    const model::Composition& main() { return *project().snapshot().compositionById(kComp); }

    // The file's path in the test's folder.
    QString writeFile(const char* name, const QByteArray& contents)
    {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        // EXPECT rather than ASSERT, so a path is still returned and the tool's own read error
        // shows up in the test that uses it.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    // add_layers with the arguments given as JSON text plus "svg_file" set to the path.
    Session::Result callWithFile(const QString& path, const char* arguments = "{}")
    {
        QJsonObject object = jsonObject(arguments);
        // insert replaces any "svg_file" already in arguments, so the path given here always wins.
        object.insert(QStringLiteral("svg_file"), path);
        return session.call(QStringLiteral("add_layers"), object);
    }

    QTemporaryDir folder;
};

// Each case has one argument problem, and its message must match exactly. The first case shows
// that a bad "svg_position" is reported ahead of the bad "svg_file" type. After all twelve calls,
// the snapshot's shared data must be the same as before, so no failing call changed the project.
TEST_F(AddLayersTest, ArgumentProblemsAreReportedBeforeAnythingChanges)
{
    struct Case
    {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {R"({"svg_file": 5, "svg_position": [10, 20, 30]})", "\"svg_position\" is [x, y]."},
        {R"({"svg_file": "a.svg", "svg_position": null})", "\"svg_position\" is [x, y]."},
        {R"({"svg_file": "a.svg", "svg_position": [1, "2"]})", "\"svg_position\" is [x, y]."},
        {R"({"svg_file": 5})", "\"svg_file\" must be text."},
        {R"({"svg_file": "a.svg", "svg_split": "yes"})", "\"svg_split\" must be true or false."},
        {R"({})", "add_layers needs \"layers\" (a layer spec or a list of them) or \"svg_file\"."},
        {R"({"layers": {"type": "null"}, "svg_split": false})",
         "\"svg_split\" and \"svg_position\" go with \"svg_file\"."},
        {R"({"layers": {"type": "null"}, "svg_position": [0, 0]})",
         "\"svg_split\" and \"svg_position\" go with \"svg_file\"."},
        {R"({"layers": 5})", "\"layers\" is a layer spec object or a list of them."},
        {R"({"layers": []})", "\"layers\" is empty."},
        {R"({"layers": {"type": "null", "in": "soon"}})",
         "layers: in: \"soon\" is not a time (seconds, a timecode such as \"0:00:01:15\", or {\"frame\": n})."},
        {R"({"comp": "Nope", "layers": {"type": "null"}})",
         "There is no composition named \"Nope\". Compositions: \"Main\" (id 1)."},
    };
    const model::ProjectSnapshot before = project().snapshot();
    for (const Case& c : cases) {
        const auto result = call("add_layers", c.arguments);
        EXPECT_EQ(result.error, QString::fromUtf8(c.message)) << c.arguments;
    }
    EXPECT_EQ(project().snapshot().shared(), before.shared());
}

TEST_F(AddLayersTest, SpecsBecomeLayersInOneUndoStep)
{
    // At 30 fps, {"frame": 15} is 0.5 s and the timecode "0:00:02:00" is 2 s. The second spec
    // names its parent "Solid", which must resolve to kSolid.
    const auto result = call("add_layers", R"({"layers": [
        {"type": "null", "in": {"frame": 15}, "out": "0:00:02:00"},
        {"type": "null", "parent": "Solid", "effects": [{"matchName": "Gaussian Blur"}]}]})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.value.value("comp").toDouble(), 1);
    EXPECT_EQ(result.value.value("added").toDouble(), 2);
    EXPECT_FALSE(result.value.contains("warnings"));
    const QJsonArray layers = result.value.value("layers").toArray();
    ASSERT_EQ(layers.size(), 2);
    const QJsonObject first = layers.at(0).toObject();
    const QJsonObject second = layers.at(1).toObject();
    EXPECT_EQ(first.value("name"), QJsonValue("Null 1"));
    // The answer lists specs in the order given, but each later layer goes above the earlier ones.
    // The second null is at index 0 and the first at 1, with the solid pushed down below both.
    EXPECT_EQ(first.value("index").toDouble(), 1);
    EXPECT_EQ(first.value("in").toDouble(), 0.5);
    EXPECT_EQ(first.value("out").toDouble(), 2);
    EXPECT_EQ(second.value("name"), QJsonValue("Null 2"));
    EXPECT_EQ(second.value("index").toDouble(), 0);
    EXPECT_EQ(second.value("parent").toDouble(), kSolid);
    EXPECT_TRUE(second.contains("effects")); // the detailed description

    const model::Layer& added = *main().layerById(Id(second.value("id").toDouble()));
    ASSERT_EQ(added.effects.size(), 1);
    // The spec's display name "Gaussian Blur" is stored under the match name fy.gaussianBlur.
    EXPECT_EQ(added.effects.first().matchName, QStringLiteral("fy.gaussianBlur"));
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Add Layers"));
    // A single undo removes both nulls at once, which shows they were added as one step.
    EXPECT_TRUE(project().undo());
    EXPECT_EQ(main().layers.size(), 1);
}

TEST_F(AddLayersTest, BadSpecsGiveEveryLineAndAddNothing)
{
    const QStringList history = project().historyLabels();
    // Entries 0, 2 and 4 are valid, yet nothing is added. Every bad entry is reported, one line
    // each in index order, and the history labels stay unchanged.
    const auto result = call("add_layers", R"({"layers": [
        {"type": "null"}, 7, {"type": "null"}, {"type": "null", "parent": "Ghost"}, {"type": "null"}]})");
    EXPECT_EQ(result.error, QStringLiteral("layers[1]: expected an object.\n"
                                           "layers[3].parent: no such layer (use a layer id or name)."));
    EXPECT_EQ(main().layers.size(), 1);
    EXPECT_EQ(project().historyLabels(), history);
}

TEST_F(AddLayersTest, OnlyRegularFilesOfBoundedSizeAreRead)
{
    const QString large = folder.filePath(QStringLiteral("large.svg"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize makes the file 33 MiB without writing data, so the size must be refused before
        // anything is read.
        ASSERT_TRUE(file.resize(qint64(33) * 1024 * 1024)); // sparse: nothing is written
    }
    const QString fifo = folder.filePath(QStringLiteral("pipe.svg"));
    // Opening a FIFO for reading blocks until a writer appears, so this case, and the symlink to
    // it, only finish if the type is checked before the file is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFifo = folder.filePath(QStringLiteral("link.svg"));
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));

    struct Case
    {
        QString path;
        QString reason;
    };
    const QList<Case> cases = {
        {large, QStringLiteral("the file is larger than 32 MiB.")},
        {QStringLiteral("/dev/stdin"), QStringLiteral("it is not a regular file.")},
        {QStringLiteral("/dev/zero"), QStringLiteral("it is not a regular file.")},
        {fifo, QStringLiteral("it is not a regular file.")},
        {linkToFifo, QStringLiteral("it is not a regular file.")},
        {folder.path(), QStringLiteral("it is not a regular file.")},
        {folder.filePath(QStringLiteral("missing.svg")), QStringLiteral("there is no such file.")},
    };
    QElapsedTimer timer;
    timer.start();
    for (const Case& c : cases) {
        const auto result = callWithFile(c.path, R"({"layers": {"type": "null"}})");
        // Paths in the message use native separators, so the expected text is built the same way.
        EXPECT_EQ(result.error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(c.path), c.reason))
            << c.path.toStdString();
    }
    // A read that waited on the FIFO or on /dev/stdin, or that consumed /dev/zero, would push the
    // loop far past five seconds.
    EXPECT_LT(timer.elapsed(), 5000); // nothing waited on a pipe or read a device
    EXPECT_EQ(main().layers.size(), 1);
}

QPointF transformPoint(const model::Layer& layer, QStringView id)
{
    return model::propertyOrEmpty(layer.transform, id).value.toPointF();
}

// Names come in the order of the answer's "layers" array, which is spec order, not the stacking
// order.
QStringList answerNames(const Session::Result& result)
{
    QStringList names;
    for (const QJsonValue& layer : result.value.value("layers").toArray())
        names.append(layer.toObject().value("name").toString());
    return names;
}

// With anchor point (0, 0), the position is the drawing's top-left corner. By default the 200 x
// 100 drawing is centred in the 1920 x 1080 composition: (1920 - 200) / 2 = 860 and (1080 - 100) /
// 2 = 490. "svg_position" sets the corner directly, and negative values are allowed.
TEST_F(AddLayersTest, ADrawingIsCentredOrPlacedByItsTopLeftCorner)
{
    const QString path = writeFile("logo.svg", R"(<svg width="200" height="100">
        <rect x="0" y="0" width="200" height="100" fill="red"/><circle cx="50" cy="50" r="20"/></svg>)");
    struct Case
    {
        const char* arguments;
        QPointF position;
    };
    const Case cases[] = {
        {"{}", QPointF(860, 490)},
        {R"({"svg_position": [0, 0]})", QPointF(0, 0)},
        {R"({"svg_position": [12.5, -4]})", QPointF(12.5, -4)},
    };
    for (const Case& c : cases) {
        // The project is reloaded for each case, so layers.first() is the layer just imported and
        // the last history label is its own step.
        load(fixture());
        const auto result = callWithFile(path, c.arguments);
        ASSERT_TRUE(result.ok()) << c.arguments << ": " << result.error.toStdString();
        EXPECT_EQ(answerNames(result), QStringList{"logo"});
        EXPECT_FALSE(result.value.contains("warnings"));
        const model::Layer& layer = *main().layers.first();
        EXPECT_EQ(layer.type, model::LayerTypeShape);
        EXPECT_EQ(layer.name, QStringLiteral("logo"));
        EXPECT_FALSE(layer.contents.isEmpty());
        EXPECT_EQ(transformPoint(layer, u"anchorPoint"), QPointF(0, 0)) << c.arguments;
        EXPECT_EQ(transformPoint(layer, u"position"), c.position) << c.arguments;
        EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Add Layers"));
    }
}

// The drawing's three top-level elements become layers named by their id ("a") or, without one, by
// their tag ("g", "circle"). The last-painted element ends up on top, and all of them sit above
// the spec's null. The answer lists the null first and then the drawing layers from the top down.
TEST_F(AddLayersTest, SplitLayersStackAsTheDrawingPaintsAboveTheSpecLayers)
{
    const QString path = writeFile("shapes.svg", R"(<svg width="100" height="100">
        <rect id="a" width="10" height="10"/><g><circle r="3"/></g><circle cx="5" cy="5" r="4"/></svg>)");
    const auto result = callWithFile(path, R"({"svg_split": true, "layers": {"type": "null"}})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.value.value("added").toDouble(), 4);
    EXPECT_EQ(answerNames(result), QStringList({"Null 1", "circle", "g", "a"}));
    QStringList stack;
    for (const auto& layer : main().layers)
        stack.append(layer->name);
    EXPECT_EQ(stack, QStringList({"circle", "g", "a", "Null 1", "Solid"}));

    // One top-level element takes the file's name even when split.
    load(fixture());
    // The single element has the id "r", but the layer is named after the file. Only the final
    // ".svg" is dropped, so ".v2" stays.
    const QString single = writeFile("badge.v2.svg", R"(<svg width="10" height="10"><rect id="r" width="4"
        height="4"/></svg>)");
    const auto one = callWithFile(single, R"({"svg_split": true})");
    ASSERT_TRUE(one.ok()) << one.error.toStdString();
    EXPECT_EQ(answerNames(one), QStringList{"badge.v2"});
}

TEST_F(AddLayersTest, ADrawingWithNothingImportable)
{
    // The drawing holds two <text> elements, and a whole import still makes one empty shape layer.
    // It gives a single warning for the two elements.
    const QString path = writeFile("empty.svg", R"(<svg width="10" height="10"><text>a</text><text>b</text></svg>)");
    const auto whole = callWithFile(path);
    ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
    EXPECT_EQ(answerNames(whole), QStringList{"empty"});
    EXPECT_TRUE(main().layers.first()->contents.isEmpty());
    EXPECT_EQ(whole.value.value("warnings"), QJsonArray{"<text> is not supported and was skipped."});

    load(fixture());
    // A split import with nothing to split is an error, and the null spec is not added either.
    const auto split = callWithFile(path, R"({"svg_split": true, "layers": {"type": "null"}})");
    EXPECT_EQ(split.error, QStringLiteral("empty.svg holds nothing that can become a shape layer."));
    EXPECT_EQ(main().layers.size(), 1);
}

TEST_F(AddLayersTest, AFailedImportRemovesTheSpecLayersToo)
{
    // "<svg" cannot be parsed. The error starts with the file's name, and the spec layer added in
    // the same call is gone afterwards, with the history unchanged.
    const QString path = writeFile("broken.svg", "<svg");
    const QStringList history = project().historyLabels();
    const auto result = callWithFile(path, R"({"layers": {"type": "null"}})");
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("broken.svg: "))) << result.error.toStdString();
    EXPECT_EQ(main().layers.size(), 1);
    EXPECT_EQ(project().historyLabels(), history);
}

} // namespace
} // namespace qv::headless
