/*
 * Tests the character panel and setFontFamilyKeepingStyle, the rule that picks a face when a
 * text's font family changes. The font cases depend on the Liberation and DejaVu families being
 * installed, and the assertions at the start of the first test stop it if their style lists are
 * not as expected. Panel tests build text layers through the fixture, show the panel, reach its
 * controls by object name and drive them with simulated input. They then check the layers' text
 * document style and the project history, which should grow by one labelled entry for each applied
 * change.
 */
#include "ui/panels/character_panel.h"

#include "support/text_panel_fixture.h"
#include "support/widget_input.h"
#include "ui/kit/color_button.h"
#include "ui/kit/color_picker.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using qv::model::CharacterStyle;
using qv::model::Id;
using qv::ui::CharacterPanel;

const QString liberation = QStringLiteral("Liberation Sans");
const QString dejaVu = QStringLiteral("DejaVu Sans");
const QString dejaVuSerif = QStringLiteral("DejaVu Serif");

// Builds a style that sets only family and face, leaving every other field at its default.
CharacterStyle font(const QString& family, const QString& style)
{
    CharacterStyle s;
    s.font = family;
    s.fontStyle = style;
    return s;
}

TEST(FontFamilyEditTest, KeepsTheStyleWhereItCanElseRegularElseTheUprightFace)
{
    // Liberation Sans has "Regular" and "Bold"; DejaVu Sans and Serif call their regular face "Book" and list
    // condensed or slanted faces before it.
    ASSERT_TRUE(QFontDatabase::styles(liberation).contains(QStringLiteral("Regular")));
    ASSERT_FALSE(QFontDatabase::styles(dejaVu).contains(QStringLiteral("Regular")));
    ASSERT_NE(QFontDatabase::styles(dejaVu).value(0), QStringLiteral("Book"));
    ASSERT_NE(QFontDatabase::styles(dejaVuSerif).value(0), QStringLiteral("Book"));
    const struct
    {
        CharacterStyle from;
        QString family;
        QString style;
    } cases[] = {
        {font(dejaVu, "Book"), liberation, "Regular"},
        {font(dejaVu, "Bold"), liberation, "Bold"},
        {font(liberation, "Bold"), dejaVu, "Bold"},
        {font(liberation, "Bold"), "No Such Family Here", "Regular"},
        {font(liberation, "Nonsense"), liberation, "Nonsense"},
        {font("Arial", "Regular"), dejaVuSerif, "Book"},
        {font("Arial", "Regular"), dejaVu, "Book"},
        {font("Arial", "Regular"), "DejaVu Sans Mono", "Book"},
        {font("Arial", "Regular"), "DejaVu Sans Condensed", "Book"},
        {font("Arial", "Regular"), "Liberation Serif", "Regular"},
        {font(liberation, "Italic"), dejaVu, "Book"},
        {font(dejaVu, "Oblique"), dejaVuSerif, "Book"},
        {font(dejaVuSerif, "Condensed Italic"), dejaVu, "Book"},
    };
    for (const auto& c : cases) {
        CharacterStyle style = c.from;
        qv::ui::setFontFamilyKeepingStyle(c.family, style);
        EXPECT_EQ(style.font, c.family);
        EXPECT_EQ(style.fontStyle, c.style)
            << qPrintable(c.from.font) << " " << qPrintable(c.from.fontStyle) << " to " << qPrintable(c.family);
    }
}

class CharacterPanelTest : public qv::test::TextPanelTest
{
protected:
    // A selected layer with red text, shown in the panel.
    Id showRedText()
    {
        CharacterStyle red;
        red.fill = Qt::red;
        // Only fill is set to red; the other style fields keep their defaults.
        const Id layer = addText(QStringLiteral("Red"), red);
        select({layer});
        showPanel<CharacterPanel>();
        return layer;
    }

    // Selects the family box's text and types over it, as the user does; inline completion runs as they type.
    QFontComboBox* typeFamily(const QString& text)
    {
        auto* family = control<QFontComboBox>("charFontFamily");
        family->setFocus();
        // Selecting all first makes the typed keys replace the whole family name rather than add
        // to it.
        family->lineEdit()->selectAll();
        QTest::keyClicks(family, text);
        return family;
    }
};

TEST_F(CharacterPanelTest, CapsTogglesExcludeEachOtherOnlyWhenSwitchedOn)
{
    CharacterStyle both;
    both.allCaps = true;
    both.smallCaps = true;
    const Id layer = addText(QStringLiteral("Caps"), both);
    select({layer});
    showPanel<CharacterPanel>();
    auto* allCaps = control<QToolButton>("charAllCaps");
    auto* smallCaps = control<QToolButton>("charSmallCaps");
    EXPECT_TRUE(allCaps->isChecked());

    // Switching All Caps off clears only its own flag; switching it on also clears Small Caps, and
    // the Small Caps button follows the document.
    QTest::mouseClick(allCaps, Qt::LeftButton);
    EXPECT_FALSE(documentOf(layer).style.allCaps);
    EXPECT_TRUE(documentOf(layer).style.smallCaps) << "switching off changes only its own field";
    EXPECT_TRUE(smallCaps->isChecked());

    QTest::mouseClick(allCaps, Qt::LeftButton);
    EXPECT_TRUE(documentOf(layer).style.allCaps);
    EXPECT_FALSE(documentOf(layer).style.smallCaps);
    EXPECT_FALSE(smallCaps->isChecked());
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("All Caps"));
}

TEST_F(CharacterPanelTest, NoFillColourSwitchesFillOffAndKeepsTheColour)
{
    const Id layer = showRedText();
    auto* fill = control<qv::ui::ColorButton>("charFill");
    EXPECT_EQ(fill->color(), QColor(Qt::red));
    const qsizetype entries = historySize();

    fill->openPopup();
    ASSERT_NE(fill->picker(), nullptr);
    // An invalid QColor applied from the picker means no fill: Return turns fillEnabled off, keeps
    // red as the stored fill, and the button then shows an invalid colour.
    fill->picker()->applyColor(QColor());
    QTest::keyClick(fill->picker()->window(), Qt::Key_Return);
    EXPECT_FALSE(documentOf(layer).style.fillEnabled);
    EXPECT_EQ(documentOf(layer).style.fill, QColor(Qt::red));
    EXPECT_FALSE(fill->color().isValid());
    EXPECT_EQ(historySize(), entries + 1);
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Fill Color"));
}

TEST_F(CharacterPanelTest, AnOpenPickerKeepsItsColourThroughAProjectChange)
{
    const Id layer = showRedText();
    auto* fill = control<qv::ui::ColorButton>("charFill");
    fill->openPopup();
    fill->picker()->applyColor(QColor(0, 0, 255));

    // Someone else's edit arrives while the user is still choosing.
    qv::model::TextDocument document = documentOf(layer);
    document.style.fill = Qt::green;
    project().setValueAtTime({comp, layer, QStringLiteral("text.sourceText")}, 0, QVariant::fromValue(document));
    // The picker's pending blue survives a document change to green made elsewhere, and Escape
    // closes the popup.
    EXPECT_EQ(fill->color(), QColor(0, 0, 255));
    QTest::keyClick(fill->picker()->window(), Qt::Key_Escape);
    EXPECT_FALSE(fill->isPopupOpen());
}

TEST_F(CharacterPanelTest, DifferentFamiliesShowNoFamilyAndNoStyleUntilOneIsChosen)
{
    const Id bold = addText(QStringLiteral("One"), font(liberation, "Bold"));
    const Id book = addText(QStringLiteral("Two"), font(dejaVu, "Book"));
    select({bold, book});
    showPanel<CharacterPanel>();
    auto* family = control<QFontComboBox>("charFontFamily");
    auto* style = control<QComboBox>("charFontStyle");
    // With two families in the selection, the family box shows no item and no text, and the style
    // box has no current index.
    EXPECT_EQ(family->currentIndex(), -1);
    EXPECT_TRUE(family->lineEdit()->text().isEmpty());
    EXPECT_EQ(style->currentIndex(), -1);

    typeFamily(liberation);
    QTest::keyClick(family, Qt::Key_Return);
    // Applying Liberation Sans to both keeps Bold on the bold layer, which that family has, and
    // gives the Book layer "Regular", since Liberation has no Book.
    EXPECT_EQ(documentOf(bold).style.fontStyle, QStringLiteral("Bold"));
    EXPECT_EQ(documentOf(book).style.font, liberation);
    EXPECT_EQ(documentOf(book).style.fontStyle, QStringLiteral("Regular"));
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Font"));
    EXPECT_EQ(family->lineEdit()->text(), liberation);
    EXPECT_EQ(style->currentIndex(), -1) << "the styles still differ";
}

TEST_F(CharacterPanelTest, ATypedFamilyAppliesOnceOnEnterWithItsRegularFace)
{
    const struct
    {
        const char* typed;
        QString family;
        QString style;
    } cases[] = {
        {"DejaVu Serif", dejaVuSerif, "Book"},
        {"DejaVu Sans", dejaVu, "Book"},
        {"Liberation Sans", liberation, "Regular"},
        {"liberation serif", "Liberation Serif", "Regular"},
    };
    showPanel<CharacterPanel>();
    for (const auto& c : cases) {
        const Id layer = addText(QStringLiteral("Typed"), font("Arial", "Regular"));
        select({layer});
        const qsizetype entries = historySize();

        QFontComboBox* family = typeFamily(QString::fromLatin1(c.typed));
        // Keystrokes only edit the box; the font is applied once, on Enter, so typing adds no
        // history entries.
        EXPECT_EQ(documentOf(layer).style.font, QStringLiteral("Arial")) << c.typed << ": applied while typing";
        EXPECT_EQ(historySize(), entries) << c.typed;

        QTest::keyClick(family, Qt::Key_Return);
        EXPECT_EQ(documentOf(layer).style.font, c.family) << c.typed;
        EXPECT_EQ(documentOf(layer).style.fontStyle, c.style) << c.typed;
        EXPECT_EQ(historySize(), entries + 1) << c.typed;
        EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Font"));
        // Typed lower-case "liberation serif" is applied and shown as the database's "Liberation
        // Serif".
        EXPECT_EQ(family->lineEdit()->text(), c.family);
        EXPECT_EQ(control<QComboBox>("charFontStyle")->currentText(), c.style);
    }
}

TEST_F(CharacterPanelTest, LeavingTheFamilyBoxAppliesWhatWasTypedAndTheArrowKeysApplyAtOnce)
{
    const Id layer = addText(QStringLiteral("Left"), font(liberation, "Regular"));
    select({layer});
    showPanel<CharacterPanel>();
    QWidget* window = control<QFontComboBox>("charFontFamily")->window();
    window->activateWindow();
    // Focus leaving the box is what applies the typed family, and focus changes reach the widget
    // only in an active window, so the test waits for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* family = control<QFontComboBox>("charFontFamily");
    auto* kerning = control<QComboBox>("charKerning");
    const qsizetype entries = historySize();

    typeFamily(QStringLiteral("DejaVu Sans Mono"));
    kerning->setFocus();
    EXPECT_EQ(documentOf(layer).style.font, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(documentOf(layer).style.fontStyle, QStringLiteral("Book"));
    EXPECT_EQ(historySize(), entries + 1);

    // A family the font database does not know still becomes the text's family.
    typeFamily(QStringLiteral("No Such Family Here"));
    kerning->setFocus();
    EXPECT_EQ(documentOf(layer).style.font, QStringLiteral("No Such Family Here"));
    EXPECT_EQ(documentOf(layer).style.fontStyle, QStringLiteral("Regular"));
    // An unknown family also gets the "Regular" face, giving the second entry.
    EXPECT_EQ(historySize(), entries + 2);

    typeFamily(liberation);
    QTest::keyClick(family, Qt::Key_Return);
    const int index = family->currentIndex();
    ASSERT_LT(index + 1, family->count());
    QTest::keyClick(family, Qt::Key_Down);
    EXPECT_EQ(documentOf(layer).style.font, family->itemText(index + 1));
    // Enter on Liberation Sans adds the third entry and the Down arrow the fourth, because arrow
    // keys apply the next family at once.
    EXPECT_EQ(historySize(), entries + 4);
}

TEST_F(CharacterPanelTest, TheStyleListPutsAStyleTheFamilyLacksFirst)
{
    auto& panel = showPanel<CharacterPanel>();
    auto* style = control<QComboBox>("charFontStyle");
    // A style the family lacks, here "Ultra", is put first in the list and made current.
    panel.setFontStyles(liberation, QStringLiteral("Ultra"));
    EXPECT_EQ(style->itemText(0), QStringLiteral("Ultra"));
    EXPECT_EQ(style->currentText(), QStringLiteral("Ultra"));
    // An unknown family with no current style gets a one-item list, "Regular", with nothing
    // selected.
    panel.setFontStyles(QStringLiteral("No Such Family Here"), QString());
    EXPECT_EQ(style->count(), 1);
    EXPECT_EQ(style->itemText(0), QStringLiteral("Regular"));
    EXPECT_EQ(style->currentIndex(), -1);
}

TEST_F(CharacterPanelTest, NumberFieldsKeepTheirRanges)
{
    const Id layer = addText(QStringLiteral("Range"));
    select({layer});
    showPanel<CharacterPanel>();
    const struct
    {
        const char* field;
        const char* typed;
        // A pointer to member chooses which numeric style field each case reads back.
        double CharacterStyle::*member;
        double stored;
        QString shown;
    } cases[] = {
        {"charSize", "0", &CharacterStyle::fontSize, 0.1, "0.1 px"},
        {"charSize", "9000", &CharacterStyle::fontSize, 5000, "5000.0 px"},
        {"charTracking", "-2000", &CharacterStyle::tracking, -1000, "-1000"},
        {"charTracking", "12.6", &CharacterStyle::tracking, 13, "13"},
    };
    for (const auto& c : cases) {
        auto* field = control<qv::ui::MixedScrubValue>(c.field);
        qv::test::typeInto(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(documentOf(layer).style.*c.member, c.stored) << c.field << " " << c.typed;
        EXPECT_EQ(field->displayText(), c.shown) << c.field << " " << c.typed;
    }
}

} // namespace
