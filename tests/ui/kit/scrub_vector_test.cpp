/*
 * Tests ScrubVector, a row of two or three ScrubValue fields with an optional chain that keeps
 * their proportions. Setters change values, range and the constrained state without emitting
 * anything. Only user actions emit valuesChanged or constrainedChanged, and valuesChanged always
 * carries every value. While constrained, an edit to one field scales the others against the
 * values they had when that edit began. Each scaled value is clamped to the range but kept
 * unrounded.
 */
#include "ui/kit/chain_button.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/scrub_vector.h"

#include "support/widget_input.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;
using namespace qv::test;

TEST(ScrubVector, buildsTwoOrThreeFieldsAndSetsThemSilently)
{
    // A requested count below two gives two fields, and one above three gives three.
    EXPECT_EQ(ScrubVector(1).fields().size(), 2);
    EXPECT_EQ(ScrubVector(5).fields().size(), 3);

    ScrubVector vector(3);
    QSignalSpy changed(&vector, &ScrubVector::valuesChanged);
    QSignalSpy constrained(&vector, &ScrubVector::constrainedChanged);
    // Values beyond the field count are dropped. A shorter list sets only the leading fields and
    // leaves the rest as they were.
    vector.setValues({1, 2, 3, 4});
    EXPECT_EQ(vector.values(), (QList<double>{1, 2, 3}));
    vector.setValues({7});
    EXPECT_EQ(vector.values(), (QList<double>{7, 2, 3}));
    // Indexes outside the fields return 0 instead of failing.
    EXPECT_EQ(vector.value(3), 0.0);
    EXPECT_EQ(vector.value(-1), 0.0);
    vector.setRange(0, 5);
    // Narrowing the range clamps the existing values right away: 7 becomes 5.
    EXPECT_EQ(vector.values(), (QList<double>{5, 2, 3}));
    vector.setConstrained(true);
    EXPECT_TRUE(vector.isConstrained());
    EXPECT_TRUE(vector.chainButton()->isChecked());
    EXPECT_EQ(changed.count() + constrained.count(), 0);
    EXPECT_EQ(vector.fields()[2]->accessibleName(), QStringLiteral("Z"));

    // Clicking the chain is the user's change.
    vector.setConstrained(false);
    // The chain button has to be shown before it can be clicked, since by default it is not
    // visible.
    vector.setConstrainButtonVisible(true);
    const QPointF centre = QRectF(vector.chainButton()->rect()).center();
    drag(vector.chainButton(), {centre});
    ASSERT_EQ(constrained.count(), 1);
    EXPECT_TRUE(constrained.first().first().toBool());
    EXPECT_TRUE(vector.isConstrained());
}

TEST(ScrubVector, aConstrainedDragScalesAgainstTheValuesAtItsStart)
{
    ScrubVector vector(2);
    vector.setConstrained(true);
    vector.setValues({100, 50});
    ScrubValue* x = vector.fields()[0];
    x->resize(60, 20);
    QSignalSpy started(&vector, &ScrubVector::editingStarted);
    QSignalSpy finished(&vector, &ScrubVector::editingFinished);

    press(x, QPointF(5, 10));
    moveTo(x, QPointF(55, 10));
    // The X field moves 50 pixels from 100 to 150, a factor of 1.5 on its starting value, so Y
    // goes from 50 to 75.
    EXPECT_EQ(vector.values(), (QList<double>{150, 75}));
    moveTo(x, QPointF(105, 10));
    // Both values are still scaled from the press-time references 100 and 50: X is 200, a factor
    // of 2, so Y is 100.
    EXPECT_EQ(vector.values(), (QList<double>{200, 100}));
    release(x, QPointF(105, 10));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);

    // The next edit takes new references: Y from 100 to 50 halves X from 200.
    typeInto(vector.fields()[1], QStringLiteral("50"));
    EXPECT_EQ(vector.values(), (QList<double>{100, 50}));
}

TEST(ScrubVector, constrainedEditsKeepProportionsUnroundedWithinEachFieldsBounds)
{
    const struct
    {
        const char* name;
        double x;
        double y;
        const char* typed;
        double minimum;
        double maximum;
        double expectedY;
    } cases[] = {{"from zero the others move by the same amount", 0, 50, "10", -1e9, 1e9, 60},
                 {"proportional, unrounded", 3, 1, "4", -1e9, 1e9, 4.0 / 3},
                 {"clamped by the bounds", 50, 100, "100", 0, 120, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrubVector vector(2);
        vector.setRange(c.minimum, c.maximum);
        vector.setValues({c.x, c.y});
        vector.setConstrained(true);
        QSignalSpy changed(&vector, &ScrubVector::valuesChanged);
        typeInto(vector.fields()[0], QString::fromLatin1(c.typed));
        ASSERT_EQ(changed.count(), 1);
        const QList<double> reported = changed.first().first().value<QList<double>>();
        EXPECT_DOUBLE_EQ(reported.value(0), QString::fromLatin1(c.typed).toDouble());
        EXPECT_DOUBLE_EQ(reported.value(1), c.expectedY);
        EXPECT_EQ(vector.values(), reported);
    }

    ScrubVector shown(2);
    shown.setValues({3, 1});
    shown.setConstrained(true);
    typeInto(shown.fields()[0], QStringLiteral("4"));
    // Only the display is rounded: the stored 4/3 shows as "1.3" with the default single decimal.
    EXPECT_EQ(shown.fields()[1]->displayText(), QStringLiteral("1.3"));
}

TEST(ScrubVector, unconstrainedChangesReportAllValues)
{
    ScrubVector vector(3);
    vector.setValues({1, 2, 3});
    QSignalSpy changed(&vector, &ScrubVector::valuesChanged);
    QTest::keyClick(vector.fields()[1], Qt::Key_Up);
    ASSERT_EQ(changed.count(), 1);
    // The Up key raises only Y from 2 to 3, yet the signal reports all three values.
    EXPECT_EQ(changed.first().first().value<QList<double>>(), (QList<double>{1, 3, 3}));
}

} // namespace
