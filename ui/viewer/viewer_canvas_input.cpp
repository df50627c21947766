// The viewer canvas's keys, drops and pointer readout: which keys the canvas keeps from the window's shortcuts,
// project items and effects dropped on the picture, and the pixel under the pointer for the info hub.
#include "ui/viewer/viewer_widget.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "ui/kit/drag_formats.h"
#include "ui/viewer/display_transform.h"
#include "ui/viewer/tool_overlay.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_info_hub.h"
#include "ui/viewer/viewer_layer_commands.h"
#include "ui/viewer/viewer_scene.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>

namespace qv::ui {

namespace {

// These are the values of the scene's viewerKind: 0 shows a composition, 1 a single layer and 2 a
// footage item.
constexpr int kInputCompositionKind = 0;
constexpr int kInputLayerKind = 1;
constexpr int kInputFootageKind = 2;

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
}

} // namespace

void ViewerWidget::installCanvasInput()
{
    // The canvas asks this on ShortcutOverride, so a claimed key reaches the overlays' keyPress
    // instead of a window shortcut.
    m_canvas->keyFilter = [this](const QKeyEvent* event) { return claimsKey(*event); };
    m_canvas->setAcceptDrops(true);
    // Drag and drop events on the canvas are handled in this widget's eventFilter rather than by
    // the canvas.
    m_canvas->installEventFilter(this);
}

bool ViewerWidget::claimsKey(const QKeyEvent& event) const
{
    // Any tool overlay that wants the key wins, e.g. Escape during a view drag or a pending
    // region.
    for (const ToolOverlay* overlay : toolOverlays()) {
        if (overlay->wantsKey(event))
            return true;
    }
    // Shift and keypad flags are dropped, so Shift+arrow and keypad arrows still count as nudges;
    // e.g. Ctrl+Left leaves Ctrl in extra and goes to the shortcuts.
    const Qt::KeyboardModifiers extra = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return isArrowKey(event.key()) && extra == Qt::NoModifier && canNudge();
}

bool ViewerWidget::acceptsDrag(const QMimeData* data, const QObject* source) const
{
    // Ids only mean something to the process that wrote them.
    if (!data || !source || !m_context.session || !m_scene->currentContext().composition)
        return false;
    // Project items may only land in the composition viewer, while an effect payload is accepted
    // here in any viewer kind.
    if (data->hasFormat(QLatin1String(itemIdsMimeType)) && m_scene->viewerKind == kInputCompositionKind)
        return true;
    return data->hasFormat(QLatin1String(effectMimeType));
}

bool ViewerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_canvas)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // DragEnter's event type derives from the drag-move type, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (acceptsDrag(drag->mimeData(), drag->source()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Returning true keeps the canvas from handling the drag events itself.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // A drop that adds nothing is ignored, so the source sees no action taken.
        if (handleDrop(drop->mimeData(), drop->source(), drop->position()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool ViewerWidget::handleDrop(const QMimeData* data, const QObject* source, QPointF widgetPos)
{
    if (!data || !source)
        return false;
    // Item ids are tested first, so a payload carrying both formats is taken as items only.
    if (data->hasFormat(QLatin1String(itemIdsMimeType)))
        return !dropItems(parseItemIds(data->data(QLatin1String(itemIdsMimeType))), widgetPos).isEmpty();
    if (data->hasFormat(QLatin1String(effectMimeType)))
        return dropEffect(QString::fromUtf8(data->data(QLatin1String(effectMimeType))), widgetPos) != 0;
    return false;
}

QList<qint64> ViewerWidget::dropItems(const QList<qint64>& items, QPointF widgetPos)
{
    QList<qint64> made;
    const model::EvalContext context = m_scene->currentContext();
    // Any viewer other than the composition viewer, or an empty list, adds nothing.
    if (!context.composition || m_scene->viewerKind != kInputCompositionKind || items.isEmpty())
        return made;
    model::Project* project = m_scene->project();
    const model::Id comp = context.composition->id;
    const QPointF target = m_scene->widgetToComp(widgetPos);
    model::LayerPlacement placement;
    // Each new layer starts at the current time and is placed at index 0.
    placement.time = context.time;
    placement.index = 0;
    QStringList errors;
    // One batch labelled Add Layers groups every add and every position write.
    project->beginBatch(tr("Add Layers"), 0);
    for (qint64 item : items) {
        const model::Id layerId = project->addLayerFromItem(comp, item, placement);
        // A failed item is skipped and its error kept, and the remaining items are still added.
        if (layerId == 0) {
            errors.append(project->lastError());
            continue;
        }
        made.append(layerId);
        // The context is taken fresh after each add, because the one taken before it does not
        // contain the new layer.
        const model::EvalContext fresh = m_scene->currentContext();
        const model::Layer* layer = fresh.composition ? fresh.composition->layerById(layerId) : nullptr;
        // Audio layers are left as added; every other new layer gets the drop point as its
        // position.
        if (layer && layer->type != model::LayerTypeAudio)
            setLayerPosition(m_scene, *layer, target);
    }
    project->endBatch();
    if (!made.isEmpty())
        m_scene->selection()->setLayers(made);
    // Only the first error is reported, once, after the batch has ended.
    if (!errors.isEmpty() && m_scene->messageCallback)
        m_scene->messageCallback(errors.first());
    return made;
}

qint64 ViewerWidget::dropEffect(const QString& effectId, QPointF widgetPos)
{
    const model::EvalContext context = m_scene->currentContext();
    if (!context.composition || effectId.isEmpty() || m_scene->viewerKind == kInputFootageKind)
        return 0;
    // A layer viewer applies the effect to its own layer wherever it is dropped, while the
    // composition viewer uses the layer picked under the drop point.
    const model::Id layerId = m_scene->viewerKind == kInputLayerKind
                                  ? m_scene->viewerLayerId
                                  : m_scene->pickLayer(context, m_scene->widgetToComp(widgetPos));
    const model::Layer* layer = layerId ? context.composition->layerById(layerId) : nullptr;
    // No layer under the point, or a locked layer, adds nothing.
    if (!layer || layer->switches.locked)
        return 0;
    model::Project* project = m_scene->project();
    const model::Id effect = project->addEffect(context.composition->id, layerId, effectId, -1);
    // On success the target layer is selected.
    if (effect)
        m_scene->selection()->selectLayer(layerId, false);
    else if (m_scene->messageCallback)
        m_scene->messageCallback(project->lastError());
    return effect;
}

void ViewerWidget::publishPixel(QPointF normalized)
{
    // There is no readout without a hub or a frame size.
    if (!m_infoHub || m_frameSize.isEmpty())
        return;
    // Normalized coordinates are scaled to picture pixels; e.g. (0.5, 0.25) on a 1920 by 1080
    // frame gives (960, 270).
    const QPointF position(m_frameSize.width() * normalized.x(), m_frameSize.height() * normalized.y());
    // The right and bottom edges count as outside, because 1.0 is one past the last pixel.
    const bool inside = normalized.x() >= 0.0 && normalized.x() < 1.0 && normalized.y() >= 0.0 && normalized.y() < 1.0;
    QColor color;
    if (inside && !m_frame.isNull()) {
        // The rendered frame may cover only a region of the picture; with no region it covers the
        // whole frame size.
        const QRectF area = m_frameRegion.isNull() ? QRectF(QPointF(0, 0), QSizeF(m_frameSize)) : QRectF(m_frameRegion);
        if (area.contains(position)) {
            // The picture position is mapped into the frame's own pixels, which may differ in
            // count; e.g. x 960 over a 1920-wide area into a 960-wide frame gives 480. The min
            // keeps the rounding at the edge inside the frame.
            const int x = std::min(int((position.x() - area.left()) * m_frame.width() / area.width()), m_frame.width() - 1);
            const int y =
                std::min(int((position.y() - area.top()) * m_frame.height() / area.height()), m_frame.height() - 1);
            color = straightPixelColor(m_frame, x, y);
        }
    }
    // Sent even outside the picture or the frame; the colour then stays invalid and only the
    // position is meaningful.
    m_infoHub->setPixel(position, color, inside);
}

} // namespace qv::ui
