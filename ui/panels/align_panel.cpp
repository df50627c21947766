/*
 * Lines the selected layers up with each other or with the composition frame, and spaces them
 * evenly, by writing their position at the current time. Both actions take the same path.
 * collectAlignEntries measures each movable layer's content bounds in composition pixels. align or
 * distribute turns those bounds into one composition-space offset per layer along a single axis.
 * applyLayerOffsets maps each offset into the parent's space and writes it inside a single batch.
 * The "Align Layers to" choice is kept in settings under alignToKey, and it sets both the
 * reference rectangle and how many selected layers enable the buttons.
 */
#include "ui/panels/align_panel.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/expressions/expression_engine.h"
#include "render/layer_content_bounds.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "services/settings.h"
#include "ui/kit/panel_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Settings key holding the combo index: 0 is Selection, 1 is Composition.
const char* const alignToKey = "alignPanel/alignTo";

// bounds are the layer's content bounds already mapped into composition pixels.
struct AlignEntry
{
    model::Id layerId = 0;
    QRectF bounds;
};

// offset is in composition pixels; applyLayerOffsets converts it into the parent's space.
struct LayerOffset
{
    model::Id layerId = 0;
    QPointF offset;
};

// key builds the button object names, such as "align.left" and "distribute.left". The tips are
// translated when the buttons are made.
struct AlignEdge
{
    const char* key;
    const char* alignTip;
    const char* distributeTip;
    const char* icon;
};

// The array order is the edge numbering used everywhere in this file: the first three entries
// measure along x, the last three along y.
const AlignEdge alignEdges[6] = {
    {"left", QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Align Left"),
     QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Distribute Left Edges"), "align-left"},
    {"hcenter", QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Align Horizontal Centres"),
     QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Distribute Horizontal Centres"), "align-center-h"},
    {"right", QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Align Right"),
     QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Distribute Right Edges"), "align-right"},
    {"top", QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Align Top"),
     QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Distribute Top Edges"), "align-top"},
    {"vcenter", QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Align Vertical Centres"),
     QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Distribute Vertical Centres"), "align-center-v"},
    {"bottom", QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Align Bottom"),
     QT_TRANSLATE_NOOP("qv::ui::AlignPanel", "Distribute Bottom Edges"), "align-bottom"},
};

bool isHorizontalEdge(int edge)
{
    return edge < 3;
}

// Any edge above 4 falls through to bottom, so callers reject edges outside 0 to 5 before calling.
double alignEdgeValue(const QRectF& rect, int edge)
{
    switch (edge) {
    case 0:
        return rect.left();
    case 1:
        return rect.center().x();
    case 2:
        return rect.right();
    case 3:
        return rect.top();
    case 4:
        return rect.center().y();
    default:
        return rect.bottom();
    }
}

// For example, edge 4 with amount 10 gives (0, 10), a purely vertical move.
QPointF alongEdgeAxis(int edge, double amount)
{
    return isHorizontalEdge(edge) ? QPointF(amount, 0.0) : QPointF(0.0, amount);
}

bool isAlignableLayer(const model::Layer& layer)
{
    // Locked layers and audio layers are skipped without being reported as unmovable.
    return !layer.switches.locked && layer.type != model::LayerTypeAudio;
}

model::ExpressionEvaluator* alignEvaluator(services::Session* session)
{
    // Null when there is no preview engine or renderer; the null evaluator is handed to the
    // EvalContext as it is.
    services::PreviewEngine* engine = session->previewEngine();
    render::Renderer* renderer = engine ? engine->renderer() : nullptr;
    return renderer ? renderer->expressionEngine() : nullptr;
}

// The movable selected layers with valid bounds, in selection order. A layer under a parent whose transform cannot
// be undone (a scale of 0 %) has no position that would take it to a point on screen: it is left out and its name
// goes to unmovable.
QList<AlignEntry> collectAlignEntries(services::Session* session, QStringList* unmovable)
{
    QList<AlignEntry> entries;
    if (!session || !session->project() || !session->selection())
        return entries;
    const model::Selection* selection = session->selection();
    const model::Id comp = selection->activeComp();
    const model::ProjectSnapshot snapshot = session->project()->snapshot();
    const model::EvalContext context(snapshot, comp, selection->currentTime(comp), alignEvaluator(session));
    if (!context.composition)
        return entries;
    for (qint64 id : selectedLayerIds(session)) {
        const model::Layer* layer = context.composition->layerById(id);
        if (!layer || !isAlignableLayer(*layer))
            continue;
        if (!context.parentTransform(*layer).isInvertible()) {
            unmovable->append(snapshot.layerDisplayName(*layer));
            continue;
        }
        // Layers whose mapped bounds have no area are dropped without being reported.
        const QRectF bounds = context.layerToCompTransform(*layer).mapRect(render::layerContentBounds(context, *layer));
        if (bounds.width() > 0.0 && bounds.height() > 0.0)
            entries.append({id, bounds});
    }
    return entries;
}

QSizeF activeCompSize(services::Session* session, bool* found)
{
    const model::Id comp = session->selection()->activeComp();
    const model::ProjectSnapshot snapshot = session->project()->snapshot();
    const model::Composition* composition = snapshot.compositionById(comp);
    *found = composition != nullptr;
    return composition ? QSizeF(composition->size) : QSizeF();
}

bool writeTransformValue(model::Project* project, model::Id comp, model::Id layer, const char* name, double time,
                         const QVariant& value)
{
    // The property path is "transform." followed by the name, for example "transform.xPosition".
    // The result is the project's success flag.
    return project->setValueAtTime({comp, layer, QStringLiteral("transform.") + QLatin1String(name)}, time, value);
}

// Moves each layer by its offset in composition pixels, converted into its parent's space; one undo step.
int applyLayerOffsets(services::Session* session, const QList<LayerOffset>& offsets, const QString& label)
{
    model::Project* project = session->project();
    const model::Id comp = session->selection()->activeComp();
    const double time = session->selection()->currentTime(comp);
    const model::EvalContext context(project->snapshot(), comp, time);
    if (!context.composition)
        return 0;
    int moved = 0;
    // Every path after beginBatch goes on through the loop to endBatch, so the batch is always
    // closed.
    project->beginBatch(label, 1);
    for (const LayerOffset& entry : offsets) {
        const model::Layer* layer = context.composition->layerById(entry.layerId);
        if (!layer)
            continue;
        // Offsets below 1e-6 in both axes count as no move and are not counted in the result.
        if (std::abs(entry.offset.x()) < 1e-6 && std::abs(entry.offset.y()) < 1e-6)
            continue;
        bool invertible = false;
        const QTransform inverse = context.parentTransform(*layer).inverted(&invertible);
        // Qt's inverse of a flat transform is the identity: moving by it would put the layer somewhere else.
        if (!invertible)
            continue;
        // Taking the difference of two mapped points cancels the translation of the inverse, so
        // only scale and rotation act on the offset. Under a parent scaled to 200 %, a 10 px move
        // becomes 5 in the parent's space.
        const QPointF d = inverse.map(entry.offset) - inverse.map(QPointF(0.0, 0.0));
        bool ok = true;
        // Separated layers keep x and y as two properties. Each one is written only when its share
        // of the move is not negligible, and ok stays true only if every write succeeded.
        if (layer->separated) {
            const double x = model::propertyValueAtTime(layer->transform, u"xPosition", time).toDouble();
            const double y = model::propertyValueAtTime(layer->transform, u"yPosition", time).toDouble();
            if (std::abs(d.x()) >= 1e-9)
                ok = writeTransformValue(project, comp, layer->id, "xPosition", time, x + d.x()) && ok;
            if (std::abs(d.y()) >= 1e-9)
                ok = writeTransformValue(project, comp, layer->id, "yPosition", time, y + d.y()) && ok;
        } else {
            const QPointF position = model::propertyValueAtTime(layer->transform, u"position", time).toPointF();
            ok = writeTransformValue(project, comp, layer->id, "position", time, position + d);
        }
        // moved counts layers whose writes all succeeded, which is what align and distribute
        // return.
        if (ok)
            ++moved;
    }
    project->endBatch();
    return moved;
}

} // namespace

AlignPanel::AlignPanel(QObject* parent)
    : PanelBase(QStringLiteral("align"), tr("Align"), Qt::RightDockWidgetArea, parent)
{
    m_content = new QWidget;
    // Set first: the captions are made in the panel's content widget.
    setWidget(m_content);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto* toRow = new QHBoxLayout;
    toRow->addWidget(makeCaptionLabel(tr("Align Layers to:")));
    m_alignTo = new QComboBox(m_content);
    m_alignTo->setObjectName(QStringLiteral("alignTo"));
    m_alignTo->addItems({tr("Selection"), tr("Composition")});
    // The stored index is clamped, so a stray value such as 5 shows Composition and a negative one
    // shows Selection.
    m_alignTo->setCurrentIndex(std::clamp(QSettings().value(QString::fromLatin1(alignToKey), 0).toInt(), 0, 1));
    toRow->addWidget(m_alignTo, 1);
    layout->addLayout(toRow);

    layout->addLayout(buildRow(m_content, false));
    layout->addSpacing(4);
    layout->addWidget(makeCaptionLabel(tr("Distribute Layers:")));
    layout->addLayout(buildRow(m_content, true));
    layout->addStretch(1);

    // Each change is saved and re-applies the thresholds, which differ between the two modes.
    connect(m_alignTo, &QComboBox::currentIndexChanged, this, [this](int index) {
        services::settings::writeValue(QString::fromLatin1(alignToKey), index);
        updateButtons();
    });
    // No session may be attached yet; updateButtons then counts zero layers and disables every
    // button.
    updateButtons();
    wrapInScrollArea();
}

AlignPanel::~AlignPanel()
{
    // A dock may keep the widget; its controls must not reach this panel once it is gone.
    if (!widget())
        return;
    m_alignTo->disconnect(this);
    for (const auto& row : {m_alignButtons, m_distributeButtons}) {
        for (QToolButton* button : row)
            button->disconnect(this);
    }
}

// The lambdas capture edge by value, so each button calls align or distribute with its own index.
// The gap after the third button separates the horizontal edges from the vertical ones.
QHBoxLayout* AlignPanel::buildRow(QWidget* content, bool distributeRow)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    for (int edge = 0; edge < 6; ++edge) {
        const AlignEdge& info = alignEdges[edge];
        const QString name = QLatin1String(distributeRow ? "distribute." : "align.") + QLatin1String(info.key);
        QToolButton* button = makeToolButton(content, name, QString::fromLatin1(info.icon),
                                             tr(distributeRow ? info.distributeTip : info.alignTip));
        button->setFixedSize(30, 26);
        button->setIconSize(QSize(18, 18));
        if (distributeRow) {
            m_distributeButtons[edge] = button;
            connect(button, &QToolButton::clicked, this, [this, edge] { distribute(edge); });
        } else {
            m_alignButtons[edge] = button;
            connect(button, &QToolButton::clicked, this, [this, edge] { align(edge); });
        }
        row->addWidget(button);
        if (edge == 2)
            row->addSpacing(8);
    }
    row->addStretch(1);
    return row;
}

void AlignPanel::connectSession()
{
    services::Session* s = session();
    // Selection changes, switches of active comp and any project change all recompute which
    // buttons are enabled.
    connections().append(connect(s->selection(), &model::Selection::layersChanged, this, &AlignPanel::updateButtons));
    connections().append(
        connect(s->selection(), &model::Selection::activeCompChanged, this, &AlignPanel::updateButtons));
    connections().append(connect(s->project(), &model::Project::changed, this, &AlignPanel::updateButtons));
    updateButtons();
}

bool AlignPanel::compositionMode() const
{
    return m_alignTo->currentIndex() == 1;
}

void AlignPanel::updateButtons()
{
    // Locked and audio layers count here, though they never move.
    const qsizetype n = session() ? selectedLayerIds(session()).size() : 0;
    const bool composition = compositionMode();
    // Against the selection, aligning needs 2 layers and distributing needs 3. Against the
    // composition, the frame is the reference, so 1 and 2 are enough.
    const bool canAlign = n >= (composition ? 1 : 2);
    const bool canDistribute = n >= (composition ? 2 : 3);
    for (QToolButton* button : m_alignButtons)
        button->setEnabled(canAlign);
    for (QToolButton* button : m_distributeButtons)
        button->setEnabled(canDistribute);
}

void AlignPanel::reportUnmovable(const QStringList& names)
{
    // An empty list shows nothing. With several names, they are joined with commas in one message.
    if (names.size() == 1)
        showStatus(
            tr("'%1' was not moved: a parent layer is scaled to 0 %, so no position places it.").arg(names.first()));
    else if (names.size() > 1)
        showStatus(tr("Not moved: %1. A parent layer of each is scaled to 0 %, so no position places them.")
                       .arg(names.join(QStringLiteral(", "))));
}

int AlignPanel::align(int edge)
{
    if (edge < 0 || edge > 5 || !session())
        return 0;
    QStringList unmovable;
    const QList<AlignEntry> entries = collectAlignEntries(session(), &unmovable);
    reportUnmovable(unmovable);
    if (entries.isEmpty())
        return 0;
    // QRectF starts null, so the first entry seeds the union and later entries widen it.
    QRectF reference;
    if (compositionMode()) {
        bool found = false;
        const QSizeF size = activeCompSize(session(), &found);
        if (!found)
            return 0;
        reference = QRectF(QPointF(0.0, 0.0), size);
    } else {
        // This is checked again after filtering, because locked, audio, unmovable or empty layers
        // can leave fewer than two entries while the button is enabled.
        if (entries.size() < 2)
            return 0;
        for (const AlignEntry& entry : entries)
            reference = reference.isNull() ? entry.bounds : reference.united(entry.bounds);
    }
    // Example: left edges at 10 and 40 with Align Left give target 10 and offsets 0 and -30. The
    // zero offset is skipped, so the call returns 1.
    const double target = alignEdgeValue(reference, edge);
    QList<LayerOffset> offsets;
    for (const AlignEntry& entry : entries)
        offsets.append({entry.layerId, alongEdgeAxis(edge, target - alignEdgeValue(entry.bounds, edge))});
    return applyLayerOffsets(session(), offsets, tr("Align Layers"));
}

int AlignPanel::distribute(int edge)
{
    if (edge < 0 || edge > 5 || !session())
        return 0;
    QStringList unmovable;
    QList<AlignEntry> entries = collectAlignEntries(session(), &unmovable);
    reportUnmovable(unmovable);
    const bool composition = compositionMode();
    if (entries.size() < (composition ? 2 : 3))
        return 0;
    // The sort is stable, so layers whose edge values are equal keep their selection order.
    std::stable_sort(entries.begin(), entries.end(), [edge](const AlignEntry& a, const AlignEntry& b) {
        return alignEdgeValue(a.bounds, edge) < alignEdgeValue(b.bounds, edge);
    });
    double first = alignEdgeValue(entries.first().bounds, edge);
    double last = alignEdgeValue(entries.last().bounds, edge);
    // In composition mode, the end targets are pushed out so the outermost layers sit flush with
    // the frame. For horizontal centres in a 1000 px frame, a first layer spanning 20 to 60 moves
    // its target from 40 to 20, and a last layer spanning 860 to 900 moves its target from 880 to
    // 980.
    if (composition) {
        bool found = false;
        const QSizeF size = activeCompSize(session(), &found);
        if (!found)
            return 0;
        if (isHorizontalEdge(edge)) {
            first -= entries.first().bounds.left();
            last += size.width() - entries.last().bounds.right();
        } else {
            first -= entries.first().bounds.top();
            last += size.height() - entries.last().bounds.bottom();
        }
    }
    const qsizetype n = entries.size();
    QList<LayerOffset> offsets;
    for (qsizetype i = 0; i < n; ++i) {
        // Targets are spaced evenly from first to last. With n = 3, first 20 and last 980, the
        // targets are 20, 500 and 980. In selection mode the two outer layers keep their place.
        const double target = (last - first) * double(i) / double(n - 1) + first;
        offsets.append({entries[i].layerId, alongEdgeAxis(edge, target - alignEdgeValue(entries[i].bounds, edge))});
    }
    return applyLayerOffsets(session(), offsets, tr("Distribute Layers"));
}

} // namespace qv::ui
