/*
 * Runs parameterised tests over three Project layer setters: comment, preserve transparency and
 * layer switches. Each setter is described by an Edit: the history label it must produce, the call
 * that makes it, and a check that the layer holds the new value. For every Edit, one call must add
 * a single undo step with that label, and a repeat call must add nothing and republish nothing.
 * Undo must then restore the old value. A missing composition or layer must be refused with a
 * message that names it.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/layer.h"
#include "model/project_data.h"

#include "support/project_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace project_console_layer_edits_test {
namespace {

constexpr Id kComp = 1;
constexpr Id kLayer = 10;

// The label serves both as the expected history label and, without spaces, as the test name.
struct Edit
{
    const char* label;
    // Makes the edit; the same call twice must change nothing the second time.
    std::function<bool(Project&, Id comp, Id layer)> apply;
    // Must be false for the fresh null layer, or the first test cannot see the edit take effect.
    std::function<bool(const Layer&)> applied;
};

// A value that must differ from the switches of a freshly made test layer, which the first test
// asserts through applied.
LayerSwitches soloDraft()
{
    LayerSwitches switches;
    switches.solo = true;
    switches.quality = QualityDraft;
    switches.effects = false;
    return switches;
}

const Edit kEdits[] = {
    {"Change Comment", [](Project& p, Id c, Id l) { return p.setLayerComment(c, l, QStringLiteral("note")); },
     [](const Layer& layer) { return layer.comment == QLatin1String("note"); }},
    {"Preserve Transparency", [](Project& p, Id c, Id l) { return p.setLayerPreserveTransparency(c, l, true); },
     [](const Layer& layer) { return layer.preserveTransparency; }},
    {"Change Layer Switches", [](Project& p, Id c, Id l) { return p.setLayerSwitches(c, l, soloDraft()); },
     [](const Layer& layer) { return layer.switches == soloDraft(); }},
};

class ConsoleLayerEditTest : public ::testing::TestWithParam<Edit>
{
protected:
    void SetUp() override
    {
        test::ProjectBuilder builder;
        builder.addComposition(kComp, QStringLiteral("Main"));
        builder.addLayer(kComp, test::makeTestLayer(LayerTypeNull, kLayer, 0, QStringLiteral("Null")));
        // Each test gets a fresh project holding only comp 1 with null layer 10.
        project.reset(builder.snapshot());
    }

    const Layer& layer() { return *project.snapshot().layerById(kComp, kLayer); }

    Project project;
};

TEST_P(ConsoleLayerEditTest, OneUndoStepThenNothingForTheSameValue)
{
    const Edit& edit = GetParam();
    ASSERT_FALSE(edit.applied(layer()));
    ASSERT_TRUE(edit.apply(project, kComp, kLayer)) << project.lastError().toStdString();
    EXPECT_TRUE(edit.applied(layer()));
    EXPECT_EQ(project.historyLabels().last(), QString::fromLatin1(edit.label));

    const int steps = project.historyLabels().size();
    // The shared pointer, saved so the repeat call can be shown to publish nothing new.
    const auto published = project.snapshot().shared();
    EXPECT_TRUE(edit.apply(project, kComp, kLayer));
    EXPECT_EQ(project.historyLabels().size(), steps);
    EXPECT_EQ(project.snapshot().shared(), published);

    ASSERT_TRUE(project.undo());
    EXPECT_FALSE(edit.applied(layer()));
}

TEST_P(ConsoleLayerEditTest, MissingTargetsAreRefusedByName)
{
    const Edit& edit = GetParam();
    const auto published = project.snapshot().shared();
    // A missing composition is reported first. The layer check follows, with comp 1 present.
    EXPECT_FALSE(edit.apply(project, 7, kLayer));
    EXPECT_EQ(project.lastError(), QStringLiteral("Composition 7 does not exist."));
    EXPECT_FALSE(edit.apply(project, kComp, 99));
    EXPECT_EQ(project.lastError(), QStringLiteral("Layer 99 does not exist in composition 1."));
    EXPECT_EQ(project.snapshot().shared(), published);
}

INSTANTIATE_TEST_SUITE_P(Setters, ConsoleLayerEditTest, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit>& info) {
                             // Spaces are removed because gtest names must be identifiers: "Change
                             // Comment" becomes "ChangeComment".
                             QString name = QString::fromLatin1(info.param.label);
                             name.remove(QLatin1Char(' '));
                             return name.toStdString();
                         });

} // namespace
} // namespace project_console_layer_edits_test
} // namespace qv::model
