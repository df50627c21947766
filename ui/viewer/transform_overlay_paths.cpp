// The motion paths of the transform overlay: keyframed positions drawn in the layer's parent space, their keys and
// spatial tangents, and the edits on them.
#include "ui/viewer/transform_overlay.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/viewer/transform_overlay_cache_p.h"
#include "ui/viewer/viewer_scene.h"

#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qv::ui {

namespace {

// Widget pixels; withinReach takes Euclidean distance and includes the limit.
constexpr double kGrabReach = 7.0;
// However long the composition, a path gets at most twice this many dots.
constexpr qint64 kDotSteps = 600;

const QString& positionPath()
{
    // Built once; it is the property path in every KeyRef this file makes for position keys.
    static const QString path = QStringLiteral("transform.position");
    return path;
}

bool isZeroTangent(const QPointF& p)
{
    // Exact comparison: a tangent of (0, 1e-12) counts as present and is drawn.
    return p.x() == 0.0 && p.y() == 0.0;
}

double tangentLength(const QPointF& p)
{
    return std::hypot(p.x(), p.y());
}

bool withinReach(const QPointF& a, const QPointF& b)
{
    return tangentLength(a - b) <= kGrabReach;
}

// The position property when it is one keyframed point; null for a separated or unanimated position.
const model::Property* keyedPosition(const model::Layer& layer)
{
    if (layer.separated)
        return nullptr;
    // A missing property and one with no keyframes are both treated as unanimated.
    const model::Property* position = model::findProperty(layer.transform, u"position");
    return position && !position->keyframes.isEmpty() ? position : nullptr;
}

// One dot of a path, antialiased once: blitting it is far cheaper than filling hundreds of tiny ellipses per paint.
constexpr double kDotCentre = 2.5;

const QImage& dotSprite(const QColor& color)
{
    // One sprite shared by every caller, rebuilt only when the requested colour differs from the
    // last one: alternating two colours would redraw it on each call.
    static QImage sprite;
    static QRgb madeFor = 0;
    if (sprite.isNull() || madeFor != color.rgba()) {
        sprite = QImage(5, 5, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter painter(&sprite);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Radius 1.3 around the centre of a 5 x 5 image, so blitting at round(p - 2.5) puts the
        // dot within half a pixel of p.
        painter.drawEllipse(QPointF(kDotCentre, kDotCentre), 1.3, 1.3);
        madeFor = color.rgba();
    }
    return sprite;
}

// A tangent's end: a circle in the path's colour filled bright, antialiased once per colour pair.
constexpr double kHandleCentre = 4.5;
// How far a path's drawing reaches past its control points, tangent ends and dots: the rim, a key square, a tangent
// end's sprite, each with a pixel to spare.
constexpr int kPaintReach = 7;

const QImage& handleSprite(const QColor& line, const QColor& fill)
{
    static QHash<quint64, QImage> sprites;
    // Line colour in the high 32 bits, fill in the low 32 bits.
    const quint64 key = (quint64(line.rgba()) << 32) | fill.rgba();
    auto it = sprites.find(key);
    if (it == sprites.end()) {
        QImage sprite(9, 9, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter painter(&sprite);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(ViewerScene::handlePen(line, 1.0));
        painter.setBrush(fill);
        painter.drawEllipse(QPointF(kHandleCentre, kHandleCentre), 3.0, 3.0);
        painter.end();
        // Label colours and themes are few; the cache stays small.
        if (sprites.size() > 64)
            sprites.clear();
        it = sprites.insert(key, sprite);
    }
    // The returned reference lives until the next insertion or clear of the hash.
    return *it;
}

// One layer's path; the layer is alive as long as the context holds its project state.
TransformOverlay::MotionPath buildMotionPath(const model::EvalContext& context, const MotionPathInputs::Layer& input,
                                             const QTransform& compToWidget, bool withDots)
{
    using MotionPath = TransformOverlay::MotionPath;
    using MotionKey = TransformOverlay::MotionKey;
    // When the layer is gone, the path carries only its id, transform and colour, with no keys,
    // curve or dots.
    const std::shared_ptr<const model::Layer> layer = input.source.lock();
    const model::Property* position = layer ? keyedPosition(*layer) : nullptr;
    MotionPath path;
    path.layerId = input.layerId;
    // QTransform applies the left factor first: parent space to composition, then composition to
    // widget.
    path.transform = input.parentToComp * compToWidget;
    path.color = QColor::fromRgba(input.color);
    if (!position)
        return path;
    const QList<model::Keyframe>& keys = position->keyframes;
    const int count = int(keys.size());
    // keyedPosition guarantees at least one key, so count - 1 is a valid bound; a stale window is
    // pulled inside it, e.g. first 5 and last 7 with 3 keys give 2..2.
    const int first = std::clamp(input.first, 0, count - 1);
    const int last = std::clamp(input.last, first, count - 1);
    // The curve comes from the whole property; the window limits only the keys and dots shown.
    path.path = path.transform.map(position->motionPath());
    path.keys.reserve(last - first + 1);
    for (int i = first; i <= last; ++i) {
        const model::Keyframe& key = keys.at(i);
        const QPointF value = key.v.toPointF();
        MotionKey shown;
        shown.keyIndex = i;
        shown.time = key.t;
        shown.position = path.transform.map(value);
        // ti and to are offsets from the key's value in parent space, so each handle's end is
        // value plus offset, mapped.
        shown.inHandle = path.transform.map(value + key.ti);
        shown.outHandle = path.transform.map(value + key.to);
        // The first key never shows an in tangent and the last never an out tangent, whatever they
        // store.
        shown.hasIn = i > 0 && !isZeroTangent(key.ti);
        shown.hasOut = i < count - 1 && !isZeroTangent(key.to);
        path.keys.append(shown);
    }

    const model::FrameRate rate = context.composition->frameRate;
    if (withDots && rate.numerator > 0 && rate.denominator > 0) {
        const double num = rate.numerator;
        const double den = rate.denominator;
        // The 1e-6 absorbs rounding: at 24/1, t = 10/24 gives 9.9999… and would floor to frame 9
        // without it.
        const auto frameOf = [&](double t) { return qint64(std::floor(num * t / den + 1e-6)); };
        const qint64 firstFrame = frameOf(keys.at(first).t);
        const qint64 lastFrame = frameOf(keys.at(last).t);
        // A span of 1199 frames gives step 1 and 1200 dots; 1200 frames give step 2 and 601 dots,
        // so a path stays near 1200 dots.
        const qint64 step = std::max<qint64>(1, (lastFrame - firstFrame) / kDotSteps);
        path.dots.reserve(int((lastFrame - firstFrame) / step + 1));
        for (qint64 u = firstFrame; u <= lastFrame; u += step)
            path.dots.append(path.transform.map(position->valueAtTime(double(u) * den / num).toPointF()));
    }
    return path;
}

} // namespace

QList<TransformOverlay::MotionPath> TransformOverlay::motionPaths(const model::EvalContext& context,
                                                                  bool withDots) const
{
    // Builds every path afresh, neither reading nor filling the cache.
    QList<MotionPath> paths;
    const MotionPathInputs inputs = motionPathInputs(context);
    for (const MotionPathInputs::Layer& input : inputs.layers)
        paths.append(buildMotionPath(context, input, inputs.compToWidget, withDots));
    return paths;
}

TransformOverlay::TransformHit TransformOverlay::hitMotionPath(const model::EvalContext& context, QPointF point) const
{
    if (!context.composition)
        return {};
    // Hit testing needs only keys and tangents, so no dots are asked for; the cached paths serve
    // when the inputs match.
    for (const MotionPath& path : currentMotionPaths(context, false)) {
        const model::Layer* layer = context.composition->layerById(path.layerId);
        // Locked layers are skipped here but their paths are still painted.
        if (!layer || layer->switches.locked)
            continue;
        // Tangents first: a handle lying on its key is still the handle.
        for (const MotionKey& key : path.keys) {
            if (key.hasOut && withinReach(key.outHandle, point))
                return {HitTangent, path.layerId, -1, key.keyIndex, true};
            if (key.hasIn && withinReach(key.inHandle, point))
                return {HitTangent, path.layerId, -1, key.keyIndex, false};
        }
        for (const MotionKey& key : path.keys) {
            if (withinReach(key.position, point))
                return {HitMotionKey, path.layerId, -1, key.keyIndex, false};
        }
    }
    return {};
}

void TransformOverlay::pressMotionPath(const model::EvalContext& context, const TransformHit& hit,
                                       Qt::KeyboardModifiers modifiers)
{
    // The caller must have a composition; the layer and key are looked up again so that a hit from
    // an older state is checked against the current one.
    const model::Layer* layer = context.composition->layerById(hit.layerId);
    const model::Property* position = layer ? keyedPosition(*layer) : nullptr;
    // A hit that no longer names an existing key leaves the tool idle.
    if (!position || hit.keyIndex < 0 || hit.keyIndex >= position->keyframes.size()) {
        m_dragMode = 0;
        return;
    }
    const model::Keyframe& key = position->keyframes.at(hit.keyIndex);
    // Taken from the scene at the press rather than from a cached path, so the inverse matches the
    // current parent transform.
    const QTransform toWidget = m_scene->parentToComp(context, *layer) * m_scene->compToWidget();
    m_keyLayerId = hit.layerId;
    m_keyTime = key.t;
    m_tangentIsOut = hit.tangentIsOut;
    bool invertible = false;
    const QTransform inverse = toWidget.inverted(&invertible);
    // A transform that cannot be inverted falls back to the identity, so later drags use widget
    // points unchanged.
    m_parentToWidgetInverse = invertible ? inverse : QTransform();

    const model::KeyRef ref{m_scene->activeCompId(), hit.layerId, positionPath(), key.t};
    const QPointF value = key.v.toPointF();
    QPointF grabbed = value;
    if (hit.kind == HitMotionKey) {
        // Ctrl-click returns before the drag mode and grab offset are set, so no key drag starts
        // from it.
        if (modifiers & Qt::ControlModifier) {
            // Linear keys become auto-Bezier; anything else goes back to linear.
            const bool makeAuto = isZeroTangent(key.ti) && isZeroTangent(key.to) && !key.spatialAuto;
            if (model::Project* project = m_scene->project())
                project->setKeySpatialTangents(ref, QPointF(), QPointF(), makeAuto);
            return;
        }
        if (model::Selection* selection = m_scene->selection())
            selection->selectKeyframe(ref, modifiers & Qt::ShiftModifier);
    } else {
        // A tangent drag grabs the handle's end, the key's value plus that offset.
        grabbed = value + (hit.tangentIsOut ? key.to : key.ti);
    }
    // Keeps the grabbed point at its press distance from the pointer, so it does not jump under
    // the cursor when the drag starts.
    m_grabOffset = m_pressPoint - toWidget.map(grabbed);
    // HitMotionKey and HitTangent are 7 and 8, the same numbers as the key-move and tangent-drag
    // modes.
    m_dragMode = hit.kind;
}

void TransformOverlay::editMotionPath(QPointF point, Qt::KeyboardModifiers modifiers)
{
    model::Project* project = m_scene->project();
    if (!project)
        return;
    // The pointer, minus the grab offset, taken back to parent space: the new key value or handle
    // end.
    const QPointF p = m_parentToWidgetInverse.map(point - m_grabOffset);
    const model::Id comp = m_scene->activeCompId();
    if (m_dragMode == HitMotionKey) {
        // The key moves in space; its time stays.
        project->setValueAtTime({comp, m_keyLayerId, positionPath()}, m_keyTime, p);
        return;
    }
    // Each step's edit changes the project, so the key is found again by its saved time in a fresh
    // context.
    const model::EvalContext context = m_scene->currentContext();
    const model::Layer* layer = context.composition ? context.composition->layerById(m_keyLayerId) : nullptr;
    const model::Property* position = layer ? keyedPosition(*layer) : nullptr;
    const int index = position ? position->keyIndexAt(m_keyTime) : -1;
    if (index < 0)
        return;
    const model::Keyframe& key = position->keyframes.at(index);
    // The new tangent is the handle end's offset from the key's value.
    const QPointF dragged = p - key.v.toPointF();
    QPointF in = key.ti;
    QPointF out = key.to;
    QPointF& own = m_tangentIsOut ? out : in;
    QPointF& other = m_tangentIsOut ? in : out;
    own = dragged;
    // The opposite tangent stays collinear and keeps its own length; Alt breaks the pair.
    const double draggedLength = tangentLength(dragged);
    if (!(modifiers & Qt::AltModifier) && !isZeroTangent(other) && draggedLength > 1e-9)
        other = -dragged * (tangentLength(other) / draggedLength);
    // A dragged tangent turns the key's auto flag off.
    project->setKeySpatialTangents({comp, m_keyLayerId, positionPath(), m_keyTime}, in, out, false);
}

MotionPathInputs TransformOverlay::motionPathInputs(const model::EvalContext& context) const
{
    MotionPathInputs inputs;
    inputs.snapshot = context.snapshot;
    inputs.snapshotAddress = context.snapshot.get();
    inputs.composition = context.composition;
    inputs.compToWidget = m_scene->compToWidget();
    inputs.viewerKind = m_scene->viewerKind;
    const model::Selection* selection = m_scene->selection();
    // Any other viewer kind, no composition or no selection give no layers, but the view fields
    // are still set so sameView can compare them; the frame rate stays default then.
    if (!context.composition || m_scene->viewerKind != 0 || !selection)
        return inputs;
    const model::Composition& comp = *context.composition;
    inputs.frameRate = comp.frameRate;
    for (const model::Id id : selection->layers()) {
        const int index = comp.layerIndex(id);
        // The layer's shared pointer is held so that the weak pointer in the input can tell when
        // it has been freed.
        const std::shared_ptr<const model::Layer> layer = index >= 0 ? comp.layers.at(index) : nullptr;
        const model::Property* position = layer ? keyedPosition(*layer) : nullptr;
        if (!position)
            continue;
        MotionPathInputs::Layer input;
        input.layerId = id;
        input.source = layer;
        input.sourceAddress = layer.get();
        input.parentToComp = m_scene->parentToComp(context, *layer);
        input.color = m_scene->layerColor(context, *layer).rgba();
        input.last = int(position->keyframes.size()) - 1;
        if (const int n = m_scene->motionPathKeyframes; n >= 1) {
            // A negative nearest index is treated as key 0; with n = 2, the nearest key 4 and 10
            // keys, keys 2..6 are shown.
            const int current = std::max(0, position->nearestKeyIndex(context.time));
            input.first = std::max(0, current - n);
            input.last = std::min(current + n, input.last);
        }
        inputs.layers.append(input);
    }
    return inputs;
}

const QList<TransformOverlay::MotionPath>& TransformOverlay::currentMotionPaths(const model::EvalContext& context,
                                                                                bool withDots) const
{
    MotionPathCache& cache = *m_pathCache;
    MotionPathInputs inputs = motionPathInputs(context);
    // Paths built with dots can serve a request without them, but not the other way round.
    const bool keptHaveDots = cache.built && (cache.withDots || !withDots);
    if (keptHaveDots && cache.inputs.sameAs(inputs))
        return cache.paths;
    // A layer an edit did not touch keeps its path: one key moved rebuilds one path, not all of them.
    const bool keep = keptHaveDots && cache.inputs.sameView(inputs);
    // Paths once built with dots keep them, so that the paint after a hover need not build them again.
    const bool dots = withDots || (cache.built && cache.withDots);
    QList<MotionPath> paths;
    paths.reserve(inputs.layers.size());
    for (qsizetype i = 0; i < inputs.layers.size(); ++i) {
        const MotionPathInputs::Layer& input = inputs.layers.at(i);
        qsizetype kept = -1;
        // The first cached input equal to this one is reused.
        for (qsizetype j = 0; keep && kept < 0 && j < cache.inputs.layers.size(); ++j) {
            if (cache.inputs.layers.at(j).sameAs(input))
                kept = j;
        }
        paths.append(kept >= 0 ? cache.paths.at(kept) : buildMotionPath(context, input, inputs.compToWidget, dots));
    }
    cache.paths = std::move(paths);
    cache.inputs = std::move(inputs);
    cache.withDots = dots;
    cache.built = true;
    // Any rebuild, even a partial one, marks the painted image as stale.
    cache.painted = false;
    return cache.paths;
}

void TransformOverlay::paintMotionPaths(QPainter* painter, const model::EvalContext& context) const
{
    // Asks for dots, so that after a paint the cache holds them and hover tests reuse the same
    // paths.
    const QList<MotionPath>& paths = currentMotionPaths(context, true);
    MotionPathCache& cache = *m_pathCache;
    if (paths.isEmpty())
        return;
    // The image stands in for vector drawing only where it lands on whole device pixels unscaled.
    const QTransform world = painter->worldTransform();
    const QPaintDevice* device = painter->device();
    // A scaled, rotated or fractionally offset painter, or no canvas, gets direct vector drawing,
    // with the rim drawn there too.
    if (world.type() > QTransform::TxTranslate || world.dx() != std::round(world.dx()) ||
        world.dy() != std::round(world.dy()) || !device || !m_scene->canvas) {
        drawMotionPaths(painter, paths, context, true);
        return;
    }

    MotionPathLook look;
    look.size = m_scene->canvas->size();
    look.dpr = device->devicePixelRatioF();
    // An empty canvas, or a ratio that is zero, negative or NaN, draws nothing.
    if (look.size.isEmpty() || !(look.dpr > 0.0))
        return;
    look.comp = m_scene->activeCompId();
    if (const model::Selection* selection = m_scene->selection())
        look.selectedKeys = selection->keyframes();
    int counted = 0;
    for (const MotionPath& path : paths) {
        for (const MotionKey& key : path.keys) {
            // Indices run over all paths in order, matching how MotionPathLook compares them.
            if (std::abs(key.time - context.time) <= 1e-6)
                look.currentKeys.append(counted);
            ++counted;
        }
    }
    look.colors = {Theme::color(Theme::window).rgba(), Theme::color(Theme::textBright).rgba(),
                   Theme::color(Theme::keyframe).rgba(), Theme::color(Theme::keyframeSelected).rgba(),
                   ViewerScene::shadowPen(3.0).color().rgba()};

    // The image is rendered again when the look changed or the paths were rebuilt, which clears
    // painted.
    if (!cache.painted || !cache.look.sameAs(look))
        renderMotionPaths(paths, context, look);
    if (cache.bounds.isEmpty())
        return;
    if (look.dpr == std::round(look.dpr)) {
        // With an integer ratio only the bounds are copied: bounds (10, 20, 100×50) at ratio 2
        // read source (20, 40, 200×100).
        const QRect source(cache.bounds.topLeft() * int(look.dpr), cache.bounds.size() * int(look.dpr));
        painter->drawImage(QRectF(cache.bounds), cache.image, QRectF(source));
    } else {
        // A fractional ratio puts the bounds between device pixels: the whole image lands on them.
        painter->drawImage(QPointF(0, 0), cache.image);
    }
}

void TransformOverlay::renderMotionPaths(const QList<MotionPath>& paths, const model::EvalContext& context,
                                         const MotionPathLook& look) const
{
    MotionPathCache& cache = *m_pathCache;
    // Rounded up: 801 logical pixels at 1.5 give 1202 device pixels.
    const QSize deviceSize(int(std::ceil(look.size.width() * look.dpr)), int(std::ceil(look.size.height() * look.dpr)));
    if (cache.image.size() != deviceSize) {
        cache.image = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
        cache.image.fill(Qt::transparent);
        cache.rimMask = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
        // A new image is wholly transparent, so the old bounds no longer need clearing.
        cache.bounds = QRect();
    }
    cache.image.setDevicePixelRatio(look.dpr);
    cache.rimMask.setDevicePixelRatio(look.dpr);

    // Whatever is drawn stays within reach of the paths' control points, the tangent ends and the dots.
    double left = std::numeric_limits<double>::max();
    double top = left;
    double right = std::numeric_limits<double>::lowest();
    double bottom = right;
    const auto reach = [&](const QPointF& p) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    };
    for (const MotionPath& path : paths) {
        const QRectF controls = path.path.controlPointRect();
        // An empty path adds no control points.
        if (!path.path.isEmpty()) {
            reach(controls.topLeft());
            reach(controls.bottomRight());
        }
        for (const MotionKey& key : path.keys) {
            reach(key.position);
            reach(key.inHandle);
            reach(key.outHandle);
        }
        for (const QPointF& dot : path.dots)
            reach(dot);
    }
    QRect bounds;
    if (left <= right && top <= bottom) {
        // Padded by kPaintReach, widened to whole pixels and cut to the canvas, in widget
        // coordinates.
        bounds = QRectF(QPointF(left, top), QPointF(right, bottom))
                     .adjusted(-kPaintReach, -kPaintReach, kPaintReach, kPaintReach)
                     .toAlignedRect()
                     .intersected(QRect(QPoint(0, 0), look.size));
    }

    // The 1 px line without antialiasing, grown by a pixel each way: the 3 px rim, without Qt's wide-pen stroker. The
    // mask has the image's format: Qt strokes into an 8-bit image several times slower.
    cache.rimMask.fill(0);
    {
        QPainter mask(&cache.rimMask);
        mask.setRenderHint(QPainter::Antialiasing, false);
        mask.setPen(ViewerScene::handlePen(Qt::black, 1.0));
        mask.setBrush(Qt::NoBrush);
        for (const MotionPath& path : paths)
            mask.drawPath(path.path);
    }
    // Rows the old picture or the new one touch; the rest of the image is transparent already.
    const QRect rows = (cache.bounds | bounds);
    // Device pixels: ratio 1 gives 1 px each side, a 3 px rim; ratio 2 gives 2 px each side.
    const int radius = std::max(1, int(std::lround(look.dpr)));
    // Logical rows top..bottom become device rows from floor(top × dpr) up to ceil((bottom + 1) ×
    // dpr): rows 10..19 at 1.5 give 15..30.
    growRim(cache.rimMask, radius, qPremultiply(look.colors[4]), int(std::floor(rows.top() * look.dpr)),
            int(std::ceil((rows.bottom() + 1) * look.dpr)), &cache.image);

    QPainter painter(&cache.image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The rim is already in the image, so it is not stroked again.
    drawMotionPaths(&painter, paths, context, false);
    painter.end();
    // Kept so that the next render clears these rows as well.
    cache.bounds = bounds;
    cache.look = look;
    cache.painted = true;
}

void TransformOverlay::drawMotionPaths(QPainter* painter, const QList<MotionPath>& paths,
                                       const model::EvalContext& context, bool drawRim) const
{
    const model::Selection* selection = m_scene->selection();
    const model::Id comp = m_scene->activeCompId();
    const QColor bright = Theme::color(Theme::textBright);
    const QColor keyColor = Theme::color(Theme::keyframe);
    const QColor selectedColor = Theme::color(Theme::keyframeSelected);
    const QPen shadow = ViewerScene::shadowPen(3.0);
    // Every dot uses the theme's bright text colour, whatever the path's colour.
    const QImage& dot = dotSprite(bright);
    for (const MotionPath& path : paths) {
        painter->setBrush(Qt::NoBrush);
        if (drawRim) {
            // The dark rim under the line is drawn without antialiasing: an antialiased 3 px stroke of a long path
            // costs several times the rest of the paint, and the rim's edge does not show under the line.
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(shadow);
            painter->drawPath(path.path);
            painter->setRenderHint(QPainter::Antialiasing, true);
        }
        // The same pen draws the curve and, below, the tangent lines.
        const QPen pen = ViewerScene::handlePen(path.color, 1.0);
        painter->setPen(pen);
        painter->drawPath(path.path);

        for (const QPointF& at : path.dots)
            painter->drawImage(QPointF(std::round(at.x() - kDotCentre), std::round(at.y() - kDotCentre)), dot);

        // Tangent lines in one call, their end circles from one sprite per colour, the keys in one call per fill.
        QList<QLineF> tangents;
        const QImage& handle = handleSprite(path.color, bright);
        for (const MotionKey& key : path.keys) {
            for (const auto& [shown, end] :
                 {std::pair(key.hasIn, key.inHandle), std::pair(key.hasOut, key.outHandle)}) {
                if (shown)
                    tangents.append(QLineF(key.position, end));
            }
        }
        painter->setPen(pen);
        // The tangent lines go over the dots, and their end sprites over the lines.
        painter->drawLines(tangents);
        for (const QLineF& line : std::as_const(tangents)) {
            painter->drawImage(QPointF(std::round(line.x2() - kHandleCentre), std::round(line.y2() - kHandleCentre)),
                               handle);
        }

        // Key squares sit on whole pixels, so they are filled without antialiasing.
        painter->setRenderHint(QPainter::Antialiasing, false);
        QList<QRectF> squares[3];
        for (const MotionKey& key : path.keys) {
            // Selection wins over the current time: a selected key at the current time takes the
            // selected colour.
            int fill = 0;
            if (selection && selection->isKeyframeSelected({comp, path.layerId, positionPath(), key.time}))
                fill = 1;
            else if (std::abs(key.time - context.time) <= 1e-6)
                fill = 2;
            squares[fill].append(keySquare(key.position));
        }
        // Each square's outline is drawn in the theme's window colour.
        painter->setPen(ViewerScene::handlePen(Theme::color(Theme::window), 1.0));
        const QColor fills[3] = {keyColor, selectedColor, bright};
        for (int i = 0; i < 3; ++i) {
            if (!squares[i].isEmpty()) {
                painter->setBrush(fills[i]);
                painter->drawRects(squares[i]);
            }
        }
        // Leaves antialiasing on for the next path and for the caller.
        painter->setRenderHint(QPainter::Antialiasing, true);
    }
}

} // namespace qv::ui
