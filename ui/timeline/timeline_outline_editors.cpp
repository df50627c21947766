// The outline's inline rename, its hosted value editor and its reactions to the controller.
#include "ui/timeline/timeline_outline.h"

#include "model/document/project.h"
#include "model/layer.h"
#include "model/mask_attributes.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "ui/kit/inline_editor.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_notifier.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_painting.h"
#include "ui/timeline/timeline_paths.h"
#include "ui/timeline/timeline_row.h"
#include "ui/timeline/timeline_value_editor.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace qv::ui {

namespace {

constexpr int kEditedRowHeight = 22;
// Rows whose top is above this sit under the header; an editor there would cover the column titles.
constexpr int kEditorTopMin = 20;
// Set on a value editor between its editingStarted and editingFinished, i.e. while it holds an interaction open.
constexpr char kInteractionOpen[] = "interactionOpen";

} // namespace

// --- Inline rename

void TimelineOutline::startRename(model::Id layer, const QString& path)
{
    const int kind = path.isEmpty() ? TlRow::Layer : TlRow::Group;
    if (m_controller->rowIndex(layer, path, kind) < 0)
        return;
    commitRename();
    // Committing may rebuild the rows, so the row is looked up again.
    const int index = m_controller->rowIndex(layer, path, kind);
    if (index < 0)
        return;
    m_controller->ensureRowVisible(index);
    const TlRow& row = m_controller->rows().at(index);

    QRect rect = columnRect(row, columnName, layout());
    rect.setHeight(kEditedRowHeight);
    rect.adjust(0, 1, -2, -1);

    auto* editor = new QLineEdit(this);
    editor->setFrame(false);
    editor->setFont(Theme::uiFont());
    editor->setGeometry(rect);
    m_renameEditor = editor;
    m_renameLayer = layer;
    m_renamePath = path;

    // The layer's own name, also while the column shows source names: that is what gets renamed.
    const model::Layer* target = path.isEmpty() ? m_controller->layerById(layer) : nullptr;
    const QString text = target ? m_controller->snapshot().layerDisplayName(*target) : row.label;
    showInlineEditor(editor, this, text, QString());
    update();
}

void TimelineOutline::commitRename()
{
    if (!m_renameEditor)
        return;
    const ClosedInlineEditor closed = takeInlineEditor(m_renameEditor, this);
    const QString text = closed.text.trimmed();
    const model::Layer* layer = m_controller->layerById(m_renameLayer);
    model::Project* project = m_controller->project();
    if (layer && !text.isEmpty()) {
        if (m_renamePath.isEmpty()) {
            if (text != m_controller->snapshot().layerDisplayName(*layer))
                m_controller->renameLayer(m_renameLayer, text);
        } else if (project) {
            const model::Id comp = m_controller->compId();
            const model::Id id = Timeline::idFromPath(m_renamePath);
            switch (Timeline::pathKind(m_renamePath)) {
            case Timeline::PathKindMask:
                if (const model::Mask* mask = layer->maskById(id)) {
                    const model::MaskAttributes attributes{text, mask->color, mask->mode, mask->inverted, mask->locked};
                    project->setMaskAttributes(comp, m_renameLayer, id, attributes);
                }
                break;
            case Timeline::PathKindEffect:
                project->setEffectName(comp, m_renameLayer, id, text);
                break;
            case Timeline::PathKindShapeElement:
                project->setShapeNodeName(comp, m_renameLayer, id, text);
                break;
            case Timeline::PathKindTextAnimator:
                if (const model::TextAnimator* animator = layer->textAnimatorById(id))
                    project->setTextAnimatorAttributes(comp, m_renameLayer, id, text, animator->enabled);
                break;
            default:
                break;
            }
        }
    }
    // Only an editor that still had the focus hands it back; a click elsewhere keeps it where it went.
    if (closed.hadFocus)
        setFocus(Qt::OtherFocusReason);
    update();
}

bool TimelineOutline::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_renameEditor || watched != m_renameEditor.data())
        return QWidget::eventFilter(watched, event);
    const bool handled = handleInlineEditorKey(event, [this](bool apply) {
        if (apply) {
            commitRename();
            return;
        }
        takeInlineEditor(m_renameEditor, this);
        setFocus(Qt::OtherFocusReason);
        update();
    });
    if (handled)
        return true;
    // The editor's own context menu takes the focus for a moment; that is no reason to close it.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        commitRename();
    return false;
}

// --- The hosted value editor

void TimelineOutline::openValueEditor(int index)
{
    const QList<TlRow>& rows = m_controller->rows();
    if (index < 0 || index >= rows.size())
        return;
    const TlRow& row = rows.at(index);
    if (row.kind != TlRow::PropertyRow || !row.property || !TlValueEditor::supportsType(row.property->meta().valueType))
        return;
    const model::PropertyRef ref = m_controller->rowRef(row);
    if (m_valueEditor && (m_valueEditorProperty == ref || m_valueEditor->isEditing()))
        return;
    const model::Layer* layer = m_controller->layerById(row.layerId);
    if (!layer || layer->switches.locked)
        return;

    // Taken before closing the old editor: closing may end an edit and rebuild the rows.
    const model::PropertyMeta meta = row.property->meta();
    // The label as the row shows it now; a later rename does not rename the edit.
    const QString label = tr("Set %1").arg(row.label);
    closeValueEditor();
    auto* editor = new TlValueEditor(meta, m_constrainProportions, this);
    m_valueEditor = editor;
    m_valueEditorProperty = ref;

    connect(editor, &TlValueEditor::editingStarted, this, [this, editor, label] {
        editor->setProperty(kInteractionOpen, true);
        m_controller->beginInteraction(label);
    });
    connect(editor, &TlValueEditor::valueChanged, this,
            [this, ref](const QVariant& value) { m_controller->setValue(ref, value); });
    connect(editor, &TlValueEditor::editingFinished, this, [this, editor] {
        editor->setProperty(kInteractionOpen, false);
        m_controller->commitInteraction();
        refreshValueEditor();
    });
    connect(editor, &TlValueEditor::constrainedChanged, this, [this](bool on) {
        m_constrainProportions = on;
        update();
    });

    refreshValueEditor();
    placeValueEditor();
}

void TimelineOutline::placeValueEditor()
{
    if (!m_valueEditor)
        return;
    const int index =
        m_controller->rowIndex(m_valueEditorProperty.layerId, m_valueEditorProperty.path, TlRow::PropertyRow);
    if (index < 0 || m_controller->compId() != m_valueEditorProperty.compId) {
        // An edit in progress keeps its editor until it ends; the next placement closes it then.
        if (m_valueEditor->isEditing())
            m_valueEditor->hide();
        else
            closeValueEditor();
        return;
    }
    const int top = rowRect(index).top();
    const int x = layout().valueX;
    const int available = std::max(width() - x, 0);
    const int editorWidth = std::min(std::max(m_valueEditor->sizeHint().width(), 40), available);
    m_valueEditor->setGeometry(x, top + 1, editorWidth, 20);
    m_valueEditor->setVisible(top >= kEditorTopMin && top + kEditedRowHeight - 1 <= height());
}

void TimelineOutline::refreshValueEditor()
{
    if (!m_valueEditor || m_valueEditor->isEditing())
        return;
    const int index =
        m_controller->rowIndex(m_valueEditorProperty.layerId, m_valueEditorProperty.path, TlRow::PropertyRow);
    if (index < 0)
        return;
    bool viaExpression = false;
    const QVariant value = m_controller->rowValue(m_controller->rows().at(index), &viaExpression);
    m_valueEditor->setValue(value);
    m_valueEditor->setFromExpression(viaExpression);
    // The shown text may have grown or shrunk; the width stays within the value column.
    const int available = std::max(width() - layout().valueX, 0);
    m_valueEditor->resize(std::min(std::max(m_valueEditor->sizeHint().width(), 40), available), 20);
}

void TimelineOutline::closeValueEditor()
{
    if (TlValueEditor* editor = m_valueEditor.data()) {
        editor->disconnect(this);
        // An edit cut short still ends its undo step; an open batch would swallow every later edit.
        if (editor->property(kInteractionOpen).toBool())
            m_controller->commitInteraction();
        editor->hide();
        editor->deleteLater();
    }
    m_valueEditor.clear();
    m_valueEditorProperty = model::PropertyRef();
}

void TimelineOutline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeValueEditor();
}

// --- Reactions

void TimelineOutline::connectReactions()
{
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        Timeline::clearPixmapCache();
        update();
    });
    connect(m_controller, &TimelineController::viewChanged, this, [this] {
        placeValueEditor();
        update();
    });
    // The controller rebuilds the rows before it reports each project change, whose repaint is scoped to the changed
    // layers; so a rebuild repaints everything only when no project change claims it before the next event.
    connect(m_controller, &TimelineController::rowsChanged, this, [this] {
        placeValueEditor();
        m_rowRepaints.rowsRebuilt(this);
    });
    connect(m_controller, &TimelineController::timeChanged, this, [this] {
        refreshValueEditor();
        update();
    });
    connect(m_controller, &TimelineController::projectChanged, this, &TimelineOutline::onProjectChanged);
    for (auto signal : {&TimelineController::selectionChanged, &TimelineController::stateChanged,
                        &TimelineController::expressionEditChanged})
        connect(m_controller, signal, this, qOverload<>(&QWidget::update));
    connect(m_controller, &TimelineController::compChanged, this, [this] { onCompChanged(true); });
    connect(m_controller, &TimelineController::aboutToReset, this, [this] { onCompChanged(false); });
    connect(m_controller, &TimelineController::renameRequested, this,
            [this](model::Id layer) { startRename(layer, QString()); });
}

void TimelineOutline::onProjectChanged()
{
    refreshValueEditor();
    m_rowRepaints.projectChanged(this, *m_controller, headerHeight);
}

void TimelineOutline::onCompChanged(bool repaint)
{
    cancelDrag();
    closeValueEditor();
    // A rename belongs to the composition it started in: dropped, never applied to another.
    if (m_renameEditor)
        takeInlineEditor(m_renameEditor, this);
    if (repaint)
        update();
}

} // namespace qv::ui
