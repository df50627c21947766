/*
 * Implements the scene's undoable drag and the drawing helpers that overlays share.
 * beginInteraction opens one project batch that notifies on each edit and tells the preview engine
 * an interaction is under way. commitInteraction ends that batch as one undo entry and
 * cancelInteraction cancels it; both then go through releaseInteraction, which clears the flag,
 * tells the engine and emits interactionChanged(false). The interacting flag turns each of the
 * four calls into a no-op when it is called in the wrong state. The pens, the cursor and the label
 * colour give every overlay the same look.
 */
#include "ui/viewer/viewer_scene.h"

#include "model/document/project.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QBrush>
#include <QCursor>
#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace qv::ui {

void ViewerScene::beginInteraction(const QString& label)
{
    model::Project* p = project();
    // A second begin while a drag is open is ignored, so a nested batch is never opened. Without a
    // project nothing starts and interacting stays false.
    if (interacting || !p)
        return;
    interacting = true;
    // Each edit of the drag signals at once, so the picture follows the pointer.
    p->beginBatch(label, model::Project::NotifyEachEdit);
    // project() is null without a session, so session is known to be set here.
    if (services::PreviewEngine* engine = session->previewEngine())
        engine->setInteracting(true);
    emit interactionChanged(true);
}

void ViewerScene::commitInteraction()
{
    if (!interacting)
        return;
    // The project may no longer be in the batch, so this is checked before ending it; the flag is
    // released either way.
    if (model::Project* p = project(); p && p->isInBatch())
        p->endBatch();
    releaseInteraction();
}

void ViewerScene::cancelInteraction()
{
    if (!interacting)
        return;
    if (model::Project* p = project(); p && p->isInBatch())
        p->cancelBatch();
    releaseInteraction();
}

void ViewerScene::releaseInteraction()
{
    if (!interacting)
        return;
    interacting = false;
    // Unlike beginInteraction, this can run with no project or session, so the session is checked
    // before use.
    if (services::PreviewEngine* engine = session ? session->previewEngine() : nullptr)
        engine->setInteracting(false);
    emit interactionChanged(false);
}

QPen ViewerScene::handlePen(const QColor& color, double width)
{
    QPen pen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen keeps its width in device pixels at any canvas zoom, so handles keep their
    // size.
    pen.setCosmetic(true);
    return pen;
}

QPen ViewerScene::shadowPen(double width)
{
    QColor color = Theme::color(Theme::window);
    // An alpha of 150 out of 255 lets the picture show faintly through the shadow.
    color.setAlpha(150);
    return handlePen(color, width);
}

QCursor ViewerScene::toolCursor(const QString& iconName, QPoint hotSpot)
{
    // The 24-pixel cursor holds a 20-pixel icon at offset 2. That leaves room for the four rim
    // copies at (1,2), (3,2), (2,1) and (2,3), each shifted one pixel left, right, up or down.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    {
        // The painter is scoped so that it finishes before the pixmap becomes the cursor.
        QPainter painter(&pixmap);
        // A dark rim around a bright icon keeps the cursor readable on any picture.
        const QPixmap rim = Theme::iconPixmap(iconName, 20, 1.0, Theme::color(Theme::window));
        for (const QPoint offset : {QPoint(1, 2), QPoint(3, 2), QPoint(2, 1), QPoint(2, 3)})
            painter.drawPixmap(offset, rim);
        painter.drawPixmap(QPoint(2, 2), Theme::iconPixmap(iconName, 20, 1.0, Theme::color(Theme::textBright)));
    }
    return QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

QColor ViewerScene::layerColor(const model::EvalContext& context, const model::Layer& layer) const
{
    QColor color;
    const int label = layer.label;
    // Label 0 and labels past the table keep the colour invalid, and so fall back to the accent.
    // For example, with five label colours, label 3 takes entry 3 and label 7 takes the accent. An
    // invalid stored entry falls back in the same way.
    if (label >= 1 && context.snapshot && label < context.snapshot->settings.labelColors.size())
        color = context.snapshot->settings.labelColors.at(label);
    return color.isValid() ? color : Theme::color(Theme::accent);
}

} // namespace qv::ui
