/*
 * Changes the timing of the selected layers relative to the current time: it moves or trims in and
 * out points, stretches and reverses layers, toggles time remapping and makes freeze frames. It
 * also sets the work area's ends and trims the composition to the work area. Most layer commands
 * first check for a project and a composition. They then pass each selected layer to
 * forEachSelectedLayer under one label, making one Project edit per layer. Per-layer errors are
 * either shown as they happen (time stretch) or kept as the latest and shown after the loop.
 * Trimming the composition copies everything it needs from the composition before its batch of
 * edits.
 */
#include "ui/timeline/timeline_controller.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/layer.h"
#include "ui/timeline/time_stretch_dialog.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Which of a layer's edges a move or trim puts at the time.
enum class Edge { In, Out };

// Moves and trims put the in point at the current frame and the out point just after it: the out point is exclusive,
// so the layer's last frame is the one under the current-time line. Refusals (an edge that would pass the other) stay
// silent.
void moveOrTrimSelected(TimelineController& controller, const QString& label, Edge edge, bool trim)
{
    model::Project* project = controller.project();
    if (!project || !controller.comp())
        return;
    const model::Id comp = controller.compId();
    // For the out edge, t is one frame past the current time. With a frame duration of 1/24 and
    // current time 2.0, t = 2.0417, so the out point lands just after the frame at 2.0.
    const double t = controller.currentTime() + (edge == Edge::Out ? controller.frameDuration() : 0.0);
    controller.forEachSelectedLayer(label, [&](const model::Layer& layer) {
        // Locked layers are skipped without any edit.
        if (layer.switches.locked)
            return;
        if (trim) {
            if (edge == Edge::In)
                project->setLayerInPoint(comp, layer.id, t);
            else
                project->setLayerOutPoint(comp, layer.id, t);
        } else {
            // A move keeps the layer's length: it slides the whole layer by the distance from the
            // chosen edge to t. With in 1.0, out 3.0, the out edge and t 2.0417, the slide is
            // -0.9583.
            project->slideLayer(comp, layer.id, t - (edge == Edge::In ? layer.in : layer.out));
        }
    });
}

} // namespace

void TimelineController::moveInPointToCurrentTime()
{
    moveOrTrimSelected(*this, tr("Move Layer In Point"), Edge::In, false);
}

void TimelineController::moveOutPointToCurrentTime()
{
    moveOrTrimSelected(*this, tr("Move Layer Out Point"), Edge::Out, false);
}

void TimelineController::trimInToCurrentTime()
{
    moveOrTrimSelected(*this, tr("Trim Layer In Point"), Edge::In, true);
}

void TimelineController::trimOutToCurrentTime()
{
    moveOrTrimSelected(*this, tr("Trim Layer Out Point"), Edge::Out, true);
}

void TimelineController::timeStretchDialog()
{
    model::Project* project = this->project();
    const QList<model::Id> layers = selectedLayerIds();
    if (!project || !comp() || layers.isEmpty())
        return;
    const model::Layer* first = layerById(layers.first());
    if (!first)
        return;

    // The dialog is seeded from the first selected layer's stretch and its length (out minus in),
    // but its result is applied to every selected layer.
    TimeStretchDialog dialog(first->stretch, first->out - first->in, frameRate(), dialogParent());
    if (!execDialog(&dialog))
        return;
    const double factor = dialog.stretchFactor();
    const int hold = dialog.holdInPlace();
    // A factor within 1e-6 of zero is refused before any layer is edited.
    if (std::abs(factor) < 1e-6) {
        showMessage(tr("The stretch factor cannot be 0."));
        return;
    }

    const model::Id comp = compId();
    const double now = currentTime();
    forEachSelectedLayer(tr("Time Stretch"), [&](const model::Layer& layer) {
        // hold picks the pivot: 0 keeps the in point in place, 2 the out point, and any other
        // value the current time.
        const double pivot = hold == 0 ? layer.in : hold == 2 ? layer.out : now;
        // Each failing layer calls showMessage with its own error, so several failures give
        // several messages.
        if (!project->setLayerStretch(comp, layer.id, factor, pivot))
            showMessage(project->lastError());
    });
}

void TimelineController::timeReverseLayers()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::Id comp = compId();
    forEachSelectedLayer(tr("Time-Reverse Layer"),
                         [&](const model::Layer& layer) { project->reverseLayer(comp, layer.id); });
}

void TimelineController::toggleTimeRemap()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::Id comp = compId();
    QList<model::Id> enabled;
    QString pending;
    // One label whichever way each layer goes.
    forEachSelectedLayer(tr("Enable Time Remapping"), [&](const model::Layer& layer) {
        // Each layer flips its own state, so a mixed selection ends up mixed the other way.
        const bool on = !layer.timeRemapEnabled;
        // pending keeps only the latest error, which is passed to showMessage once the loop is
        // done.
        if (!project->setTimeRemapEnabled(comp, layer.id, on))
            pending = project->lastError();
        else if (on)
            enabled.append(layer.id);
    });
    // Rows are revealed after all edits are done, and only for layers that turned remapping on.
    for (model::Id layer : std::as_const(enabled))
        revealProperty({comp, layer, QStringLiteral("timeRemap")});
    showMessage(pending);
}

void TimelineController::freezeFrame()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::Id comp = compId();
    const double t = currentTime();
    QString pending;
    // Every selected layer is frozen at the same time t; only the last refusal's error is kept.
    forEachSelectedLayer(tr("Freeze Frame"), [&](const model::Layer& layer) {
        if (!project->freezeFrame(comp, layer.id, t))
            pending = project->lastError();
    });
    showMessage(pending);
}

void TimelineController::setWorkAreaStart()
{
    model::Project* project = this->project();
    const model::Composition* composition = comp();
    if (!project || !composition)
        return;
    const double frame = frameDuration();
    const double begin = currentTime();
    double end = composition->workArea.second;
    // If the old end is not more than half a frame after the new start, the end moves to one frame
    // after it. With start 5.0, old end 5.01 and frame 1/24: 5.01 <= 5.0208, so end becomes
    // 5.0417.
    if (end <= begin + frame / 2)
        end = begin + frame;
    project->setWorkArea(compId(), begin, end);
}

void TimelineController::setWorkAreaEnd()
{
    model::Project* project = this->project();
    const model::Composition* composition = comp();
    if (!project || !composition)
        return;
    const double frame = frameDuration();
    // The end is exclusive, one frame past the current time, and is capped at the composition's
    // duration.
    const double end = std::min(compDuration(), currentTime() + frame);
    double begin = composition->workArea.first;
    // A start within half a frame of the new end moves to one frame before it, clamped at 0.
    if (begin >= end - frame / 2)
        begin = std::max(0.0, end - frame);
    project->setWorkArea(compId(), begin, end);
}

void TimelineController::trimCompToWorkArea()
{
    model::Project* project = this->project();
    const model::Composition* composition = comp();
    if (!project || !composition)
        return;
    const auto [a, b] = composition->workArea;
    // Nothing happens if the work area is shorter than half a frame or already covers the whole
    // composition.
    if (b - a < frameDuration() / 2 || (a <= 0 && b >= composition->duration))
        return;
    const double length = b - a;

    // Every composition setting is copied as it stands except duration, which becomes the work
    // area's length.
    model::CompSettings settings;
    settings.name = itemName(composition->id);
    settings.size = composition->size;
    settings.frameRate = composition->frameRate;
    settings.duration = length;
    settings.startTimecode = composition->startTimecode;
    settings.background = composition->background;
    settings.shutterAngle = composition->shutterAngle;
    settings.shutterPhase = composition->shutterPhase;
    settings.samplesPerFrame = composition->samplesPerFrame;
    settings.adaptiveSampleLimit = composition->adaptiveSampleLimit;

    QList<model::Marker> markers;
    for (model::Marker marker : composition->markers) {
        // Markers shift by the work area's start and only those in [0, length) are kept. With work
        // area 2..5, a marker at 4 becomes 2 and stays; one at 6 becomes 4 and is dropped.
        marker.time -= a;
        if (marker.time >= 0 && marker.time < length)
            markers.append(marker);
    }

    QList<model::Id> layers;
    for (const auto& layer : composition->layers)
        layers.append(layer->id);

    // The composition pointer goes stale with the first edit; everything needed is copied above.
    const model::Id comp = compId();
    const double oldTime = currentTime();
    // All the edits below run as one batch under a single label.
    project->beginBatch(tr("Trim Comp to Work Area"), model::Project::NotifyAtEnd);
    for (model::Id layer : std::as_const(layers))
        project->slideLayer(comp, layer, -a);
    project->setCompMarkers(comp, markers);
    project->setCompositionSettings(comp, settings);
    project->setWorkArea(comp, 0.0, length);
    project->endBatch();
    // The current time shifts with the content so it stays on the same frame: an old time of 3.0
    // with a at 2.0 becomes 1.0.
    setCurrentTime(oldTime - a);
}

} // namespace qv::ui
