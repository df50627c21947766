/*
 * Exercises ColorButton with the ColorPicker it opens in a popup frame: opening it, closing it by
 * key, by hiding or closing the frame or by deleting the button, and what each does to the
 * button's colour, its editingStarted, colorChanged and editingFinished signals and the shared
 * recentColors list. The fixture shows a button of colour (10, 20, 30) in its own window and
 * empties recentColors, putting the saved list back in TearDown so tests don't leak picks into
 * each other. ButtonSpies records the three signals, and changes() turns each colorChanged
 * argument into a QRgb for list comparison. The placement test calls the static popupPosition with
 * fixed rectangles and needs no widget.
 */
#include "ui/kit/color_button.h"

#include "ui/kit/color_picker.h"
#include "ui/kit/color_picker_p.h"
#include "ui/kit/recent_colors.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

// A shown button in its own window, the recent colours emptied for the test and put back after.
class ColorButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global list is saved here and restored in TearDown, which also runs after a failed
        // assertion.
        m_savedRecent = recentColors();
        recentColors().clear();
        button = new ColorButton(QColor(10, 20, 30), &window);
        button->move(20, 20);
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { recentColors() = m_savedRecent; }

    ColorPicker* open()
    {
        // picker() is read right after opening; tests check it against null before using it.
        button->openPopup();
        return button->picker();
    }

    // The open popup's frame, null while closed.
    QFrame* popupFrame() const
    {
        // The picker's top-level window is the popup frame; qobject_cast yields null if that
        // window is not a QFrame.
        return button->picker() ? qobject_cast<QFrame*>(button->picker()->window()) : nullptr;
    }

    QWidget window;
    ColorButton* button = nullptr;

private:
    QList<QColor> m_savedRecent;
};

struct ButtonSpies
{
    explicit ButtonSpies(ColorButton* button)
        : started(button, &ColorButton::editingStarted), changed(button, &ColorButton::colorChanged),
          finished(button, &ColorButton::editingFinished)
    {
    }
    QList<QRgb> changes() const
    {
        QList<QRgb> list;
        // Each recorded emission is a list of arguments; the first holds the new QColor.
        for (const auto& args : changed)
            list.append(args.first().value<QColor>().rgba());
        return list;
    }
    QSignalSpy started;
    QSignalSpy changed;
    QSignalSpy finished;
};

TEST_F(ColorButtonTest, escapeUndoesThePopupsChangesAsOneEdit)
{
    ButtonSpies spies(button);
    ColorPicker* picker = open();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(button->isPopupOpen());
    // Opening focuses the square and records the button's colour as the picker's previous colour.
    EXPECT_TRUE(picker->square()->hasFocus());
    EXPECT_EQ(picker->previousColor().rgba(), QColor(10, 20, 30).rgba());

    // Two separate edits of the picker are one edit of the button.
    QTest::keyClick(picker->square(), Qt::Key_Right);
    // Finishing the picker's own edit does not finish the button's: the button reports one start,
    // two changes and no finish until the popup closes.
    picker->finishEditing();
    QTest::keyClick(picker->square(), Qt::Key_Up);
    EXPECT_EQ(spies.started.count(), 1);
    EXPECT_EQ(spies.changed.count(), 2);
    EXPECT_EQ(spies.finished.count(), 0);

    // Escape emits a third change back to the opening colour, closes the single edit and still
    // puts that colour at the front of the recent list.
    QTest::keyClick(picker->square(), Qt::Key_Escape);
    EXPECT_FALSE(button->isPopupOpen());
    EXPECT_EQ(button->color().rgba(), QColor(10, 20, 30).rgba());
    ASSERT_EQ(spies.changed.count(), 3);
    EXPECT_EQ(spies.changes().last(), QColor(10, 20, 30).rgba());
    EXPECT_EQ(spies.started.count(), 1);
    EXPECT_EQ(spies.finished.count(), 1);
    ASSERT_FALSE(recentColors().isEmpty());
    EXPECT_EQ(recentColors().first().rgba(), QColor(10, 20, 30).rgba());
}

TEST_F(ColorButtonTest, closingAnUnchangedPopupEmitsAndRemembersNothing)
{
    const struct
    {
        const char* how;
        Qt::Key key;
    } closings[] = {{"Escape", Qt::Key_Escape}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}};
    ButtonSpies spies(button);
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.how);
        ColorPicker* picker = open();
        ASSERT_NE(picker, nullptr);
        QTest::keyClick(picker->square(), closing.key);
        EXPECT_FALSE(button->isPopupOpen());
    }
    // Hidden for another cause, as by a click outside.
    open();
    // Hiding the frame directly counts as closing the popup.
    popupFrame()->hide();
    EXPECT_FALSE(button->isPopupOpen());
    // Across all four closings nothing was emitted and no colour was remembered.
    EXPECT_EQ(spies.started.count() + spies.changed.count() + spies.finished.count(), 0);
    EXPECT_TRUE(recentColors().isEmpty());
}

TEST_F(ColorButtonTest, returnInTheHexBoxAppliesAndClosesKeepingTheColour)
{
    ButtonSpies spies(button);
    ColorPicker* picker = open();
    ASSERT_NE(picker, nullptr);
    QLineEdit* hex = picker->hexBox();
    hex->setFocus();
    hex->selectAll();
    // selectAll makes the typed text replace the box's content; Return applies it and closes,
    // giving one opaque change 0xff1fb8a6.
    QTest::keyClicks(hex, QStringLiteral("#1fb8a6"));
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_FALSE(button->isPopupOpen());
    EXPECT_EQ(button->color().rgba(), 0xff1fb8a6u);
    EXPECT_EQ(spies.changes(), QList<QRgb>{0xff1fb8a6u});
    EXPECT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(recentColors().first().rgba(), 0xff1fb8a6u);
}

TEST_F(ColorButtonTest, aPopupHiddenByAClickOutsideKeepsTheColour)
{
    ButtonSpies spies(button);
    ColorPicker* picker = open();
    picker->applyColor(QColor(200, 0, 0));
    QPointer<QFrame> frame = popupFrame();
    ASSERT_FALSE(frame.isNull());
    // The applied (200, 0, 0), 0xffc80000, survives the close, which also ends the edit.
    frame->close();
    EXPECT_FALSE(button->isPopupOpen());
    EXPECT_EQ(button->color().rgba(), 0xffc80000u);
    EXPECT_EQ(spies.changed.count(), 1);
    EXPECT_EQ(spies.finished.count(), 1);
    // The frame goes with its picker; the next opening builds a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    ColorPicker* second = open();
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(second->color().rgba(), 0xffc80000u);
    EXPECT_EQ(second->recent().first().rgba(), 0xffc80000u);
}

TEST_F(ColorButtonTest, thirteenDistinctPicksKeepTheTwelveNewest)
{
    // Picks (100, 0, 0) to (112, 0, 0); the list keeps twelve, newest first, so 112 leads, 101
    // ends it and 100 is dropped.
    for (int i = 0; i < 13; ++i) {
        ColorPicker* picker = open();
        ASSERT_NE(picker, nullptr);
        picker->applyColor(QColor(100 + i, 0, 0));
        QTest::keyClick(picker->square(), Qt::Key_Return);
    }
    ASSERT_EQ(recentColors().size(), 12);
    EXPECT_EQ(recentColors().first().rgba(), QColor(112, 0, 0).rgba());
    EXPECT_EQ(recentColors().last().rgba(), QColor(101, 0, 0).rgba());
    // The popup shows them in its recent row.
    ColorPicker* picker = open();
    EXPECT_EQ(picker->recent(), recentColors());
    QTest::keyClick(picker->square(), Qt::Key_Escape);
}

TEST_F(ColorButtonTest, noneAllowedShowsTheNoneButtonAndPaintsTheCrossedSwatch)
{
    button->setNoneAllowed(true);
    ButtonSpies spies(button);
    ColorPicker* picker = open();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->noneButton()->isVisible());
    QTest::mouseClick(picker->noneButton(), Qt::LeftButton);
    ASSERT_EQ(spies.changed.count(), 1);
    // An invalid QColor is how the signal reports no colour.
    EXPECT_FALSE(spies.changed.first().first().value<QColor>().isValid());
    EXPECT_FALSE(button->color().isValid());
    QTest::keyClick(picker->square(), Qt::Key_Return);
    EXPECT_EQ(spies.finished.count(), 1);
    // No colour is nothing to remember.
    EXPECT_TRUE(recentColors().isEmpty());

    button->resize(36, 18);
    button->clearFocus();
    // The grab is read at logical coordinates by scaling them with the image's device pixel ratio.
    const QImage image = button->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    // These points lie off the diagonal and show the input fill.
    EXPECT_EQ(at(5, 4), Theme::color(Theme::input));
    EXPECT_EQ(at(30, 13), Theme::color(Theme::input));
    // The diagonal runs from the bottom-left to the top-right corner of the inner swatch.
    const QColor error = Theme::color(Theme::error);
    // (18, 9) is the centre of the 36 × 18 button; its red and green distance from the error
    // colour must stay under 120, leaving room for antialiasing.
    const QColor onLine = at(18, 9);
    EXPECT_LT(std::abs(onLine.red() - error.red()) + std::abs(onLine.green() - error.green()), 120);
}

TEST_F(ColorButtonTest, setColorIsSilentAndRefusesNoColourUnlessAllowed)
{
    ButtonSpies spies(button);
    // While no colour is not allowed, setColor ignores an invalid colour.
    button->setColor(QColor());
    EXPECT_EQ(button->color().rgba(), QColor(10, 20, 30).rgba());
    ColorPicker* picker = open();
    // setColor, setNoneAllowed and setAlphaEnabled reach an open picker at once, and none of them
    // emits.
    button->setColor(QColor(1, 2, 3));
    EXPECT_EQ(picker->color().rgba(), QColor(1, 2, 3).rgba());
    button->setNoneAllowed(true);
    EXPECT_TRUE(picker->noneAllowed());
    button->setColor(QColor());
    EXPECT_TRUE(picker->isNone());
    button->setAlphaEnabled(true);
    EXPECT_TRUE(picker->alphaEnabled());
    EXPECT_EQ(spies.started.count() + spies.changed.count() + spies.finished.count(), 0);
    QTest::keyClick(picker->square(), Qt::Key_Escape);
}

TEST_F(ColorButtonTest, opensOnceAndNeverWhileDisabled)
{
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->isPopupOpen());
    ColorPicker* first = button->picker();
    // A second openPopup while open keeps the same picker.
    button->openPopup();
    EXPECT_EQ(button->picker(), first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After deferred deletes the button has one direct child frame, so no second popup was built.
    EXPECT_EQ(button->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    QTest::keyClick(first->square(), Qt::Key_Escape);

    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    // Disabled, neither a click nor openPopup opens the popup.
    button->openPopup();
    EXPECT_FALSE(button->isPopupOpen());
}

TEST_F(ColorButtonTest, escapeWhileSamplingEndsOnlyTheSampling)
{
    ButtonSpies spies(button);
    ColorPicker* picker = open();
    // The eyedropper button starts sampling the screen.
    picker->eyedropperButton()->click();
    ASSERT_TRUE(picker->isSampling());
    // The picker holds the keyboard, so Escape reaches it and not the popup.
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(picker->isSampling());
    EXPECT_TRUE(button->isPopupOpen());
    // Closing the popup while sampling lets go of the grabs.
    picker->eyedropperButton()->click();
    // Closing the frame while sampling releases the mouse and keyboard grabs, and sampling emits
    // none of the edit signals.
    popupFrame()->close();
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(spies.started.count() + spies.changed.count() + spies.finished.count(), 0);
}

TEST_F(ColorButtonTest, destroyingTheButtonTakesAnOpenPopupWithIt)
{
    ColorPicker* picker = open();
    picker->applyColor(QColor(0, 0, 200));
    QPointer<QFrame> frame = popupFrame();
    ButtonSpies spies(button);
    // Deleting the button removes its frame at once, without a deferred delete, and the pending
    // change from applyColor gets no finish.
    delete button;
    button = nullptr;
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(spies.finished.count(), 0);
}

TEST(ColorButtonPlacement, popupSitsBelowOrAboveWithinTheAvailableArea)
{
    // Below means 2 pixels under the button's lower edge: 100 + 18 + 2 = 120. Above ends 2 pixels
    // over its top: 600 − 2 − 300 = 298, since 618 + 2 + 300 would pass 800. At the right edge x
    // becomes the area's right(), 999, minus 240, giving 759; with room neither below nor above,
    // the popup goes to the area's top.
    const QRect available(0, 0, 1000, 800);
    const QSize popup(240, 300);
    const struct
    {
        const char* where;
        QRect button;
        QPoint expected;
    } cases[] = {
        {"room below", QRect(100, 100, 36, 18), QPoint(100, 120)},
        {"near the bottom: above", QRect(100, 600, 36, 18), QPoint(100, 298)},
        {"near the right edge", QRect(900, 100, 36, 18), QPoint(759, 120)},
        {"past the left edge", QRect(-50, 100, 36, 18), QPoint(0, 120)},
        {"no room either way: at the top", QRect(100, 200, 36, 600), QPoint(100, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(ColorButton::popupPosition(c.button, popup, available), c.expected);
    }
    // A popup wider than the area keeps to its left edge.
    EXPECT_EQ(ColorButton::popupPosition(QRect(500, 100, 36, 18), QSize(1200, 100), available), QPoint(0, 120));
}

} // namespace
