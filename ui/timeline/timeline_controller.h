// TimelineController: the timeline's state for the composition it shows (tabs, rows, expansion, view mapping,
// selection, expression editing, drag interactions), and the timeline's undoable edit commands.
#pragma once

#include "model/id.h"
#include "model/property_ref.h"
#include "ui/kit/panel_context.h"
#include "ui/timeline/timeline_row.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

namespace qv::model {
struct ChangeSet;
struct Composition;
struct FrameRate;
struct Keyframe;
struct Layer;
struct Marker;
struct MaskAttributes;
class Project;
class ProjectSnapshot;
class Property;
class Selection;
enum EaseSide : int;
enum MaskMode : int;
enum Quality : int;
} // namespace qv::model

namespace qv::services {
class FootageManager;
class PreviewEngine;
} // namespace qv::services

namespace qv::render {
class ExpressionEngine;
}

namespace qv::ui {

class TimelineController : public QObject
{
    Q_OBJECT

public:
    // How the user looks at one composition; kept per composition while its tab is open.
    struct ViewState
    {
        // 0 is "fit": the whole composition fills the viewport width, also after resizes.
        double pixelsPerSecond = 0.0;
        double scrollTime = 0.0;
        int scrollY = 0;
        // Expansion keys of the open layers and groups.
        QSet<QString> expanded;
        // Per layer, the paths a reveal shows instead of the whole tree.
        QHash<model::Id, QStringList> revealed;
        QString searchText;
        bool graphEditorVisible = false;
        int graphType = 0;
        bool showReferenceGraph = false;
        bool snap = true;
        bool autoZoom = true;
        bool showTransformBox = true;
        double zoomBeforeFrameZoom = 0.0;
        bool showSourceNames = false;
    };

    // One layer's block of rows, reused while neither the layer nor the row generation changed.
    struct LayerRows
    {
        std::shared_ptr<const model::Layer> layer;
        quint64 stamp = 0;
        QList<TlRow> rows;
    };

    // A selected group row of the outline.
    struct SelectedProperty
    {
        model::Id layer = 0;
        QString path;
        friend bool operator==(const SelectedProperty&, const SelectedProperty&) = default;
    };

    explicit TimelineController(QObject* parent = nullptr);
    ~TimelineController() override;

    // --- Context, state and hooks

    void setContext(const PanelContext& context);
    const PanelContext& context() const;
    // The timeline widget registers itself; dialogs and toasts use it while it exists.
    void setDialogParent(QWidget* widget);
    QWidget* dialogParent() const;

    model::Project* project() const;
    model::Selection* selection() const;
    services::PreviewEngine* previewEngine() const;
    services::FootageManager* footageManager() const;
    const model::ProjectSnapshot& snapshot() const;
    render::ExpressionEngine* expressionEngine() const;

    // True when the dialog was accepted; runs through the kit's dialog hook.
    bool execDialog(QDialog* dialog);
    // The chosen action; a hook's enabled answer is triggered, a disabled one only returned.
    QAction* execMenu(QMenu* menu, const QPoint& globalPos);
    // A short message: the status callback, else a toast over the dialog parent; "" does nothing.
    void showMessage(const QString& text);

    // --- Compositions and tabs

    model::Id compId() const;
    const QList<model::Id>& tabs() const;
    void openComp(model::Id comp);
    void closeTab(model::Id comp);
    const model::Composition* comp() const;
    const model::Layer* layerById(model::Id layer) const;
    QString itemName(model::Id item) const;
    QString displayedLayerName(const model::Layer& layer) const;

    // --- Drags that become one undo step; nestable, only the outermost level touches the project

    void beginInteraction(const QString& label);
    void commitInteraction();
    void cancelInteraction();
    // Back to the state at the drag start, the batch still open, so a move applies its whole offset again.
    void restartInteraction();
    int interactionDepth() const;

    // --- Change reactions (connected by setContext; public for the session's signals)

    void onActiveCompChanged(model::Id comp);
    void onProjectChanged(const model::ChangeSet& change);
    void onProjectOpened();
    // Layers the last project change touched, and how much the views must repaint: 0 nothing, 1 the rows of
    // changedLayers, 2 everything.
    const QList<model::Id>& changedLayers() const;
    int repaintScope() const;

    // --- View state and time mapping

    ViewState& viewState();
    const ViewState& viewState() const;
    int viewportWidth() const;
    int viewportHeight() const;
    void setViewportSize(int width, int height);
    double pixelsPerSecond() const;
    double fitPixelsPerSecond() const;
    double maxPixelsPerSecond() const;
    double maxScrollTime() const;
    int maxScrollY() const;
    double timeToX(double t) const;
    double xToTime(double x) const;
    void setZoom(double pixelsPerSecond, double anchorX);
    void zoomBy(double factor, double anchorX);
    void toggleFrameZoom();
    void setScrollTime(double t);
    void setScrollY(int y);
    int scrollY() const;
    void ensureTimeVisible(double t);
    void ensureRowVisible(int row);
    void setSearchText(const QString& text);
    void setGraphEditorVisible(bool visible);
    // The outline's graph button on an expression row.
    void toggleReferenceGraph();

    model::FrameRate frameRate() const;
    double frameDuration() const;
    double compDuration() const;
    double lastFrameTime() const;
    double snapToFrame(double t) const;
    double currentTime() const;
    void setCurrentTime(double t);
    QString formatTime(double seconds) const;

    // --- Rows

    const QList<TlRow>& rows() const;
    int totalHeight() const;
    void rebuildRows();
    void bumpLayerVersion(model::Id layer);
    int rowAtY(int y) const;
    int rowIndex(model::Id layer, const QString& path, int kind) const;
    model::PropertyRef rowRef(const TlRow& row) const;
    QVariant rowValue(const TlRow& row, bool* viaExpression = nullptr) const;
    // Key times of every keyed property within the group, sorted, near-equal times once. By value: a later call may
    // rehash the cache it comes from.
    QList<double> summaryKeyTimes(const model::Layer& layer, const QString& path) const;
    static bool isPathWithin(const QString& path, const QString& group);

    // --- Reveal and expansion

    void setExpanded(model::Id layer, const QString& path, bool expand, bool recursive);
    void toggleRow(int row, bool recursive);
    void reveal(TlReveal mode, bool add);
    int revealProperty(const model::PropertyRef& ref);
    QList<model::Id> revealTargets() const;
    static QString expansionKey(model::Id layer, const QString& path);

    // --- Timeline selection

    const QList<SelectedProperty>& propertySelection() const;
    void selectRow(int row, Qt::KeyboardModifiers modifiers);
    void setSelectedProperties(const QList<SelectedProperty>& properties);
    bool isPropertySelected(model::Id layer, const QString& path) const;
    void selectLayerRange(model::Id anchor, model::Id layer);
    QList<model::KeyRef> selectedKeys() const;
    QList<model::Id> selectedLayerIds() const;
    QList<model::PropertyRef> selectedPropertyRefs() const;
    // What the edit commands act on: 1 keyframes, 2 property rows, 3 layers, 0 nothing.
    int selectionFocus() const;

    // --- Expression editing and pick whip

    const model::PropertyRef& expressionEdit() const;
    void beginExpressionEdit(const model::PropertyRef& ref);
    void endExpressionEdit();
    bool commitExpression(const model::PropertyRef& ref, const QString& text);
    QString checkExpression(const QString& text) const;
    QString expressionError(const model::PropertyRef& ref) const;
    QString layerReferenceText(model::Id fromLayer, model::Id layer) const;
    QString propertyReferenceText(model::Id fromLayer, const model::PropertyRef& ref) const;
    static QString quoteString(const QString& text);

    // --- Layer and item commands

    // One batch under the label; fn sees each selected layer as the previous calls left it.
    void forEachSelectedLayer(const QString& label, std::function<void(const model::Layer&)> fn);
    QList<model::Id> addLayersFromItems(const QList<model::Id>& items, int index, double start);
    model::Id addEffect(model::Id layer, const QString& effectId, int index);
    void newSolidLayer();
    void newNullLayer();
    void newAdjustmentLayer();
    void newShapeLayer();
    void newTextLayer();
    void duplicate();
    void deleteSelected();
    void cut();
    void clearSelection();
    void splitLayers();
    void precomposeDialog();
    model::Id precomposeSelected(const QString& name, bool moveAll, bool openNew);
    // 0 to the top, 1 one up, 2 one down, else to the bottom.
    void arrangeLayers(int mode);
    void reorderLayers(const QList<model::Id>& layers, int index);
    void renameLayer(model::Id layer, const QString& name);
    void openLayerSource();
    void layerSettings();

    // --- Keyframe commands

    void addKeyframe();
    void addTransformKey(const QString& property);
    void toggleKeyframe(const model::PropertyRef& ref);
    void toggleStopwatch(const model::PropertyRef& ref);
    // 0 hold, 1 linear, else auto Bezier.
    void convertSelectedKeys(int mode);
    void toggleHoldKeyframes();
    void easyEase(model::EaseSide side);
    void timeReverseKeyframes();
    // 0 earlier keys, 1 later keys, 2 keys of an equal value.
    void selectRelatedKeyframes(int mode);
    bool editKeys(const QList<model::KeyRef>& keys, const QString& label,
                  const std::function<void(model::Keyframe&, const model::Property&)>& fn);
    void keyframeInterpolationDialog();
    void keyframeVelocityDialog();

    // --- Property, expression and layer attribute commands

    void setValue(const model::PropertyRef& ref, const QVariant& value);
    void resetProperty(const model::PropertyRef& ref);
    void resetGroup(const TlRow& row);
    void resetTransform();
    // keyTime -1: no key.
    void editValueDialog(const model::PropertyRef& ref, double keyTime);
    void editTextDialog(const model::PropertyRef& ref);
    void addExpression();
    void removeExpression(const model::PropertyRef& ref);
    bool setExpressionEnabled(const model::PropertyRef& ref, bool on);
    void toggleSeparateDimensions();
    bool isRowEnabled(const TlRow& row) const;
    void setRowEnabled(const TlRow& row, bool on);
    // An empty list acts on the selected layers.
    void setBlendMode(int mode, const QList<model::Id>& layers);
    void setLabelColour(const QList<model::Id>& layers, int label);
    void setParentLayer(const QList<model::Id>& layers, model::Id parent);
    void parentToMenu();
    void setQuality(model::Quality quality);
    void setLayerSwitch(const QList<model::Id>& layers, int switchId, bool on, const QString& label);
    void toggleLayerSwitch(int switchId);
    void toggleGuideLayer();
    void hideOtherVideo();
    void unlockAllLayers();
    void setTrackMatte(int type, model::Id matte, const QList<model::Id>& layers);
    void autoOrientDialog();

    // --- Mask, shape, text and marker commands

    // (layer, mask) of the selected mask rows, else every mask of the selected layers.
    QList<QPair<model::Id, model::Id>> selectedMasks() const;
    void newMask();
    void removeMasks(bool all);
    void resetMask();
    void editSelectedMasks(const QString& label, std::function<void(model::MaskAttributes&)> fn);
    void setMaskMode(model::MaskMode mode);
    void toggleMaskInverted();
    void toggleMaskLocked();
    void addShapeNode(model::Id layer, model::Id group, int shapeType);
    void addTextAnimator(const QString& property);
    void addRangeSelector();
    void addMarker();
    void addCompMarkerDialog();
    void editCompMarkerAt(double time);
    void editLayerMarkerAt(model::Id layer, double time);
    void runMarkerDialog(const model::Marker& marker, bool compMarker, model::Id layer, bool isNew);
    // Takes old (the last of equal markers when lastOfEqual) out of the composition's or the layer's markers and puts
    // replacement in, writing the list back whole so that equal-time markers stay; either may be null. False when the
    // composition, the layer or old is gone.
    bool replaceMarker(bool compMarker, model::Id layer, const model::Marker* old, bool lastOfEqual,
                       const model::Marker* replacement);
    void setNumberedCompMarker(int n);

    // --- Layer time commands

    void moveInPointToCurrentTime();
    void moveOutPointToCurrentTime();
    void trimInToCurrentTime();
    void trimOutToCurrentTime();
    void timeStretchDialog();
    void timeReverseLayers();
    void toggleTimeRemap();
    void freezeFrame();
    void setWorkAreaStart();
    void setWorkAreaEnd();
    void trimCompToWorkArea();

    // --- Navigation, selection and playback commands

    // Marker and visible key times, ascending.
    QList<double> navigationTimes() const;
    void goToStart();
    void goToEnd();
    void stepFrames(int n);
    void goToLayerIn();
    void goToLayerOut();
    void goToNextKeyTime();
    void goToPreviousKeyTime();
    void goToTimeDialog();
    void selectAll();
    void selectAdjacentLayer(int step, bool extend);
    void selectLabelGroup();
    void togglePlayback();
    // 0 hide shy layers, 1 motion blur, 2 draft.
    void setCompositionSwitch(int which, bool on);

    // --- Clipboard

    void copy();
    void paste();

signals:
    void contextChanged();
    void tabsChanged();
    void compChanged();
    void rowsChanged();
    void viewChanged();
    void timeChanged();
    void projectChanged(const qv::model::ChangeSet& change);
    void selectionChanged();
    void stateChanged();
    void expressionEditChanged();
    void aboutToReset();
    void playbackChanged();
    void renameRequested(qv::model::Id layerId);

private:
    void followPlayback(model::Id comp, double t);
    void appendExpressionReaders(const model::Composition& composition);
    QList<model::PropertyRef> recheckExpressionErrors(const model::ChangeSet& change,
                                                      const model::ProjectSnapshot& before);
    void passExpressionErrors(const QList<model::PropertyRef>& refs);
    void buildLayerRows(const model::Layer& layer, const ViewState& state, const QString& search,
                        const model::PropertyRef& editedExpression, QList<TlRow>* rows) const;
    void endInteractionLevel(bool cancelled);
    // The current composition's record, or the default one; never creates a record.
    const ViewState& currentViewState() const;

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::ui
