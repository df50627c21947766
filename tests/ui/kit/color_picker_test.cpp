/*
 * Tests ColorPicker on its own and the free functions around it: hex parsing, the recent-colour
 * list, screen sampling and the painting of the saturation/brightness square, swatches and
 * checkerboard. Most tests build a picker in a fresh window, set a starting colour silently with
 * setColor, attach EditSpies and then act as the user does through keys, typed text, drags and
 * clicks. They check the hue, saturation, brightness and alpha the picker holds, the hex box's
 * text and how many editingStarted, colorChanged and editingFinished signals came. Several tests
 * check that the picker keeps hue and saturation across colours that lose them, such as greys,
 * black or no colour.
 */
#include "ui/kit/color_picker.h"

#include "support/widget_input.h"
#include "ui/kit/color_painting.h"
#include "ui/kit/color_picker_p.h"
#include "ui/kit/recent_colors.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qv::ui;
using qv::test::drag;
using qv::test::press;
using qv::test::sendMouse;
using qv::test::typeInto;

QString hexOf(const QColor& c)
{
    // An invalid colour prints as "invalid" and a valid one as #AARRGGBB, for failure messages.
    return c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("invalid");
}

// Counts the picker's edit signals.
struct EditSpies
{
    explicit EditSpies(ColorPicker* picker)
        : started(picker, &ColorPicker::editingStarted), changed(picker, &ColorPicker::colorChanged),
          finished(picker, &ColorPicker::editingFinished)
    {
    }
    // The sum of all three counts, for checks that nothing at all was emitted.
    int total() const { return int(started.count() + changed.count() + finished.count()); }
    QColor lastColor() const { return changed.isEmpty() ? QColor() : changed.last().first().value<QColor>(); }

    QSignalSpy started;
    QSignalSpy changed;
    QSignalSpy finished;
};

// Replaces the hex box's text with keys and confirms with Return, as the user does.
void typeHex(ColorPicker* picker, const QString& text)
{
    QLineEdit* box = picker->hexBox();
    box->setFocus();
    box->selectAll();
    // Backspace clears the selected text, so an empty string leaves the box empty before Return.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

TEST(ColorPicker, parsesHexTextsAndRefusesTheRest)
{
    const struct
    {
        const char* text;
        QRgb expected; // 0 for refused
    } cases[] = {
        {"#1a8", 0xff11aa88},
        {"1A8F", 0xff11aa88},
        {"  #AABBCC ", 0xffaabbcc},
        {"aabbcc80", 0x80aabbcc},
        {"#0000007f", 0x7f000000},
        {"#12345", 0},
        {"12G", 0},
        {"", 0},
        {"#", 0},
        {"##abc", 0},
        {"abcdefa", 0},
        {"+12345", 0},
        {"ab cd", 0},
        {"#aabbccdd0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Three digits are doubled, as 1a8 to 11aa88; a fourth digit is alpha, eight digits are
        // RRGGBBAA, case does not matter and surrounding spaces are trimmed. Other lengths (0, 5,
        // 7, 9), non-hex digits, a second '#', a sign or an inner space give an invalid colour.
        const QColor color = parseHexColor(QString::fromUtf8(c.text));
        if (c.expected == 0) {
            EXPECT_FALSE(color.isValid()) << hexOf(color).toStdString();
        } else {
            ASSERT_TRUE(color.isValid());
            EXPECT_EQ(color.rgba(), c.expected) << hexOf(color).toStdString();
        }
    }
}

TEST(ColorPicker, hexEntryKeepsTheOpacityForShortFormsAndRestoresTheTextOnRefusal)
{
    const struct
    {
        bool alpha;
        const char* typed;
        QRgb expected; // 0: refused, the colour stays
    } cases[] = {
        {true, "abc", 0x80aabbcc},
        {true, "abc0", 0x80aabbcc},
        {true, "#AABBCC", 0x80aabbcc},
        {true, "aabbcc00", 0x00aabbcc},
        {true, "#12345", 0},
        {true, "12G", 0},
        {true, "", 0},
        {false, "11223344", 0xff112233},
        {false, "abc", 0xffaabbcc},
        {false, "", 0},
    };
    // The picker starts at alpha 128 (0x80). With alpha on, the three, four and six-digit forms
    // keep 0x80, so the fourth digit of "abc0" is ignored, and only eight digits set it; without
    // alpha the colour stays opaque, so "11223344" becomes 0xff112233.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.alpha ? " with alpha" : " without alpha"));
        QWidget window;
        auto* picker = new ColorPicker(&window);
        picker->setAlphaEnabled(c.alpha);
        picker->setColor(QColor(10, 20, 30, 128));
        window.show();
        // (10, 20, 30) is 0A141E and alpha 128 is 80; without alpha the box shows six digits.
        const QString shown = c.alpha ? QStringLiteral("#0A141E80") : QStringLiteral("#0A141E");
        ASSERT_EQ(picker->hexBox()->text(), shown);
        EditSpies spies(picker);

        typeHex(picker, QString::fromUtf8(c.typed));
        if (c.expected == 0) {
            EXPECT_EQ(spies.total(), 0);
            EXPECT_EQ(picker->hexBox()->text(), shown);
            // A refused entry leaves the colour as set: translucent with alpha, opaque without.
            EXPECT_EQ(picker->color().rgba(), c.alpha ? 0x800a141eu : 0xff0a141eu);
            continue;
        }
        EXPECT_EQ(picker->color().rgba(), c.expected) << hexOf(picker->color()).toStdString();
        // A hex entry is one edit of its own.
        EXPECT_EQ(spies.started.count(), 1);
        EXPECT_EQ(spies.changed.count(), 1);
        EXPECT_EQ(spies.finished.count(), 1);
        EXPECT_EQ(spies.lastColor().rgba(), c.expected);
        // Nine characters, #RRGGBBAA, while the colour is translucent, seven otherwise.
        EXPECT_EQ(picker->hexBox()->text().size(), qAlpha(c.expected) < 255 ? 9 : 7);
        EXPECT_FALSE(picker->isEditing());
    }
}

TEST(ColorPicker, typedChannelsThatLoseHueOrSaturationKeepThem)
{
    const struct
    {
        QColor start;
        int value;
        double hue;
        double saturation;
        double brightness;
    } cases[] = {
        // Equal channels: a grey keeps the hue, its saturation is 0.
        {QColor(128, 128, 200), 128, 240, 0, 128 / 255.0},
        // All zero: black keeps hue and saturation.
        {QColor(0, 0, 90), 0, 240, 1, 0},
    };
    for (const auto& c : cases) {
        QWidget window;
        auto* picker = new ColorPicker(&window);
        picker->setColor(c.start);
        window.show();
        EditSpies spies(picker);
        // Typing 128 into Blue of (128, 128, 200) gives an equal grey with undefined hue; the
        // picker keeps 240 from the start, and brightness is 128 / 255 ≈ 0.502. Typing 0 into Blue
        // of (0, 0, 90) gives black, keeping hue 240 and saturation 1.
        typeInto(picker->field(ColorPicker::Blue), QString::number(c.value));
        EXPECT_NEAR(picker->hue(), c.hue, 1e-3);
        EXPECT_NEAR(picker->saturation(), c.saturation, 1e-3);
        EXPECT_NEAR(picker->brightness(), c.brightness, 1e-3);
        EXPECT_EQ(spies.changed.count(), 1);
        EXPECT_EQ(spies.finished.count(), 1);
        // The fields show the kept components, the square its hue.
        EXPECT_NEAR(picker->field(ColorPicker::Hue)->value(), c.hue, 1e-3);
        // The saturation field shows percent, so 0 and 1 show as 0 and 100.
        EXPECT_NEAR(picker->field(ColorPicker::Saturation)->value(), c.saturation * 100, 1e-3);
    }
}

TEST(ColorPicker, componentFieldsEditThroughTheHsvState)
{
    QWidget window;
    auto* picker = new ColorPicker(&window);
    picker->setAlphaEnabled(true);
    picker->setColor(QColor(255, 0, 0));
    window.show();
    EditSpies spies(picker);
    // Hue 120 turns pure red into pure green, 0xff00ff00.
    typeInto(picker->field(ColorPicker::Hue), QStringLiteral("120"));
    EXPECT_EQ(picker->color().rgba(), 0xff00ff00u);
    // Alpha is typed in percent: 50% of 255 is 127.5, stored as 128.
    typeInto(picker->field(ColorPicker::Alpha), QStringLiteral("50"));
    EXPECT_EQ(picker->color().alpha(), 128);
    // Brightness 0 gives black at alpha 0x80, yet the hue stays 120; each typed field is its own
    // edit, three in all.
    typeInto(picker->field(ColorPicker::Brightness), QStringLiteral("0"));
    EXPECT_EQ(picker->color().rgba(), 0x80000000u);
    EXPECT_EQ(picker->hue(), 120);
    EXPECT_EQ(spies.started.count(), 3);
    EXPECT_EQ(spies.finished.count(), 3);
    // The hue wraps: 360 is shown as 0.
    picker->setHsva(360, 1, 1, 1);
    EXPECT_EQ(picker->field(ColorPicker::Hue)->value(), 0);
    EXPECT_EQ(picker->color().rgba(), 0xffff0000u);
}

TEST(ColorPicker, arrowKeysInTheSquareAreOneEditClosedByTheTimer)
{
    QWidget window;
    auto* picker = new ColorPicker(&window);
    // Hue 180, saturation and brightness 0.5.
    picker->setColor(QColor::fromHsvF(0.5f, 0.5f, 0.5f));
    window.show();
    EditSpies spies(picker);
    // Each Right raises saturation by 0.01, 0.50 to 0.53 after three presses, all in one edit that
    // stays open.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(picker->square(), Qt::Key_Right);
    EXPECT_EQ(spies.started.count(), 1);
    EXPECT_EQ(spies.changed.count(), 3);
    EXPECT_EQ(spies.finished.count(), 0);
    EXPECT_NEAR(picker->saturation(), 0.53, 1e-4);
    // The edit's timer closes it within a second, without a new start.
    EXPECT_TRUE(spies.finished.wait(1000));
    EXPECT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(spies.started.count(), 1);

    // Shift steps ten times coarser and the strips step in their units; both clamp.
    QTest::keyClick(picker->square(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_NEAR(picker->brightness(), 0.6, 1e-4);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(picker->square(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(picker->brightness(), 1.0);
    picker->setHsva(359.5, 0.5, 0.5, 1);
    // On the hue strip Right adds 1 degree: 359.5 stops at 360 instead of wrapping, and Shift+Down
    // takes 10 off.
    QTest::keyClick(picker->hueStrip(), Qt::Key_Right);
    EXPECT_EQ(picker->hue(), 360.0);
    QTest::keyClick(picker->hueStrip(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(picker->hue(), 350.0);
    // A drag in the middle of a keyboard edit first closes it.
    const int finishedBefore = int(spies.finished.count());
    // The press finishes the open keyboard edit before the drag starts.
    press(picker->square(), QPointF(5, 5));
    EXPECT_EQ(spies.finished.count(), finishedBefore + 1);
    qv::test::release(picker->square(), QPointF(5, 5));
}

TEST(ColorPicker, dragsMapPositionsAndAreOneEdit)
{
    QWidget window;
    auto* picker = new ColorPicker(&window);
    picker->setAlphaEnabled(true);
    picker->setColor(QColor(255, 0, 0));
    window.show();
    ColorPicker::Square* square = picker->square();
    // The square's inner area leaves one border pixel on each side, so positions are offset by 1
    // and scaled by width − 2 and height − 2.
    const double w = square->width() - 2;
    const double h = square->height() - 2;
    EditSpies spies(picker);

    // Three points give one edit with three changes; the last, far left and below, clamps to the
    // bottom-left corner, while hue stays 0 from the red start.
    drag(square, {QPointF(1 + w / 2, 1 + h / 4), QPointF(1 + w / 4, 1 + h / 2), QPointF(-50, 1000)});
    EXPECT_EQ(spies.started.count(), 1);
    EXPECT_EQ(spies.changed.count(), 3);
    EXPECT_EQ(spies.finished.count(), 1);
    // Outside the square the position clamps: no saturation, no brightness.
    EXPECT_EQ(picker->saturation(), 0.0);
    EXPECT_EQ(picker->brightness(), 0.0);
    EXPECT_EQ(picker->hue(), 0.0);

    // A third of the hue strip's inner width is 360 / 3 = 120 degrees; a quarter of the alpha
    // strip is alpha 0.25.
    drag(picker->hueStrip(), {QPointF(1 + (picker->hueStrip()->width() - 2) / 3.0, 5)});
    EXPECT_NEAR(picker->hue(), 120, 1e-9);
    drag(picker->alphaStrip(), {QPointF(1 + (picker->alphaStrip()->width() - 2) / 4.0, 5)});
    EXPECT_NEAR(picker->alpha(), 0.25, 1e-9);
    EXPECT_EQ(spies.started.count(), 3);
    EXPECT_EQ(spies.finished.count(), 3);

    // Other buttons do nothing.
    sendMouse(square, QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton, Qt::RightButton);
    sendMouse(square, QEvent::MouseButtonRelease, QPointF(10, 10), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(spies.started.count(), 3);
}

TEST(ColorPicker, thePreviewsRightHalfRestoresTheColourBeforeAsAnEditOfItsOwn)
{
    QWidget window;
    auto* picker = new ColorPicker(&window);
    const QColor before(40, 80, 120);
    picker->setColor(before);
    // The previous colour is what the preview's right half restores.
    picker->setPreviousColor(before);
    window.show();
    EditSpies spies(picker);
    QTest::keyClick(picker->square(), Qt::Key_Left);
    QTest::keyClick(picker->square(), Qt::Key_Left);
    ASSERT_NE(picker->color().rgba(), before.rgba());

    ColorPicker::Preview* preview = picker->preview();
    // A press on the left half does nothing: the total is still 3, one start and two changes of
    // the open key edit.
    press(preview, QPointF(preview->width() * 0.25, 5));
    EXPECT_EQ(spies.total(), 3);
    // Exactly half the width already counts as the right half.
    press(preview, QPointF(preview->width() * 0.5, 5));
    EXPECT_EQ(picker->color().rgba(), before.rgba());
    // The pending keyboard edit closes first; the restore is a second edit.
    EXPECT_EQ(spies.started.count(), 2);
    EXPECT_EQ(spies.changed.count(), 3);
    EXPECT_EQ(spies.finished.count(), 2);
    EXPECT_FALSE(picker->isEditing());
    // Again: the colour is already there, nothing happens.
    press(preview, QPointF(preview->width() - 1, 5));
    // Seven is 2 starts, 3 changes and 2 finishes, the same as before this press.
    EXPECT_EQ(spies.total(), 7);
}

TEST(ColorPicker, noneIsChosenOnlyWhereAllowed)
{
    QWidget window;
    auto* picker = new ColorPicker(&window);
    picker->setColor(QColor(200, 10, 10));
    window.show();
    EditSpies spies(picker);
    // Without permission the none button is hidden and applyColor ignores an invalid colour.
    EXPECT_FALSE(picker->noneButton()->isVisibleTo(picker));
    picker->applyColor(QColor());
    EXPECT_EQ(spies.total(), 0);

    picker->setNoneAllowed(true);
    EXPECT_TRUE(picker->noneButton()->isVisibleTo(picker));
    QTest::mouseClick(picker->noneButton(), Qt::LeftButton);
    EXPECT_TRUE(picker->isNone());
    EXPECT_FALSE(picker->color().isValid());
    ASSERT_EQ(spies.changed.count(), 1);
    EXPECT_FALSE(spies.lastColor().isValid());
    EXPECT_EQ(spies.finished.count(), 1);
    // With no colour the hex box is empty and its placeholder reads None.
    EXPECT_TRUE(picker->hexBox()->text().isEmpty());
    EXPECT_EQ(picker->hexBox()->placeholderText(), QStringLiteral("None"));
    // The fields keep the last colour while none is shown.
    EXPECT_EQ(picker->field(ColorPicker::Red)->value(), 200);

    // A drag brings the colour back with the hue it had.
    press(picker->square(), QPointF(picker->square()->width() - 1, 1));
    qv::test::release(picker->square(), QPointF(picker->square()->width() - 1, 1));
    EXPECT_EQ(picker->color().rgba(), 0xffff0000u);

    // setColor(QColor()) sets no colour silently; disallowing it then brings back the last colour,
    // red, also without a change signal, so the count stays 2.
    picker->setColor(QColor());
    EXPECT_TRUE(picker->isNone());
    picker->setNoneAllowed(false);
    EXPECT_FALSE(picker->isNone());
    EXPECT_EQ(picker->color().rgba(), 0xffff0000u);
    EXPECT_EQ(picker->hexBox()->text(), QStringLiteral("#FF0000"));
    EXPECT_EQ(spies.changed.count(), 2);
}

TEST(ColorPicker, withoutAlphaTheColourIsOpaqueAndTheOpacityControlsHide)
{
    QWidget window;
    auto* picker = new ColorPicker(&window);
    window.show();
    // Without alpha, setColor drops the opacity: alpha 100 becomes 255 and the box shows six
    // digits.
    picker->setColor(QColor(1, 2, 3, 100));
    EXPECT_EQ(picker->color().alpha(), 255);
    EXPECT_EQ(picker->hexBox()->text(), QStringLiteral("#010203"));
    EXPECT_FALSE(picker->alphaStrip()->isVisible());
    EXPECT_FALSE(picker->field(ColorPicker::Alpha)->isVisible());

    picker->setAlphaEnabled(true);
    EXPECT_TRUE(picker->alphaStrip()->isVisible());
    EXPECT_TRUE(picker->field(ColorPicker::Alpha)->isVisible());
    picker->setColor(QColor(1, 2, 3, 100));
    EXPECT_EQ(picker->color().alpha(), 100);
    // With alpha, 100 shows as 64 in the hex text.
    EXPECT_EQ(picker->hexBox()->text(), QStringLiteral("#01020364"));
    picker->setAlphaEnabled(false);
    // Turning alpha off makes the current colour opaque again.
    EXPECT_EQ(picker->color().alpha(), 255);
}

TEST(ColorPicker, recentSwatchesArePickedByClickOrKeys)
{
    QWidget window;
    auto* picker = new ColorPicker(&window);
    const QList<QColor> recent{QColor(255, 0, 0, 100), QColor(0, 255, 0), QColor(0, 0, 255)};
    picker->setRecentColors(recent);
    window.show();
    EditSpies spies(picker);
    ColorPicker::RecentRow* row = picker->recentRow();

    // The hit area reaches two pixels beyond the swatch's side: 38 belongs to the second swatch (21..36).
    press(row, QPointF(38, 8));
    EXPECT_EQ(picker->color().rgba(), 0xff00ff00u);
    EXPECT_EQ(row->focusIndex(), 1);
    // x 100 lies past the three swatches: nothing is picked and the focus stays at 1.
    press(row, QPointF(100, 8));
    EXPECT_EQ(row->focusIndex(), 1);
    // Without alpha the swatch is taken opaque.
    row->setFocus();
    // Two Lefts from index 1 stop at 0.
    QTest::keyClick(row, Qt::Key_Left);
    QTest::keyClick(row, Qt::Key_Left);
    EXPECT_EQ(row->focusIndex(), 0);
    QTest::keyClick(row, Qt::Key_Space);
    // Space picks the focused first swatch, (255, 0, 0, 100).
    EXPECT_EQ(picker->color().rgba(), 0xffff0000u);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(row, Qt::Key_Right);
    // Five Rights stop at the last index, 2; the two picks made two edits and moving focus made
    // none.
    EXPECT_EQ(row->focusIndex(), 2);
    EXPECT_EQ(spies.started.count(), 2);
    EXPECT_EQ(spies.finished.count(), 2);
}

TEST(ColorPicker, recentColoursKeepTwelveDistinctNewestFirst)
{
    QList<QColor>& list = recentColors();
    const QList<QColor> saved = list;
    list.clear();
    // Thirteen colours, (0, 0, 0) to (12, 0, 0), so the oldest drops.
    for (int i = 0; i < 13; ++i)
        addRecentColor(QColor(i, 0, 0));
    ASSERT_EQ(list.size(), 12);
    EXPECT_EQ(list.first(), QColor(12, 0, 0));
    EXPECT_EQ(list.last(), QColor(1, 0, 0));
    // Adding 5 again moves it to the front without a second entry.
    addRecentColor(QColor(5, 0, 0));
    EXPECT_EQ(list.first(), QColor(5, 0, 0));
    EXPECT_EQ(list.count(QColor(5, 0, 0)), 1);
    // Opacity counts: the same RGB at another alpha is another entry.
    addRecentColor(QColor(5, 0, 0, 10));
    EXPECT_EQ(list[1], QColor(5, 0, 0));
    // An invalid colour is not added.
    addRecentColor(QColor());
    EXPECT_EQ(list.size(), 12);
    // A new picker starts from the list.
    ColorPicker picker;
    EXPECT_EQ(picker.recent(), list);
    // Puts the global list back for later tests.
    list = saved;
}

TEST(ColorPicker, eyedropperWithoutAScreenPixelChangesNothingAndReleasesItsGrabs)
{
    // Without a desktop to read (offscreen, Wayland) every sample is invalid, also over our own window.
    const QPoint nowhere(-30000, -30000);
    // A point far off every screen yields an invalid sample.
    EXPECT_FALSE(sampleScreen(nowhere).isValid());

    QWidget window;
    auto* picker = new ColorPicker(&window);
    picker->setAlphaEnabled(true);
    picker->setColor(QColor(10, 20, 30, 40));
    window.show();
    EXPECT_FALSE(sampleScreen(picker->mapToGlobal(QPoint(5, 5))).isValid());
    EditSpies spies(picker);
    QSignalSpy sampling(picker, &ColorPicker::samplingChanged);

    const struct
    {
        const char* how;
        std::function<void()> end;
    } endings[] = {
        {"Escape", [&] { QTest::keyClick(picker, Qt::Key_Escape); }},
        {"right click",
         [&] {
             // The global position is the off-screen point, so a left click finds no colour to
             // take.
             QMouseEvent event(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(nowhere), Qt::RightButton,
                               Qt::RightButton, Qt::NoModifier);
             QApplication::sendEvent(picker, &event);
         }},
        {"left click on nothing",
         [&] {
             QMouseEvent event(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(nowhere), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(picker, &event);
         }},
        {"the button toggled off", [&] { picker->eyedropperButton()->click(); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.how);
        sampling.clear();
        // Each round starts sampling, which checks the eyedropper and grabs mouse and keyboard,
        // and a move over nowhere leaves the sample invalid. Every ending must uncheck the button,
        // release both grabs, emit samplingChanged twice (on, then off) and leave the colour as
        // set.
        picker->eyedropperButton()->click();
        ASSERT_TRUE(picker->isSampling());
        EXPECT_TRUE(picker->eyedropperButton()->isChecked());
        EXPECT_EQ(QWidget::mouseGrabber(), picker);
        EXPECT_EQ(QWidget::keyboardGrabber(), picker);
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(nowhere), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(picker, &move);
        EXPECT_FALSE(picker->sampleColor().isValid());
        // Keys are consumed while sampling: the square does not step.
        QTest::keyClick(picker, Qt::Key_Left);
        ending.end();
        EXPECT_FALSE(picker->isSampling());
        EXPECT_FALSE(picker->eyedropperButton()->isChecked());
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        EXPECT_EQ(sampling.count(), 2);
        EXPECT_EQ(picker->color().rgba(), QColor(10, 20, 30, 40).rgba());
    }
    // None of the four rounds emitted an edit signal.
    EXPECT_EQ(spies.total(), 0);

    // Destroyed while sampling, the picker lets go of mouse and keyboard.
    picker->eyedropperButton()->click();
    ASSERT_EQ(QWidget::mouseGrabber(), picker);
    delete picker;
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST(ColorPicker, squareImageFollowsQtsHsvModelAtEveryHue)
{
    // The hues include values near both ends and 360 itself, which the expected value wraps to 0
    // with fmod.
    for (const double hue : {0.0, 30.0, 59.5, 120.0, 200.0, 299.9, 359.9, 360.0}) {
        SCOPED_TRACE(hue);
        QImage image(9, 5, QImage::Format_RGB32);
        // On the 9 × 5 image saturation runs from 0 at the left to 1 at the right (x / 8) and
        // brightness from 1 at the top to 0 at the bottom (1 − y / 4); each channel may differ by
        // 1 from Qt's conversion and every pixel is opaque.
        fillSaturationBrightness(image, hue);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor expected =
                    QColor::fromHsvF(float(std::fmod(hue, 360.0) / 360.0), x / 8.0f, 1.0f - y / 4.0f).toRgb();
                const QColor got(image.pixel(x, y));
                EXPECT_LE(std::abs(got.red() - expected.red()), 1) << x << "," << y;
                EXPECT_LE(std::abs(got.green() - expected.green()), 1) << x << "," << y;
                EXPECT_LE(std::abs(got.blue() - expected.blue()), 1) << x << "," << y;
                EXPECT_EQ(qAlpha(image.pixel(x, y)), 255);
            }
        }
    }
}

TEST(ColorPicker, squareImageIsRebuiltOnlyForANewSizeOrHue)
{
    QWidget window;
    auto* picker = new ColorPicker(&window);
    picker->setColor(QColor(0, 0, 255));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ColorPicker::Square* square = picker->square();
    square->repaint();
    // imageBuilds counts how often the square rebuilt its cached image.
    const int first = square->imageBuilds();
    ASSERT_GE(first, 1);
    // The image is built in device pixels.
    EXPECT_EQ(square->image().size(), square->size() * square->devicePixelRatioF());
    // Blue at full saturation and brightness, the top-right pixel, is 0xff0000ff.
    EXPECT_EQ(square->image().pixel(square->image().width() - 1, 0), 0xff0000ffu);

    square->repaint();
    // Same hue: new saturation and brightness, and switching the theme both ways, must reuse the
    // image.
    picker->setHsva(picker->hue(), 0.2, 0.3, 1);
    square->repaint();
    Theme::apply(qobject_cast<QApplication*>(QCoreApplication::instance()), true);
    square->repaint();
    Theme::apply(qobject_cast<QApplication*>(QCoreApplication::instance()), false);
    square->repaint();
    EXPECT_EQ(square->imageBuilds(), first);

    // A new hue rebuilds once, and so does a new width.
    picker->setHsva(120, 0.2, 0.3, 1);
    square->repaint();
    EXPECT_EQ(square->imageBuilds(), first + 1);
    square->setFixedWidth(square->width() + 10);
    square->repaint();
    EXPECT_EQ(square->imageBuilds(), first + 2);
}

TEST(ColorPicker, swatchesShowNoColourOpacityAndTheDisabledVeil)
{
    const QColor input = Theme::color(Theme::input);
    const QColor error = Theme::color(Theme::error);
    const QColor border = Theme::color(Theme::borderLight);
    auto paint = [](const QColor& color, bool enabled) {
        // Each swatch is painted over black into a 22 × 22 image.
        QImage image(22, 22, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        paintColorSwatch(&painter, QRectF(0, 0, 22, 22), color, enabled);
        return image;
    };
    const QImage red = paint(QColor(255, 0, 0), true);
    EXPECT_EQ(red.pixelColor(10, 10), QColor(255, 0, 0));
    // The edge pixels show the light border colour, the centre the colour itself.
    EXPECT_EQ(red.pixelColor(0, 10), border);
    EXPECT_EQ(red.pixelColor(21, 21), border);

    // No colour: the input fill, crossed from bottom-left to top-right in the error colour.
    const QImage none = paint(QColor(), true);
    EXPECT_EQ(none.pixelColor(5, 5), input);
    // (11, 10) is near the centre and on the diagonal, so it must be closer to the error colour
    // than the input fill is.
    const QColor diagonal = none.pixelColor(11, 10);
    EXPECT_LT(std::abs(diagonal.red() - error.red()) + std::abs(diagonal.green() - error.green()) +
                  std::abs(diagonal.blue() - error.blue()),
              std::abs(input.red() - error.red()) + std::abs(input.green() - error.green()) +
                  std::abs(input.blue() - error.blue()));

    // Disabled: the panel colour veils the swatch.
    const QImage veiled = paint(QColor(255, 0, 0), false);
    EXPECT_NE(veiled.pixelColor(10, 10), QColor(255, 0, 0));
    EXPECT_LT(veiled.pixelColor(10, 10).red(), 255);

    // Half transparent: the checkerboard shows through, so neighbouring cells differ.
    const QImage glass = paint(QColor(255, 255, 255, 128), true);
    // (2, 2) and (6, 2) lie in neighbouring cells.
    EXPECT_NE(glass.pixel(2, 2), glass.pixel(6, 2));
}

TEST(ColorPicker, checkerboardCellsStaySharpAtTheDevicePixelRatio)
{
    const QColor light = Theme::color(Theme::transparencyLight);
    const QColor dark = Theme::color(Theme::transparencyDark);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage image(int(40 * ratio), int(40 * ratio), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        QPainter painter(&image);
        // Cells of 4 logical pixels start at the rectangle's corner (2, 2).
        paintCheckerboard(&painter, QRectF(2, 2, 30, 30), 4);
        painter.end();
        // Cell size and origin in device pixels: at ratio 2 a cell is 8 pixels wide and starts at
        // 4.
        const int c = int(4 * ratio);
        const int o = int(2 * ratio);
        // The first cell is light, its neighbours along x and y are dark and the diagonal one
        // light again; the cell's last pixel is still light, so edges are not blurred, and the
        // pixel just outside the rectangle stays black.
        EXPECT_EQ(image.pixelColor(o, o), light);
        EXPECT_EQ(image.pixelColor(o + c - 1, o), light);
        EXPECT_EQ(image.pixelColor(o + c, o), dark);
        EXPECT_EQ(image.pixelColor(o, o + c), dark);
        EXPECT_EQ(image.pixelColor(o + c, o + c), light);
        EXPECT_EQ(image.pixelColor(o - 1, o - 1), QColor(Qt::black));
    }
}

} // namespace
