/*
 * Tests the shared text panel behaviour through CharacterPanel and ParagraphPanel: the
 * MixedScrubValue field, applyStyleToRange, and where an edit lands in each target mode. The
 * TextPanelTest fixture adds text layers and sets the selection or the text tool's range through
 * uiState. It shows a panel and finds its controls by object name, and documentOf and the history
 * show what was written. Selected layers and ranges take edits as history entries. A caret sends
 * character changes to the stored defaults and paragraph changes to the layer, and with no target
 * edits go to the defaults.
 */
#include "ui/panels/text_panel_base.h"

#include "support/text_panel_fixture.h"
#include "support/widget_input.h"
#include "ui/kit/color_button.h"
#include "ui/kit/color_picker.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/ui_state.h"
#include "ui/panels/character_panel.h"
#include "ui/panels/paragraph_panel.h"
#include "ui/panels/text_defaults.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using qv::model::CharacterStyle;
using qv::model::Id;
using qv::model::TextDocument;
using qv::ui::CharacterPanel;
using qv::ui::MixedScrubValue;
using qv::ui::ParagraphPanel;

// The style differs from the default only in size; unchanged characters read back as 72 in the
// range test below.
CharacterStyle sized(double size)
{
    CharacterStyle style;
    style.fontSize = size;
    return style;
}

TEST(MixedScrubValueTest, ShowsTheDashWhileMixedAndTheSpecialWordNearItsValue)
{
    MixedScrubValue field;
    field.setDecimals(1);
    field.setSuffix(QStringLiteral(" px"));
    field.setRange(0, 10000);
    field.setSpecialValueText(0, QStringLiteral("Auto"));
    const struct
    {
        double value;
        QString shown;
    } cases[] = {{0, "Auto"}, {1e-13, "Auto"}, {0.1, "0.1 px"}, {12, "12.0 px"}};
    for (const auto& c : cases) {
        field.setValue(c.value);
        EXPECT_EQ(field.displayText(), c.shown) << c.value;
    }
    field.setMixed(true);
    // While mixed, an em dash (U+2014) replaces the number.
    EXPECT_EQ(field.displayText(), QString(QChar(0x2014)));
    // Typing starts from the number, not from the dash.
    EXPECT_EQ(field.editText(), QStringLiteral("12.0"));
}

TEST(ApplyStyleToRangeTest, ChangesOnlyTheEditedFieldOfTheRange)
{
    TextDocument document;
    document.text = QStringLiteral("abcdefgh");
    CharacterStyle red;
    red.fill = Qt::red;
    // Runs are start, length and style, so characters 0 to 2 are red.
    document.runs = {{0, 3, red}};
    // Start 2 and length 4 cover characters 2 to 5, and only the size changes there, so character
    // 2 stays red.
    qv::ui::applyStyleToRange(document, 2, 4, [](CharacterStyle& s) { s.fontSize = 10; });
    for (int i = 0; i < 8; ++i) {
        const bool inRange = i >= 2 && i < 6;
        EXPECT_EQ(document.styleAt(i).fontSize, inRange ? 10 : 72) << i;
        EXPECT_EQ(document.styleAt(i).fill, i < 3 ? QColor(Qt::red) : QColor(Qt::white)) << i;
    }
    EXPECT_EQ(document.style.fontSize, 72) << "a part of the text leaves the document style alone";

    // Covering the whole text sets the document style. The size runs then equal it and merge away,
    // which leaves only the red run.
    qv::ui::applyStyleToRange(document, 0, 8, [](CharacterStyle& s) { s.fontSize = 20; });
    EXPECT_EQ(document.style.fontSize, 20);
    ASSERT_EQ(document.runs.size(), 1) << "the red run stays; equal sizes merge";
    EXPECT_EQ(document.runs.first().style.fill, QColor(Qt::red));
}

class TextPanelBaseTest : public qv::test::TextPanelTest
{
};

TEST_F(TextPanelBaseTest, ScrubbingMixedSizesWritesOneSizeIntoBothLayersAsOneEntry)
{
    const Id small = addText(QStringLiteral("Small"), sized(24));
    const Id large = addText(QStringLiteral("Large"), sized(48));
    select({small, large});
    auto& panel = showPanel<CharacterPanel>();
    EXPECT_EQ(panel.targetMode(), CharacterPanel::SelectedLayers);
    auto* size = control<MixedScrubValue>("charSize");
    ASSERT_NE(size, nullptr);
    // 24 and 48 differ, so the field shows the mixed dash.
    EXPECT_EQ(size->displayText(), QString(QChar(0x2014)));

    const qsizetype entries = historySize();
    const double y = size->height() / 2.0;
    // A horizontal drag at mid height scrubs the value. Only the fact that the size changed is
    // checked, not the exact size.
    qv::test::drag(size, {{5, y}, {15, y}, {25, y}, {40, y}});
    const double written = documentOf(small).style.fontSize;
    EXPECT_NE(written, 24);
    EXPECT_EQ(documentOf(large).style.fontSize, written);
    EXPECT_FALSE(project().isInBatch());
    // The whole drag adds one history entry and leaves no batch open.
    EXPECT_EQ(historySize(), entries + 1);
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Font Size"));
    EXPECT_FALSE(size->isMixed());
}

TEST_F(TextPanelBaseTest, RunsOfTwoSizesShowMixedAndOneTypedSizeLeavesNoRuns)
{
    TextDocument document;
    document.text = QStringLiteral("twenty thirty");
    document.style = sized(20);
    // Characters 7 to 12, "thirty", are 30, and the rest keep the document's 20.
    document.runs = {{7, 6, sized(30)}};
    const Id layer = addDocument(document);
    select({layer});
    showPanel<CharacterPanel>();
    auto* size = control<MixedScrubValue>("charSize");
    EXPECT_TRUE(size->isMixed());
    EXPECT_EQ(size->value(), 20) << "the first run is the reference";

    qv::test::typeInto(size, QStringLiteral("40"));
    const TextDocument edited = documentOf(layer);
    EXPECT_EQ(edited.style.fontSize, 40);
    // One typed size covers the layer, so no runs remain.
    EXPECT_TRUE(edited.runs.isEmpty());
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Font Size"));
}

TEST_F(TextPanelBaseTest, TheTextToolsSelectionInEitherDirectionIsAllThatChanges)
{
    // Selecting forward and backward over 2 to 5 both change characters 2, 3 and 4 only.
    for (const auto& [from, to] : {std::pair{2, 5}, std::pair{5, 2}}) {
        const Id layer = addText(QStringLiteral("abcdefgh"), sized(10));
        uiState.setTextEditing(layer, from, to);
        auto& panel = showPanel<CharacterPanel>();
        EXPECT_EQ(panel.targetMode(), CharacterPanel::EditingRange);
        qv::test::typeInto(control<MixedScrubValue>("charSize"), QStringLiteral("30"));
        const TextDocument edited = documentOf(layer);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(edited.styleAt(i).fontSize, i >= 2 && i < 5 ? 30 : 10) << from << "-" << to << " at " << i;
        // Editing part of the text leaves the document style at 10.
        EXPECT_EQ(edited.style.fontSize, 10);
    }
}

TEST_F(TextPanelBaseTest, WithACaretOnlyCharactersGoToTheDefaultsAndParagraphsToTheLayer)
{
    CharacterStyle red = sized(10);
    red.fill = Qt::red;
    const Id layer = addText(QStringLiteral("Caret"), red);
    // Equal ends make a caret, not a range.
    uiState.setTextEditing(layer, 2, 2);
    showPanel<CharacterPanel>();
    const qsizetype entries = historySize();

    auto* fill = control<qv::ui::ColorButton>("charFill");
    // The panel shows the defaults' white, not the layer's red.
    EXPECT_EQ(fill->color(), QColor(Qt::white)) << "the panel shows the defaults, not the layer";
    fill->openPopup();
    ASSERT_NE(fill->picker(), nullptr);
    fill->picker()->applyColor(QColor(0, 0, 255));
    // Return in the picker's window confirms the colour and closes the popup.
    QTest::keyClick(fill->picker()->window(), Qt::Key_Return);
    EXPECT_FALSE(fill->isPopupOpen());
    EXPECT_EQ(qv::ui::textDefaultsCharacterStyle().fill, QColor(0, 0, 255));
    EXPECT_EQ(uiState.fillColor(), QColor(0, 0, 255));
    EXPECT_FALSE(uiState.strokeColor().isValid()) << "the defaults have no stroke";
    EXPECT_EQ(documentOf(layer).style.fill, QColor(Qt::red));
    // A change to the defaults adds no history entry and leaves the layer red.
    EXPECT_EQ(historySize(), entries);
    EXPECT_EQ(uiState.property(qv::ui::UiState::textDefaultsProperty).value<TextDocument>().style.fill,
              QColor(0, 0, 255));

    auto& paragraph = showPanel<ParagraphPanel>();
    EXPECT_EQ(paragraph.targetMode(), ParagraphPanel::EditingCaret);
    auto* align = control<qv::ui::SegmentedControl>("paraAlign");
    // Segment 2 is right alignment, as the expectation on the next line shows.
    QTest::mouseClick(align, Qt::LeftButton, {}, align->segmentRect(2).center());
    EXPECT_EQ(documentOf(layer).paragraph.align, qv::model::ParagraphAlignRight);
    EXPECT_EQ(qv::ui::textDefaultsParagraphStyle().align, qv::model::ParagraphAlignLeft);
    // The paragraph change goes to the layer as one entry, while the defaults stay left aligned.
    EXPECT_EQ(historySize(), entries + 1);
}

TEST_F(TextPanelBaseTest, AnEmptyLayerTakesTheChangeInItsDocumentStyle)
{
    const Id empty = addText(QString(), sized(10));
    select({empty});
    showPanel<CharacterPanel>();
    // The text is empty, so the tracking lands in the document style with no runs.
    qv::test::typeInto(control<MixedScrubValue>("charTracking"), QStringLiteral("50"));
    const TextDocument edited = documentOf(empty);
    EXPECT_EQ(edited.style.tracking, 50);
    EXPECT_TRUE(edited.runs.isEmpty());
}

TEST_F(TextPanelBaseTest, WithoutASessionEditsGoStraightToTheStoredDefaults)
{
    auto& panel = showPanel<CharacterPanel>(false);
    EXPECT_EQ(panel.targetMode(), CharacterPanel::NoTarget);
    auto* leading = control<MixedScrubValue>("charLeading");
    // Leading shows Auto before any value is typed, and the typed 0.1 is written to the stored
    // defaults.
    EXPECT_EQ(leading->displayText(), QStringLiteral("Auto"));
    qv::test::typeInto(leading, QStringLiteral("0.1"));
    EXPECT_EQ(leading->displayText(), QStringLiteral("0.1 px"));
    EXPECT_DOUBLE_EQ(qv::ui::textDefaultsCharacterStyle().leading, 0.1);
}

} // namespace
