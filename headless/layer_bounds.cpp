#include "headless/session.h"

#include "core/frame_buffer.h"
#include "headless/headless_text_p.h"
#include "headless/lookups.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/eval_context.h"
#include "model/file/json_reading.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/session.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qv::headless {

namespace {

// Compositions whose long side is above this are measured at half resolution.
constexpr int kFullResolutionLimit = 2048;
// Alpha above one 8-bit step counts as painted.
constexpr float kPaintedAlpha = 0.003921569f;

// The project as it is, except that in the composition only the measured layer shows: soloed, its video on and
// blended normally. Layers already in that state are shared, not copied.
model::ProjectSnapshot soloSnapshot(const model::ProjectSnapshot& snapshot, const model::Item& compItem,
                                    model::Id measured)
{
    auto composition = std::make_shared<model::Composition>(*compItem.composition);
    for (std::shared_ptr<const model::Layer>& layer : composition->layers) {
        const bool isMeasured = layer->id == measured;
        const bool changes = layer->switches.solo != isMeasured ||
                             (isMeasured && (!layer->switches.video || layer->blendMode != model::BlendModeNormal));
        if (!changes)
            continue;
        auto copy = std::make_shared<model::Layer>(*layer);
        copy->switches.solo = isMeasured;
        if (isMeasured) {
            copy->switches.video = true;
            copy->blendMode = model::BlendModeNormal;
        }
        layer = std::move(copy);
    }
    auto item = std::make_shared<model::Item>(compItem);
    item->composition = std::move(composition);
    auto data = std::make_shared<model::ProjectData>(snapshot.data());
    for (std::shared_ptr<const model::Item>& entry : data->items) {
        if (entry->id == compItem.id) {
            entry = std::move(item);
            break;
        }
    }
    return model::ProjectSnapshot(std::move(data));
}

// Missing: nothing. Animated: every key's value, the static value left as it is. Otherwise the static value.
void mapPropertyValue(model::Property* property, const std::function<QVariant(const QVariant&)>& fn)
{
    if (!property)
        return;
    if (property->keyframes.isEmpty()) {
        property->value = fn(property->value);
        return;
    }
    for (model::Keyframe& key : property->keyframes)
        key.v = fn(key.v);
}

} // namespace

QRectF Session::layerBounds(model::Id comp, model::Id layer, double time, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return QRectF();
    };
    const model::ProjectSnapshot snapshot = project()->snapshot();
    const model::Item* compItem = snapshot.itemById(comp);
    const model::Composition* composition = snapshot.compositionById(comp);
    const model::Layer* measured = composition ? composition->layerById(layer) : nullptr;
    if (!compItem || !measured)
        return fail(headlessText("The layer does not exist."));
    const QString name = snapshot.layerDisplayName(*measured);
    if (measured->type == model::LayerTypeNull || measured->type == model::LayerTypeAudio)
        return fail(headlessText("Layer \"%1\" paints nothing (%2 layer), so it has no bounds to align by.")
                        .arg(name, layerTypeWord(snapshot, *measured)));

    const services::PreviewEngine* engine = services()->previewEngine();
    if (!engine)
        return fail(headlessText("The layer could not be rendered."));
    const QSize size = composition->size;
    const services::Resolution resolution = std::max(size.width(), size.height()) <= kFullResolutionLimit
                                                ? services::ResolutionFull
                                                : services::ResolutionHalf;
    const double scale = services::resolutionScale(resolution);
    const model::FrameRate rate = composition->frameRate;
    const double frameTime =
        std::floor(rate.numerator * time / rate.denominator + 0.000001) * rate.denominator / rate.numerator;

    // Draft (no motion blur) and guide layers kept: what the viewer shows while editing.
    const render::RenderResult rendered =
        engine->renderFrame(soloSnapshot(snapshot, *compItem, layer), comp, frameTime, resolution, true, nullptr, true);
    // Also a frame too large to allocate: the renderer hands back an empty buffer then.
    if (rendered.image.isNull())
        return fail(headlessText("The layer could not be rendered."));
    const QRect painted = rendered.image.contentBounds(kPaintedAlpha);
    if (painted.isNull() || painted.isEmpty())
        return fail(headlessText("Layer \"%1\" shows nothing at %2 s (outside its in / out points, transparent, or "
                                 "off the frame), so it has no bounds to align by; give \"time\".")
                        .arg(name, model::formatNumber(time)));
    return QRectF(painted.x() / scale, painted.y() / scale, painted.width() / scale, painted.height() / scale);
}

bool Session::moveLayerBy(model::Id comp, model::Id layer, QPointF offset, double time)
{
    if (std::abs(offset.x()) < 1e-9 && std::abs(offset.y()) < 1e-9)
        return true;
    // The offset is meant on screen; the position lives in the parent's space, so map it through the parents'
    // inverse, with their expressions evaluated as the renderer would.
    QPointF delta = offset;
    const model::ProjectSnapshot snapshot = project()->snapshot();
    if (const model::Layer* target = snapshot.layerById(comp, layer)) {
        services::PreviewEngine* preview = services()->previewEngine();
        render::Renderer* renderer = preview ? preview->renderer() : nullptr;
        render::ExpressionEngine* expressions = renderer ? renderer->expressionEngine() : nullptr;
        const model::EvalContext context(snapshot, comp, time, expressions);
        bool invertible = false;
        const QTransform inverse = context.parentTransform(*target).inverted(&invertible);
        // Errors met here belong to no answer.
        if (expressions)
            expressions->clearErrors();
        if (invertible)
            delta = inverse.map(offset) - inverse.map(QPointF(0.0, 0.0));
    }
    return project()->editLayer(comp, layer, headlessText("Align"), [delta](model::Layer& edited) {
        mapPropertyValue(model::findMutableProperty(edited.transform, u"position"),
                         [delta](const QVariant& v) { return QVariant(v.toPointF() + delta); });
        mapPropertyValue(model::findMutableProperty(edited.transform, u"xPosition"),
                         [delta](const QVariant& v) { return QVariant(v.toDouble() + delta.x()); });
        mapPropertyValue(model::findMutableProperty(edited.transform, u"yPosition"),
                         [delta](const QVariant& v) { return QVariant(v.toDouble() + delta.y()); });
        return true;
    });
}

} // namespace qv::headless
