// GraphEditor: value and speed graphs of the properties selected in the timeline, with their keys, handles, a
// transform box and a toolbar, and the keyframe drags made on them. The horizontal axis is the timeline's own time
// mapping; the vertical range is the editor's.
#pragma once

#include "model/keyframe.h"
#include "model/property_ref.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

class QToolButton;

namespace qv::ui {

class TimelineController;

class GraphEditor : public QWidget
{
    Q_OBJECT

public:
    // One Bezier segment between neighbouring keys in graph coordinates (time, value or speed); hold segments and
    // zero-length ones have no handles.
    struct GraphSegment
    {
        int keyIndex = 0;
        QPointF p0;
        QPointF p1;
        QPointF p2;
        QPointF p3;
        bool hold = false;
    };

    struct Curve
    {
        model::PropertyRef ref;
        // The component, or -1 for the speed of the property as a whole.
        int dimension = 0;
        bool speed = false;
        // Drawn dashed at its own scale; never hit, fitted or listed in the legend.
        bool reference = false;
        QColor color;
        QString label;
        QList<QPointF> samples;
        QList<GraphSegment> segments;
        QList<double> keyTimes;
    };

    // A dragged key and its value at the drag's start.
    struct DragKey
    {
        model::KeyRef key;
        QVariant value;
    };

    // A line of the value grid with its label, prepared from the range and the plot height.
    struct GridLine
    {
        int y = 0;
        bool zero = false;
        QString text;
    };

    // A legend entry: its rectangle, its swatch colour and its text, elided when the curve's label is too wide for
    // the widget (the label then shows in full as the entry's tool tip).
    struct LegendEntry
    {
        QRect rect;
        QColor color;
        QString text;
        QString label;
    };

    enum class HitKind : int { none, key, outHandle, inHandle, box, boxEdge };
    enum Edge : int { edgeLeft = 1, edgeRight = 2, edgeTop = 4, edgeBottom = 8 };

    struct Hit
    {
        HitKind kind = HitKind::none;
        int curve = -1;
        int key = -1;
        // On a speed curve 1 is the point arriving at the key, 0 the one leaving it.
        int side = 0;
        int edges = 0;
    };

    enum class DragMode : int {
        none,
        keyPressed,
        moveKeys,
        valueHandle,
        speedHandle,
        keyVelocity,
        rubberPending,
        rubberBand,
        pan,
        boxMove,
        boxScale,
        zoomRect,
    };

    static constexpr int toolbarHeight = 26;

    GraphEditor(TimelineController* controller, QWidget* parent = nullptr);
    ~GraphEditor() override;

    // --- Curves, mapping and geometry

    void rebuild();
    QRect plotRect() const;
    QPointF graphToScreen(const QPointF& point) const;
    QPointF screenToGraph(const QPointF& point) const;
    // Screen points; (0, 0) for none.
    QPointF keyPoint(int curve, int key, int side) const;
    QPointF handlePoint(int curve, int key, int side) const;
    bool isKeySelected(int curve, double time) const;
    // Graph coordinates of the selected keys of every value curve.
    QList<QPointF> selectedKeyPoints() const;
    QRectF transformBoxRect() const;
    void autoFitVertical();
    // Ignored unless bottom < top; turns auto zoom off.
    void setVerticalRange(double bottom, double top);
    static double niceStep(double x);

    const QList<Curve>& curves() const { return m_curves; }
    // Empty while no curve is shown.
    const QList<GridLine>& valueGrid() const { return m_valueGrid; }
    const QList<LegendEntry>& legend() const { return m_legend; }
    double vMin() const { return m_vMin; }
    double vMax() const { return m_vMax; }
    DragMode mode() const { return m_mode; }
    const QString& readout() const { return m_readout; }
    QWidget* toolbar() const { return m_toolbar; }
    QToolButton* button(const QString& key) const { return m_buttons.value(key); }

    // --- Interaction

    Hit hitTest(const QPointF& point) const;
    void fitAll();
    void fitSelection();
    void separateShownPositions();

    // --- Keyframe drags

    void captureDragKeys();
    void cancelDrag();
    void moveDrag(const QPointF& mouse, Qt::KeyboardModifiers modifiers);
    void scaleDrag(const QPointF& mouse);
    void valueHandleDrag(const QPointF& mouse);
    void speedDrag(const QPointF& mouse);
    // The state a press leaves for a drag (mode, hit, press position, captured keys, box and grabbed handle), for
    // tests that run the drags without the mouse.
    void beginDragForTest(DragMode mode, const Hit& hit, const QPointF& pressPos);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Curves (graph_editor.cpp).
    void appendValueCurves(const model::PropertyRef& ref, const QString& label, const QColor& single, bool reference,
                           double t0, double t1, int samples);
    void appendSpeedCurves(const model::PropertyRef& ref, const QString& label, const QColor& single, bool reference,
                           double t0, double t1, int samples);
    // The first curve matching the one asked about (same property, same or whole-property dimension); -1 for none.
    int matchingCurve(int curve) const;
    bool isColorCurve(const Curve& curve) const;
    // Sorted selected key times per property, built once per selection or project change: a key test then costs a
    // bisection instead of a walk over the whole selection.
    QList<double> selectedTimesOf(const model::PropertyRef& ref) const;

    // Painting (graph_editor_painting.cpp).
    // The value grid and the legend, from the curves, the range and the size; the paint event only draws them.
    void prepareGuides();
    void paintValueGrid(QPainter& p, const QRect& plot) const;
    void paintTimeGrid(QPainter& p, const QRect& plot) const;
    void paintCurves(QPainter& p, const QRect& plot) const;
    void paintKeys(QPainter& p) const;
    void paintOverlays(QPainter& p, const QRect& plot) const;

    // Toolbar, menus and mouse (graph_editor_input.cpp).
    void buildToolbar();
    QToolButton* makeButton(const QString& key, const QString& text, const QString& icon, const QString& toolTip,
                            bool checkable);
    void rubberBandSelect();
    void editStep(Qt::KeyboardModifiers modifiers);

    TimelineController* m_controller = nullptr;
    QList<Curve> m_curves;
    QList<GridLine> m_valueGrid;
    QList<LegendEntry> m_legend;
    double m_vMin = 0.0;
    double m_vMax = 100.0;
    DragMode m_mode = DragMode::none;
    Hit m_hit;
    QPointF m_pressPos;
    QPointF m_lastPos;
    QPointF m_pressGraph;
    bool m_started = false;
    bool m_spaceHeld = false;
    bool m_panned = false;
    QList<DragKey> m_dragKeys;
    QList<model::KeyRef> m_pressSelection;
    QRectF m_boxGraphRect;
    GraphSegment m_grabbedSegment;
    QList<model::Ease> m_grabbedEaseIn;
    QList<model::Ease> m_grabbedEaseOut;
    double m_panScrollTime = 0.0;
    double m_panVMin = 0.0;
    double m_panVMax = 100.0;
    QString m_readout;
    QWidget* m_toolbar = nullptr;
    QHash<QString, QToolButton*> m_buttons;
    mutable QHash<model::PropertyRef, QList<double>> m_selectedTimes;
    mutable bool m_selectedTimesValid = false;
};

} // namespace qv::ui
