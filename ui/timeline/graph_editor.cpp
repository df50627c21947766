/*
 * Builds the graph editor's curves from the properties selected in the timeline, and maps points
 * between graph and screen coordinates. rebuild turns each numeric selected property into value or
 * speed curves. Each curve is sampled across the visible time range and carries Bezier segments
 * taken from the model. rebuild then refits the vertical range when auto zoom is on and prepares
 * the grid and legend. Key and handle positions, the transform box and selection tests all read
 * m_curves, so they reflect the last rebuild, which the controller's selection, view, state and
 * project signals trigger. Both mappings share the vertical range m_vMin..m_vMax with
 * autoFitVertical and setVerticalRange.
 */
#include "ui/timeline/graph_editor.h"

#include "model/document/selection.h"
#include "model/graph_sampling.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/vocabulary.h"
#include "ui/kit/theme.h"
#include "ui/timeline/timeline_controller.h"

#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::ui {

namespace {

// Pink, aqua, yellow, orange, lavender, sea foam, fuchsia, green.
constexpr int kCurveLabels[] = {4, 3, 2, 11, 5, 7, 13, 9};
// Colour values are drawn multiplied by this, on the same scale the drags use for colour
// components.
constexpr double kColorScale = 255.0;
// Two key times closer than this count as the same key in selection tests.
constexpr double kTimeTolerance = 1e-6;

// Components past the fourth reuse the colours from the start, so index 5 takes the second colour.
QColor componentColor(int index)
{
    static constexpr Theme::Role roles[] = {Theme::histogramRed, Theme::histogramGreen, Theme::histogramBlue,
                                            Theme::textDim};
    return Theme::color(roles[index % 4]);
}

// The index is clamped to 0..3, so -1 reads as X or R and 7 reads as A.
QString componentName(int index, bool color)
{
    static constexpr char vector[] = "XYZA";
    static constexpr char channels[] = "RGBA";
    const int i = index < 0 ? 0 : index > 3 ? 3 : index;
    return QString(QLatin1Char(color ? channels[i] : vector[i]));
}

// The model's held flag becomes hold, which leaves the segment without handles.
GraphEditor::GraphSegment fromValueSegment(const model::ValueGraphSegment& s)
{
    return {s.keyIndex,
            QPointF(s.startTime, s.startValue),
            QPointF(s.outHandleTime, s.outHandleValue),
            QPointF(s.inHandleTime, s.inHandleValue),
            QPointF(s.endTime, s.endValue),
            s.held};
}

// A flat speed segment becomes a hold segment, so it is drawn and hit without handles.
GraphEditor::GraphSegment fromSpeedSegment(const model::SpeedGraphSegment& s)
{
    return {s.keyIndex,
            QPointF(s.startTime, s.startSpeed),
            QPointF(s.outHandleTime, s.outHandleSpeed),
            QPointF(s.inHandleTime, s.inHandleSpeed),
            QPointF(s.endTime, s.endSpeed),
            s.flat};
}

// The segment starting at key k; segments come one per neighbouring pair, in key order.
const GraphEditor::GraphSegment* segmentAt(const GraphEditor::Curve& curve, int k)
{
    // Negative keys have no segment; keyPoint and handlePoint ask for key -1 when they look at the
    // segment before key 0.
    if (k < 0)
        return nullptr;
    // Fast path: when segments run from key 0 with none skipped, segment k sits at index k.
    // Otherwise the list is searched.
    if (k < curve.segments.size() && curve.segments.at(k).keyIndex == k)
        return &curve.segments.at(k);
    for (const GraphEditor::GraphSegment& segment : curve.segments) {
        if (segment.keyIndex == k)
            return &segment;
    }
    return nullptr;
}

} // namespace

GraphEditor::GraphEditor(TimelineController* controller, QWidget* parent) : QWidget(parent), m_controller(controller)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    Theme::updateOnChange(this);
    buildToolbar();
    for (auto signal :
         {&TimelineController::selectionChanged, &TimelineController::viewChanged, &TimelineController::stateChanged})
        connect(m_controller, signal, this, &GraphEditor::rebuild);
    connect(m_controller, &TimelineController::projectChanged, this, &GraphEditor::rebuild);
    // A composition switch ends any drag first, since its captured keys and hit refer to the old
    // composition's curves.
    connect(m_controller, &TimelineController::compChanged, this, [this] {
        cancelDrag();
        rebuild();
    });
    // Curves are dropped rather than rebuilt, so the grid and legend stay empty until a later
    // signal rebuilds.
    connect(m_controller, &TimelineController::aboutToReset, this, [this] {
        cancelDrag();
        m_curves.clear();
        prepareGuides();
    });
    // A time change only repaints, because the curves do not depend on the current time.
    connect(m_controller, &TimelineController::timeChanged, this, qOverload<>(&QWidget::update));
}

GraphEditor::~GraphEditor() = default;

QRect GraphEditor::plotRect() const
{
    // The plot fills the widget above the toolbar. A widget no taller than the toolbar gets a plot
    // of zero height.
    return QRect(0, 0, width(), height() < toolbarHeight + 1 ? 0 : height() - toolbarHeight);
}

QPointF GraphEditor::graphToScreen(const QPointF& point) const
{
    const QRect plot = plotRect();
    // 14 pixels stay free at the top and bottom, and h is never below 1. Example: plot height 228
    // (bottom 227, h 200) and range 0..100 put value 50 at y = 227 - 14 - 100 = 113.
    const double h = std::max(plot.height() - 28, 1);
    const double range = m_vMax - m_vMin;
    return QPointF(m_controller->timeToX(point.x()), plot.bottom() - 14 - (point.y() - m_vMin) / range * h);
}

QPointF GraphEditor::screenToGraph(const QPointF& point) const
{
    const QRect plot = plotRect();
    const double h = std::max(plot.height() - 28, 1);
    // Exact inverse of graphToScreen on both axes, with the same 14-pixel margins.
    return QPointF(m_controller->xToTime(point.x()), m_vMin + (m_vMax - m_vMin) * (plot.bottom() - 14 - point.y()) / h);
}

void GraphEditor::rebuild()
{
    // Toolbar toggles are synced from the view state first, even when no curves get built.
    const TimelineController::ViewState& state = m_controller->viewState();
    const std::pair<const char*, bool> toggles[] = {
        {"transformBox", state.showTransformBox}, {"snap", state.snap}, {"autoZoom", state.autoZoom}};
    for (const auto& [key, on] : toggles) {
        if (QToolButton* b = m_buttons.value(QString::fromLatin1(key)))
            b->setChecked(on);
    }

    // Clearing the flag makes the next key test rebuild the selected-times cache from the current
    // selection.
    m_selectedTimesValid = false;
    m_curves.clear();
    // Nothing is sampled while the widget is hidden, has no composition or is under 8 pixels wide.
    // The curve list then stays empty.
    if (m_controller->comp() && isVisible() && width() > 7) {
        const double t0 = m_controller->xToTime(0);
        const double t1 = m_controller->xToTime(width());
        // One sample per two pixels, kept within 16..1600: 800 pixels give 400 samples, 20 give
        // 16, 5000 give 1600.
        const int samples = std::clamp(width() / 2, 16, 1600);
        const model::ProjectSnapshot& snapshot = m_controller->snapshot();
        int produced = 0;
        for (const model::PropertyRef& ref : m_controller->selectedPropertyRefs()) {
            const model::Property* property = snapshot.property(ref);
            // Properties with no numeric components get no curve and do not advance the colour
            // cycle.
            if (!property || model::valueTypeDimensions(property->meta().valueType) == 0)
                continue;
            const model::PropertyMeta& meta = property->meta();
            const model::Layer* layer = snapshot.layerById(ref.compId, ref.layerId);
            const QString label =
                layer ? snapshot.layerDisplayName(*layer) + QStringLiteral(" \u00b7 ") + meta.displayName
                      : meta.displayName;
            // Graph type 2 always draws speed, type 0 draws speed only for spatial properties, and
            // any other type draws values. The reference graph is the other kind, drawn dashed.
            const bool speedGraph = state.graphType == 2 || (state.graphType == 0 && meta.spatial);
            // The colour cycles over eight labels per property shown, so the ninth property
            // repeats the first. It is used only where a property yields a single curve.
            const QColor single = Theme::labelColor(kCurveLabels[produced % 8]);
            ++produced;
            if (speedGraph) {
                appendSpeedCurves(ref, label, single, false, t0, t1, samples);
                if (state.showReferenceGraph)
                    appendValueCurves(ref, label, single, true, t0, t1, samples);
            } else {
                appendValueCurves(ref, label, single, false, t0, t1, samples);
                if (state.showReferenceGraph)
                    appendSpeedCurves(ref, label, single, true, t0, t1, samples);
            }
        }
    }
    // Auto zoom refits only when no drag is under way, so the vertical range stays fixed while
    // keys are dragged.
    if (state.autoZoom && m_mode == DragMode::none)
        autoFitVertical();
    prepareGuides();
    update();
}

void GraphEditor::appendValueCurves(const model::PropertyRef& ref, const QString& label, const QColor& single,
                                    bool reference, double t0, double t1, int samples)
{
    const model::Property* property = m_controller->snapshot().property(ref);
    if (!property)
        return;
    const int type = property->meta().valueType;
    const int d = model::valueTypeDimensions(model::ValueType(type));
    const bool color = type == model::ValueTypeColor;
    QList<double> keyTimes;
    keyTimes.reserve(property->keyframes.size());
    for (const model::Keyframe& key : property->keyframes)
        keyTimes.append(key.t);
    // One curve per component. A single-component property gets the per-property colour and the
    // plain label; others get per-component colours and a suffix such as X or R.
    for (int i = 0; i < d; ++i) {
        Curve curve;
        curve.ref = ref;
        curve.dimension = i;
        curve.reference = reference;
        curve.color = d == 1 ? single : componentColor(i);
        curve.label = d == 1 ? label : label + QLatin1Char(' ') + componentName(i, color);
        curve.samples = model::sampleValueCurve(*property, t0, t1, samples, i);
        const QList<model::ValueGraphSegment> segments = model::valueGraphSegments(*property, i);
        curve.segments.reserve(segments.size());
        for (const model::ValueGraphSegment& segment : segments)
            curve.segments.append(fromValueSegment(segment));
        // Every component curve gets the full list of key times, which keyPoint and the drags
        // index by key number.
        curve.keyTimes = keyTimes;
        m_curves.append(std::move(curve));
    }
}

void GraphEditor::appendSpeedCurves(const model::PropertyRef& ref, const QString& label, const QColor& single,
                                    bool reference, double t0, double t1, int samples)
{
    const model::Property* property = m_controller->snapshot().property(ref);
    if (!property)
        return;
    QList<double> keyTimes;
    keyTimes.reserve(property->keyframes.size());
    for (const model::Keyframe& key : property->keyframes)
        keyTimes.append(key.t);
    // m is the property's ease dimension count. Fewer than 2 gives one whole-property curve with
    // dimension -1, built from the segments of ease dimension 0.
    const int m = property->easeDimensions();
    const auto add = [&](int dimension, const QColor& color, const QString& curveLabel, int segmentDimension) {
        Curve curve;
        curve.ref = ref;
        curve.dimension = dimension;
        curve.speed = true;
        curve.reference = reference;
        curve.color = color;
        curve.label = curveLabel;
        curve.samples = model::sampleSpeedCurve(*property, t0, t1, samples, dimension);
        const QList<model::SpeedGraphSegment> segments = model::speedGraphSegments(*property, segmentDimension);
        curve.segments.reserve(segments.size());
        for (const model::SpeedGraphSegment& segment : segments)
            curve.segments.append(fromSpeedSegment(segment));
        curve.keyTimes = keyTimes;
        m_curves.append(std::move(curve));
    };
    if (m < 2) {
        add(-1, single, tr("%1 speed").arg(label), 0);
        return;
    }
    for (int i = 0; i < m; ++i)
        add(i, componentColor(i), tr("%1 speed").arg(label + QLatin1Char(' ') + componentName(i, false)), i);
}

bool GraphEditor::isColorCurve(const Curve& curve) const
{
    const model::Property* property = m_controller->snapshot().property(curve.ref);
    return property && property->meta().valueType == model::ValueTypeColor;
}

int GraphEditor::matchingCurve(int curve) const
{
    // Reference curves never match, so they cannot be hit or dragged. The search runs from the
    // start and returns the first fitting curve, which may be the asked curve or an earlier one. A
    // whole-property speed curve (-1) stands in for component 0.
    if (curve < 0 || curve >= m_curves.size())
        return -1;
    const Curve& asking = m_curves.at(curve);
    if (asking.reference)
        return -1;
    for (int i = 0; i < m_curves.size(); ++i) {
        const Curve& candidate = m_curves.at(i);
        if (candidate.reference || !(candidate.ref == asking.ref))
            continue;
        if (candidate.dimension == asking.dimension ||
            (candidate.dimension == -1 && (asking.dimension == 0 || asking.dimension == -1)))
            return i;
    }
    return -1;
}

QList<double> GraphEditor::selectedTimesOf(const model::PropertyRef& ref) const
{
    // Built lazily and kept until rebuild clears the flag. Times are grouped per property and
    // sorted for the bisection in isKeySelected.
    if (!m_selectedTimesValid) {
        m_selectedTimes.clear();
        if (const model::Selection* selection = m_controller->selection()) {
            for (const model::KeyRef& key : selection->keyframes())
                m_selectedTimes[key.propertyRef()].append(key.time);
        }
        for (QList<double>& times : m_selectedTimes)
            std::sort(times.begin(), times.end());
        m_selectedTimesValid = true;
    }
    return m_selectedTimes.value(ref);
}

bool GraphEditor::isKeySelected(int curve, double time) const
{
    if (curve < 0 || curve >= m_curves.size())
        return false;
    const QList<double> times = selectedTimesOf(m_curves.at(curve).ref);
    // Finds the first time not below time minus the tolerance; the key is selected if that time is
    // also within the tolerance above. Example: with 1.0 and 2.0 selected, asking 2.0000004 finds
    // 2.0, which is within 1e-6.
    const auto first = std::lower_bound(times.cbegin(), times.cend(), time - kTimeTolerance);
    return first != times.cend() && *first <= time + kTimeTolerance;
}

QPointF GraphEditor::keyPoint(int curve, int key, int side) const
{
    // Positions come from the matching curve, not necessarily from the asked one.
    const int index = matchingCurve(curve);
    if (index < 0)
        return {};
    const Curve& c = m_curves.at(index);
    if (key < 0 || key >= c.keyTimes.size())
        return {};
    // Side 1 asks for the point arriving at the key, which is the end of the previous segment. On
    // speed curves this can differ from where the next segment starts.
    if (side == 1 && key >= 1) {
        if (const GraphSegment* before = segmentAt(c, key - 1))
            return graphToScreen(before->p3);
    }
    if (const GraphSegment* from = segmentAt(c, key))
        return graphToScreen(from->p0);
    // If segments exist but none starts at this key, only the last key can be placed, at the end
    // of the final segment.
    if (!c.segments.isEmpty()) {
        if (c.keyTimes.size() >= 2 && key == c.keyTimes.size() - 1)
            return graphToScreen(c.segments.constLast().p3);
        return {};
    }
    // A lone key: its own value, or no speed.
    const double time = c.keyTimes.at(key);
    if (c.speed)
        return graphToScreen(QPointF(time, 0.0));
    const model::Property* property = m_controller->snapshot().property(c.ref);
    // A whole-property dimension of -1 reads as component 0. A key the property no longer has
    // gives (0, 0).
    if (!property || key >= property->keyframes.size())
        return {};
    const auto type = property->meta().valueType;
    const QList<double> components = model::valueComponents(property->keyframes.at(key).v, type);
    const int component = std::max(c.dimension, 0);
    if (component >= components.size())
        return {};
    const double scale = type == model::ValueTypeColor ? kColorScale : 1.0;
    return graphToScreen(QPointF(time, components.at(component) * scale));
}

QPointF GraphEditor::handlePoint(int curve, int key, int side) const
{
    const int index = matchingCurve(curve);
    if (index < 0)
        return {};
    const Curve& c = m_curves.at(index);
    // Side 1 is the out handle, p1 of the key's own segment. Otherwise it is the in handle, p2 of
    // the segment ending at the key. Hold segments give none.
    const GraphSegment* segment = side == 1 ? segmentAt(c, key) : segmentAt(c, key - 1);
    if (!segment || segment->hold)
        return {};
    return graphToScreen(side == 1 ? segment->p1 : segment->p2);
}

QList<QPointF> GraphEditor::selectedKeyPoints() const
{
    QList<QPointF> points;
    const model::ProjectSnapshot& snapshot = m_controller->snapshot();
    for (int i = 0; i < m_curves.size(); ++i) {
        const Curve& c = m_curves.at(i);
        // Only value curves count; speed and reference curves are skipped, so the box is in value
        // units.
        if (c.speed || c.reference)
            continue;
        const model::Property* property = snapshot.property(c.ref);
        if (!property)
            continue;
        const auto type = property->meta().valueType;
        const double scale = type == model::ValueTypeColor ? kColorScale : 1.0;
        const int component = std::max(c.dimension, 0);
        for (const model::Keyframe& key : property->keyframes) {
            if (!isKeySelected(i, key.t))
                continue;
            const QList<double> components = model::valueComponents(key.v, type);
            if (component < components.size())
                points.append(QPointF(key.t, components.at(component) * scale));
        }
    }
    return points;
}

QRectF GraphEditor::transformBoxRect() const
{
    if (!m_controller->viewState().showTransformBox)
        return {};
    const QList<QPointF> points = selectedKeyPoints();
    // A box needs at least two selected keys and at least one pixel of extent on one axis. It is
    // padded by 7 pixels all round.
    if (points.size() < 2)
        return {};
    double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
    for (const QPointF& graph : points) {
        const QPointF p = graphToScreen(graph);
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    const QRectF box(QPointF(left, top), QPointF(right, bottom));
    if (box.width() < 1.0 && box.height() < 1.0)
        return {};
    return box.adjusted(-7, -7, 7, 7);
}

void GraphEditor::autoFitVertical()
{
    const double t0 = m_controller->xToTime(0);
    const double t1 = m_controller->xToTime(width());
    // All samples count, but segment points count only within the visible time range, so
    // off-screen handles do not stretch the range. Non-finite values are ignored.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto take = [&](double v) {
        if (!std::isfinite(v))
            return;
        low = std::min(low, v);
        high = std::max(high, v);
    };
    for (const Curve& c : std::as_const(m_curves)) {
        if (c.reference)
            continue;
        for (const QPointF& sample : c.samples)
            take(sample.y());
        for (const GraphSegment& s : c.segments) {
            for (const QPointF& point : {s.p0, s.p1, s.p2, s.p3}) {
                if (point.x() >= t0 && point.x() <= t1)
                    take(point.y());
            }
        }
    }
    // With no finite value, for example with no curves, the range stays as it was.
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    // A flat range is widened by 10% of its magnitude, at least 1. All values at 50 give 45..55,
    // and the 8% margin of 0.8 then gives 44.2..55.8.
    if (high - low < 1e-6) {
        const double widen = std::max(std::abs(high) * 0.1, 1.0);
        low -= widen;
        high += widen;
    }
    const double margin = 0.08 * (high - low);
    m_vMin = low - margin;
    m_vMax = high + margin;
    prepareGuides();
}

void GraphEditor::setVerticalRange(double bottom, double top)
{
    // NaN bounds are rejected too, since the comparison is then false.
    if (!(bottom < top))
        return;
    m_vMin = bottom;
    m_vMax = top;
    // Auto zoom is switched off in the view state only while a composition is open; the toolbar
    // button is unchecked either way.
    if (m_controller->comp())
        m_controller->viewState().autoZoom = false;
    if (QToolButton* b = m_buttons.value(QStringLiteral("autoZoom")))
        b->setChecked(false);
    prepareGuides();
    update();
}

double GraphEditor::niceStep(double x)
{
    // Rounds up to 1, 2 or 5 times a power of ten: 0.37 gives 0.5, 7 gives 10, 200 gives 200.
    // Zero, negative or non-finite input gives 1.
    if (!(x > 0.0) || !std::isfinite(x))
        return 1.0;
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    const double r = x / p;
    if (r <= 1.0)
        return p;
    if (r <= 2.0)
        return 2.0 * p;
    if (r <= 5.0)
        return 5.0 * p;
    return 10.0 * p;
}

void GraphEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The toolbar is pinned to the bottom strip. The rebuild follows because the sample count and
    // the visible time range depend on the width.
    if (m_toolbar)
        m_toolbar->setGeometry(0, height() - toolbarHeight, width(), toolbarHeight);
    rebuild();
}

} // namespace qv::ui
