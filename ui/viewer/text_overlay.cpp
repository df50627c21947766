/*
 * Runs in-canvas text editing in the viewer. A press either enters an editable text layer, starts
 * a drag that creates a new point or box text layer, places or extends the selection, or grabs one
 * of eight box handles to resize the box; key presses then edit the text. Each edit is written as
 * the layer's source-text value inside one project batch, opened by beginEditing or
 * createTextLayer, so a whole session becomes one undo entry; commitEditing ends the batch, or
 * cancels it when a layer made here is still empty. Anchor and caret are character indices kept
 * clamped to the current text and mirrored into UiState. m_writing marks the overlay's own writes
 * so onProjectChanged can tell them from edits made elsewhere.
 */
#include "ui/viewer/text_overlay.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "model/vocabulary.h"
#include "render/text_layout.h"
#include "services/session.h"
#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/text_caret.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_scene.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

const QString kSourceText = QStringLiteral("text.sourceText");
// Widget pixels, compared with handle positions mapped to the widget.
constexpr double kHandlePickDistance = 7.0;
// Widget pixels the pointer must travel from the press before a drag counts.
constexpr double kDragThreshold = 4.0;
// Widget pixels; a smaller creation drag makes point text instead of a box.
constexpr double kMinimumCreatedBox = 8.0;
// Layer units: the smallest width and height a resize drag leaves the box.
constexpr double kMinimumBoxSize = 10.0;
constexpr int kCaretBlinkMs = 530;
constexpr qint64 kTripleClickMs = 500;
// Widget pixels between the double click and the third press.
constexpr double kTripleClickDistance = 6.0;
// Widget pixels added around the edited text; a press inside this grown area keeps editing, a
// press outside commits.
constexpr double kEditedTextMargin = 14.0;
// Smaller margin for picking other text layers to enter.
constexpr double kOtherTextMargin = 6.0;

// A handle's place as a fraction of the box size; an axis at 0.5 is left alone by resizeBox.
struct BoxHandle
{
    double fx;
    double fy;
    Qt::CursorShape shape;
};

// Clockwise from top-left; the array index is the handle number kept in m_activeHandle.
constexpr BoxHandle kHandles[8] = {
    {0.0, 0.0, Qt::SizeFDiagCursor}, {0.5, 0.0, Qt::SizeVerCursor},   {1.0, 0.0, Qt::SizeBDiagCursor},
    {1.0, 0.5, Qt::SizeHorCursor},   {1.0, 1.0, Qt::SizeFDiagCursor}, {0.5, 1.0, Qt::SizeVerCursor},
    {0.0, 1.0, Qt::SizeBDiagCursor}, {0.0, 0.5, Qt::SizeHorCursor},
};

QString textToolText(const char* text)
{
    return QCoreApplication::translate("qv::ui::Viewer", text);
}

bool viewShowsPicture(const ImageView* view)
{
    return view && view->hasImage();
}

double pointDistance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The text as evaluated at the context's time, which may be keyframed.
model::TextDocument documentOf(const model::EvalContext& context, const model::Layer& layer)
{
    return context.value(layer, kSourceText).value<model::TextDocument>();
}

bool isEditableText(const model::Layer* layer)
{
    // Locked layers are never entered or picked.
    return layer && layer->type == model::LayerTypeText && !layer->switches.locked;
}

// A layer rectangle grown by a margin in widget pixels, on the canvas.
QPolygonF grownOnCanvas(const QRectF& rect, const QTransform& layerToWidget, double widgetPixels)
{
    // Turns widget pixels into layer units by the transform's average scale, the square root of
    // its determinant: at 2x zoom, 14 pixels become 7 units. The 1e-6 floor keeps a collapsed
    // transform from dividing by zero.
    const double margin = widgetPixels / std::max(std::sqrt(std::abs(layerToWidget.determinant())), 1e-6);
    return layerToWidget.map(QPolygonF(rect.adjusted(-margin, -margin, margin, margin)));
}

} // namespace

TextOverlay::TextOverlay(ViewerScene* scene, QObject* parent) : QObject(parent), m_scene(scene)
{
    // The timer only toggles visibility; setSelection restarts it, so each caret move shows the
    // caret for a full interval.
    m_caretTimer.setInterval(kCaretBlinkMs);
    connect(&m_caretTimer, &QTimer::timeout, this, [this] {
        m_caretVisible = !m_caretVisible;
        m_scene->updateCanvas();
    });
}

TextOverlay::~TextOverlay() = default;

// --- Session

void TextOverlay::connectSession()
{
    services::Session* session = m_scene->session;
    // Without a session nothing is connected.
    if (!session)
        return;
    if (model::Project* project = session->project()) {
        connect(project, &model::Project::changed, this, &TextOverlay::onProjectChanged);
        connect(project, &model::Project::projectReset, this, &TextOverlay::resetEditing);
    }
    if (model::Selection* selection = session->selection()) {
        // Switching compositions ends the session, so edits never reach a layer outside the
        // composition being viewed.
        connect(selection, &model::Selection::activeCompChanged, this, [this] {
            if (m_editingLayer)
                commitEditing();
        });
    }
    if (UiState* uiState = m_scene->uiState) {
        connect(uiState, &UiState::toolChanged, this, [this](const QString& toolId) {
            if (m_editingLayer && toolId != ToolIds::text)
                commitEditing();
        });
    }
}

void TextOverlay::onProjectChanged()
{
    if (!m_editingLayer)
        return;
    // Any change not written by this overlay is foreign; dropNewLayer then avoids cancelling the
    // batch, which would undo it too.
    if (!m_writing)
        m_foreignChange = true;
    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = editedLayer(context);
    if (isEditableText(layer)) {
        const int n = int(documentOf(context, *layer).text.size());
        // An outside edit can shorten the text: with the caret at 9 and the text cut to 4
        // characters, the caret becomes 4. UiState is told only when something moved.
        const int anchor = std::clamp(m_anchor, 0, n);
        const int caret = std::clamp(m_caret, 0, n);
        if (anchor != m_anchor || caret != m_caret) {
            m_anchor = anchor;
            m_caret = caret;
            if (m_scene->uiState)
                m_scene->uiState->setTextEditing(m_editingLayer, std::min(anchor, caret), std::max(anchor, caret));
        }
        return;
    }
    // Deleted, locked or no longer text: what was typed so far stays as one entry.
    model::Project* project = m_scene->project();
    // The batch state is read first; resetEditing leaves the project alone, so the open batch is
    // ended here, keeping what was typed.
    const bool inBatch = project && project->isInBatch();
    resetEditing();
    if (inBatch)
        project->endBatch();
}

void TextOverlay::stop(bool projectReset)
{
    // After a project reset the old batch is gone, so editing state is dropped without ending
    // anything.
    if (projectReset)
        resetEditing();
    else
        commitEditing();
    m_dragMode = DragNone;
}

bool TextOverlay::isTextToolActive() const
{
    // Only the viewer with viewerKind 0 hosts the text tool.
    return m_scene->uiState && m_scene->uiState->toolId() == ToolIds::text && m_scene->viewerKind == 0;
}

// --- Entering and leaving

bool TextOverlay::beginEditing(model::Id layerId, int caret)
{
    // Clicking into the layer already being edited only moves the caret; its batch stays open.
    if (layerId && layerId == m_editingLayer) {
        setSelection(caret, caret);
        return true;
    }
    // The previous layer's edits end as their own undo entry before a new one starts.
    if (m_editingLayer)
        commitEditing();
    model::Project* project = m_scene->project();
    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = context.composition ? context.composition->layerById(layerId) : nullptr;
    if (!project || !isEditableText(layer))
        return false;
    if (m_scene->uiState && m_scene->uiState->toolId() != ToolIds::text)
        m_scene->uiState->setToolId(ToolIds::text);
    // Closed by commitEditing, or by dropNewLayer for an empty new layer.
    project->beginBatch(textToolText("Edit Text"), model::Project::NotifyEachEdit);
    m_editingLayer = layerId;
    // Remembered so commitEditing still finds the layer after the active composition has changed.
    m_editComp = m_scene->activeCompId();
    m_createdLayer = false;
    m_foreignChange = false;
    model::Selection* selection = m_scene->selection();
    // Reselects only when the layer is not already the sole selection.
    if (selection && !(selection->isLayerSelected(layerId) && selection->layers().size() == 1))
        selection->selectLayer(layerId, false);
    setSelection(caret, caret);
    return true;
}

bool TextOverlay::beginEditingAt(model::Id layer, QPointF widgetPos)
{
    return beginEditing(layer, caretIndexAt(layer, widgetPos));
}

void TextOverlay::commitEditing()
{
    if (!m_editingLayer)
        return;
    // State is cleared before the batch ends, so signals fired by ending it find no edited layer
    // and return early.
    const model::Id layerId = std::exchange(m_editingLayer, 0);
    const bool created = std::exchange(m_createdLayer, false);
    m_dragMode = DragNone;
    if (model::Project* project = m_scene->project()) {
        // Built for the remembered composition, since the active one may already be another.
        const model::EvalContext context(project->snapshot(), m_editComp, m_scene->currentTime());
        const model::Layer* layer = context.composition ? context.composition->layerById(layerId) : nullptr;
        // A deleted layer counts as not empty, so its batch just ends.
        const bool empty = layer && documentOf(context, *layer).text.isEmpty();
        if (project->isInBatch()) {
            if (created && empty)
                dropNewLayer(layerId);
            else
                project->endBatch();
        }
    }
    leaveEditing();
}

void TextOverlay::resetEditing()
{
    m_editingLayer = 0;
    m_createdLayer = false;
    m_dragMode = DragNone;
    leaveEditing();
}

void TextOverlay::leaveEditing()
{
    m_foreignChange = false;
    if (m_scene->uiState)
        m_scene->uiState->setTextEditing(0, 0, 0);
    m_caretVisible = true;
    m_caretTimer.stop();
    m_scene->updateCanvas();
}

void TextOverlay::dropNewLayer(model::Id layerId)
{
    model::Project* project = m_scene->project();
    if (!project || !project->isInBatch())
        return;
    // Without outside changes, cancelling removes the creation and the typing together, leaving no
    // undo entry.
    if (!m_foreignChange) {
        project->cancelBatch();
        return;
    }
    // Cancelling would also roll back what other panels changed meanwhile: remove only the layer.
    {
        // Marked as an own write; the batch then ends holding the deletion beside any outside
        // changes.
        QScopedValueRollback<bool> writing(m_writing, true);
        if (project->snapshot().layerById(m_editComp, layerId))
            project->deleteLayers(m_editComp, {layerId});
    }
    project->endBatch();
}

// --- Writing

bool TextOverlay::setProjectValue(model::Id layer, const QString& path, const QVariant& value)
{
    model::Project* project = m_scene->project();
    if (!project)
        return false;
    // The flag is restored on return, so the change signal from this write is not taken as
    // foreign.
    QScopedValueRollback<bool> writing(m_writing, true);
    // Writes into the active composition at the current time.
    return project->setValueAtTime({m_scene->activeCompId(), layer, path}, m_scene->currentTime(), value);
}

void TextOverlay::setSourceText(const model::TextDocument& document)
{
    model::Project* project = m_scene->project();
    if (!project || !m_editingLayer)
        return;
    // Should the batch have ended meanwhile, a new one starts, so later typing still groups into
    // one entry.
    if (!project->isInBatch())
        project->beginBatch(textToolText("Edit Text"), model::Project::NotifyEachEdit);
    setProjectValue(m_editingLayer, kSourceText, QVariant::fromValue(document));
}

void TextOverlay::setSelection(int anchor, int caret)
{
    UiState* uiState = m_scene->uiState;
    // With no layer being edited, the selection resets to 0 and the caret stops blinking.
    if (!m_editingLayer) {
        m_anchor = m_caret = 0;
        if (uiState)
            uiState->setTextEditing(0, 0, 0);
        m_caretVisible = true;
        m_caretTimer.stop();
        m_scene->updateCanvas();
        return;
    }
    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = editedLayer(context);
    // A missing layer leaves the selection untouched.
    if (!layer)
        return;
    // Out-of-range positions clamp: setSelection(0, 99) on a 5-character text selects 0..5.
    const int n = int(documentOf(context, *layer).text.size());
    m_anchor = std::clamp(anchor, 0, n);
    m_caret = std::clamp(caret, 0, n);
    if (uiState)
        uiState->setTextEditing(m_editingLayer, std::min(m_anchor, m_caret), std::max(m_anchor, m_caret));
    // Every caret move shows the caret at once.
    m_caretVisible = true;
    m_caretTimer.start();
    m_scene->updateCanvas();
}

void TextOverlay::insertText(const QString& text)
{
    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = editedLayer(context);
    if (!layer)
        return;
    model::TextDocument document = documentOf(context, *layer);
    const int n = int(document.text.size());
    // Replaces the selection [start, end) with the new text. For "hello" with anchor 1 and caret
    // 4, inserting "X" gives "hXo" and caret 2.
    const int start = std::clamp(std::min(m_anchor, m_caret), 0, n);
    const int end = std::clamp(std::max(m_anchor, m_caret), 0, n);
    document.replaceText(start, end - start, text);
    const int index = start + int(text.size());
    // Set before the write so that onProjectChanged, if it runs during the write, clamps the new
    // positions, not the old ones.
    m_anchor = m_caret = index;
    setSourceText(document);
    setSelection(index, index);
}

void TextOverlay::deleteSelection()
{
    // Deletes only a non-empty selection; Backspace and Delete widen the anchor first.
    insertText(QString());
}

// start and end are composition coordinates; mouseRelease converts them from widget positions.
void TextOverlay::createTextLayer(QPointF start, QPointF end, bool box)
{
    const model::EvalContext context = m_scene->currentContext();
    model::Project* project = m_scene->project();
    if (!context.composition || !project)
        return;
    if (m_editingLayer)
        commitEditing();

    // Starts empty, taking only style and paragraph from the stored defaults, never their text.
    model::TextDocument document = model::schema::makeTextDocument(QString(), model::CharacterStyle());
    UiState* uiState = m_scene->uiState;
    if (uiState) {
        const QVariant defaults = uiState->property(UiState::textDefaultsProperty);
        if (defaults.isValid() && defaults.canConvert<model::TextDocument>()) {
            const model::TextDocument taken = defaults.value<model::TextDocument>();
            document.style = taken.style;
            document.paragraph = taken.paragraph;
        }
    }
    // The tool bar's colours are the colours of new text; the defaults give the rest of the style.
    model::CharacterStyle& style = document.style;
    const QColor fill = uiState ? uiState->fillColor() : QColor();
    const QColor stroke = uiState ? uiState->strokeColor() : QColor();
    // Fill stays on when there is a fill colour or no stroke colour: with neither colour, the text
    // keeps the default style's fill, so it is never left invisible.
    style.fillEnabled = fill.isValid() || !stroke.isValid();
    if (fill.isValid())
        style.fill = fill;
    style.strokeEnabled = stroke.isValid();
    if (stroke.isValid()) {
        style.stroke = stroke;
        // stroke is only valid when uiState exists, so this access has a UiState.
        style.strokeWidth = uiState->strokeWidth();
    }
    QPointF point = start;
    // A box takes the dragged rectangle's size and its top-left corner; point text sits at the
    // press point.
    if (box) {
        const QRectF rect = QRectF(start, end).normalized();
        document.boxSize = rect.size();
        point = rect.topLeft();
    }

    const model::Id comp = m_scene->activeCompId();
    project->beginBatch(textToolText("New Text Layer"), model::Project::NotifyEachEdit);
    model::LayerPlacement placement;
    placement.time = 0.0;
    placement.index = 0;
    const model::Id id = project->addTextLayer(comp, document, placement);
    // A failed add cancels the just-opened batch, leaving nothing behind.
    if (!id) {
        project->cancelBatch();
        return;
    }
    // A zero anchor point makes the position the layer's origin, which is the box's top-left
    // corner or the point text's origin.
    setProjectValue(id, QStringLiteral("transform.anchorPoint"), QPointF(0, 0));
    setProjectValue(id, QStringLiteral("transform.position"), point);
    m_editingLayer = id;
    m_editComp = comp;
    // Marks the layer as created here, so commitEditing removes it if it stays empty.
    m_createdLayer = true;
    m_foreignChange = false;
    if (model::Selection* selection = m_scene->selection())
        selection->selectLayer(id, false);
    setSelection(0, 0);
}

void TextOverlay::startResize(int handle, const model::EvalContext& context)
{
    const model::Layer* layer = editedLayer(context);
    if (!layer)
        return;
    m_dragMode = DragResize;
    m_activeHandle = handle;
    // The document, transforms and anchor are captured at the press; resizeBox measures every move
    // against them, so the position it writes back cannot drift the geometry mid-drag.
    m_dragDocument = documentOf(context, *layer);
    m_dragWidgetToLayer = layerToWidget(context, *layer).inverted();
    m_dragLayerTransform = context.layerTransform(*layer);
    m_dragAnchorPoint = context.value(*layer, QStringLiteral("transform.anchorPoint")).toPointF();
    m_dragPositionSeparated = layer->separated;
}

void TextOverlay::resizeBox(QPointF widgetPos)
{
    if (m_dragMode != DragResize || m_activeHandle < 0 || m_activeHandle > 7)
        return;
    const QPointF p = m_dragWidgetToLayer.map(widgetPos);
    const BoxHandle& handle = kHandles[m_activeHandle];
    double left = 0;
    double top = 0;
    double right = m_dragDocument.boxSize.width();
    double bottom = m_dragDocument.boxSize.height();
    // A moved edge stays kMinimumBoxSize from the opposite edge. For a 200x100 box dragged by its
    // left-middle handle to layer x 250, left = min(190, 250) = 190, leaving a box 10 wide.
    if (handle.fx == 0.0)
        left = std::min(right - kMinimumBoxSize, p.x());
    else if (handle.fx == 1.0)
        right = std::max(left + kMinimumBoxSize, p.x());
    if (handle.fy == 0.0)
        top = std::min(bottom - kMinimumBoxSize, p.y());
    else if (handle.fy == 1.0)
        bottom = std::max(top + kMinimumBoxSize, p.y());
    const QRectF rect(QPointF(left, top), QPointF(right, bottom));

    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = editedLayer(context);
    // The live document keeps text typed during the drag; only its box size changes.
    model::TextDocument document = layer ? documentOf(context, *layer) : m_dragDocument;
    document.boxSize = rect.size();
    setSourceText(document);
    // Handles touching neither the left nor the top edge keep the origin, so only the size
    // changes.
    if (handle.fx != 0.0 && handle.fy != 0.0)
        return;

    // The box's new top-left corner goes where the old box's point (left, top) was, so the far edges stay.
    const QPointF position = m_dragLayerTransform.map(m_dragAnchorPoint + rect.topLeft());
    // Separated positions are written as their two components.
    if (m_dragPositionSeparated) {
        setProjectValue(m_editingLayer, QStringLiteral("transform.xPosition"), position.x());
        setProjectValue(m_editingLayer, QStringLiteral("transform.yPosition"), position.y());
    } else {
        setProjectValue(m_editingLayer, QStringLiteral("transform.position"), position);
    }
}

// --- Geometry

const model::Layer* TextOverlay::editedLayer(const model::EvalContext& context) const
{
    if (!m_editingLayer || !context.composition)
        return nullptr;
    // Looked up in the current context's composition, so this is null once the layer is deleted or
    // another composition is active.
    return context.composition->layerById(m_editingLayer);
}

QTransform TextOverlay::layerToWidget(const model::EvalContext& context, const model::Layer& layer) const
{
    // Layer to composition, then composition to widget.
    return m_scene->layerToComp(context, layer) * m_scene->compToWidget();
}

QList<QLineF> TextOverlay::caretLines(const model::EvalContext& context, const model::Layer& layer) const
{
    return textcaret::caretLines(documentOf(context, layer), render::textLayerGeometry(context, layer).glyphs);
}

int TextOverlay::caretIndexAt(model::Id layerId, QPointF widgetPos) const
{
    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = context.composition ? context.composition->layerById(layerId) : nullptr;
    if (!layer || layer->type != model::LayerTypeText)
        return 0;
    // Widget to layer through the inverse; a missing or non-text layer gives caret 0.
    const QPointF p = layerToWidget(context, *layer).inverted().map(widgetPos);
    return textcaret::caretIndexAt(caretLines(context, *layer), p);
}

QPointF TextOverlay::handlePosition(int handle) const
{
    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = editedLayer(context);
    if (!layer || handle < 0 || handle > 7)
        return {};
    const model::TextDocument document = documentOf(context, *layer);
    // Point text has no box and no handles, and returns (0,0) like a missing layer; cursor relies
    // on that.
    if (!document.isBoxText())
        return {};
    const QSizeF size = document.boxSize;
    return layerToWidget(context, *layer)
        .map(QPointF(size.width() * kHandles[handle].fx, size.height() * kHandles[handle].fy));
}

bool TextOverlay::hitsEditedText(const model::EvalContext& context, QPointF widgetPos) const
{
    const model::Layer* layer = editedLayer(context);
    if (!layer)
        return false;
    const model::TextDocument document = documentOf(context, *layer);
    QRectF rect;
    if (document.isBoxText()) {
        // Box text tests its whole box, even where no text is laid out.
        rect = QRectF(QPointF(0, 0), document.boxSize);
    } else {
        const QList<QLineF> lines = caretLines(context, *layer);
        // caretLines returns n + 1 lines, so there is a first; the rectangle starts as a point
        // there and grows to cover every caret end.
        rect = QRectF(lines.first().p1(), QSizeF(0, 0));
        for (const QLineF& line : lines) {
            rect.setLeft(std::min({rect.left(), line.x1(), line.x2()}));
            rect.setRight(std::max({rect.right(), line.x1(), line.x2()}));
            rect.setTop(std::min({rect.top(), line.y1(), line.y2()}));
            rect.setBottom(std::max({rect.bottom(), line.y1(), line.y2()}));
        }
    }
    return grownOnCanvas(rect, layerToWidget(context, *layer), kEditedTextMargin)
        .containsPoint(widgetPos, Qt::WindingFill);
}

model::Id TextOverlay::textLayerAt(const model::EvalContext& context, QPointF widgetPos) const
{
    if (!context.composition)
        return 0;
    // The first match in the composition's layer order wins; hidden, locked and non-text layers
    // are skipped, as is any empty box or empty laid-out text.
    for (const auto& layer : context.composition->layers) {
        if (!isEditableText(layer.get()) || !context.composition->isLayerVisible(*layer, context.time))
            continue;
        const model::TextDocument document = documentOf(context, *layer);
        const QRectF rect = document.isBoxText() ? QRectF(QPointF(0, 0), document.boxSize)
                                                 : render::textLayerGeometry(context, *layer).bounds;
        if (rect.isEmpty())
            continue;
        if (grownOnCanvas(rect, layerToWidget(context, *layer), kOtherTextMargin)
                .containsPoint(widgetPos, Qt::WindingFill))
            return layer->id;
    }
    return 0;
}

int TextOverlay::lineBoundary(const model::EvalContext& context, const model::Layer& layer, int caret, bool end) const
{
    const int n = int(documentOf(context, layer).text.size());
    // Home and End follow visual lines, so wrapped box text stops at the wrap, not only at line
    // breaks.
    return textcaret::lineBoundary(render::textLayerGeometry(context, layer).glyphs, n, caret, end);
}

int TextOverlay::verticalCaret(const model::EvalContext& context, const model::Layer& layer, int caret,
                               int direction) const
{
    return textcaret::verticalCaret(caretLines(context, layer), caret, direction);
}

int TextOverlay::wordBoundary(const QString& text, int position, int direction)
{
    return textcaret::wordBoundary(text, position, direction);
}

// --- Mouse

bool TextOverlay::mousePress(QMouseEvent* event, ImageView* view)
{
    // Presses are taken while the text tool is active, or while editing under any tool.
    if (event->button() != Qt::LeftButton || !viewShowsPicture(view))
        return false;
    if (!isTextToolActive() && !m_editingLayer)
        return false;
    const model::EvalContext context = m_scene->currentContext();
    if (!context.composition)
        return false;
    const QPointF pos = event->position();
    m_pressPos = m_currentPos = pos;
    m_dragStarted = false;
    m_dragMode = DragNone;

    if (m_editingLayer) {
        const model::Layer* layer = editedLayer(context);
        // A layer that vanished ends editing; the press is still consumed.
        if (!layer) {
            resetEditing();
            return true;
        }
        if (documentOf(context, *layer).isBoxText()) {
            // Handles are tested before the text area, so a handle inside the grown margin resizes
            // instead of moving the caret.
            for (int handle = 0; handle < 8; ++handle) {
                if (pointDistance(handlePosition(handle), pos) <= kHandlePickDistance) {
                    startResize(handle, context);
                    return true;
                }
            }
        }
        if (hitsEditedText(context, pos))
            pressInEditedText(event, context);
        else
            commitEditing(); // only commits: the next click creates
        return true;
    }

    // Pressing another text layer enters it with the caret under the pointer and starts a
    // selection drag. On empty canvas, creation waits for the release, when the drag size is
    // known.
    if (const model::Id layer = textLayerAt(context, pos)) {
        beginEditing(layer, caretIndexAt(layer, pos));
        m_dragMode = DragSelect;
    } else {
        m_dragMode = DragCreate;
    }
    return true;
}

void TextOverlay::pressInEditedText(QMouseEvent* event, const model::EvalContext& context)
{
    const QPointF pos = event->position();
    const int index = caretIndexAt(m_editingLayer, pos);
    const QString text = documentOf(context, *editedLayer(context)).text;
    // A double click selects the word and starts the triple-click window.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const textcaret::Range word = textcaret::wordAround(text, index);
        setSelection(word.start, word.end);
        m_clickTimer.start();
        m_lastClickPos = pos;
        return;
    }
    // A third press within 500 ms and 6 pixels selects the whole line; invalidating the timer
    // keeps a fourth press from doing it again.
    if (m_clickTimer.isValid() && m_clickTimer.elapsed() <= kTripleClickMs &&
        pointDistance(pos, m_lastClickPos) < kTripleClickDistance) {
        const textcaret::Range line = textcaret::lineAround(text, index);
        setSelection(line.start, line.end);
        m_clickTimer.invalidate();
        return;
    }
    // Shift keeps the anchor and extends the selection to the click.
    setSelection(event->modifiers().testFlag(Qt::ShiftModifier) ? m_anchor : index, index);
    m_dragMode = DragSelect;
}

void TextOverlay::mouseMove(QMouseEvent* event, ImageView*)
{
    if (m_dragMode == DragNone)
        return;
    const QPointF pos = event->position();
    m_currentPos = pos;
    // Nothing happens until the pointer leaves the 4-pixel threshold, so a plain click never
    // reselects or resizes.
    if (!m_dragStarted) {
        if (pointDistance(pos, m_pressPos) < kDragThreshold)
            return;
        m_dragStarted = true;
    }
    if (m_dragMode == DragSelect && m_editingLayer)
        setSelection(m_anchor, caretIndexAt(m_editingLayer, pos));
    else if (m_dragMode == DragResize && m_editingLayer)
        resizeBox(pos);
    else if (m_dragMode == DragCreate)
        m_scene->updateCanvas();
}

void TextOverlay::mouseRelease(QMouseEvent* event, ImageView*)
{
    if (m_dragMode == DragNone)
        return;
    // The mode is cleared before createTextLayer runs.
    const int mode = std::exchange(m_dragMode, int(DragNone));
    if (mode == DragCreate) {
        const QPointF pos = event->position();
        const QRectF rect = QRectF(m_pressPos, pos).normalized();
        // Only a real drag larger than 8 pixels on both sides makes box text; otherwise point text
        // starts at the press point.
        const bool box = m_dragStarted && rect.width() > kMinimumCreatedBox && rect.height() > kMinimumCreatedBox;
        createTextLayer(m_scene->widgetToComp(m_pressPos), m_scene->widgetToComp(pos), box);
    }
    m_dragStarted = false;
    m_scene->updateCanvas();
}

bool TextOverlay::cursor(QPointF widgetPos, ImageView* view, QCursor* out)
{
    if (!viewShowsPicture(view))
        return false;
    // Outside editing the I-beam shows only for the active text tool; while editing it shows over
    // the whole view, whatever the tool.
    if (!m_editingLayer) {
        if (!isTextToolActive())
            return false;
        *out = QCursor(Qt::IBeamCursor);
        return true;
    }
    *out = QCursor(Qt::IBeamCursor);
    // During a resize the I-beam stays, whatever lies under the pointer.
    if (m_dragMode == DragResize)
        return true;
    for (int handle = 0; handle < 8; ++handle) {
        const QPointF position = handlePosition(handle);
        // Point text and a missing layer have no handles.
        if (position == QPointF(0, 0))
            continue;
        if (pointDistance(position, widgetPos) <= kHandlePickDistance) {
            *out = QCursor(kHandles[handle].shape);
            break;
        }
    }
    return true;
}

// --- Keys

void TextOverlay::moveCaret(int index, bool extend)
{
    // Extending keeps the anchor; otherwise the selection collapses to the new caret.
    setSelection(extend ? m_anchor : index, index);
}

bool TextOverlay::keyPress(QKeyEvent* event, ImageView*)
{
    if (!m_editingLayer)
        return false;
    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = editedLayer(context);
    if (!layer) {
        resetEditing();
        return false;
    }
    const QString text = documentOf(context, *layer).text;
    const int n = int(text.size());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // empty means no selection; start and end order the two ends.
    const bool empty = m_anchor == m_caret;
    const int start = std::min(m_anchor, m_caret);
    const int end = std::max(m_anchor, m_caret);

    switch (event->key()) {
    case Qt::Key_Escape:
        // Ends editing and keeps what was typed, as every other way out does.
        commitEditing();
        return true;
    case Qt::Key_Backspace:
        // Widens the empty selection backwards by one character, or with Ctrl to the word start:
        // in "one two" with caret 7 the anchor becomes 4 and "two" is deleted.
        if (empty) {
            if (m_caret == 0)
                return true;
            m_anchor = ctrl ? wordBoundary(text, m_caret, -1) : m_caret - 1;
        }
        deleteSelection();
        return true;
    case Qt::Key_Delete:
        if (empty) {
            // Nothing lies after the end to delete.
            if (m_caret >= n)
                return true;
            m_anchor = ctrl ? wordBoundary(text, m_caret, +1) : m_caret + 1;
        }
        deleteSelection();
        return true;
    case Qt::Key_Return:
        // Plain Return adds a line break; Ctrl+Return, keypad Enter and Enter end editing.
        if (!ctrl && !modifiers.testFlag(Qt::KeypadModifier))
            insertText(QStringLiteral("\n"));
        else
            commitEditing();
        return true;
    case Qt::Key_Enter:
        commitEditing();
        return true;
    case Qt::Key_Home:
        // Ctrl goes to the text's ends; without it, to the visual line's ends.
        moveCaret(ctrl ? 0 : lineBoundary(context, *layer, m_caret, false), shift);
        return true;
    case Qt::Key_End:
        moveCaret(ctrl ? n : lineBoundary(context, *layer, m_caret, true), shift);
        return true;
    case Qt::Key_Left:
        // With a selection and no Shift, Left and Right collapse it to its near end without moving
        // further.
        if (ctrl)
            moveCaret(wordBoundary(text, m_caret, -1), shift);
        else if (empty || shift)
            moveCaret(std::max(m_caret - 1, 0), shift);
        else
            moveCaret(start, false);
        return true;
    case Qt::Key_Right:
        if (ctrl)
            moveCaret(wordBoundary(text, m_caret, +1), shift);
        else if (empty || shift)
            moveCaret(std::min(m_caret + 1, n), shift);
        else
            moveCaret(end, false);
        return true;
    // Up and Down leave the caret in place when no line lies on that side.
    case Qt::Key_Up:
        moveCaret(verticalCaret(context, *layer, m_caret, -1), shift);
        return true;
    case Qt::Key_Down:
        moveCaret(verticalCaret(context, *layer, m_caret, +1), shift);
        return true;
    default:
        break;
    }

    if (ctrl && !alt) {
        switch (event->key()) {
        case Qt::Key_A:
            setSelection(0, n);
            return true;
        case Qt::Key_C:
            if (!empty)
                QGuiApplication::clipboard()->setText(text.mid(start, end - start));
            return true;
        case Qt::Key_X:
            if (!empty) {
                QGuiApplication::clipboard()->setText(text.mid(start, end - start));
                deleteSelection();
            }
            return true;
        case Qt::Key_V: {
            QString pasted = QGuiApplication::clipboard()->text();
            // Pasted line endings become "\n", so every break is a single character.
            pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            pasted.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            if (!pasted.isEmpty())
                insertText(pasted);
            return true;
        }
        case Qt::Key_Z:
            // Taken so undo cannot touch the project while the edit's batch is open.
            return true; // the edit's batch is open: undo waits for its end
        default:
            return false;
        }
    }

    const QString typed = event->text();
    // Printable text is inserted; other keys fall through to wantsKey, which claims them so they
    // do not reach viewer shortcuts.
    if (!typed.isEmpty() && typed.front().isPrint()) {
        insertText(typed);
        return true;
    }
    return wantsKey(*event);
}

bool TextOverlay::wantsKey(const QKeyEvent& event) const
{
    if (!m_editingLayer)
        return false;
    const int key = event.key();
    // Bare modifier keys pass, leaving modifier-driven behaviour elsewhere untouched.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt)
        return false;
    // Shift and the keypad flag are ignored, so shifted and keypad keys count as plain keys.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers == Qt::NoModifier)
        return key < Qt::Key_F1 || key > Qt::Key_F35;
    if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Backspace:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_A:
        case Qt::Key_C:
        case Qt::Key_V:
        case Qt::Key_X:
        case Qt::Key_Z:
            return true;
        default:
            return false;
        }
    }
    // Alt, Meta and other combinations go on to the viewer.
    return false;
}

// --- Painting

void TextOverlay::paint(QPainter* painter, ImageView* view)
{
    if (!viewShowsPicture(view))
        return;
    // The rubber band is drawn twice, a wide shadow under a dashed line, with antialiasing off for
    // crisp edges.
    if (m_dragMode == DragCreate && m_dragStarted) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        const QRectF band = QRectF(m_pressPos, m_currentPos).normalized();
        painter->setPen(ViewerScene::shadowPen(3.0));
        painter->drawRect(band);
        QPen dashed = ViewerScene::handlePen(Theme::color(Theme::textBright), 1.0);
        dashed.setStyle(Qt::DashLine);
        painter->setPen(dashed);
        painter->drawRect(band);
        painter->setRenderHint(QPainter::Antialiasing, true);
    }

    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = editedLayer(context);
    if (!layer)
        return;
    const QTransform toWidget = layerToWidget(context, *layer);
    const model::TextDocument document = documentOf(context, *layer);
    const QColor bright = Theme::color(Theme::textBright);

    if (document.isBoxText()) {
        const QPolygonF box = toWidget.map(QPolygonF(QRectF(QPointF(0, 0), document.boxSize)));
        painter->setBrush(Qt::NoBrush);
        painter->setPen(ViewerScene::shadowPen(3.0));
        painter->drawPolygon(box);
        painter->setPen(ViewerScene::handlePen(bright, 1.0));
        painter->drawPolygon(box);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(ViewerScene::handlePen(Theme::color(Theme::window), 1.0));
        painter->setBrush(bright);
        for (const BoxHandle& handle : kHandles) {
            const QPointF p =
                toWidget.map(QPointF(document.boxSize.width() * handle.fx, document.boxSize.height() * handle.fy));
            // 6-pixel squares snapped to half pixels, so their 1-pixel outlines land on whole
            // pixels.
            painter->drawRect(QRectF(std::round(p.x() - 3) + 0.5, std::round(p.y() - 3) + 0.5, 6, 6));
        }
        painter->setRenderHint(QPainter::Antialiasing, true);
    }

    const int start = std::min(m_anchor, m_caret);
    const int end = std::max(m_anchor, m_caret);
    const render::TextGeometry geometry = render::textLayerGeometry(context, *layer);
    if (start < end) {
        QColor highlight = Theme::color(Theme::accent);
        highlight.setAlpha(110);
        painter->setPen(Qt::NoPen);
        painter->setBrush(highlight);
        // Each selected glyph is filled through its own transform, then the layer-to-widget one,
        // so highlights follow rotated text.
        for (const render::GlyphBox& glyph : geometry.glyphs) {
            if (glyph.charIndex >= start && glyph.charIndex < end)
                painter->drawPolygon((glyph.transform * toWidget).map(QPolygonF(glyph.box)));
        }
    }

    // A selection keeps the caret drawn through the blink's off phase.
    if (m_caretVisible || start < end) {
        const QList<QLineF> lines = textcaret::caretLines(document, geometry.glyphs);
        if (m_caret >= 0 && m_caret < lines.size()) {
            const QLineF caret = toWidget.map(lines[m_caret]);
            painter->setPen(ViewerScene::shadowPen(3.0));
            painter->drawLine(caret);
            painter->setPen(ViewerScene::handlePen(bright, 1.5));
            painter->drawLine(caret);
        }
    }
}

} // namespace qv::ui
