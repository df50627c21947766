/*
 * Tests how Project applies property changes given as a JSON spec, as a keyframe list or as one
 * static value. The fixture builds composition kComp with a solid layer (kSolid) and a text layer
 * (kText) and resets a Project to it. Each test then calls setPropertiesFromSpec, setKeyframes or
 * setValue and reads the result back through the current snapshot, the history labels, the undo
 * text and lastError. A refused call must leave the snapshot's data object at the same address and
 * record no history entry.
 */
#include "model/document/project.h"

#include "model/keyframe.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

#include "support/keyframe_builders.h"
#include "support/json_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace qv::model {
namespace project_property_specs_test {
namespace {

// Ids of the one composition and its two layers, shared by the fixture and every PropertyRef built
// below.
constexpr Id kComp = 1;
constexpr Id kSolid = 10;
constexpr Id kText = 11;

// Every ref points into composition kComp; only the layer and the dotted property path vary.
PropertyRef ref(Id layer, const char* path)
{
    return {kComp, layer, QString::fromLatin1(path)};
}

using test::key;

class ProjectPropertySpecsTest : public ::testing::Test
{
protected:
    // Builds the two layers into one composition and makes that snapshot the document, so each
    // test starts from the same unedited state.
    void SetUp() override
    {
        test::ProjectBuilder builder;
        builder.addComposition(kComp, QStringLiteral("Main"));
        builder.addLayer(kComp, test::makeTestLayer(LayerTypeSolid, kSolid, 0, QStringLiteral("Solid 1")));
        builder.addLayer(kComp, test::makeTestLayer(LayerTypeText, kText, 0, QStringLiteral("Title")));
        project.reset(builder.snapshot());
    }

    // Reads through the snapshot published at the time of the call, so it sees the state after the
    // latest edit or undo.
    const Property* property(const PropertyRef& r) const { return project.snapshot().property(r); }

    Project project;
};

TEST_F(ProjectPropertySpecsTest, SetPropertiesFromSpecIsOneUndoableEdit)
{
    // Counting the entries first makes the check relative to whatever the reset itself recorded.
    const qsizetype entries = project.historyLabels().size();
    ASSERT_TRUE(project.setPropertiesFromSpec(kComp, kSolid, test::jsonObject(R"({
        "transform.opacity": 25,
        "transform.scale": {"keyframes": [{"t": 0, "v": [100, 100]}, {"t": 1, "v": [50, 50]}]}
    })")));
    // Two properties in one spec add one history entry, not one per property.
    EXPECT_EQ(project.historyLabels().size(), entries + 1);
    EXPECT_EQ(project.undoText(), QStringLiteral("Set Properties"));
    EXPECT_EQ(property(ref(kSolid, "transform.opacity"))->value.toDouble(), 25.0);
    EXPECT_EQ(property(ref(kSolid, "transform.scale"))->keyframes.size(), 2);

    // The same values again: the edit succeeds and records nothing.
    ASSERT_TRUE(project.setPropertiesFromSpec(kComp, kSolid, test::jsonObject(R"({"transform.opacity": 25})")));
    // The count is unchanged, so applying equal values created no history step.
    EXPECT_EQ(project.historyLabels().size(), entries + 1);

    // A single undo reverts both properties: opacity returns to its default of 100 and scale loses
    // both keys.
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(property(ref(kSolid, "transform.opacity"))->value.toDouble(), 100.0);
    EXPECT_TRUE(property(ref(kSolid, "transform.scale"))->keyframes.isEmpty());
}

TEST_F(ProjectPropertySpecsTest, ARefusedSpecChangesNothingAndJoinsEveryLineIntoTheLastError)
{
    // Holding the old snapshot lets the test compare data addresses: the same address means no new
    // document data was produced.
    const ProjectSnapshot before = project.snapshot();
    // The list starts with a line of its own to show that errors are appended and nothing already
    // in it is removed.
    QList<QString> messages{QStringLiteral("earlier line")};
    EXPECT_FALSE(project.setPropertiesFromSpec(
        kComp, kSolid, test::jsonObject(R"({"transform.opacity": true, "transform.rotation": [1]})"), &messages));
    // One line per bad key, each prefixed with "properties." and the key's path, after the
    // caller's line: 1 + 2 = 3.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages.at(0), QStringLiteral("earlier line"));
    EXPECT_TRUE(messages.at(1).startsWith(QStringLiteral("properties.transform.opacity: ")))
        << messages.at(1).toStdString();
    EXPECT_TRUE(messages.at(2).startsWith(QStringLiteral("properties.transform.rotation: ")))
        << messages.at(2).toStdString();
    // lastError joins the whole list with newlines, the caller's earlier line included.
    EXPECT_EQ(project.lastError(), QStringList(messages).join(QLatin1Char('\n')));
    EXPECT_EQ(&project.snapshot().data(), &before.data());
    EXPECT_FALSE(project.canUndo());

    // Without a list of its own the caller still gets the reason.
    EXPECT_FALSE(project.setPropertiesFromSpec(kComp, kSolid, test::jsonObject(R"({"transform.opacity": true})")));
    EXPECT_TRUE(project.lastError().startsWith(QStringLiteral("properties.transform.opacity: ")));

    // Unknown layer and composition ids are refused with messages that name the missing id.
    EXPECT_FALSE(project.setPropertiesFromSpec(kComp, 99, test::jsonObject(R"({"transform.opacity": 1})")));
    EXPECT_EQ(project.lastError(), QStringLiteral("Layer 99 does not exist in composition 1."));
    EXPECT_FALSE(project.setPropertiesFromSpec(7, kSolid, test::jsonObject(R"({"transform.opacity": 1})")));
    EXPECT_EQ(project.lastError(), QStringLiteral("Composition 7 does not exist."));
}

TEST_F(ProjectPropertySpecsTest, SetKeyframesConvertsEveryKeyOrRefusesTheList)
{
    const PropertyRef position = ref(kSolid, "transform.position");
    ASSERT_TRUE(project.setKeyframes(position, {key(0, QPointF(1, 2)), key(2, QVariantList{30, 40})}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Change Keyframes"));
    ASSERT_EQ(property(position)->keyframes.size(), 2);
    EXPECT_EQ(property(position)->keyframes.at(1).v, QVariant(QPointF(30, 40)));

    const ProjectSnapshot before = project.snapshot();
    // One key that cannot become a point refuses the whole list; the valid first key is not
    // applied either.
    EXPECT_FALSE(project.setKeyframes(position, {key(0, QPointF(5, 5)), key(1, QStringLiteral("left"))}));
    EXPECT_TRUE(project.lastError().startsWith(QStringLiteral("transform.position: ")))
        << project.lastError().toStdString();
    EXPECT_TRUE(project.lastError().endsWith(QLatin1Char('.')));
    EXPECT_EQ(&project.snapshot().data(), &before.data());

    // Emptying the list leaves the first key's value as the static value.
    ASSERT_TRUE(project.setKeyframes(position, {}));
    EXPECT_TRUE(property(position)->keyframes.isEmpty());
    EXPECT_EQ(property(position)->value, QVariant(QPointF(1, 2)));
}

TEST_F(ProjectPropertySpecsTest, SetKeyframesOnAPropertyThatCannotBeAnimated)
{
    // An enumeration of the text layer, static by schema.
    const PropertyRef grouping = ref(kText, "text.moreOptions.anchorPointGrouping");
    // These asserts pin down the schema fact the test relies on, so a schema change fails here
    // with a clear reason.
    ASSERT_NE(property(grouping), nullptr);
    ASSERT_FALSE(property(grouping)->meta().animatable);
    // Any non-empty list is refused on a static property, but the empty list is accepted because
    // it asks for no keys.
    EXPECT_FALSE(project.setKeyframes(grouping, {key(0, 1)}));
    EXPECT_EQ(project.lastError(), QStringLiteral("'text.moreOptions.anchorPointGrouping' cannot be animated."));
    EXPECT_TRUE(project.setKeyframes(grouping, {}));
    EXPECT_TRUE(property(grouping)->keyframes.isEmpty());

    // An unknown path is refused even for an empty list, naming the layer by its display name.
    EXPECT_FALSE(project.setKeyframes(ref(kSolid, "transform.nothing"), {}));
    EXPECT_EQ(project.lastError(), QStringLiteral("Layer \"Solid 1\" has no property 'transform.nothing'."));
}

TEST_F(ProjectPropertySpecsTest, SetValueSetsAStaticValueButNotOnKeys)
{
    const PropertyRef position = ref(kSolid, "transform.position");
    // The undo label names the property being set.
    ASSERT_TRUE(project.setValue(position, QPointF(7, 8)));
    EXPECT_EQ(project.undoText(), QStringLiteral("Set Position"));
    EXPECT_EQ(property(position)->value, QVariant(QPointF(7, 8)));

    // A string cannot be converted to a point, so the value is refused with the path as a prefix.
    EXPECT_FALSE(project.setValue(position, QStringLiteral("left")));
    EXPECT_TRUE(project.lastError().startsWith(QStringLiteral("transform.position: ")))
        << project.lastError().toStdString();

    ASSERT_TRUE(project.setKeyframes(position, {key(0, QPointF(0, 0)), key(1, QPointF(1, 1))}));
    EXPECT_FALSE(project.setValue(position, QPointF(3, 3)));
    EXPECT_EQ(project.lastError(), QStringLiteral("'transform.position' is animated: set its value at a time."));
    ASSERT_TRUE(project.setKeyframes(position, {}));
    EXPECT_TRUE(project.setValue(position, QPointF(3, 3)));
    EXPECT_EQ(property(position)->value, QVariant(QPointF(3, 3)));

    // setValue reports an unknown path with the same message that setKeyframes uses.
    EXPECT_FALSE(project.setValue(ref(kSolid, "transform.nothing"), 1));
    EXPECT_EQ(project.lastError(), QStringLiteral("Layer \"Solid 1\" has no property 'transform.nothing'."));
}

} // namespace
} // namespace project_property_specs_test
} // namespace qv::model
