/*
 * Tests SearchField's reporting. searchChanged carries the text and the chosen field index. It
 * fires after a pause in typing, at once on Return, or through commitSearch, and never for text
 * set from code. It is also skipped when the text equals the last reported text, which starts out
 * empty. Escape clears the text first and is passed on to the dialog only when the field is
 * already empty. The placeholder and the field menu work together to name and switch the searched
 * field.
 */
#include "ui/kit/search_field.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

struct SearchFieldTest : ::testing::Test
{
    // The field is shown and given focus so that QTest key clicks go to it as they would for a
    // user.
    SearchFieldTest()
    {
        field = new SearchField(&window);
        window.show();
        field->setFocus();
    }

    QWidget window;
    SearchField* field;
};

TEST_F(SearchFieldTest, quickTypingReportsOnceAfterThePause)
{
    QSignalSpy searched(field, &SearchField::searchChanged);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_EQ(searched.count(), 0);
    // wait runs the event loop, so the pause timer can fire. 3000 ms is only an upper limit, not
    // the expected delay.
    ASSERT_TRUE(searched.wait(3000));
    // Generous bounds: the delay is 250 ms after the last key.
    EXPECT_GE(clock.elapsed(), 200);
    QTest::qWait(300);
    ASSERT_EQ(searched.count(), 1);
    EXPECT_EQ(searched.at(0).at(0).toString(), QStringLiteral("ab"));
    // The second argument is the field index, 0 while no other field has been chosen.
    EXPECT_EQ(searched.at(0).at(1).toInt(), 0);

    // Back to what was reported: nothing new to say.
    QTest::keyClick(field, Qt::Key_C);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::qWait(500);
    // After "c" and a backspace the text is "ab" again, the last reported text, so even after 500
    // ms nothing new is emitted.
    EXPECT_EQ(searched.count(), 1);
}

TEST_F(SearchFieldTest, returnCommitsAtOnceAndOnlyOnce)
{
    QSignalSpy searched(field, &SearchField::searchChanged);
    // A 60-second delay keeps the timer from ever firing here, so any report must come from
    // Return.
    field->setSearchDelay(60000);
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::keyClick(field, Qt::Key_Return);
    // The second Return finds the text equal to the last report and emits nothing.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(searched.count(), 1);
    EXPECT_EQ(searched.at(0).at(0).toString(), QStringLiteral("x"));
}

TEST_F(SearchFieldTest, textFromCodeShowsTheClearActionButReportsNothing)
{
    QSignalSpy searched(field, &SearchField::searchChanged);
    EXPECT_FALSE(field->clearAction()->isVisible());
    field->setText(QStringLiteral("layer"));
    EXPECT_TRUE(field->clearAction()->isVisible());
    QTest::qWait(400);
    // Setting the text from code emits nothing, even after 400 ms, which is longer than the 250 ms
    // pause.
    EXPECT_EQ(searched.count(), 0);

    field->clearAction()->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(field->clearAction()->isVisible());
    // The last reported text was empty already.
    EXPECT_EQ(searched.count(), 0);
    field->setText(QStringLiteral("layer"));
    field->commitSearch();
    field->clearAction()->trigger();
    // commitSearch reports "layer" at once. Clearing afterwards then differs from that report, so
    // it emits a second signal with empty text.
    ASSERT_EQ(searched.count(), 2);
    EXPECT_EQ(searched.at(1).at(0).toString(), QString());
}

TEST(SearchField, escapeClearsTextThenGoesOnToTheDialog)
{
    QDialog dialog;
    auto* field = new SearchField(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(field);
    dialog.show();
    field->setFocus();
    QSignalSpy searched(field, &SearchField::searchChanged);
    QSignalSpy rejected(&dialog, &QDialog::rejected);

    QTest::keyClicks(field, QStringLiteral("abc"));
    // The first Escape only clears the field and is not passed to the dialog.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
    // Cleared before the pause ended: the empty text equals the last report.
    EXPECT_EQ(searched.count(), 0);

    // With the field already empty, Escape goes on to the dialog, which rejects and hides.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SearchFieldTest, placeholderNamesTheChosenField)
{
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Search"));
    field->setPlaceholder(QStringLiteral("Search effects"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search effects"));
    EXPECT_EQ(field->placeholderBase(), QStringLiteral("Search effects"));
    field->setFieldNames({QStringLiteral("Name"), QStringLiteral("Comment")});
    // Once field names are set, the placeholder becomes the base text, a colon, and the current
    // field's name.
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search: Name"));
}

TEST_F(SearchFieldTest, fieldMenuSwitchesTheFieldAndReportsTheSameText)
{
    field->setFieldNames({QStringLiteral("Name"), QStringLiteral("Comment")});
    field->setText(QStringLiteral("abc"));
    QSignalSpy fields(field, &SearchField::fieldChanged);
    QSignalSpy searched(field, &SearchField::searchChanged);

    QStringList offered;
    bool wasChecked = false;
    // A zero-delay timer runs inside the popup menu's own event loop, which the Alt+Down key click
    // below opens and blocks in. The timer reads the offered actions, picks the second one and
    // confirms it with Return. If no menu is open it does nothing, and the expectations below then
    // fail.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            offered.append(action->text());
        wasChecked = menu->actions().value(0) && menu->actions()[0]->isChecked();
        menu->setActiveAction(menu->actions()[1]);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);

    EXPECT_EQ(offered, (QStringList{QStringLiteral("Name"), QStringLiteral("Comment")}));
    // The menu marks the current field, index 0, as checked.
    EXPECT_TRUE(wasChecked);
    ASSERT_EQ(fields.count(), 1);
    EXPECT_EQ(fields.at(0).at(0).toInt(), 1);
    ASSERT_EQ(searched.count(), 1);
    EXPECT_EQ(searched.at(0).at(0).toString(), QStringLiteral("abc"));
    // Switching the field reports the unchanged text again with the new index 1, because the
    // search now means something different.
    EXPECT_EQ(searched.at(0).at(1).toInt(), 1);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search: Comment"));
}

} // namespace
