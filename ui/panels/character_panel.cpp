/*
 * Builds the Character panel, which shows and edits the character style of the text targets chosen
 * by TextPanelBase: font family and face, numeric fields, kerning and stroke order, fill and
 * stroke colours, and the faux, caps and script toggles. updateControls reads every target style
 * through targetStyles and shows a value only where all the styles agree. It sets m_updating while
 * it refills, so handlers can tell a refill from a user edit. Every edit goes through
 * applyCharacterEdit with a function that changes one CharacterStyle. Discrete controls wrap it in
 * oneShot as one beginEdit and finishEdit pair, while numeric fields and colour buttons keep the
 * edit open while the user drags or picks.
 */
#include "ui/panels/character_panel.h"

#include "ui/kit/color_button.h"
#include "ui/panels/text_defaults.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Face name used when a family lists no styles, or lists one called "Regular".
const QString regularStyle = QStringLiteral("Regular");

QColor effectiveColor(const model::CharacterStyle& style, QColor model::CharacterStyle::*color,
                      bool model::CharacterStyle::*enabled)
{
    // A switched-off fill or stroke reads as an invalid colour. The button then shows no colour,
    // and two switched-off fills with different stored colours count as agreeing.
    return style.*enabled ? style.*color : QColor();
}

// Normal through medium: families that have no face called normal often call their regular one medium.
bool isUprightNormalWeight(const QString& family, const QString& face)
{
    // Only the style and weight of the described face are read, so the size passed has no effect
    // on the answer.
    const QFont described = QFontDatabase::font(family, face, 12);
    return described.style() == QFont::StyleNormal && described.weight() >= QFont::Normal &&
           described.weight() <= QFont::Medium;
}

// Many families name their regular face "Book", "Normal" or "Roman" and list condensed or slanted faces before it,
// so the matcher is asked for the upright, unstretched face of normal weight. Empty when the family has none.
QString regularFace(const QString& family, const QStringList& styles)
{
    QFont wanted(family);
    wanted.setWeight(QFont::Normal);
    wanted.setStyle(QFont::StyleNormal);
    wanted.setStretch(QFont::Unstretched);
    const QFontInfo matched(wanted);
    const QString face = matched.styleName();
    // The matched face is accepted only if the matcher stayed in this family (ignoring case), gave
    // a face the family lists, and that face is upright with a weight from normal to medium.
    // Otherwise the listed faces are searched.
    if (matched.family().compare(family, Qt::CaseInsensitive) == 0 && styles.contains(face) &&
        isUprightNormalWeight(family, face))
        return face;
    // A family that is another's second name ("DejaVu Sans Condensed") is matched under the file's own style name,
    // which its list does not show: ask about each listed face instead, the lightest of normal weight first.
    QString best;
    int bestWeight = 0;
    for (const QString& style : styles) {
        if (!isUprightNormalWeight(family, style))
            continue;
        const int weight = QFontDatabase::weight(family, style);
        // The strict comparison keeps the earlier-listed face on a tie. Between Normal at 400 and
        // Medium at 500, Normal wins.
        if (best.isEmpty() || weight < bestWeight) {
            best = style;
            bestWeight = weight;
        }
    }
    return best;
}

} // namespace

// Keeps the current face when the new family also has it. Otherwise it picks "Regular" when that
// is listed or the family lists nothing, then the family's regular face, then the first listed
// face. For example, moving from a "Bold" face to a family that lists only "Book" and "Condensed"
// goes through regularFace. Choosing the family the style already has changes nothing.
void setFontFamilyKeepingStyle(const QString& family, model::CharacterStyle& style)
{
    if (style.font == family)
        return;
    style.font = family;
    const QStringList styles = QFontDatabase::styles(family);
    if (styles.contains(style.fontStyle))
        return;
    if (styles.isEmpty() || styles.contains(regularStyle)) {
        style.fontStyle = regularStyle;
        return;
    }
    const QString regular = regularFace(family, styles);
    style.fontStyle = regular.isEmpty() ? styles.first() : regular;
}

CharacterPanel::CharacterPanel(QObject* parent)
    : TextPanelBase(QStringLiteral("character"), tr("Character"), parent)
{
    QVBoxLayout* layout = makeContent();
    // The content widget is the layout's parent, and every control below is created in it.
    m_content = layout->parentWidget();

    m_family = new QFontComboBox(m_content);
    m_family->setObjectName(QStringLiteral("charFontFamily"));
    m_family->setEditable(true);
    m_family->setMinimumContentsLength(10);
    m_family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_family->setToolTip(tr("Font family (type to search)"));
    // The box's current font follows every completed prefix while the user types, so only a committed family
    // applies: a pick from the list, Enter, or leaving the box (the combo reports all three as activated when the
    // text names a listed family).
    connect(m_family, &QComboBox::activated, this, [this](int index) { commitFamily(m_family->itemText(index)); });
    // A family the list does not know, left in the box; not while the list is open, which is still choosing.
    connect(m_family->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!m_family->view()->isVisible())
            commitFamily(m_family->lineEdit()->text().trimmed());
    });
    layout->addWidget(m_family);

    m_style = new QComboBox(m_content);
    m_style->setObjectName(QStringLiteral("charFontStyle"));
    m_style->setToolTip(tr("Font style"));
    connect(m_style, &QComboBox::activated, this, [this](int index) {
        const QString text = m_style->itemText(index);
        // The face name is captured by value, because the combo's items can be rebuilt before the
        // edit runs.
        oneShot(tr("Font Style"), [text](model::CharacterStyle& s) { s.fontStyle = text; });
    });
    layout->addWidget(m_style);

    const QString px = tr(" px");
    // Arguments are object name, edit label, range, decimals, suffix and the style member that the
    // field reads and writes.
    MixedScrubValue* size = numberField(QStringLiteral("charSize"), tr("Font Size"), 0.1, 5000, 1, px,
                                        &model::CharacterStyle::fontSize);
    MixedScrubValue* leading = numberField(QStringLiteral("charLeading"), tr("Leading"), 0, 10000, 1, px,
                                           &model::CharacterStyle::leading);
    // Zero is shown as "Auto" instead of "0 px".
    leading->setSpecialValueText(0, tr("Auto"));
    leading->setToolTip(tr("Leading (0 = Auto: 120% of the size)"));
    MixedScrubValue* tracking = numberField(QStringLiteral("charTracking"), tr("Tracking"), -1000, 10000, 0,
                                            QString(), &model::CharacterStyle::tracking);
    MixedScrubValue* vertical = numberField(QStringLiteral("charVerticalScale"), tr("Vertical Scale"), 1, 10000, 0,
                                            QStringLiteral("%"), &model::CharacterStyle::verticalScale);
    MixedScrubValue* horizontal = numberField(QStringLiteral("charHorizontalScale"), tr("Horizontal Scale"), 1, 10000,
                                              0, QStringLiteral("%"), &model::CharacterStyle::horizontalScale);
    MixedScrubValue* baseline = numberField(QStringLiteral("charBaselineShift"), tr("Baseline Shift"), -5000, 5000, 1,
                                            px, &model::CharacterStyle::baselineShift);
    MixedScrubValue* strokeWidth = numberField(QStringLiteral("charStrokeWidth"), tr("Stroke Width"), 0, 1000, 1, px,
                                               &model::CharacterStyle::strokeWidth);

    // The item index is cast straight to model::Kerning, so index 0 becomes model::Kerning(0) and
    // the list order sets the value.
    m_kerning = choiceCombo(QStringLiteral("charKerning"), {tr("Metrics"), tr("Optical")}, tr("Kerning"),
                            [](model::CharacterStyle& s, int index) { s.kerning = model::Kerning(index); });
    // Index 1 means stroke over fill; updateControls maps the flag back to an index in the same
    // way.
    m_strokeOrder = choiceCombo(QStringLiteral("charStrokeOrder"), {tr("Fill Over Stroke"), tr("Stroke Over Fill")},
                                tr("Stroke Order"),
                                [](model::CharacterStyle& s, int index) { s.strokeOverFill = index == 1; });
    m_fill = colorButton(QStringLiteral("charFill"), tr("Fill Color"), &model::CharacterStyle::fill,
                         &model::CharacterStyle::fillEnabled);
    m_stroke = colorButton(QStringLiteral("charStroke"), tr("Stroke Color"), &model::CharacterStyle::stroke,
                           &model::CharacterStyle::strokeEnabled);

    // Each row holds up to two caption and control pairs, in columns 0 to 1 and 2 to 3.
    QGridLayout* grid = makeGrid(6);
    grid->setColumnMinimumWidth(0, 58);
    grid->setColumnMinimumWidth(2, 58);
    const auto place = [&](int row, int column, const QString& caption, QWidget* control,
                           Qt::Alignment alignment = {}) {
        grid->addWidget(captionLabel(caption, m_content), row, column);
        grid->addWidget(control, row, column + 1, alignment);
    };
    place(0, 0, tr("Size"), size);
    place(0, 2, tr("Leading"), leading);
    place(1, 0, tr("Kerning"), m_kerning);
    place(1, 2, tr("Tracking"), tracking);
    place(2, 0, tr("Vertical"), vertical);
    place(2, 2, tr("Horizontal"), horizontal);
    place(3, 0, tr("Baseline"), baseline);
    place(4, 0, tr("Fill"), m_fill, Qt::AlignLeft);
    place(4, 2, tr("Stroke"), m_stroke, Qt::AlignLeft);
    place(5, 2, tr("Width"), strokeWidth);
    layout->addLayout(grid);
    layout->addWidget(m_strokeOrder);

    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(2);
    // The faux buttons draw their "T" in bold or italic, so they preview their own effect.
    QToolButton* bold = toggle(QStringLiteral("charFauxBold"), QStringLiteral("T"), tr("Faux Bold"),
                               &model::CharacterStyle::fauxBold);
    QFont boldFont = bold->font();
    boldFont.setWeight(QFont::Bold);
    bold->setFont(boldFont);
    QToolButton* italic = toggle(QStringLiteral("charFauxItalic"), QStringLiteral("T"), tr("Faux Italic"),
                                 &model::CharacterStyle::fauxItalic);
    QFont italicFont = italic->font();
    italicFont.setItalic(true);
    italic->setFont(italicFont);
    // The caps pair and the script pair each exclude the other, so turning one on turns its
    // partner off.
    toggle(QStringLiteral("charAllCaps"), QStringLiteral("TT"), tr("All Caps"), &model::CharacterStyle::allCaps,
           &model::CharacterStyle::smallCaps);
    toggle(QStringLiteral("charSmallCaps"), QStringLiteral("Tt"), tr("Small Caps"), &model::CharacterStyle::smallCaps,
           &model::CharacterStyle::allCaps);
    toggle(QStringLiteral("charSuperscript"), QStringLiteral("T\u00B9"), tr("Superscript"),
           &model::CharacterStyle::superscript, &model::CharacterStyle::subscript);
    toggle(QStringLiteral("charSubscript"), QStringLiteral("T\u2081"), tr("Subscript"),
           &model::CharacterStyle::subscript, &model::CharacterStyle::superscript);
    // m_toggles is filled by toggle() in creation order, which is the order the buttons appear in
    // the row.
    for (const Toggle& t : std::as_const(m_toggles))
        toggles->addWidget(t.button);
    toggles->addStretch(1);
    layout->addLayout(toggles);
    layout->addStretch(1);

    // updateControls reads targetStyles, so the targets are gathered first.
    collectTargets();
    updateControls();
    wrapInScrollArea();
}

CharacterPanel::~CharacterPanel() = default;

MixedScrubValue* CharacterPanel::numberField(const QString& name, const QString& label, double minimum,
                                             double maximum, int decimals, const QString& suffix,
                                             double model::CharacterStyle::*member)
{
    auto* field = new MixedScrubValue(m_content);
    field->setObjectName(name);
    field->setRange(minimum, maximum);
    field->setDecimals(decimals);
    field->setSuffix(suffix);
    field->setMinimumWidth(56);
    // Each value the field reports is written to every target through the captured member, inside
    // the edit that connectContinuous opens and closes under label.
    connectContinuous(field, label, [this, member](double value) {
        applyCharacterEdit([member, value](model::CharacterStyle& s) { s.*member = value; });
    });
    // Registered so that updateControls can refill the field through showNumbers.
    m_numbers.append({field, member});
    return field;
}

QToolButton* CharacterPanel::toggle(const QString& name, const QString& text, const QString& toolTip,
                                    bool model::CharacterStyle::*member, bool model::CharacterStyle::*exclusive)
{
    auto* button = new QToolButton(m_content);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setCheckable(true);
    button->setFixedSize(34, 24);
    connect(button, &QToolButton::clicked, this, [this, toolTip, member, exclusive](bool on) {
        oneShot(toolTip, [member, exclusive, on](model::CharacterStyle& s) {
            // Turning a toggle off never touches its partner, and a null exclusive means the
            // toggle has no partner.
            s.*member = on;
            if (on && exclusive)
                s.*exclusive = false;
        });
    });
    // Registered so that updateControls can set the checked state from the targets.
    m_toggles.append({button, member});
    return button;
}

ColorButton* CharacterPanel::colorButton(const QString& name, const QString& label,
                                         QColor model::CharacterStyle::*color, bool model::CharacterStyle::*enabled)
{
    auto* button = new ColorButton(m_content);
    button->setObjectName(name);
    button->setNoneAllowed(true);
    button->setAlphaEnabled(true);
    connect(button, &ColorButton::editingStarted, this, [this, label] { beginEdit(label); });
    connect(button, &ColorButton::colorChanged, this, [this, color, enabled](const QColor& picked) {
        // A colour set by updateControls while m_updating is true is not written back to the
        // targets.
        if (m_updating)
            return;
        // No colour switches the fill or stroke off and keeps the last colour for when it comes back.
        applyCharacterEdit([color, enabled, picked](model::CharacterStyle& s) {
            s.*enabled = picked.isValid();
            if (picked.isValid())
                s.*color = picked;
        });
    });
    connect(button, &ColorButton::editingFinished, this, [this] { finishEdit(); });
    return button;
}

QComboBox* CharacterPanel::choiceCombo(const QString& name, const QStringList& items, const QString& label,
                                       void (*write)(model::CharacterStyle&, int))
{
    auto* combo = new QComboBox(m_content);
    combo->setObjectName(name);
    combo->addItems(items);
    // activated is emitted only for user picks, not for setCurrentIndex, so the refill in
    // updateControls writes nothing through this handler.
    connect(combo, &QComboBox::activated, this, [this, label, write](int index) {
        oneShot(label, [write, index](model::CharacterStyle& s) { write(s, index); });
    });
    return combo;
}

void CharacterPanel::commitFamily(const QString& family)
{
    if (m_updating || family.isEmpty())
        return;
    // Enter and leaving the box both commit the same text; the second must not refill the controls again.
    const QList<model::CharacterStyle> styles = targetStyles();
    // The commit is skipped only when every target already has this family. With mixed families it
    // still applies to all targets. Calling first() is valid because targetStyles never returns an
    // empty list.
    if (styles.first().font == family && allAgree(styles, [](const model::CharacterStyle& s) { return s.font; }))
        return;
    oneShot(tr("Font"), [family](model::CharacterStyle& s) { setFontFamilyKeepingStyle(family, s); });
}

void CharacterPanel::oneShot(const QString& label, const CharacterEdit& edit)
{
    // beginEdit and finishEdit bracket a single applyCharacterEdit, so a click or a pick is one
    // edit.
    beginEdit(label);
    applyCharacterEdit(edit);
    finishEdit();
}

// An empty style leaves the box blank (index -1), which is how mixed faces are shown. A face the
// family does not list is put first so it can still be displayed.
void CharacterPanel::setFontStyles(const QString& family, const QString& style)
{
    QStringList items = QFontDatabase::styles(family);
    if (items.isEmpty())
        items = {regularStyle};
    if (!style.isEmpty() && !items.contains(style))
        items.prepend(style);
    const QSignalBlocker blocker(m_style);
    // The items are rebuilt only when the list changes, and m_styleItems keeps the last list
    // shown. The signal blocker keeps clear and addItems from emitting change signals.
    if (items != m_styleItems) {
        m_style->clear();
        m_style->addItems(items);
        m_styleItems = items;
    }
    m_style->setCurrentIndex(style.isEmpty() ? -1 : int(items.indexOf(style)));
}

QList<model::CharacterStyle> CharacterPanel::targetStyles() const
{
    QList<model::CharacterStyle> styles;
    // Only these two modes read documents; any other mode shows the text defaults.
    if (targetMode() == EditingRange || targetMode() == SelectedLayers) {
        for (const TextTargetDocument& entry : targetDocuments()) {
            // An empty document, or a range with no length, contributes the document's own style.
            // Otherwise each run in the range adds its style, so a selection across three runs
            // gives three styles.
            if (entry.document.text.isEmpty() || entry.length < 1) {
                styles.append(entry.document.style);
                continue;
            }
            for (const model::TextRun& run : entry.document.runsInRange(entry.start, entry.length))
                styles.append(run.style);
        }
    }
    if (styles.isEmpty())
        styles.append(textDefaultsCharacterStyle());
    return styles;
}

void CharacterPanel::updateColor(ColorButton* button, const QList<model::CharacterStyle>& styles,
                                 QColor model::CharacterStyle::*color, bool model::CharacterStyle::*enabled,
                                 const QString& toolTip, const QString& mixedToolTip)
{
    const auto effective = [color, enabled](const model::CharacterStyle& s) {
        return effectiveColor(s, color, enabled);
    };
    // The user is choosing in an open picker: a refill must not take the colour away under them.
    if (!button->isPopupOpen())
        button->setColor(effective(styles.first()));
    // The button shows the first target's colour; the tooltip says "mixed" when the targets
    // disagree.
    button->setToolTip(allAgree(styles, effective) ? toolTip : mixedToolTip);
}

void CharacterPanel::updateControls()
{
    const QList<model::CharacterStyle> styles = targetStyles();
    const model::CharacterStyle& reference = styles.first();
    // The rollback restores m_updating on every return from this method.
    const QScopedValueRollback<bool> updating(m_updating, true);

    const bool sameFamily = allAgree(styles, [](const model::CharacterStyle& s) { return s.font; });
    {
        const QSignalBlocker blocker(m_family);
        // With mixed families, the family box and the style box are both left blank.
        if (sameFamily) {
            m_family->setCurrentFont(QFont(reference.font));
            m_family->setEditText(reference.font);
        } else {
            m_family->setCurrentIndex(-1);
            m_family->clearEditText();
        }
    }
    // Faces are compared only when the families agree, because the same face name in different
    // families is not the same face.
    const bool sameStyle = sameFamily && allAgree(styles, [](const model::CharacterStyle& s) { return s.fontStyle; });
    setFontStyles(sameFamily ? reference.font : QString(), sameStyle ? reference.fontStyle : QString());

    showNumbers(m_numbers, styles);

    {
        const QSignalBlocker kerningBlocker(m_kerning);
        const QSignalBlocker orderBlocker(m_strokeOrder);
        const bool sameKerning = allAgree(styles, [](const model::CharacterStyle& s) { return s.kerning; });
        // Index -1 leaves a combo blank when the targets disagree.
        m_kerning->setCurrentIndex(sameKerning ? int(reference.kerning) : -1);
        const bool sameOrder = allAgree(styles, [](const model::CharacterStyle& s) { return s.strokeOverFill; });
        m_strokeOrder->setCurrentIndex(sameOrder ? (reference.strokeOverFill ? 1 : 0) : -1);
    }

    updateColor(m_fill, styles, &model::CharacterStyle::fill, &model::CharacterStyle::fillEnabled, tr("Fill colour"),
                tr("Fill colour (mixed)"));
    updateColor(m_stroke, styles, &model::CharacterStyle::stroke, &model::CharacterStyle::strokeEnabled,
                tr("Stroke colour"), tr("Stroke colour (mixed)"));

    for (const Toggle& t : std::as_const(m_toggles)) {
        const auto member = t.member;
        const bool agree = allAgree(styles, [member](const model::CharacterStyle& s) { return s.*member; });
        // A toggle is shown checked only when every target has the flag on, so a mixed state shows
        // as unchecked.
        t.button->setChecked(agree && reference.*member);
    }
}

} // namespace qv::ui
