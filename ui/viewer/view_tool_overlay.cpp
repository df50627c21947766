/*
 * Turns left-button drags on the image view into view changes. The hand tool pans, the zoom tool
 * zooms to a dragged rectangle or steps through the view's zoom levels, and a pending
 * region-of-interest request becomes a drag that writes the scene's region. mousePress picks a
 * drag mode and records the press point. mouseMove marks the drag as started once it passes the
 * scene's drag threshold, and pans for the hand. mouseRelease clears the mode before finishing a
 * zoom or region. The scene's roiPending flag is shared with the scene and is cleared on release,
 * on Escape and on stop.
 */
#include "ui/viewer/view_tool_overlay.h"

#include "model/eval_context.h"
#include "ui/kit/image_view.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/guides_overlay.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_scene.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace qv::ui {

namespace {

// Anything thinner is taken for a slipped click, not a rectangle.
constexpr double kMinZoomRect = 4.0;

QRectF dragRect(QPointF a, QPointF b)
{
    // Normalized so a drag up or to the left still gives a positive size; e.g. press (50,40) and
    // release (10,10) give a 40 by 30 rectangle at (10,10).
    return QRectF(a, b).normalized();
}

} // namespace

ViewToolOverlay::ViewToolOverlay(ViewerScene* scene) : m_scene(scene) {}

ViewToolOverlay::~ViewToolOverlay() = default;

bool ViewToolOverlay::mousePress(QMouseEvent* event, ImageView* view)
{
    // Returning false leaves the press to other overlays or the view, and an empty view never
    // starts a drag.
    if (event->button() != Qt::LeftButton || !view->hasImage())
        return false;
    // A pending region request takes the press before any tool, but only in viewer kind 0, the
    // composition kind in the input file's constants.
    if (m_scene->roiPending && m_scene->viewerKind == 0) {
        m_dragMode = RegionOfInterest;
    } else {
        // Without a ui state the tool is empty, so neither tool matches and the press is declined.
        const QString tool = m_scene->uiState ? m_scene->uiState->toolId() : QString();
        if (tool == ToolIds::hand)
            m_dragMode = Hand;
        else if (tool == ToolIds::zoom)
            m_dragMode = Zoom;
        else
            return false;
    }
    // Both points start at the press, so the first pan delta and the frame drawn in paint both
    // begin there.
    m_pressPoint = m_lastPoint = event->position();
    // Reset on every press: a click that never passes the threshold stays a click, which
    // finishZoom treats as a zoom step and finishRegion as no region.
    m_started = false;
    return true;
}

void ViewToolOverlay::mouseMove(QMouseEvent* event, ImageView* view)
{
    if (m_dragMode == None)
        return;
    const QPointF pos = event->position();
    // Once past the threshold, the drag stays started even if the pointer comes back closer.
    if (QLineF(pos, m_pressPoint).length() >= ViewerScene::dragThreshold)
        m_started = true;
    // The hand follows the pointer from the first move, so the picture never jumps by the threshold.
    if (m_dragMode == Hand)
        view->panBy(pos - m_lastPoint);
    m_lastPoint = pos;
}

void ViewToolOverlay::mouseRelease(QMouseEvent* event, ImageView* view)
{
    if (m_dragMode == None)
        return;
    // The mode is cleared before the finish steps run, so escapeWanted and the cursor already see
    // no drag while the view or scene changes.
    const int mode = m_dragMode;
    m_dragMode = None;
    if (mode == Zoom)
        finishZoom(event->position(), view, event->modifiers());
    else if (mode == RegionOfInterest)
        finishRegion(event->position());
    m_started = false;
}

void ViewToolOverlay::finishZoom(QPointF releasePos, ImageView* view, Qt::KeyboardModifiers modifiers)
{
    if (m_started) {
        const QRectF r = dragRect(m_pressPoint, releasePos);
        // A sliver rectangle cancels the zoom entirely; it does not fall back to a zoom step.
        if (r.width() <= kMinZoomRect || r.height() <= kMinZoomRect)
            return;
        // The centre is taken in normalized picture coordinates before the zoom changes, because
        // the mapping depends on the current zoom.
        const QPointF centre = view->mapToNormalized(r.center());
        // The smaller ratio keeps the whole rectangle visible; e.g. a 200 by 100 rectangle in an
        // 800 by 600 view gives min(6, 4) = 4, so the zoom is multiplied by 4.
        const double factor = std::min(view->height() / r.height(), view->width() / r.width());
        view->setZoomRatio(view->zoomRatio() * factor);
        view->setCenter(centre);
        return;
    }
    // A click steps the zoom: with Alt the levels are walked from the end and the first one below
    // the current ratio is taken, otherwise from the start and the first one above it. The 0.1
    // percent margins keep a ratio sitting on a level from matching itself, and with no level past
    // it the ratio stays z.
    const double z = view->zoomRatio();
    double ratio = z;
    const QList<double>& levels = ImageView::zoomLevels();
    if (modifiers & Qt::AltModifier) {
        for (auto it = levels.crbegin(); it != levels.crend(); ++it) {
            if (*it < z * 0.999) {
                ratio = *it;
                break;
            }
        }
    } else {
        for (const double level : levels) {
            if (level > z * 1.001) {
                ratio = level;
                break;
            }
        }
    }
    // Zooms about the release point rather than the view's centre.
    view->zoomAt(ratio, releasePos);
}

void ViewToolOverlay::finishRegion(QPointF releasePos)
{
    // The request is one-shot: it is cleared even when the drag was too small or there is no
    // composition.
    m_scene->roiPending = false;
    const model::EvalContext context = m_scene->currentContext();
    if (m_started && context.composition) {
        // Both corners go through widgetToComp, so the region is in composition pixels whatever
        // the zoom and pan.
        const QRectF drawn = dragRect(m_scene->widgetToComp(m_pressPoint), m_scene->widgetToComp(releasePos));
        // Clipped to the content and grown to whole pixels; e.g. a drawn rectangle from (-5, 10.4)
        // to (120, 60) on 100 by 100 content becomes a 100 by 50 rectangle at (0, 10).
        const QRect region = drawn.intersected(QRectF(QPointF(0, 0), m_scene->contentSize(context))).toAlignedRect();
        // A region must be at least 2 pixels each way; otherwise the previous region and its
        // enabled flag are kept.
        if (region.width() > 1 && region.height() > 1) {
            m_scene->roi = region;
            m_scene->roiEnabled = true;
        }
    }
    // Emitted even when no region was set, since clearing roiPending alone changes what the panel
    // shows.
    emit m_scene->viewOptionsEdited();
}

bool ViewToolOverlay::escapeWanted() const
{
    // Escape is claimed only while a drag is in progress or a region request is waiting.
    return m_dragMode != None || m_scene->roiPending;
}

bool ViewToolOverlay::keyPress(QKeyEvent* event, ImageView*)
{
    if (event->key() != Qt::Key_Escape || !escapeWanted())
        return false;
    // Goes through the same cancel path as stop, so a drag in progress is dropped without
    // finishing and Escape during a zoom or region drag applies nothing.
    stop(false);
    emit m_scene->viewOptionsEdited();
    return true;
}

bool ViewToolOverlay::wantsKey(const QKeyEvent& event) const
{
    return event.key() == Qt::Key_Escape && escapeWanted();
}

void ViewToolOverlay::stop(bool)
{
    m_dragMode = None;
    m_started = false;
    m_scene->roiPending = false;
    // Repaints, so the dashed frame of a dropped drag disappears.
    m_scene->updateCanvas();
}

bool ViewToolOverlay::cursor(QPointF, ImageView* view, QCursor* out)
{
    // With no image or no ui state, false leaves the cursor to others.
    if (!view->hasImage() || !m_scene->uiState)
        return false;
    if (m_scene->roiPending && m_scene->viewerKind == 0) {
        *out = QCursor(Qt::CrossCursor);
        return true;
    }
    const QString tool = m_scene->uiState->toolId();
    if (tool == ToolIds::hand) {
        *out = QCursor(m_dragMode == Hand ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        return true;
    }
    if (tool == ToolIds::zoom) {
        // Made once and kept for the process; a cursor outliving the application must not be destroyed after it.
        static const QCursor* zoomCursor = new QCursor(ViewerScene::toolCursor(QStringLiteral("tool-zoom"), {10, 10}));
        *out = *zoomCursor;
        return true;
    }
    return false;
}

void ViewToolOverlay::paint(QPainter* painter, ImageView* view)
{
    // Hand drags draw nothing; a zoom or region frame is drawn only after the threshold and
    // follows m_lastPoint.
    if (!m_started || (m_dragMode != Zoom && m_dragMode != RegionOfInterest))
        return;
    painter->setRenderHint(QPainter::Antialiasing, false);
    GuidesOverlay::paintDashedFrame(painter, dragRect(m_pressPoint, m_lastPoint), view->rect());
    painter->setRenderHint(QPainter::Antialiasing, true);
}

} // namespace qv::ui
