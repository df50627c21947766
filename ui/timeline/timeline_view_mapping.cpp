/*
 * Maps between composition time and time-graph pixels, and keeps each composition's zoom and
 * scroll in a ViewState. States are stored in d->viewStates by composition id. The mutable
 * viewState() creates an entry on first use, while the const currentViewState() falls back to
 * d->defaultViewState without inserting; with no composition (id 0), both use the default. Zoom is
 * stored as pixels per second, and 0 means "fit the whole duration into the viewport". The
 * viewport, zoom and scroll setters clamp their values into the range that the current size and
 * duration allow.
 */
#include "ui/timeline/timeline_controller.h"

#include "model/composition.h"
#include "model/document/selection.h"
#include "model/frame_rate.h"
#include "ui/kit/timecode_edit.h"
#include "ui/kit/ui_state.h"
#include "ui/timeline/timeline_controller_p.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Keeps fitPixelsPerSecond above zero; pixelsPerSecond, xToTime and the scroll maths divide by it.
constexpr int kMinViewportWidth = 16;
// The rows can scroll this far past their end.
constexpr int kScrollPastEnd = 22;
// At 30 fps the closest zoom is 2400 pixels per second, unless fit is already wider.
constexpr double kMaxPixelsPerFrame = 80.0;
// At 30 fps, frame zoom is 480 pixels per second.
constexpr double kFrameZoomPixelsPerFrame = 16.0;

} // namespace

TimelineController::ViewState& TimelineController::viewState()
{
    if (d->compId == 0)
        return d->defaultViewState;
    // operator[] inserts a default ViewState the first time a composition is viewed.
    return d->viewStates[d->compId];
}

const TimelineController::ViewState& TimelineController::viewState() const
{
    return currentViewState();
}

const TimelineController::ViewState& TimelineController::currentViewState() const
{
    const auto found = d->viewStates.constFind(d->compId);
    // constFind never inserts, so const reads leave the map as it is.
    return found == d->viewStates.constEnd() ? d->defaultViewState : *found;
}

int TimelineController::viewportWidth() const
{
    return d->viewportWidth;
}

int TimelineController::viewportHeight() const
{
    return d->viewportHeight;
}

model::FrameRate TimelineController::frameRate() const
{
    const model::Composition* composition = comp();
    if (composition && composition->frameRate.numerator > 0 && composition->frameRate.denominator > 0)
        return composition->frameRate;
    // A missing composition, or a rate with a non-positive part, falls back to 30/1. frameDuration
    // and snapToFrame therefore always divide by a positive number.
    return model::FrameRate{30, 1};
}

double TimelineController::frameDuration() const
{
    const model::FrameRate rate = frameRate();
    return double(rate.denominator) / double(rate.numerator);
}

double TimelineController::compDuration() const
{
    const model::Composition* composition = comp();
    // With no composition the duration is 10 s. Otherwise it is at least one frame long, so an
    // empty composition still has a range to draw.
    if (!composition)
        return 10.0;
    return std::max(composition->duration, frameDuration());
}

double TimelineController::lastFrameTime() const
{
    const double fps = frameRate().fps();
    // The frame count is rounded up, and the 1e-6 absorbs rounding noise. For example, 10 s at 30
    // fps gives 300 frames, not 301, so the last frame starts at 299/30 ≈ 9.967 s. One frame or
    // less gives 0.
    const double n = std::ceil(compDuration() * fps - 1e-6);
    return n >= 2 ? (n - 1) / fps : 0.0;
}

double TimelineController::snapToFrame(double t) const
{
    const model::FrameRate rate = frameRate();
    // Rounds to the nearest frame boundary. For example, at 30000/1001, t = 1.0 gives 29.97
    // frames, which rounds to 30 frames, or 1.001 s.
    return std::floor(rate.numerator * t / rate.denominator + 0.5) * rate.denominator / rate.numerator;
}

double TimelineController::fitPixelsPerSecond() const
{
    return d->viewportWidth / compDuration();
}

double TimelineController::pixelsPerSecond() const
{
    const double stored = currentViewState().pixelsPerSecond;
    return stored > 0.0 ? stored : fitPixelsPerSecond();
}

double TimelineController::maxPixelsPerSecond() const
{
    // Never below fit, so the clamps that use fit as the lower bound always get a valid range.
    return std::max(frameRate().fps() * kMaxPixelsPerFrame, fitPixelsPerSecond());
}

double TimelineController::maxScrollTime() const
{
    // The furthest scroll shows the end at the right edge. For example, 10 s in 800 px at 160 px/s
    // shows 5 s, so the limit is 5 s.
    return std::max(0.0, compDuration() - d->viewportWidth / pixelsPerSecond());
}

int TimelineController::maxScrollY() const
{
    // Beyond the rows' total height, the view can scroll kScrollPastEnd more pixels.
    return std::max(0, d->totalHeight - d->viewportHeight + kScrollPastEnd);
}

double TimelineController::timeToX(double t) const
{
    return (t - currentViewState().scrollTime) * pixelsPerSecond();
}

double TimelineController::xToTime(double x) const
{
    return x / pixelsPerSecond() + currentViewState().scrollTime;
}

void TimelineController::setViewportSize(int width, int height)
{
    // Width never drops below kMinViewportWidth, and height never drops below 0.
    width = std::max(kMinViewportWidth, width);
    height = std::max(0, height);
    if (width == d->viewportWidth && height == d->viewportHeight)
        return;
    d->viewportWidth = width;
    d->viewportHeight = height;
    if (d->compId != 0) {
        ViewState& state = viewState();
        // A stored 0 stays 0, so fit keeps following the new width. The zoom is clamped before the
        // scroll, because maxScrollTime depends on it.
        if (state.pixelsPerSecond > 0.0)
            state.pixelsPerSecond = std::clamp(state.pixelsPerSecond, fitPixelsPerSecond(), maxPixelsPerSecond());
        state.scrollTime = std::clamp(state.scrollTime, 0.0, maxScrollTime());
        state.scrollY = std::clamp(state.scrollY, 0, maxScrollY());
    }
    emit viewChanged();
}

void TimelineController::setZoom(double requested, double anchorX)
{
    if (d->compId == 0)
        return;
    const double fit = fitPixelsPerSecond();
    // The requested zoom is clamped between fit and the maximum.
    const double zoom = std::max(std::min(requested, maxPixelsPerSecond()), fit);
    double anchorTime = 0.0;
    // A negative anchorX anchors on the current time. If that time is off screen, the centre of
    // the viewport is used instead.
    if (anchorX < 0.0) {
        anchorTime = currentTime();
        anchorX = timeToX(anchorTime);
        if (anchorX < 0.0 || anchorX > d->viewportWidth)
            anchorX = d->viewportWidth * 0.5;
    } else {
        anchorTime = xToTime(anchorX);
    }
    ViewState& state = viewState();
    // Fit is remembered as fit, so that it follows later resizes.
    state.pixelsPerSecond = zoom <= fit * 1.0001 ? 0.0 : zoom;
    // Keeps anchorTime under anchorX. For example, 4 s at x = 200 with a new zoom of 100 px/s
    // gives a scroll of 2 s, before clamping.
    state.scrollTime = std::clamp(anchorTime - anchorX / pixelsPerSecond(), 0.0, maxScrollTime());
    emit viewChanged();
}

void TimelineController::zoomBy(double factor, double anchorX)
{
    setZoom(pixelsPerSecond() * factor, anchorX);
}

void TimelineController::toggleFrameZoom()
{
    if (d->compId == 0)
        return;
    const double target = std::min(frameRate().fps() * kFrameZoomPixelsPerFrame, maxPixelsPerSecond());
    // Below the frame zoom (with a 0.1% tolerance), this zooms in and remembers the stored zoom.
    // Otherwise it returns to the remembered zoom, or to fit.
    if (pixelsPerSecond() < target * 0.999) {
        // The raw stored value is saved, so a saved 0 (fit) leads back to fit.
        viewState().zoomBeforeFrameZoom = viewState().pixelsPerSecond;
        setZoom(target, -1.0);
        return;
    }
    const double before = viewState().zoomBeforeFrameZoom;
    setZoom(before > 0.0 ? before : fitPixelsPerSecond(), -1.0);
}

void TimelineController::setScrollTime(double t)
{
    if (d->compId == 0)
        return;
    t = std::clamp(t, 0.0, maxScrollTime());
    ViewState& state = viewState();
    if (t == state.scrollTime)
        return;
    state.scrollTime = t;
    emit viewChanged();
}

void TimelineController::setScrollY(int y)
{
    if (d->compId == 0)
        return;
    y = std::clamp(y, 0, maxScrollY());
    ViewState& state = viewState();
    if (y == state.scrollY)
        return;
    state.scrollY = y;
    emit viewChanged();
}

int TimelineController::scrollY() const
{
    return currentViewState().scrollY;
}

void TimelineController::ensureTimeVisible(double t)
{
    if (d->compId == 0)
        return;
    const double x = timeToX(t);
    // A time already inside [0, width - 1] does not scroll.
    if (x >= 0.0 && x <= d->viewportWidth - 1)
        return;
    const double pps = pixelsPerSecond();
    if (x < 0.0)
        setScrollTime(t);
    else
        setScrollTime(t - d->viewportWidth / pps + 2.0 / pps);
}

void TimelineController::ensureRowVisible(int row)
{
    if (row < 0 || row >= d->rows.size())
        return;
    const TlRow& r = d->rows[row];
    const int top = scrollY();
    // A row above the view is brought to the top, and a row below it is aligned with the bottom
    // edge. A row taller than the viewport shows its bottom.
    if (r.y < top)
        setScrollY(r.y);
    else if (r.y + r.height > top + d->viewportHeight)
        setScrollY(r.y + r.height - d->viewportHeight);
}

double TimelineController::currentTime() const
{
    const model::Selection* selection = this->selection();
    if (!selection || d->compId == 0 || !comp())
        return 0.0;
    return selection->currentTime(d->compId);
}

void TimelineController::setCurrentTime(double t)
{
    model::Selection* selection = this->selection();
    if (d->compId == 0 || !selection)
        return;
    // The time is snapped to a frame first, then kept between 0 and the start of the last frame.
    const double s = std::clamp(snapToFrame(t), 0.0, lastFrameTime());
    selection->setCurrentTime(d->compId, s);
}

QString TimelineController::formatTime(double seconds) const
{
    // Frame numbers are shown only when a UiState exists and has timecode switched off.
    const bool frames = d->context.uiState && !d->context.uiState->showTimecode();
    const model::Composition* composition = comp();
    return TimecodeEdit::formatTime(seconds, frameRate(), frames, composition ? composition->startTimecode : 0.0);
}

void TimelineController::setSearchText(const QString& text)
{
    if (d->compId == 0 || text == viewState().searchText)
        return;
    viewState().searchText = text;
    ++d->generation;
    rebuildRows();
    emit stateChanged();
}

void TimelineController::setGraphEditorVisible(bool visible)
{
    // With no composition open, this writes to d->defaultViewState.
    ViewState& state = viewState();
    if (state.graphEditorVisible == visible)
        return;
    state.graphEditorVisible = visible;
    emit stateChanged();
}

void TimelineController::toggleReferenceGraph()
{
    ViewState& state = viewState();
    state.showReferenceGraph = !state.showReferenceGraph;
    emit stateChanged();
}

} // namespace qv::ui
