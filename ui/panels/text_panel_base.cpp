/*
 * Decides what the character and paragraph panels show and edit, and routes each edit there.
 * collectTargets picks the text tool's layer and its selected characters from the UiState first,
 * and otherwise the selected text layers of the active composition. targetDocuments then reads
 * each target's source text at that composition's current time. A continuous control calls
 * beginEdit, then applyCharacterEdit or applyParagraphEdit on every change, then finishEdit, so
 * all the changes land in one batch on the project. With no target, or only a caret for character
 * edits, the edit changes the text defaults instead of any layer.
 */
#include "ui/panels/text_panel_base.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "services/session.h"
#include "ui/kit/panel_context.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/ui_state.h"
#include "ui/panels/text_defaults.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QScopedValueRollback>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv::ui {

namespace {

// The property path of a text layer's document, used both to read the targets and to write them
// back.
const QString sourceTextPath = QStringLiteral("text.sourceText");

// Equal within a relative 1e-12, so a value that only rounding moved off the special one still shows its word.
bool nearlyEqual(double a, double b)
{
    // The difference is scaled by the smaller magnitude: 1.0 and 1.0 + 1e-13 give 0.1 <= 1 and
    // match. With 0 on either side the right side is 0, so only an exact match passes; a NaN never
    // matches.
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

void applyStyleToRange(model::TextDocument& document, int start, int length, const CharacterEdit& edit)
{
    // The list is a copy, so the loop is not affected by what applyStyle does to the document's
    // runs.
    const QList<model::TextRun> runs = document.runsInRange(start, length);
    for (const model::TextRun& run : runs) {
        // Each run's own style is edited, so a field the edit leaves alone keeps that run's value.
        model::CharacterStyle style = run.style;
        edit(style);
        document.applyStyle(run.start, run.length, style);
    }
    // The whole text is covered when the start is at or before 0 and the length reaches the end,
    // e.g. start 0 and length 12 on 12 characters.
    if (start < 1 && length >= document.text.size())
        edit(document.style);
    // The runs are normalized once, after every run has been edited.
    document.normalizeRuns();
}

MixedScrubValue::MixedScrubValue(QWidget* parent)
    : ScrubValue(parent)
{
}

void MixedScrubValue::setMixed(bool mixed)
{
    // An unchanged flag returns early, with no refresh.
    if (m_mixed == mixed)
        return;
    m_mixed = mixed;
    refresh();
}

void MixedScrubValue::setSpecialValueText(double value, const QString& text)
{
    m_hasSpecialValue = true;
    m_specialValue = value;
    m_specialText = text;
    refresh();
}

QString MixedScrubValue::displayText() const
{
    // Mixed takes precedence over everything else: the field shows a dash instead of any number or
    // word.
    if (m_mixed)
        return QString(QChar(0x2014));
    // Compared one above, so that the tolerance still means something next to a special value of 0.
    if (m_hasSpecialValue && nearlyEqual(value() + 1.0, m_specialValue + 1.0))
        return m_specialText;
    // For example, with a special value of 0 and a value of 1e-15, the word was still shown above,
    // because 1 + 1e-15 and 1 differ by far less than 1e-12.
    return ScrubValue::displayText();
}

TextPanelBase::TextPanelBase(const QString& id, const QString& title, QObject* parent)
    : PanelBase(id, title, Qt::RightDockWidgetArea, parent)
{
}

TextPanelBase::~TextPanelBase()
{
    // A batch still open from beginEdit is ended, so the project is not left inside this panel's
    // batch once the panel is gone.
    endOwnBatch();
    // The base deletes the widgets after this part is gone: nothing of theirs may call back into it.
    for (const QMetaObject::Connection& connection : std::as_const(connections()))
        disconnect(connection);
    connections().clear();
    // The fields were connected by connectContinuous without being stored in connections(), so
    // their connections to this panel are cut here.
    if (QWidget* content = widget()) {
        for (QObject* child : content->findChildren<QObject*>())
            disconnect(child, nullptr, this, nullptr);
    }
}

model::Project* TextPanelBase::project() const
{
    return session() ? session()->project() : nullptr;
}

double TextPanelBase::currentTime(model::Id compId) const
{
    model::Selection* selection = session() ? session()->selection() : nullptr;
    // With no session or no selection, time 0 is used.
    return selection ? selection->currentTime(compId) : 0.0;
}

void TextPanelBase::connectSession()
{
    services::Session* current = session();
    // Without a session, nothing is connected and the controls are not filled.
    if (!current)
        return;
    // Every connection made here is stored, and the destructor disconnects them; each signal
    // recollects the targets and refills the controls.
    auto& list = connections();
    if (model::Project* p = current->project())
        list.append(connect(p, &model::Project::changed, this, [this] { refresh(); }));
    if (model::Selection* selection = current->selection()) {
        list.append(connect(selection, &model::Selection::layersChanged, this, [this] { refresh(); }));
        list.append(connect(selection, &model::Selection::activeCompChanged, this, [this] { refresh(); }));
        list.append(connect(selection, &model::Selection::currentTimeChanged, this, [this] { refresh(); }));
    }
    if (UiState* state = context().uiState)
        list.append(connect(state, &UiState::textEditingChanged, this, [this] { refresh(); }));
    // The defaults are published when the panel connects, and then the controls are filled once
    // without waiting for a signal.
    publishTextDefaults(context().uiState);
    refresh();
}

void TextPanelBase::refresh()
{
    // The targets are recollected on every refresh; nothing carries over between signals.
    collectTargets();
    updateControls();
}

void TextPanelBase::collectTargets()
{
    // Everything is reset first, so every early return leaves NoTarget, no targets and composition
    // 0.
    m_targets.clear();
    m_compId = 0;
    m_mode = NoTarget;
    services::Session* current = session();
    if (!current)
        return;
    const model::ProjectSnapshot snapshot = projectSnapshot();

    const UiState* state = context().uiState;
    // The text tool's layer takes precedence over the layer selection; a textLayer of 0 skips this
    // branch.
    if (state && state->textLayer() != 0) {
        model::Id compId = 0;
        const model::Layer* layer = snapshot.findLayer(state->textLayer(), &compId);
        // A layer id that is not found, or a layer that is not text, falls through to the selected
        // layers.
        if (layer && layer->type == model::LayerTypeText) {
            const int from = state->textSelectionStart();
            const int to = state->textSelectionEnd();
            m_compId = compId;
            // The selection ends may come in either order: from 7 and to 3 give start 3 and length
            // 4.
            m_targets.append({layer->id, std::min(from, to), std::abs(to - from)});
            m_mode = from != to ? EditingRange : EditingCaret;
            return;
        }
    }

    // Only the active composition is searched; a selected id that is not found there, or a layer
    // that is not text, is skipped.
    const model::Id active = current->selection() ? current->selection()->activeComp() : 0;
    for (const qint64 layerId : selectedLayerIds(current)) {
        const model::Layer* layer = snapshot.layerById(active, layerId);
        if (layer && layer->type == model::LayerTypeText)
            m_targets.append({layerId, 0, -1});
    }
    // When no text layer is among the selection, the mode stays NoTarget and the composition stays
    // 0.
    if (!m_targets.isEmpty()) {
        m_compId = active;
        m_mode = SelectedLayers;
    }
}

QList<TextTargetDocument> TextPanelBase::targetDocuments() const
{
    QList<TextTargetDocument> documents;
    if (!session())
        return documents;
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const double t = currentTime(m_compId);
    for (const TextTarget& target : m_targets) {
        // A target whose layer has no source text property is dropped, so the result can be
        // shorter than the targets.
        const model::Property* property = snapshot.property({m_compId, target.layerId, sourceTextPath});
        if (!property)
            continue;
        TextTargetDocument entry;
        entry.layerId = target.layerId;
        entry.start = target.start;
        // The value at the current time, so animated text gives its document at that time.
        entry.document = property->valueAtTime(t).value<model::TextDocument>();
        // A whole-text target resolves here, e.g. length 5 for "Hello".
        entry.length = target.length < 0 ? int(entry.document.text.size()) : target.length;
        documents.append(entry);
    }
    return documents;
}

void TextPanelBase::beginEdit(const QString& label)
{
    model::Project* p = project();
    // With no project or no target, no batch opens, and finishEdit then has nothing to end.
    if (!p || m_mode == NoTarget)
        return;
    // An edit that never finished (another control took over) closes before the new one opens.
    endOwnBatch();
    // writeTargets relies on each write in this batch emitting changed, and keeps its own copies
    // because of it.
    p->beginBatch(label, model::Project::NotifyEachEdit);
    // A QPointer, so a project deleted meanwhile reads as null and is not touched by endOwnBatch.
    m_batchProject = p;
}

void TextPanelBase::endOwnBatch()
{
    // The batch is ended only while the project is still in one, so a batch that has already
    // closed is not ended a second time.
    if (m_batchProject && m_batchProject->isInBatch())
        m_batchProject->endBatch();
    // Cleared in every case, so a second call does nothing.
    m_batchProject.clear();
}

void TextPanelBase::finishEdit()
{
    endOwnBatch();
    // The controls refill only after the batch has closed.
    refresh();
}

void TextPanelBase::applyCharacterEdit(const CharacterEdit& edit)
{
    // With only a caret or no target, the edit changes the style that new text starts with instead
    // of any layer's text.
    if (m_mode == NoTarget || m_mode == EditingCaret) {
        model::CharacterStyle style = textDefaultsCharacterStyle();
        edit(style);
        UiState* state = context().uiState;
        setTextDefaultsCharacterStyle(style, state);
        if (state) {
            // An invalid QColor tells the UiState there is no fill or no stroke.
            state->setFillColor(style.fillEnabled ? style.fill : QColor());
            state->setStrokeColor(style.strokeEnabled ? style.stroke : QColor());
        }
        return;
    }
    writeTargets([&edit](model::Project& p, model::Id comp, double t, const TextTargetDocument& entry) {
        model::TextDocument document = entry.document;
        // An empty text has no runs to edit, so only its base style changes.
        if (document.text.isEmpty())
            edit(document.style);
        else
            applyStyleToRange(document, entry.start, entry.length, edit);
        // The whole edited document is written back at the target time.
        p.setValueAtTime({comp, entry.layerId, sourceTextPath}, t, QVariant::fromValue(document));
    });
}

void TextPanelBase::applyParagraphEdit(const ParagraphEdit& edit)
{
    // Unlike character edits, a caret still targets its layer, because the paragraph style is set
    // per layer and not per range.
    if (m_mode == NoTarget) {
        model::ParagraphStyle paragraph = textDefaultsParagraphStyle();
        edit(paragraph);
        setTextDefaultsParagraphStyle(paragraph, context().uiState);
        return;
    }
    writeTargets([&edit](model::Project& p, model::Id comp, double t, const TextTargetDocument& entry) {
        // Each layer starts from its own paragraph style, so fields the edit leaves alone keep
        // their per-layer values.
        model::ParagraphStyle paragraph = entry.document.paragraph;
        edit(paragraph);
        p.setParagraphStyle(comp, entry.layerId, paragraph, t);
    });
}

void TextPanelBase::writeTargets(
    const std::function<void(model::Project&, model::Id, double, const TextTargetDocument&)>& write)
{
    model::Project* p = project();
    if (!p)
        return;
    // The composition, the time and the documents are taken once, before any write can trigger a
    // refresh that replaces the targets.
    const model::Id compId = m_compId;
    const double t = currentTime(compId);
    const QList<TextTargetDocument> documents = targetDocuments();
    for (const TextTargetDocument& entry : documents)
        write(*p, compId, t, entry);
}

QLabel* TextPanelBase::captionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = makeCaptionLabel(text);
    label->setParent(parent);
    return label;
}

QVBoxLayout* TextPanelBase::makeContent()
{
    auto* content = new QWidget;
    setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    return layout;
}

QGridLayout* TextPanelBase::makeGrid(int rows)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (int row = 0; row < rows; ++row)
        grid->setRowMinimumHeight(row, 24);
    return grid;
}

void TextPanelBase::connectContinuous(MixedScrubValue* field, const QString& label,
                                      const std::function<void(double)>& apply)
{
    // The label captured for each field becomes the undo label of the batch it opens.
    connect(field, &HotText::editingStarted, this, [this, label] { beginEdit(label); });
    connect(field, &ScrubValue::valueChanged, this, [this, field, apply](double value) {
        // Values that updateControls sets while it fills the field are not applied back.
        if (m_updating)
            return;
        // A user's change clears the mixed display before the change is applied.
        field->setMixed(false);
        apply(value);
    });
    connect(field, &HotText::editingFinished, this, [this] { finishEdit(); });
}

} // namespace qv::ui
