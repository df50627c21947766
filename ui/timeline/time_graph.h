// TimeGraph: the right half of the timeline. A 52-pixel header (ruler, work area, RAM-cache strip, composition
// markers) over one line per timeline row, drawn against time: layer bars, keyframes, summary keys, expression text
// and waveforms, with the current-time indicator over everything. It hosts the graph editor over its rows and the
// expression editor over the edited expression row. It keeps no model data; every paint reads the controller.
#pragma once

#include "media/audio_reader.h"
#include "model/id.h"
#include "model/marker.h"
#include "model/property_ref.h"
#include "ui/timeline/timeline_row_repaints.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

class QMenu;
class QPainter;

namespace qv::model {
struct Layer;
}

namespace qv::ui {

class ExpressionEditor;
class GraphEditor;
class TimelineController;
struct TlRow;

class TimeGraph : public QWidget
{
    Q_OBJECT

public:
    // The header's bands, top to bottom.
    static constexpr int tickLabelTop = 0;
    static constexpr int ticksTop = 10;
    static constexpr int workAreaTop = 22;
    static constexpr int workAreaHeight = 11;
    static constexpr int cacheStripTop = 33;
    static constexpr int cacheStripHeight = 4;
    static constexpr int markerStripTop = 37;
    static constexpr int headerHeight = 52;

    TimeGraph(TimelineController* controller, QWidget* parent = nullptr);
    ~TimeGraph() override;

    // Installed by the timeline panel: adds the panel's actions for a zone to a context menu.
    std::function<void(QMenu*, const QString&)> menuFiller;
    // Installed by the timeline widget; handed on to each hosted expression editor.
    std::function<bool()> pickTargetProbe;

    // --- Geometry

    // -1 over the header and past the last row.
    int rowIndexAt(int y) const;
    // Null for an index outside the rows.
    QRect rowRect(int row) const;
    // Null without a composition; at least 2 pixels wide.
    QRect workAreaRect() const;
    void layoutChildren();

    // --- Display caches

    void rebuildCachedRanges();
    // Sorted by first frame, with touching or overlapping runs (first, last) joined.
    static QList<QPair<qint64, qint64>> mergeRuns(QList<QPair<qint64, qint64>> runs);
    const QList<QPair<qint64, qint64>>& cachedRanges() const { return m_cachedRanges; }
    QList<QRect> cachedFrameRects() const;
    // Sorted times of the selected keys of the property. By value: a later lookup may rebuild the table.
    QList<double> selectedKeyTimes(const model::PropertyRef& ref) const;
    bool isKeyTimeSelected(const model::PropertyRef& ref, double t) const;

    void connectServices();
    void resetState();

    GraphEditor* graphEditor() const { return m_graphEditor; }
    ExpressionEditor* expressionEditor() const;
    const model::PropertyRef& editedProperty() const { return m_editedProperty; }

    // --- Interaction (pointer, menus, drops, the hosted expression field)

    void cancelDrag();
    // Opens, moves or closes the hosted expression editor after the controller's edited expression.
    void syncExpressionEditor();
    void commitExpressionEditor();
    // Pick-whip text from the outline, typed into the hosted editor of that property.
    void insertPickedText(const model::PropertyRef& ref, const QString& text);
    void keyframeMenu(const QPoint& globalPos);
    // The layer index an insertion at widget y lands at; -1 without a composition.
    int insertIndexAt(int y) const;

    // Pre-rendered key glyphs shared by every time graph, keyed by shape, selection and device pixel ratio.
    static QPixmap keyframeGlyph(int in, int out, bool selected, qreal dpr);
    // The ruler's (major, minor) tick steps in frames, and the label of a major tick.
    static QPair<int, int> tickSteps(double fps, double frameDuration, double pixelsPerSecond);
    static QString rulerLabel(qint64 frame, int fps, bool timecode);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The hosted editor's cancel (time_graph_drops.cpp).
    void cancelExpressionEditor();

    // Reactions (time_graph.cpp).
    void onProjectChanged();
    void onWaveformReady(model::Id item, int samplesPerBucket, const QList<media::AudioPeak>& peaks);
    TimelineRowRepaints m_rowRepaints;

    // Painting (time_graph_painting.cpp).
    void paintRows(QPainter& p, const QRect& exposed);
    void paintRuler(QPainter& p);
    void paintLayerBar(QPainter& p, const TlRow& row, const model::Layer& layer, const QRect& rect);
    void paintKeyframes(QPainter& p, const TlRow& row, const QRect& rect);
    void paintSummaryKeys(QPainter& p, const TlRow& row, const model::Layer& layer, const QRect& rect);
    void paintExpressionRow(QPainter& p, const TlRow& row, const QRect& rect);
    void paintWaveform(QPainter& p, const TlRow& row, const model::Layer& layer, const QRect& rect);

    TimelineController* m_controller = nullptr;

    // Pointer drags (time_graph_input.cpp).
    enum DragMode : int {
        DragNone = 0,
        DragScrub = 1,
        DragWorkAreaStart = 2,
        DragWorkAreaEnd = 3,
        DragWorkAreaMove = 4,
        DragCompMarker = 5,
        DragLayerMarker = 6,
        DragLayerPending = 7,
        DragMoveLayers = 8,
        DragTrimIn = 9,
        DragTrimOut = 10,
        DragStretchIn = 11,
        DragStretchOut = 12,
        DragSlip = 13,
        DragKeyPending = 14,
        DragMoveKeys = 15,
        DragScaleKeys = 16,
        DragBandPending = 17,
        DragBand = 18,
    };
    enum BarZone : int { ZoneNone = 0, ZoneBody = 1, ZoneInEdge = 2, ZoneOutEdge = 3, ZoneSourceExtent = 4 };
    struct LayerDragRecord
    {
        model::Id layer = 0;
        double in = 0.0;
        double out = 0.0;
        double startTime = 0.0;
        double stretch = 100.0;
        // Composition seconds, ordered.
        double sourceStart = 0.0;
        double sourceEnd = 0.0;
        bool hasSource = false;
    };

    bool compMarkerAt(const QPoint& p, double* time) const;
    bool layerMarkerAt(const QPoint& p, model::Id* layer, double* time) const;
    bool keyAt(const QPoint& p, model::KeyRef* key) const;
    int barZoneAt(int row, const QPoint& p) const;
    void scrubTo(const QPoint& p, Qt::KeyboardModifiers modifiers);
    void dragTo(const QPoint& p, Qt::KeyboardModifiers modifiers);
    void endDrag(const QPoint& p, Qt::KeyboardModifiers modifiers);
    void autoScrollStep();
    // A drag that opens its interaction only once the pointer moved: false while it has not.
    bool startOnceMoved(bool moved, const QString& label);
    double snapDelta(double delta, double base, bool snap, const QList<double>& probes = {}) const;
    QList<double> snapTargets() const;
    void updateRubberBand();
    void updateHoverCursor(const QPoint& p);

    int m_dragMode = 0;
    QPoint m_pressPos;
    QPoint m_pointerPos;
    Qt::KeyboardModifiers m_modifiers;
    double m_pressTime = 0.0;
    bool m_started = false;
    int m_barZone = 0;
    bool m_altAtPress = false;
    int m_pressRow = -1;
    bool m_bandActive = false;
    QRect m_band;

    // Drop indicators.
    int m_dropInsertIndex = -1;
    int m_effectDropRow = -1;
    double m_dropTime = 0.0;

    QList<LayerDragRecord> m_dragRecords;
    model::Id m_pressedLayer = 0;
    double m_applied = 0.0;
    QList<model::KeyRef> m_savedKeys;
    model::KeyRef m_pressedKey;
    double m_scaleAnchor = 0.0;
    QList<model::KeyRef> m_bandBase;
    model::Marker m_pressedMarker;
    model::Id m_markerLayer = 0;
    double m_workAreaStart = 0.0;
    double m_workAreaEnd = 0.0;
    bool m_scrubRaised = false;

    bool m_servicesConnected = false;
    QList<QPair<qint64, qint64>> m_cachedRanges;
    QTimer m_cacheStripTimer;
    QTimer m_autoscrollTimer;

    // Peaks per footage item, with the buckets per second of layer time they were read at.
    struct Waveform
    {
        QList<media::AudioPeak> peaks;
        double bucketsPerSecond = 0.0;
    };
    QHash<model::Id, Waveform> m_waveforms;
    QSet<model::Id> m_waveformRequests;
    // The project's sample rate when each item's peaks were asked for.
    QHash<model::Id, double> m_requestRates;

    QPointer<ExpressionEditor> m_expressionEditor;
    model::PropertyRef m_editedProperty;
    GraphEditor* m_graphEditor = nullptr;

    mutable QHash<model::PropertyRef, QList<double>> m_selectedKeyTimes;
    mutable bool m_selectedKeyTimesValid = false;
};

} // namespace qv::ui
