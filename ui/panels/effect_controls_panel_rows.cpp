// The parameter rows of the effect controls panel: building them, pushing values in, and turning their gestures,
// stopwatches and navigators into project edits.
#include "ui/panels/effect_controls_panel.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "ui/kit/point_control.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/kit/ui_state.h"
#include "ui/panels/key_navigator.h"
#include "ui/panels/param_control.h"
#include "ui/panels/simple_param_controls.h"
#include "ui/panels/stopwatch_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Width in pixels of a row's name label in the single-line layout; longer names are cut with an
// ellipsis on the right.
constexpr int rowNameWidth = 122;
// On a row's name label: whether it shows the expression colour; unset until the first update.
const char expressionShownProperty[] = "expressionShown";

// A hidden stopwatch or navigator keeps its place in the row's layout, so rows with and without
// animation line up their names and controls in the same columns.
void keepSpaceWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace

// Builds one parameter row under an effect's section and appends its record to m_rows. The row's
// path is "effects/<effectId>/<key>"; for example, effect 7 with key "amount" gives
// "effects/7/amount". The handlers capture the effect id, key and path, not a row index, because a
// rebuild can replace m_rows while signals are still arriving.
void EffectControlsPanel::addParamRow(QVBoxLayout* layout, model::Id effectId, const core::ParamDescriptor& descriptor)
{
    const QString key = descriptor.key;
    const QString label = descriptor.label;
    const QString path = QStringLiteral("effects/%1/%2").arg(effectId).arg(key);

    auto* row = new QWidget;
    row->setProperty("hotTextRow", true);

    auto* stopwatch = new StopwatchButton(row);
    stopwatch->setObjectName(QStringLiteral("stopwatch.") + key);
    stopwatch->setToolTip(tr("Animate %1").arg(label));
    keepSpaceWhenHidden(stopwatch);
    // Layer parameters never animate, whatever the flag says.
    stopwatch->setVisible(descriptor.animatable && descriptor.kind != core::ParamKindLayer);

    auto* nameLabel = new QLabel(label, row);
    nameLabel->setToolTip(label);

    auto* errorLabel = new QLabel(row);
    errorLabel->setObjectName(QStringLiteral("expressionError.") + key);
    errorLabel->setPixmap(
        Theme::iconPixmap(QStringLiteral("warning"), 14, row->devicePixelRatioF(), Theme::color(Theme::error)));
    // The warning icon stays hidden until updateValues finds an expression error for this
    // property; its tooltip then carries the message.
    errorLabel->hide();

    auto* navigator = new KeyNavigator(row);
    navigator->setObjectName(QStringLiteral("navigator.") + key);
    keepSpaceWhenHidden(navigator);
    // Shown only by updateValues, and only while the property has keyframes.
    navigator->hide();

    ParamControl* control = createParamControl(descriptor, row);
    // Every widget made so far is a child of the row, so deleting the row removes them all, and
    // m_rows gets no entry.
    if (!control) {
        // No control for this kind: no row rather than a row that cannot show its value.
        delete row;
        return;
    }
    control->setObjectName(QStringLiteral("param.") + key);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(stopwatch);
    // A wide control gets its own line under the stopwatch, name, error icon and navigator. A
    // narrow control sits right of a fixed-width name on one line that is at least 22 pixels high.
    if (control->isWide()) {
        // Giving the row as parent makes this column the row's layout, and the horizontal line is
        // nested inside it. In the other branch, the line itself becomes the row's layout.
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        line->addWidget(nameLabel, 1);
        line->addWidget(errorLabel);
        line->addWidget(navigator);
        column->addLayout(line);
        column->addWidget(control);
    } else {
        row->setLayout(line);
        nameLabel->setFixedWidth(rowNameWidth);
        // The elision is computed once, from the label's font at build time; the full name remains
        // in the tooltip.
        nameLabel->setText(nameLabel->fontMetrics().elidedText(label, Qt::ElideRight, rowNameWidth));
        line->addWidget(nameLabel);
        line->addWidget(control, 1);
        line->addWidget(errorLabel);
        line->addWidget(navigator);
        row->setMinimumHeight(22);
    }
    layout->addWidget(row);

    ParamRow record;
    record.effectId = effectId;
    record.descriptor = descriptor;
    record.path = path;
    record.control = control;
    record.stopwatch = stopwatch;
    record.navigator = navigator;
    record.nameLabel = nameLabel;
    record.errorLabel = errorLabel;
    m_rows.append(record);

    connect(control, &ParamControl::editingStarted, this,
            [this, effectId, key, label] { beginGesture(effectId, key, label); });
    // Each change writes at the current time. Between beginGesture and finishGesture, these writes
    // fall into the batch opened there, so the whole gesture is one undo step.
    connect(control, &ParamControl::valueEdited, this, [this, path](const QVariant& value) {
        if (model::Project* p = project())
            p->setValueAtTime(propertyRef(path), currentTime(), value);
    });
    connect(control, &ParamControl::editingFinished, this, [this, effectId, key] { finishGesture(effectId, key); });
    // Before asking the UI state for a point pick on this property, the effect is focused.
    connect(control, &ParamControl::pickRequested, this, [this, effectId, path] {
        focusEffect(effectId);
        if (UiState* state = context().uiState)
            state->requestPointPick(propertyRef(path));
    });
    // The pick ends only if the running pick belongs to this same property. Cancelling on one
    // control therefore leaves a pick started by another row alone.
    connect(control, &ParamControl::pickCancelled, this, [this, path] {
        UiState* state = context().uiState;
        if (state && state->isPickingPoint() && state->pickProperty() == propertyRef(path))
            state->finishPointPick();
    });
    // updateValues then sets the button's checked state from the project. If the project refused
    // the toggle, the button flips back.
    connect(stopwatch, &StopwatchButton::clicked, this, [this, path] {
        toggleAnimation(path);
        updateValues();
    });
    connect(navigator, &KeyNavigator::previousClicked, this,
            [this, effectId, key] { jumpToKeyframe(effectId, key, false); });
    connect(navigator, &KeyNavigator::nextClicked, this,
            [this, effectId, key] { jumpToKeyframe(effectId, key, true); });
    connect(navigator, &KeyNavigator::toggleClicked, this, [this, effectId, key] { toggleKeyframe(effectId, key); });
}

// Opens the undo batch for a gesture on a row. Without a project, no batch opens, but m_editedRow
// is still set, and updateValues keeps its hands off that row's value while the user edits it. If
// the row is not found, m_editedRow becomes -1.
void EffectControlsPanel::beginGesture(model::Id effectId, const QString& key, const QString& label)
{
    if (model::Project* p = project()) {
        // A gesture that never finished (another control took over) closes before the new one opens.
        if (m_ownsBatch)
            endOpenGesture();
        p->beginBatch(tr("Change %1").arg(label), model::Project::NotifyEachEdit);
        m_ownsBatch = true;
        m_batchProject = p;
    }
    m_editedRow = rowIndex(effectId, key);
}

// A row is looked up again by effect id and key, so a row rebuilt during the gesture still
// matches. When no edited row is recorded, any finish closes what is open. Every finish refreshes
// all rows.
void EffectControlsPanel::finishGesture(model::Id effectId, const QString& key)
{
    // A finish from another row than the one being edited belongs to no batch of ours.
    const int index = rowIndex(effectId, key);
    if (m_editedRow < 0 || index == m_editedRow)
        endOpenGesture();
    updateValues();
}

// The new state is the opposite of the project's: a property without keyframes becomes animated at
// the current time, and one with keyframes stops being animated.
void EffectControlsPanel::toggleAnimation(const QString& path)
{
    model::Project* p = project();
    if (!p)
        return;
    const model::ProjectSnapshot snapshot = p->snapshot();
    const model::Layer* layer = snapshot.layerById(m_compId, m_layerId);
    const model::Property* property = layer ? layer->property(path) : nullptr;
    if (!property)
        return;
    // From the project, not from the button, which has already flipped its own state.
    p->setAnimated(propertyRef(path), property->keyframes.isEmpty(), currentTime());
}

// Moves the composition's current time onto the previous or next keyframe of this parameter. An
// index of -1 means no key lies that way, and the time stays put.
void EffectControlsPanel::jumpToKeyframe(model::Id effectId, const QString& key, bool forward)
{
    services::Session* current = session();
    if (!current || !current->project() || !current->selection())
        return;
    const model::ProjectSnapshot snapshot = current->project()->snapshot();
    const model::Layer* layer = snapshot.layerById(m_compId, m_layerId);
    const model::Property* property =
        layer ? layer->property(QStringLiteral("effects/%1/%2").arg(effectId).arg(key)) : nullptr;
    if (!property)
        return;
    const double t = currentTime();
    const int index = forward ? property->nextKeyIndex(t) : property->previousKeyIndex(t);
    if (index >= 0)
        current->selection()->setCurrentTime(m_compId, property->keyframes.at(index).t);
}

// If keyIndexAt reports a key at the current time, that key is removed; otherwise a key is added
// at the current time.
void EffectControlsPanel::toggleKeyframe(model::Id effectId, const QString& key)
{
    model::Project* p = project();
    if (!p)
        return;
    const QString path = QStringLiteral("effects/%1/%2").arg(effectId).arg(key);
    const model::ProjectSnapshot snapshot = p->snapshot();
    const model::Layer* layer = snapshot.layerById(m_compId, m_layerId);
    const model::Property* property = layer ? layer->property(path) : nullptr;
    if (!property)
        return;
    const double t = currentTime();
    const int index = property->keyIndexAt(t);
    if (index >= 0)
        p->removeKeyframes({model::KeyRef{m_compId, m_layerId, path, property->keyframes.at(index).t}});
    else
        p->addKeyframe(propertyRef(path), t);
}

// Cancels every point pick running in one of this panel's point controls, then refreshes the shown
// values.
void EffectControlsPanel::endPicks()
{
    for (const ParamRow& row : std::as_const(m_rows)) {
        auto* point = qobject_cast<PointParamControl*>(row.control);
        if (point && point->pointControl() && point->pointControl()->isPicking())
            point->pointControl()->cancelPick();
    }
    updateValues();
}

// Follows session, then preview engine, then renderer; a missing link gives null.
model::ExpressionEvaluator* EffectControlsPanel::expressionEvaluator() const
{
    services::PreviewEngine* engine = session() ? session()->previewEngine() : nullptr;
    render::Renderer* renderer = engine ? engine->renderer() : nullptr;
    return renderer ? renderer->expressionEngine() : nullptr;
}

// Pushes the project's state at the current time into every row: stopwatch and navigator, error
// icon, name colour, layer lists and the evaluated value. Nothing happens without a project or a
// shown layer. A row whose property is gone is left unchanged.
void EffectControlsPanel::updateValues()
{
    model::Project* p = project();
    if (!p || m_layerId == 0)
        return;
    const model::ProjectSnapshot snapshot = p->snapshot();
    const model::Composition* composition = snapshot.compositionById(m_compId);
    const model::Layer* layer = snapshot.layerById(m_compId, m_layerId);
    if (!composition || !layer)
        return;
    const double t = currentTime();
    model::EvalContext evaluation(snapshot, m_compId, t);
    // Both lookups are lazy and run at most once per call. The evaluator is fetched only when some
    // row has an active expression, and the layer list is built only when some row has a layer
    // control.
    model::ExpressionEvaluator* engine = nullptr;
    bool engineLooked = false;
    QList<LayerControl::Entry> layerEntries;
    bool layerEntriesBuilt = false;
    const QColor expressionColor = Theme::color(Theme::expressionText);
    const QColor textColor = Theme::color(Theme::text);

    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const ParamRow& row = m_rows.at(i);
        const model::Property* property = layer->property(row.path);
        if (!property)
            continue;

        const bool animated = !property->keyframes.isEmpty();
        row.stopwatch->setChecked(animated);
        row.navigator->setVisible(animated);
        if (animated) {
            // The three flags are: a key before t, a key at t, and a key after t.
            row.navigator->setState(property->previousKeyIndex(t) >= 0, property->keyIndexAt(t) >= 0,
                                    property->nextKeyIndex(t) >= 0);
        }

        // An expression counts only when it is both enabled and non-empty. A disabled expression
        // leaves the name in the normal colour, and the value is evaluated without the engine.
        const bool expressionActive = property->expressionEnabled && !property->expression.isEmpty();
        const QString error = p->expressionError(propertyRef(row.path));
        row.errorLabel->setVisible(!error.isEmpty());
        // The tooltip is only written when the text differs, which keeps repeated refreshes cheap.
        if (row.errorLabel->toolTip() != error)
            row.errorLabel->setToolTip(error);

        // Restyling a label repolishes it: only on a real change.
        const QVariant shown = row.nameLabel->property(expressionShownProperty);
        if (!shown.isValid() || shown.toBool() != expressionActive) {
            row.nameLabel->setProperty(expressionShownProperty, expressionActive);
            const QColor nameColor = expressionActive ? expressionColor : textColor;
            // The application's style sheet colours every label; only the label's own sheet outranks it. Dropping
            // the sheet brings back the palette from before it, so the palette comes second.
            row.nameLabel->setStyleSheet(expressionActive ? QStringLiteral("color: %1;").arg(nameColor.name())
                                                          : QString());
            QPalette palette = row.nameLabel->palette();
            palette.setColor(QPalette::WindowText, nameColor);
            row.nameLabel->setPalette(palette);
        }
        row.control->setExpressionActive(expressionActive);

        // Layer choices use 1-based positions; for example, the third layer, named "Title", shows
        // as "3. Title". The list is built once per call and given to every layer control.
        if (auto* layerControl = qobject_cast<LayerControl*>(row.control)) {
            if (!layerEntriesBuilt) {
                layerEntries.reserve(composition->layers.size());
                for (qsizetype index = 0; index < composition->layers.size(); ++index) {
                    const model::Layer& entry = *composition->layers.at(index);
                    layerEntries.append({qint64(entry.id), QStringLiteral("%1. %2").arg(index + 1).arg(
                                                               snapshot.layerDisplayName(entry))});
                }
                layerEntriesBuilt = true;
            }
            layerControl->setLayers(layerEntries);
        }

        // The row under a gesture keeps the value the user is typing or dragging, while its
        // stopwatch, navigator and error icon are still updated above.
        if (int(i) == m_editedRow)
            continue;
        if (expressionActive && !engineLooked) {
            engine = expressionEvaluator();
            engineLooked = true;
        }
        // The shared context is reused for every row, so the evaluator must be reset for rows
        // without an active expression.
        evaluation.evaluator = expressionActive ? engine : nullptr;
        row.control->setValue(evaluation.evaluate(layer, row.path, *property));
    }
}

// A linear search by effect id and key, returning -1 when there is no match. Indices change on
// every rebuild, which is why handlers call this instead of keeping an index.
int EffectControlsPanel::rowIndex(model::Id effectId, const QString& key) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const ParamRow& row = m_rows.at(i);
        if (row.effectId == effectId && row.descriptor.key == key)
            return int(i);
    }
    return -1;
}

// Points into m_rows, and stays valid only until m_rows changes, for example on a rebuild.
const EffectControlsPanel::ParamRow* EffectControlsPanel::findRow(model::Id effectId, const QString& key) const
{
    const int index = rowIndex(effectId, key);
    return index < 0 ? nullptr : &m_rows.at(index);
}

} // namespace qv::ui
