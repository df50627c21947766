/*
 * Tests the label colour button and the free functions it is built from: setting labels, building
 * the label menu, opening one menu at a time, and painting swatches. Each menu test finds the open
 * menu through openMenu, which sees only a direct child of the button. So a menu closed and
 * flushed with deferred deletes counts as gone. labelActions drops separators, so in the
 * None/separator/sixteen-label menu that the second test checks, index 0 is None and index n is
 * label n.
 */
#include "ui/kit/label_color_button.h"

#include "ui/kit/theme.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

// Returns null when no menu is a direct child of the button, which the tests read as "no menu
// open".
QMenu* openMenu(LabelColorButton& button)
{
    return button.findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
}

// With separators removed, labelActions(menu)[7] is label 7 and [0] is None.
QList<QAction*> labelActions(QMenu* menu)
{
    QList<QAction*> actions;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            actions.append(action);
    }
    return actions;
}

// None of the programmatic setLabel calls here emits labelChanged, whether the value is kept or
// reset.
TEST(LabelColorButton, labelsOutsideTheRangeShowNoneSilently)
{
    LabelColorButton button;
    QSignalSpy changed(&button, &LabelColorButton::labelChanged);
    button.setLabel(5);
    EXPECT_EQ(button.label(), 5);
    EXPECT_EQ(button.toolTip(), Theme::labelName(5));
    for (const int outside : {17, -1}) {
        // Each round starts again from 5, so reading 0 proves the outside value reset the label
        // rather than being ignored.
        button.setLabel(5);
        button.setLabel(outside);
        EXPECT_EQ(button.label(), 0) << outside;
        EXPECT_EQ(button.toolTip(), QStringLiteral("None"));
    }
    EXPECT_EQ(changed.count(), 0);
}

TEST(LabelColorButton, menuListsNoneASeparatorAndSixteenLabelsWithTheCurrentBold)
{
    QWidget host;
    QList<int> chosen;
    // Current label 3, parented to host; the callback records each label picked.
    QMenu* menu = createLabelMenu(3, &host, [&](int label) { chosen.append(label); });
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parent(), &host);

    const QList<QAction*> actions = menu->actions();
    // 18 entries: None, one separator, then labels 1 to 16.
    ASSERT_EQ(actions.size(), 18);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("None"));
    EXPECT_TRUE(actions[1]->isSeparator());
    for (int label = 1; label <= 16; ++label) {
        // Label 1 sits at index 2, after None and the separator.
        QAction* action = actions[label + 1];
        EXPECT_EQ(action->data().toInt(), label);
        EXPECT_EQ(action->text(), Theme::labelName(label));
        EXPECT_EQ(action->font().bold(), label == 3) << label;
        EXPECT_FALSE(action->icon().isNull());
        EXPECT_TRUE(action->isIconVisibleInMenu());
    }
    EXPECT_FALSE(actions[0]->font().bold());

    // The swatch icon is drawn for each ratio, so fractional screens get a sharp one.
    const QIcon icon = actions[2]->icon();
    // Four pixmap sizes are expected in the one icon.
    EXPECT_EQ(icon.availableSizes().size(), 4);

    // Index 9 holds label 8 (9 minus the offset of 1), and None reports 0, so the callback sees
    // {8, 0}.
    actions[9]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(chosen, (QList<int>{8, 0}));
}

TEST(LabelColorButton, choosingFromTheMenuEmitsOnlyForAnotherLabel)
{
    LabelColorButton button;
    button.setLabel(2);
    QSignalSpy changed(&button, &LabelColorButton::labelChanged);

    button.showMenu();
    QMenu* menu = openMenu(button);
    ASSERT_NE(menu, nullptr);
    // The menu opens with the current label as its active action.
    EXPECT_EQ(menu->activeAction()->data().toInt(), 2);
    // A second request while the menu is open opens no other.
    button.showMenu();
    EXPECT_EQ(button.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    // Picking label 2, the current one, emits nothing; picking 7 emits once with 7 and updates
    // label and tooltip.
    labelActions(menu)[2]->trigger();
    EXPECT_EQ(changed.count(), 0);
    labelActions(menu)[7]->trigger();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 7);
    EXPECT_EQ(button.label(), 7);
    EXPECT_EQ(button.toolTip(), Theme::labelName(7));

    // Once the menu is gone the next click opens a new one.
    menu->close();
    // The zero wait lets queued close handling run; flushing deferred deletes then removes the
    // closed menu, so openMenu returns null.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openMenu(button), nullptr);
    button.showMenu();
    EXPECT_NE(openMenu(button), nullptr);
    openMenu(button)->close();
}

TEST(LabelColorButton, keysOpenTheMenuOnlyWhenEnabled)
{
    // A fresh window per round keeps the disabled case from inheriting the enabled one's state.
    for (const bool enabled : {true, false}) {
        QWidget window;
        auto* button = new LabelColorButton(&window);
        // Shown and focused so the later key click reaches the button.
        window.show();
        button->setFocus();
        button->setEnabled(enabled);
        // A programmatic showMenu is also refused while disabled.
        button->showMenu();
        EXPECT_EQ(openMenu(*button) != nullptr, enabled);
        if (QMenu* menu = openMenu(*button)) {
            menu->close();
            // The deferred delete is flushed so the closed menu is no longer a child when the next
            // check runs.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(openMenu(*button) != nullptr, enabled);
        if (QMenu* menu = openMenu(*button)) {
            menu->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(openMenu(*button) != nullptr, enabled);
        if (QMenu* menu = openMenu(*button))
            menu->close();
    }
}

TEST(LabelColorButton, swatchFadesWhenDisabledAndCrossesOutNone)
{
    // Three 12-px swatches at x 0, 14 and 28 with 2-px gaps; the image starts transparent so alpha
    // can be measured.
    QImage image(40, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Label 1 enabled, label 1 disabled, then label 0 (None) enabled.
    paintLabelSwatch(&painter, QRectF(0, 0, 12, 12), 1, true);
    paintLabelSwatch(&painter, QRectF(14, 0, 12, 12), 1, false);
    paintLabelSwatch(&painter, QRectF(28, 0, 12, 12), 0, true);
    painter.end();

    const QColor red = Theme::labelColor(1);
    // Pixel (6, 6) is the middle of the first swatch.
    EXPECT_EQ(image.pixelColor(6, 6), red);
    const QColor faded = image.pixelColor(20, 6);
    // The disabled swatch is drawn at alpha 110; premultiplied storage rounds the channels, so red
    // is compared within 2.
    EXPECT_EQ(faded.alpha(), 110);
    EXPECT_NEAR(faded.red(), red.red(), 2);
    // The 1-px border frames the swatch.
    EXPECT_EQ(image.pixelColor(0, 6), Theme::color(Theme::border));
    // None: the input colour, with the diagonal through the middle.
    EXPECT_EQ(image.pixelColor(31, 4), Theme::color(Theme::input));
    // Local (6, 5) in the third swatch lies on the diagonal stroke, unlike (3, 4) above.
    EXPECT_NE(image.pixelColor(34, 5), Theme::color(Theme::input));
}

} // namespace
