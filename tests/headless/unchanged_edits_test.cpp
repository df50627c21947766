/*
 * Checks that editing tools asked to set what the project already holds answer with changed set to
 * false and a fixed note, still return their usual result key, and add no undo step. The fixture
 * writes a test PNG into a per-test temporary directory. build() makes a fresh project through the
 * session, ending with an Add Layers step that brings a null N and a solid S with two blur
 * effects. After each such call the test undoes once and expects Add Layers to be the step taken
 * back, so no empty step can sit on top of the history.
 */
#include "model/composition.h"
#include "model/project_data.h"
#include "support/footage_fixtures.h"
#include "support/headless_session.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace unchanged_edits_test {
namespace {

using qv::headless::Session;
using qv::test::jsonObject;

// The exact note text added to an answer that changed nothing; the tests compare it literally.
const QString kNote = QStringLiteral("Nothing changed, so no undo step was made.");

class UnchangedEditsTest : public qv::test::HeadlessSessionTest
{
protected:
    void SetUp() override
    {
        // dir is created with the fixture object, so its validity is checked before the picture is
        // written into it.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(qv::test::writeTestPng(picture()));
    }

    QString picture() const { return dir.filePath(QStringLiteral("still.png")); }

    Session::Result importPicture()
    {
        // The path is the same on every call, so a second call imports a file the project already
        // has.
        return session.call(QStringLiteral("import_footage"), QJsonObject{{"paths", QJsonArray{picture()}}});
    }

    // A fresh project made the way a client makes one; its last edit is "Add Layers", which brought N and S.
    void build()
    {
        ASSERT_TRUE(call("new_project").ok());
        ASSERT_TRUE(importPicture().ok());
        ASSERT_TRUE(call("create_composition", R"({"name": "Main", "width": 320, "height": 180, "duration": 4})").ok());
        // S carries two effects, so modify_effects can address them both by index and by match
        // name.
        const Session::Result added = call("add_layers", R"({"comp": "Main", "layers": [
            {"type": "null", "name": "N"},
            {"type": "solid", "name": "S", "color": "#336699",
             "effects": [{"matchName": "fy.gaussianBlur"}, {"matchName": "fy.fastBoxBlur"}]}]})");
        ASSERT_TRUE(added.ok()) << added.error.toStdString();
    }

    bool hasLayer(const char* name)
    {
        // Reads from a snapshot of the project; a missing Main composition counts as having no
        // such layer.
        const auto snapshot = project().snapshot();
        const qv::model::Composition* main = snapshot.compositionByName(QStringLiteral("Main"));
        if (!main)
            return false;
        for (const auto& layer : main->layers)
            if (layer->name == QLatin1String(name))
                return true;
        return false;
    }

    QTemporaryDir dir;
};

} // namespace

// Every editing tool given what is already there: the answer says nothing changed, and the next undo still takes
// back the last real edit, by its name.
TEST_F(UnchangedEditsTest, ACallThatChangesNothingSaysSoAndUndoReachesTheEditBefore)
{
    // Among the cases, opacity goes to 40 and back to 100 in a single call, so the net result is
    // unchanged. S is renamed to S, and the work area is given as 0 to 4, the composition's
    // duration from build.
    const struct
    {
        const char* tool;
        const char* arguments;
        const char* keptKey; // a key of the tool's usual answer, still given
    } cases[] = {
        {"set_properties", R"({"properties": {"layer": "S", "path": "transform.opacity", "value": 100}})", "set"},
        {"set_properties", R"({"properties": {"layer": "S", "path": "transform.opacity", "remove_keyframes": true}})",
         "set"},
        {"set_properties",
         R"({"properties": [{"layer": "S", "path": "transform.opacity", "value": 40},
                            {"layer": "S", "path": "transform.opacity", "value": 100}]})",
         "set"},
        {"modify_layers", R"({"layers": [{"layer": "S", "name": "S"}]})", "layers"},
        {"modify_composition", R"({"comp": "Main", "draft": false})", "name"},
        {"arrange_layers", R"({"layers": "S", "index": 0})", "layers"},
        {"modify_effects", R"({"layer": "S", "effects": {"effect": 0, "index": 0}})", "effects"},
        {"modify_effects", R"({"layer": "S", "effects": {"effect": "fy.fastBoxBlur", "enabled": true}})", "effects"},
        {"set_work_area", R"({"comp": "Main", "begin": 0, "end": 4})", "workArea"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
        // build runs for each case and starts with new_project, so every case begins from the same
        // history and no earlier case leaves a trace.
        build();
        ASSERT_TRUE(hasLayer("S"));
        const QStringList history = project().historyLabels();

        const Session::Result result = call(c.tool, c.arguments);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.value.value("changed"), QJsonValue(false));
        EXPECT_EQ(result.value.value("note"), QJsonValue(kNote));
        EXPECT_TRUE(result.value.contains(QLatin1String(c.keptKey)));
        // The whole list of history labels is compared, so an extra step under any label fails
        // here.
        EXPECT_EQ(project().historyLabels(), history);

        const Session::Result undone = call("undo");
        ASSERT_TRUE(undone.ok()) << undone.error.toStdString();
        EXPECT_EQ(undone.value.value("undone"), QJsonValue(QJsonArray{"Add Layers"}));
        // S being gone confirms that the undo really took back Add Layers.
        EXPECT_FALSE(hasLayer("S"));
    }
}

TEST_F(UnchangedEditsTest, AFileImportedAgainAddsNoStepAndAnEditThatChangesSaysNothingMore)
{
    build();
    const QStringList history = project().historyLabels();
    // build already imported this picture, so this second import finds it present.
    const Session::Result again = importPicture();
    ASSERT_TRUE(again.ok()) << again.error.toStdString();
    EXPECT_EQ(again.value.value("changed"), QJsonValue(false));
    EXPECT_EQ(again.value.value("note"), QJsonValue(kNote));
    EXPECT_EQ(project().historyLabels(), history);
    // The undo still reaches Add Layers, so the repeated import left no step of its own.
    EXPECT_EQ(call("undo").value.value("undone"), QJsonValue(QJsonArray{"Add Layers"}));

    // An edit that does change something answers as it always did.
    const Session::Result real = call("create_composition", R"({"name": "Second", "width": 64, "height": 36})");
    ASSERT_TRUE(real.ok()) << real.error.toStdString();
    // Only the answers to calls that changed nothing carry changed and note; a real edit has
    // neither key.
    EXPECT_FALSE(real.value.contains(QLatin1String("changed")));
    EXPECT_FALSE(real.value.contains(QLatin1String("note")));
    // The undo text is the step label New Composition, not the tool's name.
    EXPECT_EQ(project().undoText(), QStringLiteral("New Composition"));
}

} // namespace unchanged_edits_test
