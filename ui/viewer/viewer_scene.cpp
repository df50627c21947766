/*
 * Resolves what the viewer shows and where it sits on screen. The project, selection, active
 * composition and current time are read through the session, and fall back to null, 0 or 0.0 when
 * there is no session or selection. currentContext wraps these in an EvalContext and attaches the
 * expression engine when the preview engine has a renderer. The canvas image rectangle defines the
 * mapping between composition and widget coordinates.
 */
#include "ui/viewer/viewer_scene.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "ui/kit/image_view.h"

#include <cmath>

namespace qv::ui {

ViewerScene::ViewerScene(QObject* parent) : QObject(parent) {}

ViewerScene::~ViewerScene()
{
    messageCallback = nullptr;
}

model::Project* ViewerScene::project() const
{
    return session ? session->project() : nullptr;
}

model::Selection* ViewerScene::selection() const
{
    return session ? session->selection() : nullptr;
}

model::Id ViewerScene::activeCompId() const
{
    const model::Selection* s = selection();
    return s ? s->activeComp() : 0;
}

double ViewerScene::currentTime() const
{
    const model::Selection* s = selection();
    return s ? s->currentTime(s->activeComp()) : 0.0;
}

// Called several times per paint and mouse event: it takes the shared snapshot and two ids, nothing more.
model::EvalContext ViewerScene::currentContext() const
{
    model::Project* p = project();
    const model::Selection* s = selection();
    if (!p || !s)
        return model::EvalContext(model::ProjectSnapshot(), 0, 0.0);
    model::ExpressionEvaluator* evaluator = nullptr;
    if (services::PreviewEngine* engine = session->previewEngine()) {
        if (render::Renderer* renderer = engine->renderer())
            evaluator = renderer->expressionEngine();
    }
    const model::Id comp = s->activeComp();
    return model::EvalContext(p->snapshot(), comp, s->currentTime(comp), evaluator);
}

// Example: a 1920x1080 canvas drawn in a rect at (100, 50) of size 960x540 gives a translation of
// (100, 50) and a scale of 0.5, so the comp point (200, 100) maps to (200, 100). Without an image
// or with an empty size the identity is returned.
QTransform ViewerScene::compToWidget() const
{
    if (!canvas || !canvas->hasImage())
        return {};
    const QSize size = canvas->canvasSize();
    const QRectF rect = canvas->imageRect();
    if (!size.isValid() || size.isEmpty() || rect.width() <= 0.0)
        return {};
    QTransform transform;
    transform.translate(rect.left(), rect.top());
    transform.scale(rect.width() / size.width(), rect.height() / size.height());
    return transform;
}

// A non-invertible transform returns the point unchanged, as the identity fallback of compToWidget
// also does.
QPointF ViewerScene::widgetToComp(const QPointF& point) const
{
    bool invertible = false;
    const QTransform inverse = compToWidget().inverted(&invertible);
    return invertible ? inverse.map(point) : point;
}

double ViewerScene::viewScale() const
{
    return canvas && canvas->hasImage() ? canvas->viewScale() : 1.0;
}

// With no composition the size is empty. When viewerKind is 1, the layer viewerLayerId supplies
// the size, but only if that size is non-empty and the layer is not a null layer; otherwise the
// composition size is used.
QSizeF ViewerScene::contentSize(const model::EvalContext& context) const
{
    if (!context.composition)
        return {};
    if (viewerKind == 1 && context.snapshot) {
        if (const model::Layer* layer = context.composition->layerById(viewerLayerId)) {
            const QSizeF size = model::ProjectSnapshot(context.snapshot).layerSize(*layer);
            if (!size.isEmpty() && layer->type != model::LayerTypeNull)
                return size;
        }
    }
    return QSizeF(context.composition->size);
}

void ViewerScene::updateCanvas()
{
    if (canvas)
        canvas->update();
}

} // namespace qv::ui
