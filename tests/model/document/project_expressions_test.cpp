/*
 * Tests the expression edits on Project: setting and removing expression text, toggling the enable
 * flag, and the per-property error store read through expressionError. The fixture gives a null
 * layer whose rotation holds a disabled expression, and a text layer whose anchor grouping
 * property is not animatable. The tests check undo labels, which edits are refused for missing or
 * non-animatable targets, and when a stored error is cleared. They also check that the
 * expressionErrorChanged signal fires once per clearing, including for edits that change nothing.
 */
#include "model/document/project.h"

#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"

#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace project_expressions_test {
namespace {

constexpr Id kComp = 1;
constexpr Id kNull = 10;
constexpr Id kText = 11;

const QString kWiggle = QStringLiteral("wiggle(2, 30)");

// Opacity on the null layer starts with no expression text and with its flag enabled, as the
// "enable enabled" no-op case relies on.
PropertyRef opacityRef()
{
    return {kComp, kNull, QStringLiteral("transform.opacity")};
}

// An enumeration, which the schema makes not animatable.
PropertyRef groupingRef()
{
    return {kComp, kText, QStringLiteral("text.moreOptions.anchorPointGrouping")};
}

// Null 10 has an expression on its rotation, switched off; text layer 11 has none.
ProjectSnapshot expressionFixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(kComp, QStringLiteral("Main"));
    Layer null = test::makeTestLayer(LayerTypeNull, kNull, 0, QStringLiteral("Null"));
    // The rotation is edited in place before the layer is added, so the fixture's snapshot already
    // holds the expression.
    Property* rotation = null.property(QStringLiteral("transform.rotation"));
    rotation->expression = QStringLiteral("time * 90");
    rotation->expressionEnabled = false;
    builder.addLayer(kComp, null);
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeText, kText, 0, QStringLiteral("Title")));
    return builder.snapshot();
}

class ProjectExpressionsTest : public ::testing::Test
{
protected:
    void SetUp() override { project.reset(expressionFixture()); }

    // Reads through the current snapshot on every call, so it reflects the latest edit or undo.
    const Property* property(const PropertyRef& ref) const { return project.snapshot().property(ref); }

    Project project;
};

TEST_F(ProjectExpressionsTest, SetExpressionStoresTextAsGivenInOneUndoStep)
{
    // Neither trimmed nor checked: evaluation reports bad syntax later.
    const QString text = QStringLiteral("  value * (  \n");
    ASSERT_TRUE(project.setExpression(opacityRef(), text));
    EXPECT_EQ(property(opacityRef())->expression, text);
    // The text is stored exactly as given, spaces and newline included.
    EXPECT_TRUE(property(opacityRef())->expressionEnabled);
    EXPECT_EQ(project.undoText(), QStringLiteral("Set Expression"));
    EXPECT_EQ(project.lastError(), QString());

    ASSERT_TRUE(project.undo());
    EXPECT_EQ(property(opacityRef())->expression, QString());
}

TEST_F(ProjectExpressionsTest, RemovingADisabledExpressionLeavesItEnabled)
{
    const PropertyRef rotation{kComp, kNull, QStringLiteral("transform.rotation")};
    // An empty text removes the expression, which gives the label "Remove Expression"; the removal
    // also sets the flag back to enabled.
    ASSERT_TRUE(project.setExpression(rotation, QString()));
    EXPECT_EQ(property(rotation)->expression, QString());
    EXPECT_TRUE(property(rotation)->expressionEnabled);
    EXPECT_EQ(project.undoText(), QStringLiteral("Remove Expression"));

    // Undo restores both the text and the disabled flag, because they belong to one step.
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(property(rotation)->expression, QStringLiteral("time * 90"));
    EXPECT_FALSE(property(rotation)->expressionEnabled);
}

TEST_F(ProjectExpressionsTest, EnableFlagLabelsAndWorksWithoutText)
{
    // Counting the steps shows that each flag change is its own undo step.
    const qsizetype steps = project.historyLabels().size();
    // The flag has no check of its own: a property without text takes it too.
    ASSERT_TRUE(project.setExpressionEnabled(opacityRef(), false));
    EXPECT_FALSE(property(opacityRef())->expressionEnabled);
    EXPECT_EQ(property(opacityRef())->expression, QString());
    EXPECT_EQ(project.undoText(), QStringLiteral("Disable Expression"));

    ASSERT_TRUE(project.setExpressionEnabled(opacityRef(), true));
    EXPECT_TRUE(property(opacityRef())->expressionEnabled);
    EXPECT_EQ(project.undoText(), QStringLiteral("Enable Expression"));
    EXPECT_EQ(project.historyLabels().size(), steps + 2);

    // Not animatable does not matter for the flag.
    ASSERT_TRUE(project.setExpressionEnabled(groupingRef(), false));
    EXPECT_FALSE(property(groupingRef())->expressionEnabled);
}

TEST_F(ProjectExpressionsTest, NonAnimatablePropertyRefusesTextButAcceptsRemoval)
{
    ASSERT_FALSE(property(groupingRef())->meta().animatable);
    // The stored error is set before history is captured, so the later comparison shows that the
    // accepted removal added no step.
    project.setExpressionError(groupingRef(), QStringLiteral("old"));
    const QStringList history = project.historyLabels();
    QSignalSpy changed(&project, &Project::changed);

    EXPECT_FALSE(project.setExpression(groupingRef(), kWiggle));
    EXPECT_EQ(project.lastError(), QStringLiteral("'text.moreOptions.anchorPointGrouping' cannot have an expression."));
    EXPECT_EQ(property(groupingRef())->expression, QString());
    EXPECT_EQ(project.expressionError(groupingRef()), QStringLiteral("old")); // a refusal keeps the error

    // Removal is accepted because the text is already empty, so nothing changes: there is no
    // history step and no changed signal, yet the stored error is cleared.
    EXPECT_TRUE(project.setExpression(groupingRef(), QString()));
    EXPECT_EQ(project.lastError(), QString());
    EXPECT_EQ(project.expressionError(groupingRef()), QString());
    EXPECT_EQ(project.historyLabels(), history);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ProjectExpressionsTest, MissingTargetsAreRefusedAndKeepTheStoredError)
{
    struct Case
    {
        const char* name;
        PropertyRef ref;
        QString message;
    };
    const QList<Case> cases = {
        {"composition",
         {7, kNull, QStringLiteral("transform.opacity")},
         QStringLiteral("Composition 7 does not exist.")},
        {"layer",
         {kComp, 99, QStringLiteral("transform.opacity")},
         QStringLiteral("Layer 99 does not exist in composition 1.")},
        {"path",
         {kComp, kNull, QStringLiteral("transform.nope")},
         QStringLiteral("Layer \"Null\" has no property 'transform.nope'.")},
    };
    // Each missing target is tried with all three operations: setting text, removing text and
    // toggling the flag.
    const std::function<bool(const PropertyRef&)> operations[] = {
        [&](const PropertyRef& ref) { return project.setExpression(ref, kWiggle); },
        [&](const PropertyRef& ref) { return project.setExpression(ref, QString()); },
        [&](const PropertyRef& ref) { return project.setExpressionEnabled(ref, false); },
    };
    for (const Case& c : cases) {
        for (const auto& operation : operations) {
            SCOPED_TRACE(c.name);
            // The error store accepts a reference to a target that does not exist, which lets the
            // test check that the refusal leaves the error in place.
            project.setExpressionError(c.ref, QStringLiteral("old"));
            QSignalSpy changed(&project, &Project::changed);
            EXPECT_FALSE(operation(c.ref));
            EXPECT_EQ(project.lastError(), c.message);
            EXPECT_EQ(project.expressionError(c.ref), QStringLiteral("old"));
            EXPECT_EQ(changed.count(), 0);
            // No case succeeds and the loop never resets, so the history stays empty throughout.
            EXPECT_FALSE(project.canUndo());
        }
    }
}

TEST_F(ProjectExpressionsTest, SuccessfulEditsClearTheStoredErrorOnce)
{
    struct Case
    {
        const char* name;
        std::function<bool(Project&)> edit;
    };
    const QList<Case> cases = {
        {"set", [](Project& p) { return p.setExpression(opacityRef(), kWiggle); }},
        {"disable after a failed evaluation", [](Project& p) { return p.setExpressionEnabled(opacityRef(), false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the project so the error set by one case cannot carry into the next.
        project.reset(expressionFixture());
        project.setExpressionError(opacityRef(), QStringLiteral("ReferenceError: foo is not defined"));
        project.setExpressionError(groupingRef(), QStringLiteral("other property"));
        QSignalSpy errors(&project, &Project::expressionErrorChanged);

        ASSERT_TRUE(c.edit(project));
        EXPECT_EQ(project.expressionError(opacityRef()), QString());
        EXPECT_EQ(project.expressionError(groupingRef()), QStringLiteral("other property"));
        ASSERT_EQ(errors.count(), 1);
        // The signal carries the property reference first and the new error text second; here the
        // text is empty because the error was cleared.
        EXPECT_EQ(errors.at(0).at(0).value<PropertyRef>(), opacityRef());
        EXPECT_EQ(errors.at(0).at(1).toString(), QString());
    }
}

// An edit equal to the current state: true, no history entry, no change signal, and the error still goes.
TEST_F(ProjectExpressionsTest, EditsThatChangeNothingStillClearTheError)
{
    const PropertyRef rotation{kComp, kNull, QStringLiteral("transform.rotation")};
    struct Case
    {
        const char* name;
        PropertyRef ref;
        std::function<bool(Project&)> edit;
    };
    const QList<Case> cases = {
        {"same text", rotation, [&](Project& p) { return p.setExpression(rotation, QStringLiteral("time * 90")); }},
        {"remove absent text", opacityRef(), [](Project& p) { return p.setExpression(opacityRef(), QString()); }},
        {"disable disabled", rotation, [&](Project& p) { return p.setExpressionEnabled(rotation, false); }},
        {"enable enabled", opacityRef(), [](Project& p) { return p.setExpressionEnabled(opacityRef(), true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.reset(expressionFixture());
        project.setExpressionError(c.ref, QStringLiteral("old"));
        const QStringList history = project.historyLabels();
        const ProjectSnapshot before = project.snapshot();
        QSignalSpy changed(&project, &Project::changed);
        QSignalSpy errors(&project, &Project::expressionErrorChanged);

        EXPECT_TRUE(c.edit(project));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(project.historyLabels(), history);
        EXPECT_FALSE(project.canUndo());
        // The pointers are equal, so the property object in the snapshot was not replaced.
        EXPECT_EQ(project.snapshot().property(c.ref), before.property(c.ref)); // nothing republished
        EXPECT_EQ(project.expressionError(c.ref), QString());
        EXPECT_EQ(errors.count(), 1);
    }
}

TEST_F(ProjectExpressionsTest, EditInsideABatchJoinsItsStep)
{
    // Edits between beginBatch and endBatch share one undo step, which takes the batch's label.
    project.beginBatch(QStringLiteral("Rig"));
    ASSERT_TRUE(project.setExpression(opacityRef(), kWiggle));
    ASSERT_TRUE(project.setExpressionEnabled(opacityRef(), false));
    ASSERT_TRUE(project.endBatch());
    EXPECT_EQ(project.undoText(), QStringLiteral("Rig"));
    EXPECT_EQ(property(opacityRef())->expression, kWiggle);
    EXPECT_FALSE(property(opacityRef())->expressionEnabled);
}

} // namespace
} // namespace project_expressions_test
} // namespace qv::model
