// The time graph's paint event: rows, layer bars, keys, summary keys, expression text, waveforms, the ruler and the
// current-time indicator.
#include "model/composition.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "services/footage_manager.h"
#include "ui/kit/keyframe_glyphs.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"
#include "ui/timeline/expression_editor.h"
#include "ui/timeline/time_graph.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_painting.h"
#include "ui/timeline/timeline_row.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

QColor role(Theme::Role r)
{
    return Theme::color(r);
}

// The theme colour with its alpha replaced, so one role can be drawn as overlays of different
// strength.
QColor role(Theme::Role r, int alpha)
{
    QColor c = Theme::color(r);
    c.setAlpha(alpha);
    return c;
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// A label's colour, or the marker role for a marker without one.
QColor markerBarColor(int label)
{
    // An invalid label colour falls back to the marker role, and both are drawn at alpha 170 so
    // the bar stays translucent.
    const QColor c = Theme::labelColor(label);
    return withAlpha(c.isValid() ? c : role(Theme::marker), 170);
}

// The pen is one pixel wide with square caps and miter joins. Callers pair it with rectangles
// inset by half a pixel, so outlines fall on whole pixels and keep sharp corners with antialiasing
// off.
QPen edgePen(const QColor& color)
{
    QPen pen(color, 1.0);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

} // namespace

// Renders each glyph once per combination of in shape, out shape, selection and pixel ratio, and
// keeps it in a static cache shared by every caller. The cache is emptied whenever the theme
// switches between light and dark, so a glyph rendered for the other theme is never reused.
QPixmap TimeGraph::keyframeGlyph(int in, int out, bool selected, qreal dpr)
{
    static QHash<int, QPixmap> cache;
    static bool filledLight = false;
    const bool light = Theme::isLight();
    if (light != filledLight) {
        cache.clear();
        filledLight = light;
    }
    // Packs the arguments into one int: bit 0 is selection, out starts at bit 4, in at bit 8 and
    // the pixel ratio in hundredths at bit 12. For example, in 2, out 1, selected, ratio 1.5 gives
    // 1 | 16 | 512 | 150 << 12 = 614929.
    const int key = int(selected) | out << 4 | in << 8 | int(dpr * 100) << 12;
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, KeyframeGlyphs::keyframePixmap(in, out, selected, dpr, 11.0));
    return *it;
}

// Returns the major and minor ruler steps in frames. Major is the smallest candidate step at least
// 84 pixels wide. Minor is major divided by the first of 10, 5, 4 or 2 that divides it evenly and
// stays at least 6 pixels wide, or major itself when none does.
QPair<int, int> TimeGraph::tickSteps(double fps, double frameDuration, double pixelsPerSecond)
{
    // The rate is rounded to whole frames, so 29.97 gives 30, and it is at least 1, so the divisor
    // loop and the modulo never see zero.
    const int rate = std::max(1, int(std::lround(fps)));
    // Steps under a second divide it evenly, so every second gets a label and the frame labels repeat in the same
    // order each second (10 frames at 25 fps would label 10f, 20f, 05f, 15f and skip the second between).
    QList<int> candidates;
    // Collects every divisor of the rate by pairing d with rate / d up to the square root. For 25
    // this yields 1, 25, 5, 5, and the duplicate is removed after sorting.
    for (int d = 1; d * d <= rate; ++d) {
        if (rate % d == 0) {
            candidates.append(d);
            candidates.append(rate / d);
        }
    }
    // Steps longer than a second are whole multiples of a second, so major labels land on round
    // times.
    for (const int seconds : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600})
        candidates.append(rate * seconds);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const double frameWidth = frameDuration * pixelsPerSecond;
    // When even the largest candidate, one hour of frames, is narrower than 84 pixels, that
    // largest step is kept.
    int major = candidates.last();
    // At 25 fps, 0.04 s per frame and 100 px per second, a frame is 4 px wide. Step 5 is only 20
    // px, while step 25 is 100 px, so major is 25. Then 25 % 10 fails and 25 / 5 = 5 steps of 20
    // px pass, so minor is 5.
    for (const int step : candidates) {
        if (step * frameWidth >= 84.0) {
            major = step;
            break;
        }
    }
    int minor = major;
    for (const int d : {10, 5, 4, 2}) {
        if (major % d == 0 && major / d * frameWidth >= 6.0) {
            minor = major / d;
            break;
        }
    }
    return {major, minor};
}

// Without timecode, the label is the frame number padded to five digits, so 42 gives 00042. With
// timecode at 25 fps, frame 30 gives 05f, frame 50 gives 02s, frame 1500 gives 1:00s and frame
// 90000 gives 1:00:00.
QString TimeGraph::rulerLabel(qint64 frame, int fps, bool timecode)
{
    const QChar zero(u'0');
    if (!timecode)
        return QStringLiteral("%1").arg(frame, 5, 10, zero);
    fps = std::max(1, fps);
    const qint64 r = frame % fps;
    if (r != 0)
        return QStringLiteral("%1f").arg(r, 2, 10, zero);
    const qint64 s = frame / fps;
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
    if (s < 60)
        return QStringLiteral("%1s").arg(s, 2, 10, zero);
    return QStringLiteral("%1:%2s").arg(s / 60).arg(s % 60, 2, 10, zero);
}

// Without a composition, only the ruler background is filled. Rows and their overlays are painted
// only while the graph editor is hidden and the exposed area reaches below the header. The ruler
// is painted only when the exposed area reaches into the header. The current-time indicator comes
// last, over everything, running down the whole widget or only across the header when the graph
// editor is shown.
void TimeGraph::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setFont(Theme::uiFont());
    const QRect exposed = event->rect();
    p.fillRect(exposed, role(Theme::timelineRow));
    const model::Composition* comp = m_controller->comp();
    if (!comp) {
        p.fillRect(QRect(0, 0, width(), headerHeight), role(Theme::timelineRuler));
        return;
    }
    const bool graphEditorOn = m_controller->viewState().graphEditorVisible;
    if (!graphEditorOn && exposed.bottom() >= headerHeight) {
        p.save();
        const QRect rowsArea(0, headerHeight, width(), height() - headerHeight);
        // Clipped to both the rows area and the exposed rect, so row drawing never spills into the
        // ruler.
        p.setClipRect(rowsArea.intersected(exposed));
        paintRows(p, exposed);

        // Time past the composition's end is shaded with a translucent window colour.
        const int end = int(std::lround(m_controller->timeToX(comp->duration)));
        if (end < width())
            p.fillRect(QRect(end, headerHeight, width() - end, height() - headerHeight), role(Theme::window, 150));

        p.setRenderHint(QPainter::Antialiasing, false);
        const QList<TlRow>& rows = m_controller->rows();
        const QPen accentPen = edgePen(role(Theme::accent));
        // Outlines the row that would receive a dropped effect. The half-pixel inset keeps the
        // one-pixel pen inside the row.
        if (m_effectDropRow >= 0 && m_effectDropRow < rows.size()) {
            p.setPen(accentPen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(rowRect(m_effectDropRow)).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // The insertion line sits at the top of the first layer row whose layer index is at or
        // past the insert index, or below the last row when there is none. A short vertical tick
        // on it marks the drop time.
        if (m_dropInsertIndex >= 0) {
            int y = m_controller->totalHeight() - m_controller->scrollY() + headerHeight;
            for (const TlRow& row : rows) {
                if (row.kind == TlRow::Layer && row.layerIndex >= m_dropInsertIndex) {
                    y = row.y - m_controller->scrollY() + headerHeight;
                    break;
                }
            }
            p.fillRect(QRect(0, y - 1, width(), 2), role(Theme::accent));
            const int x = int(std::lround(m_controller->timeToX(m_dropTime)));
            p.fillRect(QRect(x - 1, y - 6, 3, 12), role(Theme::accent));
        }
        // The rubber band is normalized, so a drag in any direction gives a positive size.
        if (m_bandActive) {
            p.setPen(accentPen);
            p.setBrush(role(Theme::accent, 40));
            p.drawRect(QRectF(m_band.normalized()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        p.restore();
    }
    if (exposed.top() < headerHeight)
        paintRuler(p);

    const double x = m_controller->timeToX(m_controller->currentTime());
    // The indicator is kept while within 6 pixels outside the view, so its partly visible head is
    // still drawn at the edges.
    if (x >= -6.0 && x <= width() + 6.0)
        KeyframeGlyphs::paintCurrentTime(&p, x, 4.0, graphEditorOn ? double(headerHeight) : double(height()));
}

// Starts at the row under the first exposed y in content coordinates and stops at the first row
// whose top lies below the exposed area, so only visible rows are painted. Rows whose layer id no
// longer resolves in the composition are skipped.
void TimeGraph::paintRows(QPainter& p, const QRect& exposed)
{
    const QList<TlRow>& rows = m_controller->rows();
    const model::Composition* comp = m_controller->comp();
    if (rows.isEmpty() || !comp)
        return;
    const int scroll = m_controller->scrollY();
    // Converts the exposed top into content y by adding the scroll and removing the header. It is
    // clamped at 0 when the exposed area starts inside the header.
    const int firstY = std::max(0, exposed.top() + scroll - headerHeight);
    if (firstY >= m_controller->totalHeight())
        return;
    const int first = std::max(0, m_controller->rowAtY(firstY));

    const QColor panel = role(Theme::panel);
    const QColor rowColor = role(Theme::timelineRow);
    // Child rows use a 3:2 blend of the panel and row colours per channel. For example, panel red
    // 60 and row red 40 give (180 + 80) / 5 = 52.
    const QColor childBackground((3 * panel.red() + 2 * rowColor.red()) / 5,
                                 (3 * panel.green() + 2 * rowColor.green()) / 5,
                                 (3 * panel.blue() + 2 * rowColor.blue()) / 5);
    const QColor layerLine = role(Theme::border, 255);
    const QColor childLine = role(Theme::border, 110);

    for (int i = first; i < rows.size(); ++i) {
        const TlRow& row = rows.at(i);
        const int top = row.y - scroll + headerHeight;
        if (top > exposed.bottom())
            break;
        const model::Layer* layer = comp->layerById(row.layerId);
        if (!layer)
            continue;
        const QRect rect(0, top, width(), row.height);
        const bool layerRow = row.kind == TlRow::Layer;
        // Layer rows alternate by layer index rather than row index, so expanded children never
        // change the stripe of the layers after them.
        if (layerRow)
            p.fillRect(rect, role(row.layerIndex % 2 != 0 ? Theme::timelineRowAlt : Theme::timelineRow));
        else
            p.fillRect(rect, childBackground);
        // A one-pixel line on each row's bottom pixel: full-opacity border under layers, fainter
        // under child rows.
        p.fillRect(QRect(0, rect.bottom(), width(), 1), layerRow ? layerLine : childLine);

        switch (row.kind) {
        case TlRow::Layer:
            paintLayerBar(p, row, *layer, rect);
            // Only collapsed layers and groups show summary dots, standing in for the keys hidden
            // beneath them.
            if (!row.expanded)
                paintSummaryKeys(p, row, *layer, rect);
            break;
        case TlRow::Group:
            if (!row.expanded)
                paintSummaryKeys(p, row, *layer, rect);
            break;
        case TlRow::PropertyRow:
            paintKeyframes(p, row, rect);
            break;
        case TlRow::Expression:
            paintExpressionRow(p, row, rect);
            break;
        case TlRow::Waveform:
            paintWaveform(p, row, *layer, rect);
            break;
        default:
            break;
        }
    }
}

// Painted in order: a hatched band for the source extent when it reaches past the trimmed in and
// out span, the layer bar with its highlight, outline and state stripes, and then the layer's
// markers.
void TimeGraph::paintLayerBar(QPainter& p, const TlRow& row, const model::Layer& layer, const QRect& rect)
{
    Q_UNUSED(row);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int top = rect.top();
    const model::Selection* selection = m_controller->selection();
    const bool selected = selection && selection->isLayerSelected(layer.id);
    const QColor bar = Timeline::layerBarColor(layer.label, selected);
    const double inX = m_controller->timeToX(layer.in);
    const double outX = m_controller->timeToX(layer.out);

    const double sourceDuration = m_controller->snapshot().layerSourceDuration(layer);
    // Skipped when time remap is on or the source has no positive duration. The source ends are
    // mapped to comp time and ordered with min and max, whichever way the mapping runs. The band
    // is drawn only when it extends more than half a pixel past the bar.
    if (sourceDuration > 0.0 && !layer.timeRemapEnabled) {
        const double s0 = layer.toCompTime(0.0);
        const double s1 = layer.toCompTime(sourceDuration);
        const double l = m_controller->timeToX(std::min(s0, s1));
        const double m = m_controller->timeToX(std::max(s0, s1));
        if (l < inX - 0.5 || m > outX + 0.5) {
            const int left = int(std::lround(l));
            // The band is 12 px tall starting at top + 5, so it sits inside the 16 px bar that
            // starts at top + 3, and it is at least 1 px wide.
            const QRect extent(left, top + 5, std::max(int(std::lround(m)) - left, 1), 12);
            p.fillRect(extent, withAlpha(bar, 60));
            p.fillRect(extent, QBrush(withAlpha(bar, 150), Qt::BDiagPattern));
        }
    }

    const int left = int(std::lround(inX));
    // The bar is at least 2 px wide, so a zero-length layer stays visible. It is painted only if
    // it overlaps the widget horizontally.
    const QRect b(left, top + 3, std::max(int(std::lround(outX)) - left, 2), 16);
    if (b.right() >= 0 && b.left() <= width()) {
        // Layers with video switched off are dimmed, except audio layers.
        const bool dimmed = !layer.switches.video && layer.type != model::LayerTypeAudio;
        p.fillRect(b, dimmed ? withAlpha(bar, 120) : bar);
        p.fillRect(QRect(b.left(), b.top(), b.width(), 1), withAlpha(bar.lighter(150), 200));
        p.setPen(edgePen(Timeline::layerBarEdgeColor(layer.label, selected)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(b).adjusted(0.5, 0.5, -0.5, -0.5));
        // The stripe is 2 px high, sitting just above the bottom edge. A negative stretch paints
        // an error hatch and time remap an accent fill; when both apply, the accent is painted
        // over the hatch.
        const QRect stripe(b.left() + 1, b.bottom() - 3, b.width() - 2, 2);
        if (layer.stretch < 0.0)
            p.fillRect(stripe, QBrush(role(Theme::error), Qt::Dense4Pattern));
        if (layer.timeRemapEnabled)
            p.fillRect(stripe, role(Theme::accent, 200));
    }

    const double pps = m_controller->pixelsPerSecond();
    for (const model::Marker& marker : layer.markers) {
        const double x = m_controller->timeToX(marker.time);
        // Markers more than 8 px outside the view are skipped. A marker with a duration also gets
        // a bar pps × duration pixels long.
        if (x < -8.0 || x > width() + 8.0)
            continue;
        if (marker.duration > 0.0)
            p.fillRect(QRectF(x, top + 1, pps * marker.duration, 3), markerBarColor(marker.label));
        KeyframeGlyphs::paintMarker(&p, QPointF(x, top + 11), Theme::labelColor(marker.label));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Draws a faint line at the row's middle from the first key to the last, then one cached glyph per
// key. Keys are found by binary search from the time at x = -8, so the list must be sorted by t.
// Drawing stops past x = width + 8, which leaves room for glyphs cut off at either edge.
void TimeGraph::paintKeyframes(QPainter& p, const TlRow& row, const QRect& rect)
{
    if (!row.property || row.property->keyframes.isEmpty())
        return;
    const QList<model::Keyframe>& keys = row.property->keyframes;
    const double t0 = m_controller->xToTime(-8.0);
    const double t1 = m_controller->xToTime(width() + 8.0);
    const auto first = std::lower_bound(keys.cbegin(), keys.cend(), t0,
                                        [](const model::Keyframe& key, double t) { return key.t < t; });
    const double middle = rect.height() * 0.5 + rect.top();

    if (keys.size() > 1) {
        // Both ends of the connecting line are clamped to just outside the widget, so a long key
        // span never gives a huge rect.
        const double from = std::max(m_controller->timeToX(keys.first().t), -2.0);
        const double to = std::min(m_controller->timeToX(keys.last().t), width() + 2.0);
        if (to > from)
            p.fillRect(QRectF(from, std::floor(middle), to - from, 1.0), role(Theme::keyframe, 60));
    }

    const model::PropertyRef ref = m_controller->rowRef(row);
    // Most rows have no selected key; skip the per-key lookups then.
    const bool anySelected = !selectedKeyTimes(ref).isEmpty();
    // The pixel ratio falls back to 1 when the painter has no device.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    for (auto it = first; it != keys.cend() && it->t <= t1; ++it) {
        const bool selected = anySelected && isKeyTimeSelected(ref, it->t);
        const QPixmap glyph = keyframeGlyph(Timeline::inKeyGlyph(*it), Timeline::outKeyGlyph(*it), selected, dpr);
        // The glyph's width is in device pixels, so dividing by dpr gives the logical half-width
        // used to centre it.
        const double half = glyph.width() / dpr * 0.5;
        const double x = m_controller->timeToX(it->t);
        // Whole device pixels, so the pre-rendered glyph is never resampled.
        p.drawPixmap(QPointF(std::round((x - half) * dpr) / dpr, std::round((middle - half) * dpr) / dpr), glyph);
    }
}

// Draws a dot for each summarised key time, which must be ascending for lower_bound to work. A dot
// closer than 1.5 px to the last drawn one is skipped. With keys at x = 100, 101 and 102, only 100
// and 102 are drawn.
void TimeGraph::paintSummaryKeys(QPainter& p, const TlRow& row, const model::Layer& layer, const QRect& rect)
{
    const QList<double> times = m_controller->summaryKeyTimes(layer, row.path);
    if (times.isEmpty())
        return;
    const double from = m_controller->xToTime(-4.0);
    const double to = m_controller->xToTime(width() + 4.0);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(role(Theme::window, 200), 1.0));
    p.setBrush(role(Theme::keyframe));
    double last = -100.0;
    for (auto it = std::lower_bound(times.cbegin(), times.cend(), from); it != times.cend() && *it <= to; ++it) {
        const double x = m_controller->timeToX(*it);
        if (std::abs(x - last) < 1.5)
            continue;
        last = x;
        // Rounding x and adding 0.5 puts the dot's centre in the middle of a pixel.
        p.drawEllipse(QPointF(std::round(x) + 0.5, rect.top() + 11.5), 2.5, 2.5);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Shows the expression as one elided monospace line. Nothing is drawn while the expression editor
// is open on this same property. The text colour marks a disabled expression, one with an error,
// or a normal one.
void TimeGraph::paintExpressionRow(QPainter& p, const TlRow& row, const QRect& rect)
{
    if (!row.property)
        return;
    const model::PropertyRef ref = m_controller->rowRef(row);
    if (m_expressionEditor && m_editedProperty == ref)
        return;
    const QFont uiFont = Theme::uiFont();
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Takes the UI font's point size, or 9 points when that font's size is set in pixels and
    // pointSizeF reports no size.
    font.setPointSizeF(uiFont.pointSizeF() > 0 ? uiFont.pointSizeF() : 9.0);
    p.setFont(font);

    const model::Property& property = *row.property;
    if (!property.expressionEnabled)
        p.setPen(role(Theme::textDisabled));
    else if (m_controller->expressionError(ref).isEmpty())
        p.setPen(role(Theme::text));
    else
        p.setPen(role(Theme::warning));
    QString text = property.expression;
    // The CR LF pair is replaced first, so it becomes one two-space gap instead of two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    text.replace(QChar(u'\n'), QStringLiteral("  "));
    text.replace(QChar(u'\r'), QStringLiteral("  "));
    // The 16 px taken off matches the 8 px margins on each side of the text rect.
    text = QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(rect.width() - 16, 0));
    p.drawText(rect.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    p.setFont(uiFont);
}

// Without audio footage, the row shows a hint. Otherwise peaks are requested once per item, a
// tinted band covers the layer's visible in to out span, and until usable peaks are cached only a
// centre line is drawn. Once they are, each pixel column maps to a range of layer time and then of
// buckets, whose highest max and lowest min form a vertical bar.
void TimeGraph::paintWaveform(QPainter& p, const TlRow& row, const model::Layer& layer, const QRect& rect)
{
    Q_UNUSED(row);
    const model::ProjectSnapshot& snapshot = m_controller->snapshot();
    const model::Item* item = snapshot.itemById(layer.source);
    if (!item || item->type != model::ItemTypeFootage || !item->footage.hasAudio) {
        p.setPen(role(Theme::textDisabled));
        p.drawText(rect.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tr("No waveform"));
        return;
    }
    // The request set stops a new request on every paint. An item is only marked when a footage
    // manager exists, so without one it is tried again on a later paint.
    if (!m_waveformRequests.contains(item->id)) {
        if (services::FootageManager* footage = m_controller->footageManager()) {
            m_waveformRequests.insert(item->id);
            const int rate = snapshot->settings.sampleRate;
            // The request rate is recorded per item, with 48000 used when the project's sample
            // rate is below 1.
            m_requestRates.insert(item->id, rate < 1 ? 48000.0 : double(rate));
            footage->requestWaveform(item->id, 512);
        }
    }

    const double b = std::max(m_controller->timeToX(layer.in), 0.0);
    const double c = std::min(m_controller->timeToX(layer.out), double(width()));
    const double f = std::max(c - b, 0.0);
    const int top = rect.top();
    p.fillRect(QRectF(b, top + 2, f, rect.height() - 4), withAlpha(Timeline::layerBarColor(layer.label, false), 70));
    // g is the row's centre line and e the half height less a 3 px margin, which scales peaks of
    // ±1.
    const double g = rect.height() * 0.5 + top;
    const double e = rect.height() * 0.5 - 3.0;

    // Peaks without their time scale cannot be placed; they count as not delivered.
    const auto cached = m_waveforms.constFind(item->id);
    if (cached == m_waveforms.cend() || cached->peaks.isEmpty() || !(cached->bucketsPerSecond > 0.0)) {
        p.fillRect(QRectF(b, g, f, 1.0), role(Theme::textDim));
        return;
    }
    const QList<media::AudioPeak>& peaks = cached->peaks;
    const qsizetype count = peaks.size();
    const double perSecond = cached->bucketsPerSecond;
    const QColor color = Timeline::layerBarColor(layer.label, true);
    const int firstColumn = int(b);
    const int endColumn = int(c);
    // With 100 buckets per second, a column spanning layer times 1.234 to 1.246 s gives start 123
    // and end 125, so buckets 123 and 124 are read.
    for (int h = firstColumn; h < endColumn; ++h) {
        const double m = layer.toLayerTime(m_controller->xToTime(h));
        const double n = layer.toLayerTime(m_controller->xToTime(h + 1));
        const qint64 start = qint64(std::floor(std::min(m, n) * perSecond));
        const qint64 end = qint64(std::ceil(std::max(m, n) * perSecond));
        // Columns that lie wholly before bucket 0 or past the last bucket stay blank.
        if (end < 0 || start >= count)
            continue;
        const qint64 i = std::max<qint64>(start, 0);
        // At least one bucket is read per column, even when zoomed in so far that a column falls
        // inside a single bucket.
        const qint64 stop = std::min<qint64>(std::max(end, i + 1), count);
        float hi = 0.0f;
        float lo = 0.0f;
        for (qint64 k = i; k < stop; ++k) {
            hi = std::max(hi, peaks[k].max);
            lo = std::min(lo, peaks[k].min);
        }
        // hi and lo start at 0, so each bar always touches the centre line; both are clamped to
        // the ±1 range.
        hi = std::clamp(hi, 0.0f, 1.0f);
        lo = std::clamp(lo, -1.0f, 0.0f);
        const double y0 = g - e * hi;
        const double y1 = g - e * lo;
        p.fillRect(QRectF(h, y0, 1.0, std::max(y1 - y0, 1.0)), color);
    }
}

// Paints the header bands from top to bottom: ticks and labels, the work area with its handles,
// the cached-frame strip, composition markers with the first line of their comments, and finally a
// bottom border.
void TimeGraph::paintRuler(QPainter& p)
{
    const int w = width();
    p.fillRect(QRect(0, 0, w, headerHeight), role(Theme::timelineRuler));
    const model::Composition* comp = m_controller->comp();
    if (!comp)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);

    const model::FrameRate rate = m_controller->frameRate();
    const double frameDuration = m_controller->frameDuration();
    const int fps = std::max(1, int(std::lround(rate.fps())));
    const auto [major, minor] = tickSteps(rate.fps(), frameDuration, m_controller->pixelsPerSecond());
    // The start timecode in frames, added to each frame so labels show timecode-relative frame
    // numbers.
    const qint64 offset = std::llround(comp->startTimecode / frameDuration);
    // Ticks follow the labelled frame numbers, so a start timecode between steps does not shift the labels off them.
    const auto stepRemainder = [offset](qint64 frame, int step) {
        // C++ % keeps the dividend's sign; adding step maps a negative remainder into 0 to step -
        // 1, so frame -3 with step 5 gives 2.
        const qint64 r = (frame + offset) % step;
        return r < 0 ? r + step : r;
    };
    // The first visible frame is snapped back to a minor tick; if that goes below 0, it moves
    // forward one step.
    qint64 first = std::max<qint64>(0, qint64(std::floor(m_controller->xToTime(0) / frameDuration)));
    first -= stepRemainder(first, minor);
    if (first < 0)
        first += minor;
    // Ticks stop at the composition's end or at the right edge, whichever comes first.
    const qint64 last = qint64(std::ceil(std::min(comp->duration, m_controller->xToTime(w)) / frameDuration));
    const UiState* ui = m_controller->context().uiState;
    // Timecode labels are the default when there is no UI state.
    const bool timecode = !ui || ui->showTimecode();
    const QColor minorColor = role(Theme::textDim, 130);
    const QColor majorColor = role(Theme::textDim);
    p.setFont(Theme::smallFont());
    p.setPen(role(Theme::text));
    for (qint64 frame = first; frame <= last; frame += minor) {
        const int x = int(std::lround(m_controller->timeToX(double(frame) * rate.denominator / rate.numerator)));
        // Only frames whose labelled number falls on a major step get the tall tick and a label;
        // the rest get a short tick.
        if (stepRemainder(frame, major) != 0) {
            p.fillRect(QRect(x, 17, 1, 5), minorColor);
            continue;
        }
        p.fillRect(QRect(x, 10, 1, 12), majorColor);
        p.drawText(QRect(x + 4, 0, 80, 14), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   rulerLabel(frame + offset, fps, timecode));
    }
    p.setFont(Theme::uiFont());

    // The work area track is shaded across the full width, with the set area and its two 5 px
    // handles painted over it.
    p.fillRect(QRect(0, workAreaTop, w, workAreaHeight), role(Theme::window, 160));
    const QRect area = workAreaRect();
    if (!area.isNull()) {
        const QColor workArea = role(Theme::workArea);
        p.fillRect(area, workArea);
        const QColor handle = workArea.lighter(150);
        p.fillRect(QRect(area.left(), workAreaTop, 5, workAreaHeight), handle);
        p.fillRect(QRect(area.right() - 4, workAreaTop, 5, workAreaHeight), handle);
    }

    p.fillRect(QRect(0, cacheStripTop, w, cacheStripHeight), role(Theme::window, 200));
    const QColor cached = role(Theme::cachedFrames);
    for (const QRect& r : cachedFrameRects())
        p.fillRect(r, cached);

    const double pps = m_controller->pixelsPerSecond();
    for (const model::Marker& marker : comp->markers) {
        const double x = m_controller->timeToX(marker.time);
        // 40 px of slack is allowed on the left, so a marker just off the left edge still shows
        // its comment, which starts 7 px to its right.
        if (x < -40.0 || x > w + 8.0)
            continue;
        if (marker.duration > 0.0)
            p.fillRect(QRectF(x, 44, pps * marker.duration, 3), markerBarColor(marker.label));
        KeyframeGlyphs::paintMarker(&p, QPointF(x, 50), Theme::labelColor(marker.label));
        if (!marker.comment.isEmpty()) {
            const QFont small = Theme::smallFont();
            p.setFont(small);
            p.setPen(role(Theme::text));
            const QString& comment = marker.comment;
            // Only a comment's first line is shown, elided to 118 px inside its 120 px box.
            const auto lineEnd =
                std::find_if(comment.cbegin(), comment.cend(), [](QChar ch) { return ch == u'\n' || ch == u'\r'; });
            const QString line = comment.left(lineEnd - comment.cbegin());
            p.drawText(QRectF(x + 7, 38, 120, 12), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetrics(small).elidedText(line, Qt::ElideRight, 118));
            p.setFont(Theme::uiFont());
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, headerHeight - 1, w, 1), role(Theme::border));
}

} // namespace qv::ui
