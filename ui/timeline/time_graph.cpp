// The time graph's geometry, display caches, children and reactions to the controller and the services.
#include "ui/timeline/time_graph.h"

#include "model/composition.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "services/footage_manager.h"
#include "services/preview_engine.h"
#include "services/resolution.h"
#include "ui/kit/theme.h"
#include "ui/timeline/expression_editor.h"
#include "ui/timeline/graph_editor.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_row.h"

#include <QMetaObject>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::ui {

namespace {

// A key at time t counts as selected when a selected time lies within t plus or minus this value.
constexpr double kKeyTimeTolerance = 1e-7;

} // namespace

TimeGraph::TimeGraph(TimelineController* controller, QWidget* parent) : QWidget(parent), m_controller(controller)
{
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumWidth(120);
    Theme::updateOnChange(this);

    // Covers the rows below the header and stays hidden until layoutChildren finds the graph
    // editor switched on.
    m_graphEditor = new GraphEditor(controller, this);
    m_graphEditor->hide();

    // The controller rebuilds the rows before it reports each project change, whose repaint is scoped to the changed
    // layers; so a rebuild repaints everything only when no project change claims it before the next event.
    connect(m_controller, &TimelineController::rowsChanged, this, [this] {
        layoutChildren();
        m_rowRepaints.rowsRebuilt(this);
    });
    // View and state changes can move the children, so both trigger a relayout and a full repaint.
    for (auto signal : {&TimelineController::viewChanged, &TimelineController::stateChanged})
        connect(m_controller, signal, this, [this] {
            layoutChildren();
            update();
        });
    connect(m_controller, &TimelineController::timeChanged, this, qOverload<>(&QWidget::update));
    connect(m_controller, &TimelineController::selectionChanged, this, [this] {
        // Marks the selected-key table stale; the next selectedKeyTimes call rebuilds it.
        m_selectedKeyTimesValid = false;
        update();
    });
    connect(m_controller, &TimelineController::projectChanged, this, &TimeGraph::onProjectChanged);
    connect(m_controller, &TimelineController::compChanged, this, [this] {
        // A new composition makes the drag, the selected-key table, the cache strip and the hosted
        // expression editor all out of date, so each is reset or resynced before the repaint.
        cancelDrag();
        m_selectedKeyTimesValid = false;
        rebuildCachedRanges();
        syncExpressionEditor();
        layoutChildren();
        update();
    });
    connect(m_controller, &TimelineController::aboutToReset, this, &TimeGraph::resetState);
    connect(m_controller, &TimelineController::expressionEditChanged, this, &TimeGraph::syncExpressionEditor);
    connect(m_controller, &TimelineController::contextChanged, this, &TimeGraph::connectServices);

    // Single-shot timer that gathers bursts of cacheChanged reports into one strip rebuild.
    m_cacheStripTimer.setSingleShot(true);
    m_cacheStripTimer.setInterval(40);
    connect(&m_cacheStripTimer, &QTimer::timeout, this, [this] {
        rebuildCachedRanges();
        // Repaints only the cache strip band of the header.
        update(0, cacheStripTop, width(), cacheStripHeight);
    });
    m_autoscrollTimer.setInterval(30);

    // May do nothing when no session exists yet; contextChanged calls it again later.
    connectServices();
    rebuildCachedRanges();
}

TimeGraph::~TimeGraph() = default;

// --- Geometry

int TimeGraph::rowIndexAt(int y) const
{
    // Turns widget y into content y: with the scroll at 100, y = 60 becomes 60 + 100 - 52 = 108
    // for the controller's lookup.
    if (y < headerHeight)
        return -1;
    return m_controller->rowAtY(y + m_controller->scrollY() - headerHeight);
}

QRect TimeGraph::rowRect(int row) const
{
    const QList<TlRow>& rows = m_controller->rows();
    if (row < 0 || row >= rows.size())
        return {};
    const TlRow& r = rows.at(row);
    // The inverse of rowIndexAt: content y minus the scroll, plus the header.
    return QRect(0, r.y - m_controller->scrollY() + headerHeight, width(), r.height);
}

QRect TimeGraph::workAreaRect() const
{
    const model::Composition* composition = m_controller->comp();
    if (!composition)
        return {};
    const int x = qRound(m_controller->timeToX(composition->workArea.first));
    // A zero-length or reversed work area still draws as a 2-pixel band.
    const int width = std::max(2, qRound(m_controller->timeToX(composition->workArea.second)) - x);
    return QRect(x, workAreaTop, width, workAreaHeight);
}

void TimeGraph::layoutChildren()
{
    const bool graphOn = m_controller->comp() && m_controller->viewState().graphEditorVisible;
    m_graphEditor->setGeometry(0, headerHeight, width(), std::max(height() - headerHeight, 0));
    // True only when the editor's visibility disagrees with graphOn; a newly shown editor rebuilds
    // its content.
    if (m_graphEditor->isHidden() == graphOn) {
        if (graphOn) {
            m_graphEditor->show();
            m_graphEditor->rebuild();
        } else {
            m_graphEditor->hide();
        }
    }

    if (!m_expressionEditor)
        return;
    // Finds the row of the edited property's expression line; -1 when that row is collapsed or
    // gone.
    const int row = m_controller->rowIndex(m_editedProperty.layerId, m_editedProperty.path, TlRow::Expression);
    if (row < 0 || graphOn) {
        m_expressionEditor->hide();
        return;
    }
    // One pixel is left off the bottom so the row's separator line stays visible.
    const QRect rect = rowRect(row).adjusted(0, 0, 0, -1);
    m_expressionEditor->setGeometry(rect);
    // Reaching into the header it would cover the markers; it shows again once scrolled back into the rows.
    m_expressionEditor->setVisible(rect.top() >= 48 && rect.top() < height());
}

// --- Display caches

QList<QPair<qint64, qint64>> TimeGraph::mergeRuns(QList<QPair<qint64, qint64>> runs)
{
    // Sorting by first frame lets a single pass merge runs: (1,5), (6,9) and (3,4) become (1,9),
    // while (1,5) and (8,9) stay apart. An empty list gives an empty result.
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QPair<qint64, qint64>> merged;
    for (const auto& run : std::as_const(runs)) {
        // A gap of zero frames counts as touching, because runs hold inclusive last frames.
        if (!merged.isEmpty() && merged.last().second + 1 >= run.first)
            merged.last().second = std::max(merged.last().second, run.second);
        else
            merged.append(run);
    }
    return merged;
}

void TimeGraph::rebuildCachedRanges()
{
    // Cleared first, so an early return leaves the strip empty rather than stale.
    m_cachedRanges.clear();
    services::PreviewEngine* engine = m_controller->previewEngine();
    const model::Id comp = m_controller->compId();
    if (!engine || comp == 0)
        return;
    QList<QPair<qint64, qint64>> runs;
    // Joins the runs of all four resolution levels, so a frame cached at any level shows as
    // cached.
    for (services::Resolution level :
         {services::ResolutionFull, services::ResolutionHalf, services::ResolutionThird, services::ResolutionQuarter})
        runs += engine->cachedRanges(comp, level);
    m_cachedRanges = mergeRuns(std::move(runs));
}

QList<QRect> TimeGraph::cachedFrameRects() const
{
    const model::FrameRate rate = m_controller->frameRate();
    if (rate.numerator <= 0 || rate.denominator <= 0)
        return {};
    // Seconds per frame, from the rate's fraction: 30/1 gives 1/30 s.
    const double frame = double(rate.denominator) / double(rate.numerator);
    QList<QRect> rects;
    rects.reserve(m_cachedRanges.size());
    for (const auto& run : m_cachedRanges) {
        // Floors the left edge and ceils the right edge at the frame after the last, so at 30 fps
        // the run (0,29) spans 0 to 1.0 s. Each rect is at least one pixel wide.
        const int left = int(std::floor(m_controller->timeToX(double(run.first) * frame)));
        const int right = int(std::ceil(m_controller->timeToX(double(run.second + 1) * frame)));
        rects.append(QRect(left, cacheStripTop, std::max(right - left, 1), cacheStripHeight));
    }
    return rects;
}

QList<double> TimeGraph::selectedKeyTimes(const model::PropertyRef& ref) const
{
    // Rebuilds the whole property-to-times table on the first lookup after any invalidation; later
    // lookups reuse it.
    if (!m_selectedKeyTimesValid) {
        m_selectedKeyTimes.clear();
        if (model::Selection* selection = m_controller->selection()) {
            const QList<model::KeyRef> keys = selection->keyframes();
            for (const model::KeyRef& key : keys)
                m_selectedKeyTimes[key.propertyRef()].append(key.time);
            for (QList<double>& times : m_selectedKeyTimes)
                std::sort(times.begin(), times.end());
        }
        m_selectedKeyTimesValid = true;
    }
    // A property with no selected keys gets an empty list.
    return m_selectedKeyTimes.value(ref);
}

bool TimeGraph::isKeyTimeSelected(const model::PropertyRef& ref, double t) const
{
    const QList<double> times = selectedKeyTimes(ref);
    // Relies on the sorted times: the first time not below t - tolerance is the only candidate
    // that can lie within the window.
    const auto it = std::lower_bound(times.cbegin(), times.cend(), t - kKeyTimeTolerance);
    return it != times.cend() && *it <= t + kKeyTimeTolerance;
}

// --- Services and state

void TimeGraph::connectServices()
{
    // Connects once, and only after a session exists. A service missing at that point is not
    // connected later.
    if (m_servicesConnected || !m_controller->context().session)
        return;
    m_servicesConnected = true;
    if (services::PreviewEngine* engine = m_controller->previewEngine())
        connect(engine, &services::PreviewEngine::cacheChanged, this, [this](model::Id comp) {
            // Renders report frame by frame; the strip follows at most every 40 ms.
            if (comp == m_controller->compId() && !m_cacheStripTimer.isActive())
                m_cacheStripTimer.start();
        });
    if (services::FootageManager* footage = m_controller->footageManager())
        connect(footage, &services::FootageManager::waveformReady, this, &TimeGraph::onWaveformReady);
}

void TimeGraph::resetState()
{
    cancelDrag();
    if (m_expressionEditor) {
        m_expressionEditor->hide();
        // deleteLater lets an editor that is still handling its own event finish before it goes;
        // the guarded pointer is cleared at once.
        m_expressionEditor->deleteLater();
        m_expressionEditor.clear();
    }
    m_editedProperty = model::PropertyRef();
    m_waveforms.clear();
    m_waveformRequests.clear();
    m_requestRates.clear();
    m_cachedRanges.clear();
    m_selectedKeyTimesValid = false;
}

ExpressionEditor* TimeGraph::expressionEditor() const
{
    return m_expressionEditor;
}

void TimeGraph::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// --- Reactions

void TimeGraph::onProjectChanged()
{
    m_selectedKeyTimesValid = false;
    // Hands the repaint decision to the row repaint tracker, which also takes the header height it
    // must offset the rows by.
    m_rowRepaints.projectChanged(this, *m_controller, headerHeight);
}

void TimeGraph::onWaveformReady(model::Id item, int samplesPerBucket, const QList<media::AudioPeak>& peaks)
{
    // The peaks were read at the project's rate of the moment they were asked for, which may differ from today's.
    double rate = m_requestRates.value(item, 0.0);
    if (rate <= 0.0)
        rate = m_controller->snapshot()->settings.sampleRate;
    if (rate < 1.0)
        rate = 48000.0;
    Waveform& waveform = m_waveforms[item];
    waveform.peaks = peaks;
    // Buckets per second of layer time: 48000 / 1024 gives 46.875. A bucket size below 256 is
    // counted as 256.
    waveform.bucketsPerSecond = rate / double(std::max(256, samplesPerBucket));
    update();
}

} // namespace qv::ui
