// ViewerWidget: the picture of one viewer panel. Shows the active composition, one of its layers alone, or a footage
// item; asks the preview engine for the frames it needs, accepts or drops what arrives, shows it through the display
// transform and carries the tool overlays on its canvas. Its bar holds the zoom, resolution, view options, channel,
// exposure, snapshots, time, fast previews, Save Frame and the status.
#pragma once

#include "model/id.h"
#include "services/view_request.h"
#include "ui/kit/panel_context.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAction;
class QActionGroup;
class QKeyEvent;
class QLabel;
class QMenu;
class QMimeData;
class QStackedWidget;
class QToolButton;

namespace qv::model {
struct ChangeSet;
struct EvalContext;
struct Layer;
} // namespace qv::model

namespace qv::services {
class PreviewEngine;
}

namespace qv::ui {

class EffectPointOverlay;
class FootageView;
class GuidesOverlay;
class PathOverlay;
class PenOverlay;
class RulerWidget;
class ScrubValue;
class SegmentedControl;
class ShapeOverlay;
class Strip;
class TextOverlay;
class ToolOverlay;
class ToolSettings;
class TransformOverlay;
class ViewToolOverlay;
class ViewerCanvas;
class ViewerInfoHub;
class ViewerScene;

class ViewerWidget : public QWidget
{
    Q_OBJECT

public:
    enum FitMode : int { fit = 0, fitUpTo100 = 1, manual = 2 };

    explicit ViewerWidget(QWidget* parent = nullptr);
    ~ViewerWidget() override;

    // Binds the widget to the context's session; before it the canvas shows its placeholder and nothing is asked.
    void setContext(const PanelContext& context, ToolSettings* toolSettings);

    ViewerScene* scene() const { return m_scene; }
    ViewerCanvas* canvas() const { return m_canvas; }
    FootageView* footageView() const { return m_footageView; }
    // The eight tool overlays: view tool, effect point, text, pen, shape, guides, path, transform.
    QList<ToolOverlay*> toolOverlays() const;

    // --- Kinds

    void showCompositionViewer();
    // False for a layer the active composition does not hold, or an audio layer.
    bool openLayerViewer(qint64 layerId);
    // False for anything but a footage item.
    bool openFootageViewer(qint64 itemId);

    // --- View options, zoom and fit (the bar and the panel's actions); each emits optionsChanged

    FitMode fitMode() const { return m_fitMode; }
    void setResolution(int resolution);
    void setTransparencyGrid(bool on);
    void setRegionOfInterest(bool on);
    void setSafeAreasVisible(bool on);
    void setGridVisible(bool on);
    void setRulersVisible(bool on);
    void setGuidesVisible(bool on);
    void setGuidesLocked(bool on);
    void setSnapToGuides(bool on);
    void setSnapToGrid(bool on);
    void setLayerControlsVisible(bool on);
    void setChannel(int channel);
    void setExposure(double stops);
    void setFitMode(FitMode mode);
    void setZoomPercent(double percent);
    void zoomIn();
    void zoomOut();

    // --- Snapshots and Save Frame As

    void takeSnapshot(int slot);
    // A slot outside 0 to 3, or an empty one, shows the live picture.
    void showSnapshot(int slot);
    bool hasSnapshot(int slot) const;
    int shownSnapshot() const { return m_shownSnapshot; }
    void saveFrameAs();

    // --- Layer commands on the selected layers (viewer_layer_commands.cpp); each is one undo step

    // A session, the composition kind, a composition and one selected layer that is neither locked nor audio.
    bool hasEditableLayers() const;
    void centerAnchorPoint();
    void centerInView();
    // 0 both dimensions, 1 the width, 2 the height.
    void fitLayersToComp(int how);
    void flipLayers(bool horizontal);
    void resetLayerTransform();
    void clearGuides();
    bool canNudge() const;
    // Selected path vertices with the selection tool, else the selected layers; composition pixels.
    void nudge(QPointF delta);

    // --- Drops on the canvas (viewer_canvas_input.cpp)

    // Layers of the items at the drop point, on top, as one undo step; the ids of the layers made.
    QList<qint64> dropItems(const QList<qint64>& items, QPointF widgetPos);
    // The effect on the layer under the point, or on the shown layer in the layer kind; the instance id, 0 for none.
    qint64 dropEffect(const QString& effectId, QPointF widgetPos);
    // What the canvas does with a drag and a drop; source is the drag's source, null for drags from other programs,
    // whose ids are refused.
    bool acceptsDrag(const QMimeData* data, const QObject* source) const;
    bool handleDrop(const QMimeData* data, const QObject* source, QPointF widgetPos);

    GuidesOverlay* guidesOverlay() const { return m_guidesOverlay; }
    PathOverlay* pathOverlay() const { return m_pathOverlay; }

    // --- What tests and the panel read

    const QImage& frame() const { return m_frame; }
    QSize frameSize() const { return m_frameSize; }
    bool isWaiting() const { return m_waiting; }
    quint64 clientId() const { return m_clientId; }
    QString statusText() const;
    QString timeText() const;
    QString nameText() const;

    // Where requests leave; PreviewEngine::request unless replaced.
    std::function<void(const services::ViewRequest&)> requestSink;

    // --- The request cycle (also used by the other parts of the widget)

    // Any number of reasons within one event-loop turn make one request.
    void scheduleFrame();
    void requestFrame();
    void updateDisplay();
    void updateStatus();
    void updateTimeLabel();
    void updateBar();
    void stopTools(bool projectReset);

signals:
    // A view option, the fit mode, the kind or the shown snapshot changed.
    void optionsChanged();
    // The availability of layer commands may have changed.
    void commandStateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void installCanvasInput();
    // True keeps the key from the window's shortcuts, so the overlays see it as a key press.
    bool claimsKey(const QKeyEvent& event) const;
    // The pointer in the canvas's picture, 0 to 1 inside it, to the info hub.
    void publishPixel(QPointF normalized);
    void buildHeader(QWidget* header);
    void buildOverlays();
    // The bar, its menus and connections (viewer_widget_bar.cpp).
    Strip* buildBar();
    QToolButton* makeBarButton(const QString& objectSuffix, const QString& iconName, const QString& toolTip,
                               bool checkable);
    void connectCanvas();
    void connectScene();

    void onFrameReady(const services::ViewFrame& frame);
    void onViewChanged();
    void onProjectChanged(const model::ChangeSet& change);
    void onActiveCompChanged();
    void resetForProject();
    void onKindClicked(int index);
    void enterFootageKind(qint64 itemId);
    void onFrameSaved(const QString& path, bool ok, const QString& message);
    // Opens one batch under the label and runs the step on each editable selected layer, each with a fresh context.
    void runLayerCommand(const QString& label,
                         const std::function<void(const model::EvalContext&, const model::Layer&)>& step);

    void applyFitMode();
    void onZoomModeChanged(int mode);
    void chooseFit();
    void setFastPreviews(bool adaptive);

    // The resolution's name as the bar and the status show it; empty for any other value.
    static QString resolutionText(int resolution);
    QSize targetSize(const model::EvalContext& context) const;
    void updateCanvasGeometry(const model::EvalContext& context);
    // The region a request carries now: the scene's region in the composition kind while it is on, else null.
    QRect requestRegion() const;
    bool canvasHasPicture() const;

    PanelContext m_context;
    ViewerScene* m_scene = nullptr;
    ViewerCanvas* m_canvas = nullptr;
    // Guarded: the hub belongs to the host, which may drop it before this widget goes.
    QPointer<ViewerInfoHub> m_infoHub;
    services::PreviewEngine* m_previewEngine = nullptr;
    GuidesOverlay* m_guidesOverlay = nullptr;
    TransformOverlay* m_transformOverlay = nullptr;
    PathOverlay* m_pathOverlay = nullptr;
    ShapeOverlay* m_shapeOverlay = nullptr;
    PenOverlay* m_penOverlay = nullptr;
    TextOverlay* m_textOverlay = nullptr;
    EffectPointOverlay* m_effectPointOverlay = nullptr;
    ViewToolOverlay* m_viewToolOverlay = nullptr;
    SegmentedControl* m_kindSwitch = nullptr;
    QLabel* m_nameLabel = nullptr;
    QStackedWidget* m_pages = nullptr;
    FootageView* m_footageView = nullptr;
    RulerWidget* m_topRuler = nullptr;
    RulerWidget* m_leftRuler = nullptr;
    Strip* m_rulerCorner = nullptr;

    // The bar.
    Strip* m_bar = nullptr;
    QToolButton* m_zoomButton = nullptr;
    QToolButton* m_resolutionButton = nullptr;
    QToolButton* m_transparencyButton = nullptr;
    QToolButton* m_roiButton = nullptr;
    QToolButton* m_safeAreasButton = nullptr;
    QToolButton* m_gridButton = nullptr;
    QToolButton* m_rulersButton = nullptr;
    QToolButton* m_guidesButton = nullptr;
    QToolButton* m_channelButton = nullptr;
    QMenu* m_channelMenu = nullptr;
    QToolButton* m_exposureResetButton = nullptr;
    ScrubValue* m_exposureField = nullptr;
    QToolButton* m_snapshotButton = nullptr;
    QToolButton* m_showSnapshotButton = nullptr;
    QLabel* m_timeLabel = nullptr;
    QToolButton* m_fastPreviewButton = nullptr;
    QActionGroup* m_fastPreviewGroup = nullptr;
    QToolButton* m_saveFrameButton = nullptr;
    QLabel* m_statusLabel = nullptr;

    FitMode m_fitMode = fit;
    bool m_applyingZoom = false;
    quint64 m_clientId = 0;
    QTimer m_requestTimer;
    services::ViewRequest m_lastRequest;
    bool m_hasLastRequest = false;
    // A services::Resolution.
    int m_lastEffectiveResolution = 1;
    bool m_waiting = false;
    QImage m_frame;
    QRect m_frameRegion;
    QSize m_frameSize;
    qint64 m_geometryCompId = 0;
    qint64 m_geometryLayerId = 0;
    bool m_framePreliminary = false;
    bool m_framePlayback = false;
    double m_frameRenderMs = 0.0;
    int m_frameResolution = 1;
    bool m_frameFromCache = false;
    QImage m_snapshots[4];
    // The region each snapshot's frame held, null for the whole picture; shown with the same source rectangle.
    QRect m_snapshotRegions[4];
    int m_shownSnapshot = -1;
    qint64 m_footageItemId = 0;
};

} // namespace qv::ui
