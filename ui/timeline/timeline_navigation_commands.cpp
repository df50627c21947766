/*
 * Moves the current time and changes the timeline selection: jumps to the start, end, a frame
 * step, a layer's edges, or the next or previous key or marker, and opens a go-to-time dialog. It
 * also selects all keys or layers, steps the layer selection, selects by label, toggles playback
 * and sets the composition switches. Key and marker jumps search navigationTimes, a sorted list
 * built from the composition's markers and from what the current rows show. Each jump calls
 * setCurrentTime and then ensureTimeVisible with currentTime() as it stands after the set.
 */
#include "ui/timeline/timeline_controller.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/property.h"
#include "services/preview_engine.h"
#include "services/preview_playback.h"
#include "ui/kit/ui_state.h"
#include "ui/timeline/go_to_time_dialog.h"
#include "ui/timeline/timeline_controller_p.h"

#include <QSet>

#include <algorithm>
#include <iterator>

namespace qv::ui {

namespace {

// Within this of the current time a key or marker counts as the one we are on.
constexpr double kTimeTolerance = 1e-6;

bool isHiddenShy(const model::Composition& composition, const model::Layer& layer)
{
    return composition.hideShy && layer.switches.shy;
}

} // namespace

QList<double> TimelineController::navigationTimes() const
{
    // Duplicate times stay in the list; the bound searches below are not affected by them.
    QList<double> times;
    const model::Composition* composition = comp();
    if (!composition)
        return times;
    for (const model::Marker& marker : composition->markers)
        times.append(marker.time);
    // Only what the rows show: a closed layer still offers its markers, its hidden keys do not.
    for (const TlRow& row : d->rows) {
        if (row.kind == TlRow::Layer) {
            if (const model::Layer* layer = layerById(row.layerId)) {
                for (const model::Marker& marker : layer->markers)
                    times.append(marker.time);
            }
        } else if (row.kind == TlRow::PropertyRow && row.property) {
            // Keys count only for property rows that carry a property.
            for (const model::Keyframe& key : row.property->keyframes)
                times.append(key.t);
        }
    }
    // Sorted so that the next and previous searches can use binary search.
    std::sort(times.begin(), times.end());
    return times;
}

void TimelineController::goToStart()
{
    setCurrentTime(0.0);
    ensureTimeVisible(currentTime());
}

void TimelineController::goToEnd()
{
    setCurrentTime(lastFrameTime());
    ensureTimeVisible(currentTime());
}

void TimelineController::stepFrames(int n)
{
    if (!comp())
        return;
    // n may be negative to step back: n = -5 with a frame duration of 1/24 moves back 5/24 s.
    setCurrentTime(currentTime() + n * frameDuration());
    ensureTimeVisible(currentTime());
}

void TimelineController::goToLayerIn()
{
    const QList<model::Id> layers = selectedLayerIds();
    // Only the first selected layer is used.
    const model::Layer* layer = layers.isEmpty() ? nullptr : layerById(layers.first());
    if (!layer)
        return;
    setCurrentTime(layer->in);
    ensureTimeVisible(currentTime());
}

void TimelineController::goToLayerOut()
{
    const QList<model::Id> layers = selectedLayerIds();
    const model::Layer* layer = layers.isEmpty() ? nullptr : layerById(layers.first());
    if (!layer)
        return;
    // The out point is exclusive: the layer's last frame starts one frame before it.
    setCurrentTime(layer->out - frameDuration());
    ensureTimeVisible(currentTime());
}

void TimelineController::goToNextKeyTime()
{
    const double now = currentTime();
    const QList<double> times = navigationTimes();
    // upper_bound past now plus the tolerance skips any time the current time already sits on:
    // times [1.0, 2.0] at now 1.0 give 2.0. With nothing later, the time stays where it is.
    const auto next = std::upper_bound(times.cbegin(), times.cend(), now + kTimeTolerance);
    if (next == times.cend())
        return;
    setCurrentTime(*next);
    ensureTimeVisible(currentTime());
}

void TimelineController::goToPreviousKeyTime()
{
    const double now = currentTime();
    const QList<double> times = navigationTimes();
    // lower_bound at now minus the tolerance finds the first time not before now, so the entry
    // before it is strictly earlier: [1.0, 2.0] at now 2.0 gives 1.0.
    const auto after = std::lower_bound(times.cbegin(), times.cend(), now - kTimeTolerance);
    if (after == times.cbegin())
        return;
    const double previous = *std::prev(after);
    // A negative time is never jumped to.
    if (previous < 0.0)
        return;
    setCurrentTime(previous);
    ensureTimeVisible(currentTime());
}

void TimelineController::goToTimeDialog()
{
    const model::Composition* composition = comp();
    if (!composition)
        return;
    // Without a UI state, timecode display is assumed.
    const bool timecode = !d->context.uiState || d->context.uiState->showTimecode();
    GoToTimeDialog dialog(currentTime(), frameRate(), lastFrameTime(), timecode, composition->startTimecode,
                          dialogParent());
    if (!execDialog(&dialog))
        return;
    setCurrentTime(dialog.time());
    ensureTimeVisible(currentTime());
}

void TimelineController::selectAll()
{
    const model::Composition* composition = comp();
    model::Selection* selection = this->selection();
    if (!composition || !selection)
        return;

    const QList<model::PropertyRef> selectedProperties = selection->properties();
    const bool propertiesHere = std::any_of(selectedProperties.cbegin(), selectedProperties.cend(),
                                            [&](const model::PropertyRef& ref) { return ref.compId == d->compId; });
    // If this composition has selected properties, or any keys are selected, every key on the
    // selected properties is selected; otherwise layers are selected.
    if (propertiesHere || !selectedKeys().isEmpty()) {
        QList<model::KeyRef> keys;
        for (const model::PropertyRef& ref : selectedPropertyRefs()) {
            const model::Property* property = d->snapshot.property(ref);
            if (!property)
                continue;
            // Each KeyRef identifies its key by the key's time t.
            for (const model::Keyframe& key : property->keyframes)
                keys.append(model::KeyRef{ref.compId, ref.layerId, ref.path, key.t});
        }
        selection->setKeyframes(keys);
        return;
    }

    QList<model::Id> layers;
    for (const auto& layer : composition->layers) {
        // Locked layers and shy layers hidden by hideShy are left out.
        if (!layer->switches.locked && !isHiddenShy(*composition, *layer))
            layers.append(layer->id);
    }
    selection->setLayers(layers);
}

void TimelineController::selectAdjacentLayer(int step, bool extend)
{
    const model::Composition* composition = comp();
    model::Selection* selection = this->selection();
    if (!composition || !selection || composition->layers.isEmpty())
        return;
    const int count = int(composition->layers.size());

    const QList<model::Id> selected = selectedLayerIds();
    int index = 0;
    // A forward step (step >= 1) starts from the last selected layer, any other from the first.
    // With nothing selected, a forward step starts at the top and a backward or zero step at the
    // bottom.
    if (!selected.isEmpty())
        index = composition->layerIndex(step >= 1 ? selected.last() : selected.first()) + step;
    else
        index = step < 1 ? count - 1 : 0;

    // Hidden shy layers are skipped in the step's direction: step 1 from index 2 with index 3
    // hidden lands on 4.
    while (index >= 0 && index < count && isHiddenShy(*composition, *composition->layers[index])) {
        // Without a step the walk would stand still on the hidden layer.
        if (step == 0)
            return;
        index += step;
    }
    if (index < 0 || index >= count)
        return;

    const model::Id layer = composition->layers[index]->id;
    selection->selectLayer(layer, extend);
    d->anchorLayer = layer;
    ensureRowVisible(rowIndex(layer, QString(), TlRow::Layer));
}

void TimelineController::selectLabelGroup()
{
    const model::Composition* composition = comp();
    model::Selection* selection = this->selection();
    const QList<model::Id> selected = selectedLayerIds();
    if (!composition || !selection || selected.isEmpty())
        return;

    // Collects the label of every selected layer, then selects every layer with one of those
    // labels, locked and hidden shy layers included.
    QSet<int> labels;
    for (const model::Id id : selected) {
        if (const model::Layer* layer = layerById(id))
            labels.insert(layer->label);
    }
    QList<model::Id> layers;
    for (const auto& layer : composition->layers) {
        if (labels.contains(layer->label))
            layers.append(layer->id);
    }
    selection->setLayers(layers);
}

void TimelineController::togglePlayback()
{
    services::PreviewEngine* engine = previewEngine();
    if (!engine)
        return;
    // While the engine is playing, this stops it, whichever composition it is playing.
    if (engine->isPlaying()) {
        engine->stop();
        return;
    }
    if (!comp())
        return;
    // Speed, resolution, looping and the rest stay as the user last chose them.
    services::PlaybackOptions options = engine->playbackOptions();
    options.compId = d->compId;
    // Playback covers the work area and starts at the current time.
    options.range = services::PlaybackRangeWorkArea;
    options.time = currentTime();
    engine->play(options);
}

void TimelineController::setCompositionSwitch(int which, bool on)
{
    const model::Composition* composition = comp();
    model::Project* project = this->project();
    if (!composition || !project)
        return;
    bool hideShy = composition->hideShy;
    bool motionBlur = composition->enableMotionBlur;
    bool draft = composition->draft;
    // which picks the switch: 0 hide shy, 1 motion blur, 2 draft; any other value writes all three
    // unchanged.
    switch (which) {
    case 0:
        hideShy = on;
        break;
    case 1:
        motionBlur = on;
        break;
    case 2:
        draft = on;
        break;
    default:
        break;
    }
    project->setCompositionSwitches(d->compId, hideShy, motionBlur, draft);
}

} // namespace qv::ui
