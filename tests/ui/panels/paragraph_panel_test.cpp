/*
 * Tests the paragraph panel against text layers made by the shared text panel fixture. It covers
 * which alignment segments work for point and box text, what the segments show for mixed
 * selections, and how an edit with nothing selected changes the text defaults instead of the
 * project. It also checks that each edit records one history entry inside whatever batch is
 * already open. Layers are added and selected before the panel is shown, so the panel starts from
 * that selection.
 */
#include "ui/panels/paragraph_panel.h"

#include "support/text_panel_fixture.h"
#include "support/widget_input.h"
#include "ui/kit/segmented_control.h"
#include "ui/panels/text_defaults.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using qv::model::Id;
using qv::model::ParagraphAlign;
using qv::model::TextDocument;
using qv::ui::ParagraphPanel;
using qv::ui::SegmentedControl;

class ParagraphPanelTest : public qv::test::TextPanelTest
{
protected:
    // With the default empty size the layer is what these tests call point text; giving a size
    // makes box text.
    Id addAligned(ParagraphAlign align, const QSizeF& box = {})
    {
        TextDocument document;
        document.text = QStringLiteral("Paragraph");
        document.paragraph.align = align;
        document.boxSize = box;
        return addDocument(document);
    }

    // Clicks the centre of one segment's rectangle, so a disabled segment gets a real click that
    // must have no effect.
    void clickSegment(const char* name, int index)
    {
        auto* segments = control<SegmentedControl>(name);
        QTest::mouseClick(segments, Qt::LeftButton, {}, segments->segmentRect(index).center());
    }

    // Reads the stored document rather than the panel, so it shows only what reached the project.
    ParagraphAlign alignOf(Id layer) { return documentOf(layer).paragraph.align; }
};

TEST_F(ParagraphPanelTest, JustifyingIsOfferedOnceABoxTextIsAmongTheTargets)
{
    const Id point = addAligned(qv::model::ParagraphAlignLeft);
    const Id box = addAligned(qv::model::ParagraphAlignLeft, QSizeF(400, 200));
    select({point});
    showPanel<ParagraphPanel>();
    const qsizetype entries = historySize();
    // Segment 3 of the justify group is clicked while only point text is selected; nothing may
    // change and no entry may be added.
    clickSegment("paraJustify", 3);
    EXPECT_EQ(alignOf(point), qv::model::ParagraphAlignLeft) << "disabled for point text alone";
    EXPECT_EQ(historySize(), entries);

    // With one box text among the targets, justify applies to every target, point text included,
    // in a single entry.
    select({point, box});
    clickSegment("paraJustify", 3);
    EXPECT_EQ(alignOf(point), qv::model::ParagraphAlignJustifyAll);
    EXPECT_EQ(alignOf(box), qv::model::ParagraphAlignJustifyAll);
    EXPECT_EQ(historySize(), entries + 1);
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Paragraph Alignment"));
    EXPECT_EQ(control<SegmentedControl>("paraJustify")->currentIndex(), 3);
    // A justify alignment leaves the plain align group with no segment shown.
    EXPECT_EQ(control<SegmentedControl>("paraAlign")->currentIndex(), -1);
}

TEST_F(ParagraphPanelTest, WithNothingSelectedJustifyingChangesTheDefaultsWithoutAnEntry)
{
    showPanel<ParagraphPanel>();
    EXPECT_TRUE(uiState.property(qv::ui::UiState::textDefaultsProperty).canConvert<TextDocument>())
        << "published when the panel connects";
    const qsizetype entries = historySize();
    // With nothing selected, segment 1 sets the text defaults and the published property, not the
    // history.
    clickSegment("paraJustify", 1);
    EXPECT_EQ(qv::ui::textDefaultsParagraphStyle().align, qv::model::ParagraphAlignJustifyLastCenter);
    EXPECT_EQ(uiState.property(qv::ui::UiState::textDefaultsProperty).value<TextDocument>().paragraph.align,
              qv::model::ParagraphAlignJustifyLastCenter);
    EXPECT_EQ(historySize(), entries);
    EXPECT_EQ(control<SegmentedControl>("paraJustify")->currentIndex(), 1);
}

TEST_F(ParagraphPanelTest, AStoredJustificationOnPointTextShowsButCannotBeClicked)
{
    const Id point = addAligned(qv::model::ParagraphAlignJustifyLastCenter);
    select({point});
    showPanel<ParagraphPanel>();
    // A stored justification shows on its segment, and plain align shows none, even though the
    // justify segments cannot be clicked.
    EXPECT_EQ(control<SegmentedControl>("paraJustify")->currentIndex(), 1);
    EXPECT_EQ(control<SegmentedControl>("paraAlign")->currentIndex(), -1);
    clickSegment("paraJustify", 0);
    EXPECT_EQ(alignOf(point), qv::model::ParagraphAlignJustifyLastCenter);
}

TEST_F(ParagraphPanelTest, DifferentAlignmentsShowNoSegmentUntilOneIsClicked)
{
    const Id left = addAligned(qv::model::ParagraphAlignLeft);
    const Id right = addAligned(qv::model::ParagraphAlignRight);
    select({left, right});
    showPanel<ParagraphPanel>();
    // Mixed alignments leave both groups without a current segment.
    EXPECT_EQ(control<SegmentedControl>("paraAlign")->currentIndex(), -1);
    EXPECT_EQ(control<SegmentedControl>("paraJustify")->currentIndex(), -1);
    const qsizetype entries = historySize();

    clickSegment("paraAlign", 2);
    EXPECT_EQ(alignOf(left), qv::model::ParagraphAlignRight);
    EXPECT_EQ(alignOf(right), qv::model::ParagraphAlignRight);
    EXPECT_EQ(historySize(), entries + 1);
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Paragraph Alignment"));
    EXPECT_EQ(control<SegmentedControl>("paraAlign")->currentIndex(), 2);
}

TEST_F(ParagraphPanelTest, ACharacterSelectionEditsTheWholeLayersParagraph)
{
    const Id layer = addAligned(qv::model::ParagraphAlignLeft);
    // A character range being edited still targets the whole layer's paragraph.
    uiState.setTextEditing(layer, 1, 4);
    showPanel<ParagraphPanel>();
    // The typed 6000 is clamped to 5000, and the field then shows the stored value.
    qv::test::typeInto(control<qv::ui::MixedScrubValue>("paraIndentLeft"), QStringLiteral("6000"));
    EXPECT_EQ(documentOf(layer).paragraph.indentLeft, 5000);
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Indent Left Margin"));
    EXPECT_EQ(control<qv::ui::MixedScrubValue>("paraIndentLeft")->displayText(), QStringLiteral("5000.0 px"));
}

TEST_F(ParagraphPanelTest, AnEditClosesOnlyItsOwnBatch)
{
    const Id layer = addAligned(qv::model::ParagraphAlignLeft);
    select({layer});
    showPanel<ParagraphPanel>();
    // An outer batch is opened first. The panel's edit must join it and leave it open, so the only
    // new entry carries the outer label.
    project().beginBatch(QStringLiteral("Outer"));
    clickSegment("paraAlign", 1);
    EXPECT_TRUE(project().isInBatch()) << "the batch another part of the program opened stays open";
    project().endBatch();
    EXPECT_EQ(alignOf(layer), qv::model::ParagraphAlignCenter);
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Outer"));
}

} // namespace
