/*
 * Draws a viewer's grid, title and action safe frames, guides, and region-of-interest frame, and
 * lets guides be dragged, deleted and created from the rulers. The nested Input object takes mouse
 * events. A left press near a guide, with the selection tool and editable guides, opens a scene
 * interaction that each move writes into and that the release commits; a guide dropped off the
 * canvas or outside the composition is removed. Ruler drags call beginRulerDrag, moveRulerDrag and
 * endRulerDrag in order, to preview a new guide and then append it. Every edit copies the
 * composition's guide list, changes it, and hands the whole list to setGuides. Lines are filled as
 * whole-pixel bands rather than stroked.
 */
#include "ui/viewer/guides_overlay.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/eval_context.h"
#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_scene.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::ui {

namespace {

// How far in widget pixels a press may be from a guide and still grab it.
constexpr double kGrabDistance = 4.0;
constexpr double kMinGridSpacing = 6.0;
// Half the length, in pixels, of each arm of the centre cross.
constexpr int kCrossArm = 10;
// Length in pixels of the ticks drawn inward from the middle of each action safe edge.
constexpr int kSafeTick = 8;

// The centre of the device pixel a coordinate falls on, so 1 px lines stay crisp.
double aligned(double value)
{
    // For example, 10.3 gives 10.5, the middle of pixel 10; taking the floor of the result gives
    // back the pixel index.
    return std::round(value) + 0.5;
}

// Qt's raster engine hands a blend of more than 95 spans (rows, for an upright band) to its thread pool, which costs
// far more than a thin translucent line itself. Lines are filled as bands, and upright ones in runs short enough to
// stay on this thread.
void fillBand(QPainter* painter, const QRect& band, const QColor& color, const QRect& clip)
{
    // 32 rows per fill stays below the 95-span limit described above.
    constexpr int runRows = 32;
    const QRect shown = band.intersected(clip);
    // An opaque fill is a plain copy, never handed to the pool.
    if (color.alpha() == 255) {
        painter->fillRect(shown, color);
        return;
    }
    // A 100-row band is filled as runs of 32, 32, 32 and 4 rows.
    for (int top = shown.top(); top <= shown.bottom(); top += runRows)
        painter->fillRect(QRect(shown.left(), top, shown.width(), std::min(runRows, shown.bottom() + 1 - top)), color);
}

// The outline a pen of that odd width draws along an aligned rectangle, in four bands that never overlap, so a
// translucent colour stays even at the corners.
void fillFrame(QPainter* painter, const QRectF& alignedFrame, int width, const QColor& color, const QRect& clip)
{
    const QRect edges(QPoint(int(std::floor(alignedFrame.left())), int(std::floor(alignedFrame.top()))),
                      QPoint(int(std::floor(alignedFrame.right())), int(std::floor(alignedFrame.bottom()))));
    // A band of width w spans r pixels on each side of the edge pixel; width 3 gives r 1 and
    // covers edge - 1 through edge + 1.
    const int r = width / 2;
    const QRect outer = edges.adjusted(-r, -r, r, r);
    // Opposite sides this close meet: one block.
    if (edges.width() <= width || edges.height() <= width) {
        fillBand(painter, outer, color, clip);
        return;
    }
    // The top and bottom bands take the full outer width, corners included, and the sides fill
    // only the rows between them. With edge rows 10 and 50 and width 3, the top band covers rows 9
    // to 11, the bottom band 49 to 51, and the sides 12 to 48, which is 41 - 2 - 2 = 37 rows.
    fillBand(painter, QRect(outer.left(), edges.top() - r, outer.width(), width), color, clip);
    fillBand(painter, QRect(outer.left(), edges.bottom() - r, outer.width(), width), color, clip);
    const QRect side(0, edges.top() + r + 1, width, edges.height() - 2 * r - 2);
    fillBand(painter, side.translated(edges.left() - r, 0), color, clip);
    fillBand(painter, side.translated(edges.right() - r, 0), color, clip);
}

QRectF alignedRect(const QRectF& rect)
{
    // The size is one less than the rounded size, so the right and bottom edges fall on the middle
    // of the last pixel covered. A left of 10 and width of 100 give 10.5 and 99, putting the right
    // edge at 109.5, in pixel 109.
    return QRectF(aligned(rect.left()), aligned(rect.top()), std::round(rect.width()) - 1.0,
                  std::round(rect.height()) - 1.0);
}

QPoint wholePoint(QPointF point)
{
    return QPoint(int(std::round(point.x())), int(std::round(point.y())));
}

QColor withAlpha(Theme::Role role, int alpha)
{
    QColor color = Theme::color(role);
    color.setAlpha(alpha);
    return color;
}

bool isHorizontal(int orientation)
{
    return orientation == Qt::Horizontal;
}

} // namespace

// --- Input

void GuidesOverlay::Input::paint(QPainter*, ImageView*) {}

bool GuidesOverlay::Input::mousePress(QMouseEvent* event, ImageView*)
{
    // Double clicks and other buttons pass on to the overlays below, as does any press that finds
    // no guide.
    if (event->button() != Qt::LeftButton || event->type() == QEvent::MouseButtonDblClick || !m_owner->guidesEditable())
        return false;
    const int index = m_owner->guideAt(event->position());
    if (index < 0)
        return false;
    m_owner->m_dragIndex = index;
    // Every setGuides made during the drag goes into this interaction until the release commits
    // it.
    m_owner->m_scene->beginInteraction(QCoreApplication::translate("qv::ui::Viewer", "Move Guide"));
    return true;
}

void GuidesOverlay::Input::mouseMove(QMouseEvent* event, ImageView*)
{
    ViewerScene* scene = m_owner->m_scene;
    const int index = m_owner->m_dragIndex;
    if (index < 0)
        return;
    const model::EvalContext context = scene->currentContext();
    model::Project* project = scene->project();
    // The index is checked against the current list, which may have changed since the press.
    if (!context.composition || !project || index >= context.composition->guides.size())
        return;
    QList<model::Guide> guides = context.composition->guides;
    const QPointF content = scene->widgetToComp(event->position());
    // The guide moves by whole composition units along its own axis: y for a horizontal guide, x
    // for a vertical one.
    guides[index].position = std::round(isHorizontal(guides[index].orientation) ? content.y() : content.x());
    project->setGuides(context.composition->id, guides);
}

void GuidesOverlay::Input::mouseRelease(QMouseEvent* event, ImageView* view)
{
    // Every release is handed on; finishGuideDrag returns at once when no guide is held.
    m_owner->finishGuideDrag(event->position(), view);
}

bool GuidesOverlay::Input::cursor(QPointF pos, ImageView*, QCursor* out)
{
    if (!m_owner->guidesEditable())
        return false;
    const int index = m_owner->guideAt(pos);
    if (index < 0)
        return false;
    const bool horizontal = isHorizontal(m_owner->guides().at(index).orientation);
    *out = QCursor(horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
    return true;
}

// --- Overlay

GuidesOverlay::GuidesOverlay(ViewerScene* scene) : m_scene(scene), m_input(this) {}

GuidesOverlay::~GuidesOverlay() = default;

QList<model::Guide> GuidesOverlay::guides() const
{
    // Only viewer kind 0 has guides here; others get an empty list, so guideAt never finds one.
    if (m_scene->viewerKind != 0)
        return {};
    const model::EvalContext context = m_scene->currentContext();
    return context.composition ? context.composition->guides : QList<model::Guide>();
}

bool GuidesOverlay::guidesEditable() const
{
    const UiState* uiState = m_scene->uiState;
    return m_scene->viewerKind == 0 && m_scene->showGuides && !m_scene->lockGuides && uiState &&
           uiState->toolId() == ToolIds::selection && uiState->textLayer() == 0;
}

int GuidesOverlay::guideAt(QPointF widgetPos) const
{
    const QList<model::Guide> all = guides();
    const QTransform toWidget = m_scene->compToWidget();
    int best = -1;
    // Starting at the grab distance means only guides within 4 px count. For a horizontal guide
    // drawn at widget y 100, a press at 103 grabs it and a press at 105 does not.
    double bestDistance = kGrabDistance;
    for (int i = 0; i < all.size(); ++i) {
        const bool horizontal = isHorizontal(all[i].orientation);
        // Only the coordinate across the guide is used, so the other coordinate is left at 0.
        const QPointF at = toWidget.map(horizontal ? QPointF(0, all[i].position) : QPointF(all[i].position, 0));
        const double distance = horizontal ? std::abs(at.y() - widgetPos.y()) : std::abs(at.x() - widgetPos.x());
        // Of equally near guides the one drawn last, on top, is taken.
        if (distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void GuidesOverlay::finishGuideDrag(QPointF widgetPos, const ImageView* view)
{
    if (m_dragIndex < 0)
        return;
    const model::EvalContext context = m_scene->currentContext();
    model::Project* project = m_scene->project();
    if (context.composition && project && m_dragIndex < context.composition->guides.size()) {
        QList<model::Guide> guides = context.composition->guides;
        // The position already holds the last move, since each move wrote the list back.
        const model::Guide& guide = guides[m_dragIndex];
        const QSizeF size = m_scene->contentSize(context);
        const double limit = isHorizontal(guide.orientation) ? size.height() : size.width();
        const bool offCanvas = !view->rect().contains(wholePoint(widgetPos));
        // A vertical guide dropped at x -3 in a 1920-wide composition, or released outside the
        // view at any position, is deleted.
        if (offCanvas || guide.position < 0.0 || guide.position > limit) {
            guides.removeAt(m_dragIndex);
            project->setGuides(context.composition->id, guides);
        }
    }
    m_dragIndex = -1;
    // The removal is made before the commit, so it belongs to the same interaction as the moves.
    m_scene->commitInteraction();
}

void GuidesOverlay::stop(bool projectReset)
{
    if (m_dragIndex >= 0) {
        if (projectReset)
            m_scene->releaseInteraction();
        else
            m_scene->cancelInteraction();
    }
    // All drag and creation state is cleared, so the repaint shows no held or pending guide.
    m_dragIndex = -1;
    m_creating = false;
    m_insideCanvas = false;
    m_scene->updateCanvas();
}

bool GuidesOverlay::wantsKey(const QKeyEvent&) const
{
    return false;
}

// --- Guides from the rulers

void GuidesOverlay::beginRulerDrag(int orientation)
{
    // New guides exist only on a composition viewer that has a composition.
    if (m_scene->viewerKind != 0 || !m_scene->currentContext().composition)
        return;
    m_creating = true;
    m_newOrientation = orientation;
    // Guides are turned on so the one being created can be seen, and the change is announced as a
    // view option edit.
    if (!m_scene->showGuides) {
        m_scene->showGuides = true;
        emit m_scene->viewOptionsEdited();
    }
}

bool GuidesOverlay::trackRulerDrag(QPointF canvasPos)
{
    const QPointF content = m_scene->widgetToComp(canvasPos);
    // The position is stored even outside the canvas; the return value says whether a drop there
    // would count.
    m_newPosition = std::round(isHorizontal(m_newOrientation) ? content.y() : content.x());
    return m_scene->canvas && m_scene->canvas->rect().contains(wholePoint(canvasPos));
}

void GuidesOverlay::moveRulerDrag(QPointF canvasPos)
{
    if (!m_creating)
        return;
    m_insideCanvas = trackRulerDrag(canvasPos);
    m_scene->updateCanvas();
}

void GuidesOverlay::endRulerDrag(QPointF canvasPos)
{
    if (!m_creating)
        return;
    // A drop outside the canvas ends the creation without adding a guide.
    const bool inside = trackRulerDrag(canvasPos);
    m_creating = false;
    m_insideCanvas = false;
    const model::EvalContext context = m_scene->currentContext();
    model::Project* project = m_scene->project();
    if (inside && context.composition && project) {
        QList<model::Guide> guides = context.composition->guides;
        guides.append(model::Guide{m_newOrientation, m_newPosition});
        project->setGuides(context.composition->id, guides);
    }
    m_scene->updateCanvas();
}

// --- Painting

QRectF GuidesOverlay::actionSafeRect() const
{
    const QSizeF size = m_scene->contentSize(m_scene->currentContext());
    // The action safe area is inset by 5% on each side; 1920 by 1080 gives 96, 54, 1728 by 972
    // before mapping to the widget.
    return m_scene->compToWidget().mapRect(
        QRectF(0.05 * size.width(), 0.05 * size.height(), 0.9 * size.width(), 0.9 * size.height()));
}

QRectF GuidesOverlay::titleSafeRect() const
{
    const QSizeF size = m_scene->contentSize(m_scene->currentContext());
    // The title safe area is inset by 10% on each side; 1920 by 1080 gives 192, 108, 1536 by 864.
    return m_scene->compToWidget().mapRect(
        QRectF(0.1 * size.width(), 0.1 * size.height(), 0.8 * size.width(), 0.8 * size.height()));
}

void GuidesOverlay::drawGuideLine(QPainter* painter, const ImageView* view, int orientation, double position,
                                  const QColor& color) const
{
    const QTransform toWidget = m_scene->compToWidget();
    const QRect canvas = view->rect();
    // Guides run across the whole canvas, not only over the picture.
    if (isHorizontal(orientation)) {
        // Taking the floor of the aligned value gives the rounded pixel; a mapped y of 99.6
        // becomes 100.5 and then row 100.
        const int y = int(std::floor(aligned(toWidget.map(QPointF(0, position)).y())));
        fillBand(painter, QRect(0, y, canvas.width(), 1), color, canvas);
    } else {
        const int x = int(std::floor(aligned(toWidget.map(QPointF(position, 0)).x())));
        fillBand(painter, QRect(x, 0, 1, canvas.height()), color, canvas);
    }
}

void GuidesOverlay::paintGrid(QPainter* painter, const QRect& visible) const
{
    const QSizeF size = m_scene->contentSize(m_scene->currentContext());
    const double scale = m_scene->viewScale();
    double spacing = m_scene->gridSpacing;
    // Doubling keeps lines at least 6 px apart at any zoom.
    while (scale * spacing < kMinGridSpacing && spacing < size.width() + size.height())
        spacing *= 2.0;
    const QTransform toWidget = m_scene->compToWidget();
    const QColor color = withAlpha(Theme::textBright, 46);
    // Lines off the canvas are skipped; at high zoom most of them are.
    for (int k = 1; k * spacing < size.width(); ++k) {
        const int x = int(std::floor(aligned(toWidget.map(QPointF(k * spacing, 0)).x())));
        if (x >= visible.left() && x <= visible.right())
            fillBand(painter, QRect(x, visible.top(), 1, visible.height()), color, visible);
    }
    for (int k = 1; k * spacing < size.height(); ++k) {
        const int y = int(std::floor(aligned(toWidget.map(QPointF(0, k * spacing)).y())));
        if (y >= visible.top() && y <= visible.bottom())
            painter->fillRect(QRect(visible.left(), y, visible.width(), 1), color);
    }
}

void GuidesOverlay::paintSafeFrames(QPainter* painter, const QRectF& picture, const QRect& canvas) const
{
    const QRectF action = alignedRect(actionSafeRect());
    const QRectF title = alignedRect(titleSafeRect());
    const QColor shadow = withAlpha(Theme::window, 150);
    const QColor thin = withAlpha(Theme::textBright, 150);
    // Each frame gets a 3 px dark band first and a 1 px light line on top, so it shows on both
    // light and dark pictures.
    for (const auto& [width, color] : {std::pair{3, shadow}, std::pair{1, thin}}) {
        fillFrame(painter, action, width, color, canvas);
        fillFrame(painter, title, width, color, canvas);
    }
    painter->setPen(ViewerScene::handlePen(thin, 1.0));
    // The cross is centred on the picture, and the ticks mark the middle of each action safe edge.
    const double cx = aligned(picture.center().x());
    const double cy = aligned(picture.center().y());
    const QLineF marks[] = {
        {cx - kCrossArm, cy, cx + kCrossArm, cy},           {cx, cy - kCrossArm, cx, cy + kCrossArm},
        {cx, action.top(), cx, action.top() + kSafeTick},   {cx, action.bottom(), cx, action.bottom() - kSafeTick},
        {action.left(), cy, action.left() + kSafeTick, cy}, {action.right(), cy, action.right() - kSafeTick, cy},
    };
    painter->drawLines(marks, int(std::size(marks)));
}

void GuidesOverlay::paintDashedFrame(QPainter* painter, const QRectF& frame, const QRect& canvas)
{
    const QRectF edges = alignedRect(frame);
    // A dark 3 px band lies under the dashed 1 px line so the dashes show on any picture.
    fillFrame(painter, edges, 3, withAlpha(Theme::window, 150), canvas);
    QPen dashed = ViewerScene::handlePen(Theme::color(Theme::textBright), 1.0);
    dashed.setStyle(Qt::DashLine);
    painter->setPen(dashed);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(edges);
}

void GuidesOverlay::paint(QPainter* painter, ImageView* view)
{
    const model::EvalContext context = m_scene->currentContext();
    // Nothing is drawn without a composition or a shown image, or on viewer kind 2.
    if (!context.composition || !view->hasImage() || m_scene->viewerKind == 2)
        return;
    // Antialiasing is switched off so the bands and pen lines stay on whole pixels.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    const QRectF picture = m_scene->compToWidget().mapRect(QRectF(QPointF(0, 0), m_scene->contentSize(context)));

    if (m_scene->showGrid && m_scene->gridSpacing > 0)
        paintGrid(painter, picture.toAlignedRect().intersected(view->rect()));
    if (m_scene->titleActionSafe)
        paintSafeFrames(painter, picture, view->rect());

    const bool compositionViewer = m_scene->viewerKind == 0;
    if (m_scene->showGuides && compositionViewer) {
        const QColor dragged = Theme::color(Theme::textBright);
        const QColor resting = Theme::color(Theme::labelCyan);
        const QList<model::Guide>& guides = context.composition->guides;
        for (int i = 0; i < guides.size(); ++i)
            drawGuideLine(painter, view, guides[i].orientation, guides[i].position,
                          i == m_dragIndex ? dragged : resting);
    }
    // The new guide is previewed only while the pointer is over the canvas, where dropping it
    // would add it.
    if (m_creating && m_insideCanvas)
        drawGuideLine(painter, view, m_newOrientation, m_newPosition, Theme::color(Theme::textBright));
    if (m_scene->roiEnabled && !m_scene->roi.isNull() && compositionViewer)
        paintDashedFrame(painter, m_scene->compToWidget().mapRect(QRectF(m_scene->roi)), view->rect());
    // Antialiasing is set on at the end, whatever it was before this paint.
    painter->setRenderHint(QPainter::Antialiasing, true);
}

} // namespace qv::ui
