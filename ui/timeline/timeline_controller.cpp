/*
 * Keeps the timeline's view of the project: a snapshot of it, the open composition tabs, the shown
 * composition and its rows. It turns project, selection, playback and UI-state signals into its
 * own signals. setContext wires every connection directly and then loads the active composition.
 * onProjectChanged swaps in a fresh snapshot, drops tabs whose composition is gone, and works out
 * a repaint scope from 0 to 2 plus the changed layers, including layers whose expressions may read
 * them. Interactions nest: only the outermost begin opens a project batch and marks the preview
 * engine as interacting, and the matching commit or any cancel closes it.
 */
#include "ui/timeline/timeline_controller.h"

#include "model/composition.h"
#include "model/document/change_set.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_tree.h"
#include "render/expressions/expression_engine.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/toast_overlay.h"
#include "ui/kit/ui_state.h"
#include "ui/timeline/timeline_controller_p.h"

#include <QDialog>
#include <QRegularExpression>

#include <utility>

namespace qv::ui {

namespace {

// The row controller's own engine serves syntax checks and the values rows show; it must never hold up the GUI.
constexpr int kExpressionBudgetMs = 200;
constexpr int kMessageToastMs = 1600;

// Whether an expression may read the named layer: it names it in quotes, or reaches layers some other way
// (an index or a computed name), which counts as reading all of them.
bool mayReadLayer(const QString& text, const QStringList& names)
{
    // Matches layer( followed by something other than a quote or whitespace, such as an index or a
    // computed argument, and that counts as reading every layer. Example: layer(2) and layer(n)
    // match; layer("Bg") does not and falls through to the name check.
    static const QRegularExpression computedLayer(QStringLiteral(R"(layer\s*\(\s*[^"'\s])"));
    if (text.contains(computedLayer))
        return true;
    // Empty names are skipped, since an empty name would match any empty quoted string.
    for (const QString& name : names) {
        if (!name.isEmpty() && (text.contains(QLatin1Char('"') + name + QLatin1Char('"')) ||
                                text.contains(QLatin1Char('\'') + name + QLatin1Char('\''))))
            return true;
    }
    return false;
}

} // namespace

TimelineController::TimelineController(QObject* parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->expressionEngine = std::make_unique<render::ExpressionEngine>(kExpressionBudgetMs);
}

TimelineController::~TimelineController()
{
    // A drag still open when the timeline goes away must not leave the project inside a batch.
    if (d->interactionDepth > 0)
        cancelInteraction();
}

// --- Context, state and hooks

void TimelineController::setContext(const PanelContext& context)
{
    // The context is stored before the session check, so context() reflects it even when there is
    // no session.
    d->context = context;
    services::Session* session = context.session;
    if (!session)
        return;
    model::Project* project = session->project();
    model::Selection* selection = session->selection();
    if (project) {
        d->snapshot = project->snapshot();
        // Direct connections run the handlers synchronously in the emitting thread, so the
        // snapshot and rows are current by the time the project's signal returns.
        connect(project, &model::Project::changed, this, &TimelineController::onProjectChanged, Qt::DirectConnection);
        connect(
            project, &model::Project::expressionErrorChanged, this, [this] { emit rowsChanged(); },
            Qt::DirectConnection);
    }
    connect(session, &services::Session::projectOpened, this, &TimelineController::onProjectOpened,
            Qt::DirectConnection);
    if (selection) {
        connect(selection, &model::Selection::activeCompChanged, this, &TimelineController::onActiveCompChanged,
                Qt::DirectConnection);
        connect(
            selection, &model::Selection::currentTimeChanged, this,
            [this](model::Id comp, double) {
                // Time changes of other compositions are ignored.
                if (comp == d->compId)
                    emit timeChanged();
            },
            Qt::DirectConnection);
        for (auto signal : {&model::Selection::layersChanged, &model::Selection::propertiesChanged,
                            &model::Selection::keyframesChanged, &model::Selection::masksChanged})
            connect(selection, signal, this, &TimelineController::selectionChanged, Qt::DirectConnection);
    }
    if (services::PreviewEngine* engine = session->previewEngine()) {
        connect(engine, &services::PreviewEngine::playbackTimeChanged, this, &TimelineController::followPlayback,
                Qt::DirectConnection);
        connect(engine, &services::PreviewEngine::playbackStateChanged, this, &TimelineController::playbackChanged,
                Qt::DirectConnection);
    }
    if (context.uiState)
        connect(context.uiState, &UiState::timeDisplayChanged, this, &TimelineController::stateChanged,
                Qt::DirectConnection);
    emit contextChanged();
    // Loads the active composition now, because the connections above report only later changes.
    onActiveCompChanged(selection ? selection->activeComp() : 0);
}

const PanelContext& TimelineController::context() const
{
    return d->context;
}

void TimelineController::setDialogParent(QWidget* widget)
{
    d->dialogParent = widget;
}

QWidget* TimelineController::dialogParent() const
{
    // An explicitly set parent takes precedence over the panel's host.
    if (d->dialogParent)
        return d->dialogParent;
    return d->context.host;
}

model::Project* TimelineController::project() const
{
    return d->context.session ? d->context.session->project() : nullptr;
}

model::Selection* TimelineController::selection() const
{
    return d->context.session ? d->context.session->selection() : nullptr;
}

services::PreviewEngine* TimelineController::previewEngine() const
{
    return d->context.session ? d->context.session->previewEngine() : nullptr;
}

services::FootageManager* TimelineController::footageManager() const
{
    return d->context.session ? d->context.session->footageManager() : nullptr;
}

const model::ProjectSnapshot& TimelineController::snapshot() const
{
    return d->snapshot;
}

render::ExpressionEngine* TimelineController::expressionEngine() const
{
    return d->expressionEngine.get();
}

bool TimelineController::execDialog(QDialog* dialog)
{
    return ui::execDialog(dialog) == QDialog::Accepted;
}

QAction* TimelineController::execMenu(QMenu* menu, const QPoint& globalPos)
{
    return ui::execMenu(menu, globalPos);
}

void TimelineController::showMessage(const QString& text)
{
    if (text.isEmpty())
        return;
    // A status callback in the context takes the message. Otherwise a toast is shown, and with no
    // parent widget the message is dropped.
    if (d->context.showStatus) {
        d->context.showStatus(text);
        return;
    }
    if (QWidget* parent = dialogParent())
        ToastOverlay::showToast(parent, text, kMessageToastMs, ToastOverlay::plainKind);
}

// --- Compositions and tabs

model::Id TimelineController::compId() const
{
    return d->compId;
}

const QList<model::Id>& TimelineController::tabs() const
{
    return d->tabs;
}

void TimelineController::openComp(model::Id comp)
{
    if (model::Selection* selection = this->selection())
        selection->setActiveComp(comp);
}

void TimelineController::closeTab(model::Id comp)
{
    // Closing a comp that has no tab does nothing.
    const int index = d->tabs.indexOf(comp);
    if (index < 0)
        return;
    d->tabs.removeAt(index);
    d->viewStates.remove(comp);
    // Closing a background tab only changes the tab list.
    if (comp != d->compId) {
        emit tabsChanged();
        return;
    }
    // The next tab is the one that moved into the closed tab's place, or else the new last tab, or
    // else none. Example: with tabs [A, B, C] and B shown, closing B shows C; with C shown,
    // closing C shows B.
    model::Id next = 0;
    if (index < d->tabs.size())
        next = d->tabs[index];
    else if (!d->tabs.isEmpty())
        next = d->tabs.last();
    emit tabsChanged();
    if (model::Selection* selection = this->selection())
        selection->setActiveComp(next);
    // When closing the last tab did not bring the controller to 0 through the selection (for
    // instance with no selection), the shown composition is cleared here directly.
    if (next == 0 && d->compId != 0)
        onActiveCompChanged(0);
}

const model::Composition* TimelineController::comp() const
{
    // Id 0 means no composition is shown.
    return d->compId ? d->snapshot.compositionById(d->compId) : nullptr;
}

const model::Layer* TimelineController::layerById(model::Id layer) const
{
    const model::Composition* composition = comp();
    return composition ? composition->layerById(layer) : nullptr;
}

QString TimelineController::itemName(model::Id item) const
{
    const model::Item* found = d->snapshot.itemById(item);
    return found ? found->name : QString();
}

QString TimelineController::displayedLayerName(const model::Layer& layer) const
{
    // The source item's name is used only when the view asks for source names and the source
    // exists; otherwise the snapshot's display name is used.
    if (currentViewState().showSourceNames) {
        if (const model::Item* source = d->snapshot.itemById(layer.source))
            return source->name;
    }
    return d->snapshot.layerDisplayName(layer);
}

// --- Interactions

void TimelineController::beginInteraction(const QString& label)
{
    model::Project* project = this->project();
    if (!project)
        return;
    // Post-increment: only the call that raises the depth from 0 to 1 opens the batch. Nested
    // calls only count.
    if (d->interactionDepth++ > 0)
        return;
    d->interactionLabel = label;
    project->beginBatch(label, model::Project::NotifyEachEdit);
    if (services::PreviewEngine* engine = previewEngine())
        engine->setInteracting(true);
}

void TimelineController::commitInteraction()
{
    if (d->interactionDepth < 1)
        return;
    // The batch is ended only when the last nested commit brings the depth back to 0.
    if (--d->interactionDepth > 0)
        return;
    if (model::Project* project = this->project())
        project->endBatch();
    if (services::PreviewEngine* engine = previewEngine())
        engine->setInteracting(false);
}

void TimelineController::cancelInteraction()
{
    if (d->interactionDepth < 1)
        return;
    // A cancel drops every nesting level at once, not just one.
    d->interactionDepth = 0;
    if (model::Project* project = this->project())
        project->cancelBatch();
    if (services::PreviewEngine* engine = previewEngine())
        engine->setInteracting(false);
}

void TimelineController::restartInteraction()
{
    model::Project* project = this->project();
    if (d->interactionDepth < 1 || !project)
        return;
    // Discards the edits made so far but keeps the interaction open, with the same label and
    // depth.
    project->cancelBatch();
    project->beginBatch(d->interactionLabel, model::Project::NotifyEachEdit);
}

int TimelineController::interactionDepth() const
{
    return d->interactionDepth;
}

// --- Change reactions

void TimelineController::onActiveCompChanged(model::Id comp)
{
    // Records whether the composition being left has vanished from the project. The next
    // onProjectChanged then clears the view even though compId may already be 0.
    if (d->compId != 0 && comp != d->compId) {
        model::Project* project = this->project();
        if (project && !project->snapshot().compositionById(d->compId))
            d->shownCompVanished = true;
    }
    // Switching compositions abandons any interaction in progress.
    if (d->interactionDepth > 0)
        cancelInteraction();
    bool tabAdded = false;
    if (comp != 0) {
        // The stored snapshot may predate a just-created composition, so it is refreshed once
        // before the id is judged unknown.
        if (!d->snapshot.compositionById(comp)) {
            if (model::Project* project = this->project())
                d->snapshot = project->snapshot();
        }
        if (d->snapshot.compositionById(comp)) {
            d->compId = comp;
            if (!d->tabs.contains(comp)) {
                d->tabs.append(comp);
                tabAdded = true;
            }
        } else {
            d->compId = 0;
        }
    } else {
        d->compId = 0;
    }
    // State tied to the previous composition is reset, and scope 2 requests a full repaint.
    d->propertySelection.clear();
    d->expressionEdit = model::PropertyRef();
    d->layerRows.clear();
    d->layerExpressions.clear();
    d->repaintScope = 2;
    rebuildRows();
    if (tabAdded)
        emit tabsChanged();
    emit compChanged();
    emit timeChanged();
    emit selectionChanged();
}

void TimelineController::onProjectChanged(const model::ChangeSet& change)
{
    QList<model::PropertyRef> failing;
    if (model::Project* project = this->project()) {
        // std::exchange keeps the previous snapshot so expression errors can be rechecked against
        // it.
        const model::ProjectSnapshot before = std::exchange(d->snapshot, project->snapshot());
        failing = recheckExpressionErrors(change, before);
    }

    bool tabsDirty = !change.changedItems.isEmpty();
    // Walks backwards so removeAt does not shift entries that are still to be visited.
    for (int i = d->tabs.size() - 1; i >= 0; --i) {
        const model::Id tab = d->tabs[i];
        if (!d->snapshot.compositionById(tab)) {
            d->viewStates.remove(tab);
            d->tabs.removeAt(i);
            tabsDirty = true;
        }
    }

    const model::Composition* composition = comp();
    const bool vanished = std::exchange(d->shownCompVanished, false);
    // The view is cleared when the shown composition is gone from the new snapshot, or when an
    // earlier switch left a composition that had vanished.
    if ((d->compId != 0 && !composition) || (vanished && d->compId == 0)) {
        d->compId = 0;
        d->layerRows.clear();
        rebuildRows();
        passExpressionErrors(failing);
        emit tabsChanged();
        emit compChanged();
        return;
    }

    d->changedLayers.clear();
    int scope = 0;
    // A reset gives scope 2. A record for this composition gives 1, or 2 for settings, layer-list,
    // marker, work-area or structural layer changes. Project settings alone give 2. Anything else
    // stays 0.
    if (change.direction == model::ChangeDirectionReset) {
        scope = 2;
    } else if (const model::CompositionChange* record = change.compositionChange(d->compId)) {
        scope = 1;
        if (record->settingsChanged || record->layersChanged || record->markersChanged || record->workAreaChanged)
            scope = 2;
        for (const model::LayerChange& layer : record->layers) {
            // Layers whose picture depends on a changed one count too: their rows may show expression results.
            const bool structural = layer.kind == model::LayerChangeAdded || layer.kind == model::LayerChangeRemoved ||
                                    layer.timingChanged || layer.masksChanged || layer.effectsChanged ||
                                    layer.contentsChanged || layer.textChanged;
            if (structural)
                scope = 2;
            d->changedLayers.append(layer.layer);
        }
        // Expression readers are added only when this composition has a change record.
        if (composition)
            appendExpressionReaders(*composition);
    } else if (change.settingsChanged) {
        scope = 2;
    }

    if (composition) {
        // Selected property rows whose layer or path no longer exists are dropped, and any drop
        // forces a full repaint.
        QList<SelectedProperty> kept;
        for (const SelectedProperty& entry : std::as_const(d->propertySelection)) {
            const model::Layer* layer = composition->layerById(entry.layer);
            if (layer && model::buildPropertyTree(*layer).nodeByPath(entry.path))
                kept.append(entry);
        }
        if (kept.size() != d->propertySelection.size()) {
            d->propertySelection = kept;
            scope = 2;
        }
        if (!d->expressionEdit.path.isEmpty()) {
            // The expression editor closes when its property is gone or its expression has been
            // emptied.
            const model::Property* property = d->snapshot.property(d->expressionEdit);
            if (!property || property->expression.isEmpty()) {
                d->expressionEdit = model::PropertyRef();
                emit expressionEditChanged();
            }
        }
    }

    const int rowCount = d->rows.size();
    const int height = d->totalHeight;
    d->repaintScope = scope;
    rebuildRows();
    // A change in row count or total height forces scope 2, whatever the change record said.
    if (d->rows.size() != rowCount || d->totalHeight != height)
        d->repaintScope = 2;
    passExpressionErrors(failing);

    if (tabsDirty)
        emit tabsChanged();
    emit projectChanged(change);
}

void TimelineController::onProjectOpened()
{
    emit aboutToReset();
    if (d->interactionDepth > 0) {
        // The old project's batch went with it; only the engine's count is ours to lower.
        d->interactionDepth = 0;
        if (services::PreviewEngine* engine = previewEngine())
            engine->setInteracting(false);
    }
    // The snapshot is taken from the newly opened project before any per-project state is rebuilt
    // from it.
    if (model::Project* project = this->project())
        d->snapshot = project->snapshot();
    d->tabs.clear();
    d->viewStates.clear();
    d->layerRows.clear();
    d->layerVersions.clear();
    d->layerExpressions.clear();
    d->propertySelection.clear();
    d->expressionEdit = model::PropertyRef();
    d->expressionErrors.clear();
    d->shownCompVanished = false;
    d->compId = 0;
    d->rows.clear();
    d->totalHeight = 0;
    d->rowIndexBuilt = false;
    emit tabsChanged();
    model::Selection* selection = this->selection();
    // Loads whatever composition the new selection has active.
    onActiveCompChanged(selection ? selection->activeComp() : 0);
}

const QList<model::Id>& TimelineController::changedLayers() const
{
    return d->changedLayers;
}

int TimelineController::repaintScope() const
{
    return d->repaintScope;
}

// Rows of other layers show expression results that read the changed layers; those rows must refresh too.
void TimelineController::appendExpressionReaders(const model::Composition& composition)
{
    QStringList names;
    // Both the stored name and the display name are collected, since an expression may quote
    // either.
    for (model::Id id : std::as_const(d->changedLayers)) {
        if (const model::Layer* layer = composition.layerById(id)) {
            names.append(layer->name);
            names.append(d->snapshot.layerDisplayName(*layer));
        }
    }
    if (names.isEmpty())
        return;
    for (const auto& layer : composition.layers) {
        // The cache is per layer id. Its expression texts are rebuilt only when the layer pointer
        // differs from the cached one, and only enabled, non-empty expressions are kept.
        Private::LayerExpressions& cached = d->layerExpressions[layer->id];
        if (cached.layer != layer) {
            cached.layer = layer;
            cached.texts.clear();
            model::forEachProperty(*layer, [&cached](const QString&, const model::Property& property) {
                if (property.expressionEnabled && !property.expression.isEmpty())
                    cached.texts.append(property.expression);
            });
        }
        // names is fixed before this loop, so a layer appended here does not pull in the layers
        // that read it in turn.
        if (cached.texts.isEmpty() || d->changedLayers.contains(layer->id))
            continue;
        for (const QString& text : std::as_const(cached.texts)) {
            if (mayReadLayer(text, names)) {
                d->changedLayers.append(layer->id);
                break;
            }
        }
    }
}

void TimelineController::followPlayback(model::Id comp, double t)
{
    // The selection's time follows playback for any composition, but scrolling happens only for
    // the shown one.
    if (model::Selection* selection = this->selection())
        selection->setCurrentTime(comp, t);
    if (comp == 0 || comp != d->compId)
        return;
    const double x = timeToX(t);
    // The playhead counts as visible when x lies in [0, viewportWidth - 1], and then there is no
    // scrolling.
    if (x >= 0.0 && x <= d->viewportWidth - 1)
        return;
    // Page so that the playhead comes back near the left edge.
    const double span = d->viewportWidth / pixelsPerSecond();
    // Example: a 1000 px viewport at 100 px per second spans 10 s. For a playhead at 12 s that
    // left the view on the right, the scroll time becomes 11.5 s; if it left on the left, the
    // scroll time becomes 11.0 s.
    setScrollTime(x < 0.0 ? t - 0.1 * span : t - 0.05 * span);
}

} // namespace qv::ui
