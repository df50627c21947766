/*
 * Tests how the timeline controller handles expressions: opening and closing the expression
 * editor, committing text, reporting errors, quoting names as script literals, building pick-whip
 * reference texts and classifying property paths. Each test runs on the sample project from the
 * shared timeline fixture and drives the controller directly. Results are checked in the project
 * snapshot, the undo history and the status messages the fixture records. Paths inside a layer are
 * plain strings such as "transform.opacity" or "effects/<id>/<param>", paired with a composition
 * and a layer id in a PropertyRef.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/vocabulary.h"
#include "render/expressions/expression_engine.h"
#include "support/timeline_fixture.h"
#include "ui/timeline/timeline_paths.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace timeline_expressions_test {
namespace {

using namespace qv;
using model::Id;
using model::PropertyRef;

// Fixture for the expression tests, adding shortcuts onto the shared timeline fixture's sample
// project.
class TimelineExpressions : public test::TimelineTest
{
protected:
    // Builds a reference to a property on the sample's plain layer in the main composition, the
    // layer most tests edit.
    PropertyRef plain(const QString& path) const { return {sample.mainComp, sample.plainLayer, path}; }

    // Looks the layer up through the controller and asks the project snapshot for its display
    // name, the same name reference texts quote.
    QString layerName(Id layer) const { return project().snapshot().layerDisplayName(*controller->layerById(layer)); }

    using test::TimelineTest::project;
    // The using line keeps the base's project() overloads visible, and this const overload lets
    // const helpers such as layerName reach the session's project.
    const model::Project& project() const { return *session.project(); }
};

TEST_F(TimelineExpressions, StartingAnEditStoresTheOwnReferenceOnceAndOpensTheTallRow)
{
    const PropertyRef position = plain(QStringLiteral("transform.position"));
    // The history length is taken first, so the check below proves that starting an edit adds
    // exactly one undo entry.
    const int entries = project().historyLabels().size();
    QSignalSpy editChanged(controller.get(), &ui::TimelineController::expressionEditChanged);
    controller->beginExpressionEdit(position);
    // With no expression yet, the edit starts by writing the property's own path as its expression
    // text.
    EXPECT_EQ(project().snapshot().property(position)->expression, QStringLiteral("transform.position"));
    EXPECT_EQ(project().historyLabels().size(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Expression"));
    EXPECT_EQ(controller->expressionEdit(), position);
    EXPECT_EQ(editChanged.size(), 1);
    // While the edit is open, the expression row of this property is expected to be 96 high; after
    // the edit ends it is expected to be 22.
    const int row = controller->rowIndex(sample.plainLayer, position.path, ui::TlRow::Expression);
    ASSERT_NE(row, -1);
    EXPECT_EQ(controller->rows().at(row).height, 96);

    controller->endExpressionEdit();
    EXPECT_TRUE(controller->expressionEdit().path.isEmpty());
    EXPECT_EQ(editChanged.size(), 2);
    const int after = controller->rowIndex(sample.plainLayer, position.path, ui::TlRow::Expression);
    ASSERT_NE(after, -1);
    EXPECT_EQ(controller->rows().at(after).height, 22);
    // A second end with no edit open must not emit expressionEditChanged again, so the spy count
    // stays at 2.
    controller->endExpressionEdit();
    EXPECT_EQ(editChanged.size(), 2);
}

TEST_F(TimelineExpressions, EditsOfOtherCompositionsAndOfStaticPropertiesAreRefused)
{
    const int entries = project().historyLabels().size();
    // The precomp's inner layer is outside the composition the timeline shows, so the edit is
    // refused and no edit path is set.
    controller->beginExpressionEdit(
        {sample.precompItem, sample.precompInnerLayer, QStringLiteral("transform.opacity")});
    EXPECT_TRUE(controller->expressionEdit().path.isEmpty());

    QString fixedPath;
    QString fixedName;
    // Finds the first property on the shape layer whose meta marks it as not animatable, along
    // with its display name, for the refusal message.
    model::forEachProperty(*controller->layerById(sample.shapeLayer),
                           [&](const QString& path, const model::Property& property) {
                               if (fixedPath.isEmpty() && !property.meta().animatable) {
                                   fixedPath = path;
                                   fixedName = property.meta().displayName;
                               }
                           });
    ASSERT_FALSE(fixedPath.isEmpty());
    controller->beginExpressionEdit({sample.mainComp, sample.shapeLayer, fixedPath});
    EXPECT_TRUE(controller->expressionEdit().path.isEmpty());
    // The refused edit reports one status naming the property, and the undo history stays as it
    // was.
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("%1 cannot have an expression.").arg(fixedName)});
    EXPECT_EQ(project().historyLabels().size(), entries);
}

TEST_F(TimelineExpressions, CommitsKeepTheTextAndTheErrorUntilCorrected)
{
    const PropertyRef opacity = plain(QStringLiteral("transform.opacity"));
    // An incomplete sum fails to commit, but the text is still stored and the error is kept both
    // in the controller and in the project.
    EXPECT_FALSE(controller->commitExpression(opacity, QStringLiteral("1 +")));
    EXPECT_EQ(project().snapshot().property(opacity)->expression, QStringLiteral("1 +"));
    const QString error = controller->expressionError(opacity);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(project().expressionError(opacity), error);
    ASSERT_EQ(recorded.statuses.size(), 1);
    EXPECT_EQ(recorded.statuses.first(), QStringLiteral("Expression error: %1").arg(error));

    // A valid value clears the stored error; text of only spaces and a null string both count as
    // removing the expression.
    EXPECT_TRUE(controller->commitExpression(opacity, QStringLiteral("50")));
    EXPECT_TRUE(controller->expressionError(opacity).isEmpty());
    EXPECT_TRUE(controller->commitExpression(opacity, QStringLiteral("   ")));
    EXPECT_TRUE(controller->commitExpression(opacity, QString()));
    EXPECT_TRUE(project().snapshot().property(opacity)->expression.isEmpty());
    // The last commit emptied the expression, so the undo label reads as a removal rather than a
    // set.
    EXPECT_EQ(project().undoText(), QStringLiteral("Remove Expression"));
}

TEST_F(TimelineExpressions, ErrorsNameTheirLineWhenTheEngineKnowsIt)
{
    const QString text = QStringLiteral("var a = 1;\nvar b = 2;\nvar c = ;");
    const render::SyntaxCheck check = controller->expressionEngine()->checkSyntax(text);
    ASSERT_FALSE(check.ok);
    ASSERT_EQ(check.line, 3);
    // checkExpression returns the engine's message with " (line N)" added when a line is known;
    // text of only whitespace yields no error.
    EXPECT_EQ(controller->checkExpression(text), check.message + QStringLiteral(" (line 3)"));
    EXPECT_TRUE(controller->checkExpression(QStringLiteral("  \n ")).isEmpty());
}

TEST_F(TimelineExpressions, QuotedNamesAreLiteralsTheEngineAccepts)
{
    const QString tricky = QStringLiteral("a\"b\"cdef");
    // The name a"b"cdef has 8 characters; each of its two quotes gains a backslash (+2) and the
    // literal is wrapped in quotes (+2), giving 12.
    EXPECT_EQ(ui::TimelineController::quoteString(tricky), QStringLiteral("\"a\\\"b\\\"cdef\""));
    EXPECT_EQ(ui::TimelineController::quoteString(tricky).size(), 12);
    EXPECT_EQ(ui::TimelineController::quoteString(QStringLiteral("a\\b")), QStringLiteral("\"a\\\\b\""));
    // Each name holds a character that would break a naive literal: a newline, a tab, a carriage
    // return, U+2028, or a backslash followed by a quote. Every quoted form must still parse
    // inside a small script.
    for (const QString& name : {QStringLiteral("two\nlines"), QStringLiteral("tab\there"), QStringLiteral("cr\r"),
                                QString(QChar(0x2028)) + QStringLiteral("x"), QStringLiteral("back\\slash\"")}) {
        const QString expression =
            QStringLiteral("var n = %1; n.length").arg(ui::TimelineController::quoteString(name));
        EXPECT_TRUE(controller->checkExpression(expression).isEmpty()) << expression.toStdString();
    }
}

TEST_F(TimelineExpressions, PickWhipTextsReachLayersAndProperties)
{
    // Adds a mask named Edge to the solid layer and a named effect to the plain layer, so both
    // kinds of pick-whip text can be checked.
    const Id maskId =
        project().addMaskFromPath(sample.mainComp, sample.solidLayer, model::PathShape::fromRect(QRectF(0, 0, 10, 10)),
                                  QStringLiteral("Edge"), model::MaskMode(1));
    ASSERT_NE(maskId, 0);
    const Id effectId = project().addEffect(sample.mainComp, sample.plainLayer, QStringLiteral("fy.gaussianBlur"), -1);
    ASSERT_NE(effectId, 0) << project().lastError().toStdString();
    ASSERT_TRUE(project().setEffectName(sample.mainComp, sample.plainLayer, effectId, QStringLiteral("Soft")));
    const model::Effect* effect = controller->layerById(sample.plainLayer)->effectById(effectId);
    ASSERT_NE(effect, nullptr);
    ASSERT_FALSE(effect->params.isEmpty());
    const model::Property& parameter = effect->params.first();
    const QString parameterPath = QStringLiteral("effects/%1/%2").arg(effectId).arg(parameter.id());

    // Shorthand for the controller's quoting, so the expected texts quote names exactly as the
    // controller does.
    const auto q = [](const QString& s) { return ui::TimelineController::quoteString(s); };
    const QString solid = layerName(sample.solidLayer);
    const struct
    {
        PropertyRef ref;
        QString text;
    } cases[] = {
        {plain(QStringLiteral("transform.position")), QStringLiteral("transform.position")},
        {{sample.mainComp, sample.solidLayer, QStringLiteral("transform.opacity")},
         QStringLiteral("thisComp.layer(%1).transform.opacity").arg(q(solid))},
        {{sample.mainComp, sample.solidLayer, QStringLiteral("masks/%1/path").arg(maskId)},
         QStringLiteral("thisComp.layer(%1).mask(%2)(%3)")
             .arg(q(solid), q(QStringLiteral("Edge")), q(QStringLiteral("Mask Path")))},
        {{sample.mainComp, sample.plainLayer, parameterPath},
         QStringLiteral("effect(%1)(%2)").arg(q(QStringLiteral("Soft")), q(parameter.meta().displayName))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(controller->propertyReferenceText(sample.plainLayer, c.ref), c.text) << c.ref.path.toStdString();

    // A layer refers to itself as thisLayer and to any other layer of its composition through
    // thisComp.layer with its quoted display name.
    EXPECT_EQ(controller->layerReferenceText(sample.plainLayer, sample.plainLayer), QStringLiteral("thisLayer"));
    EXPECT_EQ(controller->layerReferenceText(sample.plainLayer, sample.solidLayer),
              QStringLiteral("thisComp.layer(%1)").arg(q(solid)));
    // For a property in another composition the text starts from comp("Pre"). Only its start and
    // end are checked, since the inner layer's name is not looked up here.
    const QString other = controller->propertyReferenceText(
        sample.plainLayer, {sample.precompItem, sample.precompInnerLayer, QStringLiteral("transform.opacity")});
    EXPECT_TRUE(other.startsWith(QStringLiteral("comp(%1).layer(").arg(q(QStringLiteral("Pre")))))
        << other.toStdString();
    EXPECT_TRUE(other.endsWith(QStringLiteral(").transform.opacity"))) << other.toStdString();
}

// Each listed path is paired with the kind number pathKind is expected to return. Longer paths
// such as text.animators/4/selectors/7 are listed before their prefixes, so a deeper path must not
// be taken for its parent.
TEST_F(TimelineExpressions, PathKindsClassifyInTheirOrder)
{
    const struct
    {
        const char* path;
        int kind;
    } cases[] = {
        {"text.animators/4/selectors/7", 5},
        {"text.animators/4", 4},
        {"masks/2/path", 1},
        {"masks", 8},
        {"transform.position", 0},
        {"transform", 10},
        {"effects", 9},
        {"effects/3/radius", 2},
        {"contents", 6},
        {"contents/5/size", 3},
        {"text", 7},
        {"audio", 11},
        {"Masks/2", 0},
    };
    // The capitalised "Masks/2" is expected to yield the same kind as "transform.position", so
    // matching on the path prefix is case-sensitive.
    for (const auto& c : cases)
        EXPECT_EQ(ui::Timeline::pathKind(QString::fromLatin1(c.path)), c.kind) << c.path;
}

} // namespace
} // namespace timeline_expressions_test
