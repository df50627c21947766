/*
 * Assembles the viewer panel and runs its frame request cycle. buildUi stacks a header, a page
 * switcher, and a scrolling bar; the pages are the canvas with its rulers and overlays, or the
 * footage view. setContext then wires the session's preview engine, selection, project and render
 * queue, along with the UI state and the tool settings. Changes call scheduleFrame, whose
 * zero-interval single-shot timer merges them into one requestFrame; that sends a ViewRequest and
 * records it. onFrameReady accepts only frames that still match the current kind, layer, region
 * and frame, then updateDisplay shows them. The scene's viewerKind (0 composition, 1 layer, 2
 * footage) decides which page shows and what is asked for.
 */
#include "ui/viewer/viewer_widget.h"

#include "model/composition.h"
#include "model/document/change_set.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "services/preview_engine.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/timecode_edit.h"
#include "ui/kit/toast_overlay.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/display_transform.h"
#include "ui/viewer/effect_point_overlay.h"
#include "ui/viewer/footage_view.h"
#include "ui/viewer/guides_overlay.h"
#include "ui/viewer/path_overlay.h"
#include "ui/viewer/pen_overlay.h"
#include "ui/viewer/ruler_widget.h"
#include "ui/viewer/shape_overlay.h"
#include "ui/viewer/text_overlay.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/transform_overlay.h"
#include "ui/viewer/view_tool_overlay.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_info_hub.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_strip.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qv::ui {

namespace {

// These are the values of ViewerScene::viewerKind, and also the kind switch's segment indices,
// which onKindClicked compares with them.
constexpr int kCompositionKind = 0;
constexpr int kLayerKind = 1;
constexpr int kFootageKind = 2;

// Hands the canvas's key releases to a tool that tracks a held key (Space while drawing a shape).
class KeyReleaseWatch : public QObject
{
public:
    KeyReleaseWatch(ShapeOverlay* shapes, QObject* parent) : QObject(parent), m_shapes(shapes) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only releases are forwarded. The base filter's result is returned, so the event is not
        // consumed and the canvas still gets it.
        if (event->type() == QEvent::KeyRelease)
            m_shapes->keyRelease(*static_cast<QKeyEvent*>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    ShapeOverlay* m_shapes;
};

} // namespace

ViewerWidget::ViewerWidget(QWidget* parent) : QWidget(parent)
{
    // Requests go through requestSink, which by default forwards them to the engine. requestFrame
    // checks the sink before calling, so an empty sink drops requests.
    requestSink = [this](const services::ViewRequest& request) {
        if (m_previewEngine)
            m_previewEngine->request(request);
    };
    m_scene = new ViewerScene(this);
    buildUi();
    m_requestTimer.setSingleShot(true);
    // With a zero interval the frame is asked once control returns to the event loop, after every
    // change of the current round.
    m_requestTimer.setInterval(0);
    connect(&m_requestTimer, &QTimer::timeout, this, &ViewerWidget::requestFrame);
}

ViewerWidget::~ViewerWidget()
{
    // The engine stops rendering for a viewer that is gone.
    if (m_previewEngine && m_clientId != 0)
        m_previewEngine->removeClient(m_clientId);
    // Each overlay is taken off the canvas before the deletes below, so the canvas holds no
    // pointer to a deleted overlay.
    for (ImageViewOverlay* overlay : m_canvas->overlays())
        m_canvas->removeOverlay(overlay);
    // The text overlay is the scene's child and goes with it.
    delete m_viewToolOverlay;
    delete m_effectPointOverlay;
    delete m_penOverlay;
    delete m_shapeOverlay;
    delete m_pathOverlay;
    delete m_transformOverlay;
    delete m_guidesOverlay;
}

void ViewerWidget::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new Strip(this);
    buildHeader(header);
    layout->addWidget(header, 0);

    m_pages = new QStackedWidget(this);
    auto* canvasPage = new QWidget(m_pages);
    auto* grid = new QGridLayout(canvasPage);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_canvas = new ViewerCanvas(canvasPage);
    m_canvas->setObjectName(QStringLiteral("viewer.canvas"));
    m_canvas->setPlaceholderText(
        tr("No composition open.") + QLatin1Char('\n') +
        tr("Create one with Composition > New Composition, or double-click one in the Project panel."));
    // The scene gets the canvas before buildOverlays, so it is already set when the overlays are
    // made.
    m_scene->canvas = m_canvas;

    buildOverlays();

    m_rulerCorner = new Strip(canvasPage);
    m_rulerCorner->setFixedSize(18, 18);
    m_topRuler = new RulerWidget(1, m_scene, m_guidesOverlay, canvasPage);
    m_topRuler->setObjectName(QStringLiteral("viewer.rulerTop"));
    m_leftRuler = new RulerWidget(2, m_scene, m_guidesOverlay, canvasPage);
    m_leftRuler->setObjectName(QStringLiteral("viewer.rulerLeft"));
    grid->addWidget(m_rulerCorner, 0, 0);
    grid->addWidget(m_topRuler, 0, 1);
    grid->addWidget(m_leftRuler, 1, 0);
    grid->addWidget(m_canvas, 1, 1);
    m_pages->addWidget(canvasPage);

    m_footageView = new FootageView(m_pages);
    m_pages->addWidget(m_footageView);
    layout->addWidget(m_pages, 1);

    m_bar = buildBar();
    // A narrow viewer scrolls its bar sideways rather than forcing the whole window wider than the screen.
    auto* barScroll = new QScrollArea(this);
    barScroll->setObjectName(QStringLiteral("viewer.barScroll"));
    barScroll->setFrameShape(QFrame::NoFrame);
    barScroll->setFocusPolicy(Qt::NoFocus);
    barScroll->setWidgetResizable(true);
    barScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    barScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    barScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    barScroll->setWidget(m_bar);
    // The scroll bar's height is added only while the bar overflows. For example, a 30-pixel bar
    // with a 12-pixel scroll bar becomes 42 pixels high, then shrinks back to 30 when it fits.
    const auto fitBarHeight = [barScroll, bar = m_bar] {
        QScrollBar* scrollBar = barScroll->horizontalScrollBar();
        const int extra = scrollBar->maximum() > 0 ? scrollBar->sizeHint().height() : 0;
        barScroll->setFixedHeight(bar->sizeHint().height() + extra);
    };
    connect(barScroll->horizontalScrollBar(), &QScrollBar::rangeChanged, barScroll, fitBarHeight);
    // Called once now, because rangeChanged fires only on later changes.
    fitBarHeight();
    layout->addWidget(barScroll, 0);

    connectCanvas();
    installCanvasInput();
    connectScene();

    // The rulers start hidden.
    m_rulerCorner->hide();
    m_topRuler->hide();
    m_leftRuler->hide();
    updateBar();
}

void ViewerWidget::buildHeader(QWidget* header)
{
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(8);
    m_kindSwitch = new SegmentedControl(header);
    m_kindSwitch->setObjectName(QStringLiteral("viewer.kind"));
    m_kindSwitch->addSegment(tr("Composition"), QString(), tr("The active composition"));
    m_kindSwitch->addSegment(tr("Layer"), QString(),
                             tr("One layer alone, in its own space (double-click a footage layer)"));
    m_kindSwitch->addSegment(tr("Footage"), QString(),
                             tr("A footage item's source (double-click it in the Project panel)"));
    // The Layer and Footage segments are enabled only once such a viewer has been opened, by
    // openLayerViewer or enterFootageKind.
    m_kindSwitch->setSegmentEnabled(1, false);
    m_kindSwitch->setSegmentEnabled(2, false);
    connect(m_kindSwitch, &SegmentedControl::currentChanged, this, &ViewerWidget::onKindClicked);
    row->addWidget(m_kindSwitch, 0);
    m_nameLabel = new QLabel(header);
    m_nameLabel->setObjectName(QStringLiteral("viewer.name"));
    // Plain text keeps a composition or layer name from being read as markup.
    m_nameLabel->setTextFormat(Qt::PlainText);
    row->addWidget(m_nameLabel, 1);
}

void ViewerWidget::buildOverlays()
{
    m_guidesOverlay = new GuidesOverlay(m_scene);
    m_transformOverlay = new TransformOverlay(m_scene);
    m_pathOverlay = new PathOverlay(m_scene);
    m_shapeOverlay = new ShapeOverlay(m_scene);
    // The pen overlay gets the path overlay as well as the scene.
    m_penOverlay = new PenOverlay(m_scene, m_pathOverlay);
    // The text overlay's parent is the scene, so the destructor does not delete it directly.
    m_textOverlay = new TextOverlay(m_scene, m_scene);
    m_effectPointOverlay = new EffectPointOverlay(m_scene);
    m_viewToolOverlay = new ViewToolOverlay(m_scene);
    // Keys and presses go to the last added first: the guides' input sits above the paths, so guides are grabbed
    // before them, while the guides themselves paint under everything.
    m_canvas->addOverlay(m_guidesOverlay);
    m_canvas->addOverlay(m_transformOverlay);
    m_canvas->addOverlay(m_pathOverlay);
    m_canvas->addOverlay(m_guidesOverlay->input());
    m_canvas->addOverlay(m_shapeOverlay);
    m_canvas->addOverlay(m_penOverlay);
    m_canvas->addOverlay(m_textOverlay);
    m_canvas->addOverlay(m_effectPointOverlay);
    m_canvas->addOverlay(m_viewToolOverlay);
    // The watcher is parented to this widget and lives as long as it does.
    m_canvas->installEventFilter(new KeyReleaseWatch(m_shapeOverlay, this));
}

void ViewerWidget::connectCanvas()
{
    connect(m_canvas, &ImageView::viewChanged, this, &ViewerWidget::onViewChanged);
    connect(m_canvas, &ImageView::zoomModeChanged, this,
            [this](ImageView::ZoomMode mode) { onZoomModeChanged(int(mode)); });
    connect(m_canvas, &ImageView::zoomChanged, this, [this] { updateBar(); });
    connect(m_canvas, &ImageView::mouseMovedNormalized, this, [this](QPointF normalized) {
        // The normalized position is mapped back to canvas coordinates for the ruler markers; the
        // pixel readout takes it normalized.
        const QPointF point = m_canvas->mapFromNormalized(normalized);
        m_topRuler->setMarker(point);
        m_leftRuler->setMarker(point);
        publishPixel(normalized);
    });
    connect(m_canvas, &ImageView::mouseLeft, this, [this] {
        if (m_infoHub)
            m_infoHub->clearPixel();
        m_topRuler->setMarker(QPointF(-1, -1));
        m_leftRuler->setMarker(QPointF(-1, -1));
    });
    connect(m_canvas, &ViewerCanvas::resized, this, [this] {
        // Fit follows the canvas by itself and a manual zoom keeps its ratio.
        if (m_fitMode == fitUpTo100)
            applyFitMode();
    });
}

void ViewerWidget::connectScene()
{
    connect(m_scene, &ViewerScene::viewOptionsEdited, this, [this] {
        // An overlay's edit of a view option refreshes the bar, asks for a frame, repaints, and
        // reports it through optionsChanged.
        updateBar();
        scheduleFrame();
        m_canvas->update();
        emit optionsChanged();
    });
    connect(m_scene, &ViewerScene::editTextRequested, this, [this](model::Id layerId, QPointF widgetPos) {
        // The text overlay starts editing at the press position, and the canvas takes focus so
        // that typed keys reach it.
        m_textOverlay->beginEditingAt(layerId, widgetPos);
        m_canvas->setFocus(Qt::OtherFocusReason);
        m_canvas->update();
    });
    connect(m_scene, &ViewerScene::layerViewRequested, this, [this](model::Id layerId) { openLayerViewer(layerId); });
}

void ViewerWidget::setContext(const PanelContext& context, ToolSettings* toolSettings)
{
    m_context = context;
    m_scene->session = context.session;
    m_scene->uiState = context.uiState;
    m_scene->toolSettings = toolSettings;
    // Messages go to the host's status callback when there is one, or otherwise to a toast on the
    // canvas.
    m_scene->messageCallback = [this, status = context.showStatus](const QString& text) {
        if (status)
            status(text);
        else
            ToastOverlay::showToast(m_canvas, text, 1600, ToastOverlay::plainKind);
    };
    m_infoHub = ViewerInfoHub::instance(context.host);
    // Without a host, the info hub is given this widget as its parent.
    if (!context.host)
        m_infoHub->setParent(this);
    m_footageView->setContext(context.session, m_scene->messageCallback);

    services::Session* session = context.session;
    // Without a session, only the scene, the hub and the footage view are set; no signals are
    // wired and no frame is asked for.
    if (!session)
        return;

    m_previewEngine = session->previewEngine();
    if (m_previewEngine) {
        // Each viewer takes its own client id. Requests carry it, and onFrameReady drops still
        // frames that carry another id.
        m_clientId = m_previewEngine->newClientId();
        connect(m_previewEngine, &services::PreviewEngine::frameReady, this, &ViewerWidget::onFrameReady);
        connect(m_previewEngine, &services::PreviewEngine::playbackStateChanged, this,
                [this](services::PlaybackState state) {
                    updateStatus();
                    // Playback showed its own frames; the still picture of where it stopped is asked again.
                    if (state == services::PlaybackStopped)
                        scheduleFrame();
                });
    }

    if (model::Selection* selection = session->selection()) {
        connect(selection, &model::Selection::activeCompChanged, this, &ViewerWidget::onActiveCompChanged);
        connect(selection, &model::Selection::currentTimeChanged, this, [this](model::Id compId, double) {
            // Time changes of other compositions are ignored.
            if (compId != m_scene->activeCompId())
                return;
            updateTimeLabel();
            scheduleFrame();
            m_canvas->update();
        });
        const auto repaintAndCommands = [this] {
            m_canvas->update();
            emit commandStateChanged();
        };
        // Selection changes only redraw the overlays and update commands; the picture itself is
        // not asked again.
        connect(selection, &model::Selection::layersChanged, this, repaintAndCommands);
        connect(selection, &model::Selection::masksChanged, this, repaintAndCommands);
        connect(selection, &model::Selection::propertiesChanged, this, repaintAndCommands);
        connect(selection, &model::Selection::keyframesChanged, this, repaintAndCommands);
    }

    if (model::Project* project = session->project())
        connect(project, &model::Project::changed, this, &ViewerWidget::onProjectChanged);
    // A newly opened project resets every per-project state through resetForProject.
    connect(session, &services::Session::projectOpened, this, &ViewerWidget::resetForProject);
    if (services::RenderQueue* queue = session->renderQueue())
        connect(queue, &services::RenderQueue::frameSaved, this, &ViewerWidget::onFrameSaved);

    if (UiState* uiState = context.uiState) {
        connect(uiState, &UiState::toolChanged, this, [this] {
            // A text being edited outlives a tool change; the text overlay decides when it ends.
            for (ToolOverlay* overlay : toolOverlays()) {
                if (overlay != m_textOverlay)
                    overlay->stop(false);
            }
            m_canvas->update();
            emit commandStateChanged();
        });
        connect(uiState, &UiState::pointPickRequested, this, [this] {
            m_canvas->setFocus(Qt::OtherFocusReason);
            m_canvas->update();
        });
        // qOverload picks the argument-less QWidget::update, since update is overloaded.
        connect(uiState, &UiState::pointPickFinished, m_canvas, qOverload<>(&QWidget::update));
        connect(uiState, &UiState::timeDisplayChanged, this, &ViewerWidget::updateTimeLabel);
        connect(uiState, &UiState::textEditingChanged, this, [this] {
            m_canvas->update();
            emit commandStateChanged();
        });
    }

    // Without tool settings, the shape and pen overlays are left unwired.
    if (toolSettings) {
        connect(toolSettings, &ToolSettings::fullSizeShapeRequested, this,
                [this](const QString& toolId) { m_shapeOverlay->fullSizeShape(toolId); });
        connect(toolSettings, &ToolSettings::penModeChanged, this, [this] {
            // A pen mode change drops any path the pen overlay was building.
            m_penOverlay->resetPath();
            m_canvas->update();
        });
    }

    // The text overlay connects to the session only once it is known.
    m_textOverlay->connectSession();
    updateBar();
    scheduleFrame();
}

QList<ToolOverlay*> ViewerWidget::toolOverlays() const
{
    // stopTools reaches the overlays in this order.
    return {m_viewToolOverlay, m_effectPointOverlay, m_textOverlay, m_penOverlay,
            m_shapeOverlay,    m_guidesOverlay,      m_pathOverlay, m_transformOverlay};
}

void ViewerWidget::stopTools(bool projectReset)
{
    for (ToolOverlay* overlay : toolOverlays())
        overlay->stop(projectReset);
    // Only on a project reset is an open drag released without ending its batch, because the batch
    // belonged to the project that was replaced.
    if (projectReset)
        m_scene->releaseInteraction();
}

// --- Kinds

void ViewerWidget::showCompositionViewer()
{
    // Nothing happens when the composition kind is already shown on the canvas page.
    if (m_scene->viewerKind == kCompositionKind && m_pages->currentIndex() == 0)
        return;
    stopTools(false);
    m_scene->viewerKind = kCompositionKind;
    m_pages->setCurrentIndex(0);
    updateBar();
    scheduleFrame();
    m_canvas->update();
    emit optionsChanged();
    emit commandStateChanged();
}

bool ViewerWidget::openLayerViewer(qint64 layerId)
{
    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = context.composition ? context.composition->layerById(layerId) : nullptr;
    // Audio layers and ids that are not in the active composition are refused, and the caller gets
    // false.
    if (!layer || layer->type == model::LayerTypeAudio)
        return false;
    // The tools stop before the kind changes, so no overlay keeps working on the old kind's
    // targets.
    stopTools(false);
    m_scene->viewerKind = kLayerKind;
    m_scene->viewerLayerId = layerId;
    m_kindSwitch->setSegmentEnabled(1, true);
    m_pages->setCurrentIndex(0);
    updateBar();
    scheduleFrame();
    m_canvas->update();
    emit optionsChanged();
    emit commandStateChanged();
    return true;
}

bool ViewerWidget::openFootageViewer(qint64 itemId)
{
    if (!m_context.session || !m_context.session->project())
        return false;
    // Only footage items open the footage viewer; any other item, or an unknown id, returns false.
    const model::Item* item = m_context.session->project()->snapshot().itemById(itemId);
    if (!item || item->type != model::ItemTypeFootage)
        return false;
    enterFootageKind(itemId);
    return true;
}

void ViewerWidget::enterFootageKind(qint64 itemId)
{
    // Callers have checked the item already; if it were null, the label would just be cleared.
    const model::Item* item = m_context.session->project()->snapshot().itemById(itemId);
    stopTools(false);
    m_footageItemId = itemId;
    m_scene->viewerKind = kFootageKind;
    m_kindSwitch->setSegmentEnabled(2, true);
    m_footageView->showFootage(itemId);
    // Page 1 is the footage view. requestFrame and onFrameReady return early in footage kind, so
    // the engine is not asked for frames here.
    m_pages->setCurrentIndex(1);
    m_nameLabel->setText(item ? item->name : QString());
    updateBar();
    emit optionsChanged();
    emit commandStateChanged();
}

void ViewerWidget::onKindClicked(int index)
{
    if (index == kCompositionKind) {
        showCompositionViewer();
    } else if (index == kLayerKind) {
        openLayerViewer(m_scene->viewerLayerId);
    } else if (index == kFootageKind && m_context.session && m_context.session->project()) {
        const model::Item* item = m_context.session->project()->snapshot().itemById(m_footageItemId);
        if (item && item->type == model::ItemTypeFootage)
            enterFootageKind(m_footageItemId);
    }
    // A refused choice puts the switch back on the kind shown.
    updateBar();
}

void ViewerWidget::onActiveCompChanged()
{
    stopTools(false);
    // A layer viewer shows a layer of the old composition, so the viewer goes back to the
    // composition kind first.
    if (m_scene->viewerKind == kLayerKind)
        showCompositionViewer();
    m_scene->viewerLayerId = 0;
    m_kindSwitch->setSegmentEnabled(1, false);
    // The region of interest is in the old composition's pixels, so it is dropped.
    m_scene->roi = QRect();
    m_scene->roiEnabled = false;
    // A shown snapshot is hidden on a composition change; -1 means that none is shown.
    if (m_shownSnapshot >= 0) {
        m_shownSnapshot = -1;
        updateDisplay();
        updateStatus();
        emit optionsChanged();
    }
    updateBar();
    scheduleFrame();
    m_canvas->update();
    emit commandStateChanged();
}

void ViewerWidget::resetForProject()
{
    // Passing true releases any open drag without touching the project that is being replaced.
    stopTools(true);
    m_scene->viewerKind = kCompositionKind;
    m_scene->viewerLayerId = 0;
    m_footageItemId = 0;
    m_footageView->clearFootage();
    m_pages->setCurrentIndex(0);
    m_kindSwitch->setCurrentIndex(0);
    m_kindSwitch->setSegmentEnabled(1, false);
    m_kindSwitch->setSegmentEnabled(2, false);
    // The snapshot slots are emptied in place and keep their count.
    for (QImage& snapshot : m_snapshots)
        snapshot = QImage();
    for (QRect& region : m_snapshotRegions)
        region = QRect();
    m_shownSnapshot = -1;
    m_scene->roi = QRect();
    m_scene->roiEnabled = false;
    // Clearing the geometry ids makes the next updateCanvasGeometry set up the canvas again.
    m_geometryCompId = 0;
    m_frame = QImage();
    updateBar();
    scheduleFrame();
    m_canvas->update();
    emit commandStateChanged();
}

// --- The request cycle

void ViewerWidget::scheduleFrame()
{
    // A running timer already covers this change, so repeated calls within one round lead to a
    // single request.
    if (!m_requestTimer.isActive())
        m_requestTimer.start();
}

QRect ViewerWidget::requestRegion() const
{
    // A region is sent only in the composition kind, with the region enabled and set; a null QRect
    // asks for the whole frame.
    if (m_scene->viewerKind == kCompositionKind && m_scene->roiEnabled && !m_scene->roi.isNull())
        return m_scene->roi;
    return QRect();
}

bool ViewerWidget::canvasHasPicture() const
{
    // A picture counts only with an image and a valid logical size, such as the one set along with
    // the placeholder in updateCanvasGeometry.
    return m_canvas->hasImage() && m_canvas->canvasSize().isValid();
}

void ViewerWidget::requestFrame()
{
    // The footage kind is drawn by the footage view, not through the engine.
    if (!m_context.session || !m_previewEngine || m_scene->viewerKind == kFootageKind)
        return;
    const model::EvalContext context = m_scene->currentContext();
    const model::Composition* comp = context.composition;
    // With no active composition, the canvas, frame, name and waiting state are cleared, and the
    // labels are refreshed to empty.
    if (!comp) {
        m_canvas->clearImage();
        m_frame = QImage();
        m_geometryCompId = 0;
        m_frameSize = QSize();
        m_waiting = false;
        m_nameLabel->clear();
        updateStatus();
        updateTimeLabel();
        return;
    }
    const bool layerKind = m_scene->viewerKind == kLayerKind;
    const model::Layer* layer = layerKind ? comp->layerById(m_scene->viewerLayerId) : nullptr;
    // The viewed layer may be gone. The viewer then falls back to the composition kind, which
    // schedules a fresh request.
    if (layerKind && !layer) {
        showCompositionViewer();
        return;
    }

    // The geometry is set first, so the canvas has the content size before the request's target
    // size is taken from its zoom.
    updateCanvasGeometry(context);
    m_canvas->setBackgroundColor(comp->background);

    const model::ProjectSnapshot snapshot(context.snapshot);
    if (const model::Item* item = snapshot.itemById(comp->id)) {
        QString name = item->name;
        if (layer)
            name = tr("%1  \u203a  %2").arg(name, snapshot.layerDisplayName(*layer));
        m_nameLabel->setText(name);
    }
    updateTimeLabel();

    // Playback delivers its own frames to every view of the composition.
    if (m_previewEngine->isPlaying() && m_previewEngine->playbackOptions().compId == comp->id && !layerKind)
        return;

    services::ViewRequest request;
    request.compId = comp->id;
    request.time = context.time;
    request.resolution = m_scene->resolution;
    // The target size is the content size scaled by the canvas zoom.
    request.targetSize = targetSize(context);
    request.roi = requestRegion();
    request.layerId = layerKind ? m_scene->viewerLayerId : 0;
    request.draft = false;
    request.clientId = m_clientId;

    // The request and the resolution the engine picks for it are kept, so that onViewChanged can
    // tell whether a zoom needs a new render.
    m_lastRequest = request;
    m_hasLastRequest = true;
    m_lastEffectiveResolution = m_previewEngine->effectiveResolution(request);
    // m_waiting stays true until a final still frame arrives in onFrameReady.
    m_waiting = true;
    if (requestSink)
        requestSink(request);
    updateStatus();
}

QSize ViewerWidget::targetSize(const model::EvalContext& context) const
{
    const QSizeF size = m_scene->contentSize(context);
    const double ratio = canvasHasPicture() ? m_canvas->zoomRatio() : 1.0;
    // Each side is rounded up and kept at least 1. For example, 1920x1080 content at zoom 0.33
    // asks for 634x357, and with no picture the content size itself is asked for.
    return QSize(std::max(1, int(std::ceil(size.width() * ratio))), std::max(1, int(std::ceil(size.height() * ratio))));
}

void ViewerWidget::updateCanvasGeometry(const model::EvalContext& context)
{
    const QSize size = m_scene->contentSize(context).toSize();
    const qint64 compId = context.composition ? context.composition->id : 0;
    const qint64 layerId = m_scene->viewerKind == kLayerKind ? m_scene->viewerLayerId : 0;
    // With a picture already shown and an unchanged size, composition and layer, the canvas and
    // its zoom are left as they are.
    if (canvasHasPicture() && size == m_frameSize && compId == m_geometryCompId && layerId == m_geometryLayerId)
        return;
    m_frameSize = size;
    m_geometryCompId = compId;
    m_geometryLayerId = layerId;
    // The old frame and its region belong to the old geometry, so they are dropped.
    m_frame = QImage();
    m_frameRegion = QRect();
    m_framePreliminary = false;
    // The overlays map through the canvas's logical size, so it is set before any frame arrives.
    QImage placeholder(8, 8, QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::transparent);
    m_applyingZoom = true;
    // An 8x8 transparent placeholder is enough, because the canvas takes its logical size from the
    // size argument.
    m_canvas->setImage(placeholder, size, QRectF(0, 0, 1, 1));
    m_applyingZoom = false;
    // The fit mode is then applied to the new size.
    applyFitMode();
}

void ViewerWidget::onFrameReady(const services::ViewFrame& frame)
{
    if (m_scene->viewerKind == kFootageKind || !m_context.session)
        return;
    const model::EvalContext context = m_scene->currentContext();
    const model::Composition* comp = context.composition;
    if (!comp || comp->id != frame.compId || frame.image.isNull())
        return;
    // Playback frames are accepted only in the composition kind. A still frame must match this
    // viewer's client id, layer, region, and the frame at the current time, so answers to older
    // requests are dropped.
    if (frame.playback) {
        if (m_scene->viewerKind != kCompositionKind)
            return;
    } else {
        const qint64 layerId = m_scene->viewerKind == kLayerKind ? m_scene->viewerLayerId : 0;
        if (frame.clientId != m_clientId || frame.layerId != layerId || frame.region != requestRegion() ||
            frame.frame != services::frameAtTime(comp->frameRate, context.time))
            return;
    }

    // A matching frame may be the first one for a new geometry, so the canvas is sized before it
    // is shown.
    updateCanvasGeometry(context);
    m_frame = frame.image;
    m_snapshotButton->setEnabled(!m_frame.isNull());
    m_frameRegion = frame.region;
    m_framePreliminary = frame.preliminary;
    m_framePlayback = frame.playback;
    m_frameRenderMs = frame.renderMs;
    m_frameResolution = frame.resolution;
    m_frameFromCache = frame.fromCache;
    // Preliminary and playback frames leave the viewer waiting for the final still.
    if (!frame.preliminary && !frame.playback)
        m_waiting = false;
    updateDisplay();
    updateStatus();
}

void ViewerWidget::updateDisplay()
{
    // Nothing is shown before the frame size is known.
    if (m_frameSize.isEmpty())
        return;
    m_canvas->setTransparencyGrid(m_scene->transparencyGrid);
    // A picture of a region covers only that part of the picture area, live or kept.
    const auto sourceRect = [this](const QRect& region) {
        if (region.isNull())
            return QRectF(0, 0, 1, 1);
        // A region is normalized to a source rectangle: (480,270,960,540) in a 1920x1080 frame
        // gives (0.25,0.25,0.5,0.5).
        const double w = m_frameSize.width();
        const double h = m_frameSize.height();
        return QRectF(region.x() / w, region.y() / h, region.width() / w, region.height() / h);
    };
    // A shown snapshot takes the place of the live frame and is drawn without the channel or
    // exposure settings.
    if (hasSnapshot(m_shownSnapshot)) {
        m_canvas->setImage(m_snapshots[m_shownSnapshot], m_frameSize, sourceRect(m_snapshotRegions[m_shownSnapshot]));
        return;
    }
    if (m_frame.isNull())
        return;
    // The live frame goes through displayImage with the scene's channel and exposure.
    m_canvas->setImage(displayImage(m_frame, m_scene->channel, m_scene->exposure), m_frameSize,
                       sourceRect(m_frameRegion));
}

void ViewerWidget::updateStatus()
{
    const bool playing = m_previewEngine && m_previewEngine->isPlaying();
    const QLocale locale;
    QStringList parts;
    if (playing) {
        // While playing, only the playback rate is shown, not the details of the last still frame.
        parts << tr("%1 fps").arg(locale.toString(m_previewEngine->playbackFps(), 'f', 1));
    } else if (!m_frame.isNull()) {
        if (m_framePreliminary)
            parts << tr("preliminary");
        parts << resolutionText(m_frameResolution);
        if (m_frameFromCache)
            parts << tr("cached");
        else
            parts << tr("%1 ms").arg(locale.toString(m_frameRenderMs, 'f', m_frameRenderMs < 10.0 ? 1 : 0));
    }
    if (m_shownSnapshot >= 0)
        parts.prepend(tr("Snapshot %1").arg(m_shownSnapshot + 1));
    m_statusLabel->setText(parts.join(QStringLiteral("  \u00b7  ")));
    // The spinner marks a lower-resolution stand-in whose final frame is still being rendered.
    m_canvas->setBusy(m_waiting && !playing && m_framePreliminary);
}

void ViewerWidget::updateTimeLabel()
{
    const model::EvalContext context = m_scene->currentContext();
    const model::Composition* comp = context.composition;
    if (!comp) {
        m_timeLabel->clear();
        return;
    }
    const model::FrameRate rate = comp->frameRate;
    // The time is snapped to its frame through frameAtTime and timeOfFrame, so the label names the
    // frame being viewed.
    const double time = services::timeOfFrame(rate, services::frameAtTime(rate, context.time));
    // Frames are shown only when a UI state exists and asks for no timecode; without a UI state,
    // timecode is shown.
    const bool frames = m_context.uiState && !m_context.uiState->showTimecode();
    m_timeLabel->setText(TimecodeEdit::formatTime(time, rate, frames, comp->startTimecode));
}

void ViewerWidget::onViewChanged()
{
    m_topRuler->update();
    m_leftRuler->update();
    // Only the Auto resolution depends on the zoom. With a fixed resolution, no earlier request,
    // no engine, or the footage kind, no new render is needed.
    if (m_scene->resolution != services::ResolutionAuto || !m_hasLastRequest || !m_previewEngine ||
        m_scene->viewerKind == kFootageKind)
        return;
    const model::EvalContext context = m_scene->currentContext();
    if (!context.composition)
        return;
    // Zooming re-renders only when the engine would pick another resolution for the new size.
    services::ViewRequest request = m_lastRequest;
    request.targetSize = targetSize(context);
    if (m_previewEngine->effectiveResolution(request) != m_lastEffectiveResolution)
        scheduleFrame();
}

void ViewerWidget::onProjectChanged(const model::ChangeSet& change)
{
    if (!m_context.session)
        return;
    m_canvas->update();
    emit commandStateChanged();
    // A reset change asks for a frame at once, without looking at the composition records.
    if (change.direction == model::ChangeDirectionReset) {
        scheduleFrame();
        return;
    }
    const model::Id comp = m_scene->activeCompId();
    const model::CompositionChange* record = change.compositionChange(comp);
    // Without a record for the active composition, a frame is asked for only when no composition
    // is active or when items were removed.
    if (!record) {
        if (comp == 0 || !change.removedItems.isEmpty())
            scheduleFrame();
        return;
    }
    // Markers, guides and the work area are drawn by the overlays; the picture stays.
    const bool pictureChanged = record->added || record->removed || record->settingsChanged || record->layersChanged ||
                                record->affected || !record->layers.isEmpty() ||
                                record->dirty.second > record->dirty.first;
    if (pictureChanged)
        scheduleFrame();
}

// --- What tests and the panel read

QString ViewerWidget::statusText() const
{
    // The label text is read back, so it matches what is on screen.
    return m_statusLabel->text();
}

QString ViewerWidget::timeText() const
{
    return m_timeLabel->text();
}

QString ViewerWidget::nameText() const
{
    return m_nameLabel->text();
}

} // namespace qv::ui
