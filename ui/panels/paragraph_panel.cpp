/*
 * Builds the paragraph panel and keeps its controls in step with the paragraph style of the
 * targeted text documents, or with the text defaults when nothing is targeted. The constructor
 * lays out two segmented controls for alignment and five numeric fields for indents and spacing,
 * then gathers the targets and fills the controls once. Clicks go through writeAlignment and drags
 * go through the fields' continuous edits, and both change the style through applyParagraphEdit.
 * updateControls reads the styles back, clearing both alignment controls when the targets
 * disagree.
 */
#include "ui/panels/paragraph_panel.h"

#include "ui/kit/segmented_control.h"
#include "ui/panels/text_defaults.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// The first three alignments sit on the align control, the justified ones on the justify control.
constexpr int justifyOffset = model::ParagraphAlignJustifyLastLeft;

} // namespace

ParagraphPanel::ParagraphPanel(QObject* parent)
    : TextPanelBase(QStringLiteral("paragraph"), tr("Paragraph"), parent)
{
    QVBoxLayout* layout = makeContent();
    // m_content must be set here, before any control is made, because numberField and the row and
    // place lambdas parent their widgets to it.
    m_content = layout->parentWidget();

    m_align = new SegmentedControl(m_content);
    m_align->setObjectName(QStringLiteral("paraAlign"));
    m_align->addSegment(QString(), QStringLiteral("align-left"), tr("Align Left"));
    m_align->addSegment(QString(), QStringLiteral("align-center-h"), tr("Align Centre"));
    m_align->addSegment(QString(), QStringLiteral("align-right"), tr("Align Right"));
    // A click on align segment i writes alignment value i unchanged.
    connect(m_align, &SegmentedControl::segmentClicked, this, [this](int index) { writeAlignment(index); });

    m_justify = new SegmentedControl(m_content);
    m_justify->setObjectName(QStringLiteral("paraJustify"));
    m_justify->addSegment(tr("Left"), QString(), tr("Justify, Last Line Left (box text)"));
    m_justify->addSegment(tr("Centre"), QString(), tr("Justify, Last Line Centred (box text)"));
    m_justify->addSegment(tr("Right"), QString(), tr("Justify, Last Line Right (box text)"));
    m_justify->addSegment(tr("All"), QString(), tr("Justify All Lines (box text)"));
    // Justify segment i writes i + justifyOffset, so the "All" segment (index 3) writes
    // justifyOffset + 3; updateControls subtracts the offset again.
    connect(m_justify, &SegmentedControl::segmentClicked, this,
            [this](int index) { writeAlignment(index + justifyOffset); });

    // Each row holds a caption, the control and a stretch, so the segmented control keeps its own
    // width instead of filling the line.
    const auto row = [&](const QString& caption, SegmentedControl* control) {
        auto* line = new QHBoxLayout;
        line->addWidget(captionLabel(caption, m_content));
        line->addWidget(control);
        line->addStretch(1);
        layout->addLayout(line);
    };
    row(tr("Align"), m_align);
    row(tr("Justify"), m_justify);

    // numberField binds each field to one ParagraphStyle member and records that binding for
    // updateControls.
    MixedScrubValue* left = numberField(QStringLiteral("paraIndentLeft"), tr("Indent Left Margin"),
                                        &model::ParagraphStyle::indentLeft);
    MixedScrubValue* right = numberField(QStringLiteral("paraIndentRight"), tr("Indent Right Margin"),
                                         &model::ParagraphStyle::indentRight);
    MixedScrubValue* firstLine = numberField(QStringLiteral("paraIndentFirstLine"), tr("Indent First Line"),
                                             &model::ParagraphStyle::indentFirstLine);
    MixedScrubValue* before = numberField(QStringLiteral("paraSpaceBefore"), tr("Space Before Paragraph"),
                                          &model::ParagraphStyle::spaceBefore);
    MixedScrubValue* after = numberField(QStringLiteral("paraSpaceAfter"), tr("Space After Paragraph"),
                                         &model::ParagraphStyle::spaceAfter);

    QGridLayout* grid = makeGrid(3);
    // Captions go in an even column and their fields in the next column, giving two caption/field
    // pairs per grid row; the first-line row uses only the left pair.
    const auto place = [&](int r, int column, const QString& caption, QWidget* control) {
        grid->addWidget(captionLabel(caption, m_content), r, column);
        grid->addWidget(control, r, column + 1);
    };
    place(0, 0, tr("Indent left"), left);
    place(0, 2, tr("Indent right"), right);
    place(1, 0, tr("First line"), firstLine);
    place(2, 0, tr("Space before"), before);
    place(2, 2, tr("Space after"), after);
    layout->addLayout(grid);
    layout->addStretch(1);

    // Targets are gathered before the first updateControls, which reads them, and wrapInScrollArea
    // runs last, once the content is complete.
    collectTargets();
    updateControls();
    wrapInScrollArea();
}

ParagraphPanel::~ParagraphPanel() = default;

MixedScrubValue* ParagraphPanel::numberField(const QString& name, const QString& label,
                                             double model::ParagraphStyle::*member)
{
    auto* field = new MixedScrubValue(m_content);
    field->setObjectName(name);
    // Accepts -5000 to 5000 px at one decimal, so negative indents and spacing can be entered.
    field->setRange(-5000, 5000);
    field->setDecimals(1);
    field->setSuffix(tr(" px"));
    field->setMinimumWidth(56);
    field->setToolTip(label);
    // The label serves both as the tooltip and as the name passed to connectContinuous with the
    // edit.
    connectContinuous(field, label, [this, member](double value) {
        // The member pointer selects the field to write: for the left-indent field, p.*member =
        // value sets p.indentLeft on every targeted style.
        applyParagraphEdit([member, value](model::ParagraphStyle& p) { p.*member = value; });
    });
    // The binding list lets updateControls refill every field in one showNumbers call.
    m_numbers.append({field, member});
    return field;
}

void ParagraphPanel::writeAlignment(int align)
{
    // beginEdit and finishEdit bracket a single applyParagraphEdit, so one click makes one edit
    // named "Paragraph Alignment".
    beginEdit(tr("Paragraph Alignment"));
    applyParagraphEdit([align](model::ParagraphStyle& p) { p.align = model::ParagraphAlign(align); });
    finishEdit();
}

void ParagraphPanel::updateControls()
{
    QList<model::ParagraphStyle> styles;
    // Justification means something only for box text; the defaults may yet become box text.
    bool boxText = targetMode() == NoTarget;
    if (targetMode() != NoTarget) {
        for (const TextTargetDocument& entry : targetDocuments()) {
            styles.append(entry.document.paragraph);
            // A single box-text document among the targets is enough to enable justification.
            boxText = boxText || entry.document.isBoxText();
        }
    }
    // Falls back to the defaults' style when the targets yield no document, so reference below
    // always exists.
    if (styles.isEmpty())
        styles.append(textDefaultsParagraphStyle());
    const model::ParagraphStyle& reference = styles.first();
    // m_updating stays raised while the controls are set below and returns to its previous value
    // when this method exits.
    const QScopedValueRollback<bool> updating(m_updating, true);

    // Mixed alignments clear both controls. An agreed value below justifyOffset selects that align
    // segment. Any other agreed value selects justify segment value - justifyOffset, so at most
    // one control shows a selection.
    if (!allAgree(styles, [](const model::ParagraphStyle& p) { return p.align; })) {
        m_align->setCurrentIndex(-1);
        m_justify->setCurrentIndex(-1);
    } else if (reference.align < justifyOffset) {
        m_align->setCurrentIndex(reference.align);
        m_justify->setCurrentIndex(-1);
    } else {
        m_align->setCurrentIndex(-1);
        m_justify->setCurrentIndex(reference.align - justifyOffset);
    }
    // Justify segments are enabled or disabled together, according to boxText.
    for (int i = 0; i < m_justify->count(); ++i)
        m_justify->setSegmentEnabled(i, boxText);

    // The numeric fields are filled from every collected style, not from the reference alone.
    showNumbers(m_numbers, styles);
}

} // namespace qv::ui
