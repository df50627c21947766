/*
 * Handles the timeline's expression work: opening and closing the inline editor on a property row,
 * checking and storing edited text, keeping per-property error messages in step with the project
 * after changes, and building the reference text for another layer or property. Edits are written
 * through the Project. Errors found here are held in the controller's table and win over the
 * project's own when read. Beginning or ending an edit bumps the layer's version and rebuilds the
 * rows so the expression row appears or disappears. Reference text is built from display names,
 * each passed through quoteString so it forms a string literal.
 */
#include "ui/timeline/timeline_controller.h"

#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/document/change_set.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "render/expressions/expression_engine.h"
#include "ui/timeline/timeline_controller_p.h"

namespace qv::ui {

namespace {

// Reads the numeric id at one segment of a slash-split path; a missing segment, or text that is
// not a number, gives 0.
model::Id idPart(const QStringList& parts, int index)
{
    return index < parts.size() ? parts[index].toLongLong() : 0;
}

// The names from the top level down to the element with the id, depth first; false when none has it.
bool shapeChain(const QList<model::ShapeNode>& nodes, model::Id id, QStringList* names)
{
    // Backtracking: each name is pushed before its subtree is searched and popped when neither the
    // node nor its contents hold the id, so on success names holds exactly the path. For example,
    // an id found in group B inside group A gives [A, B].
    for (const model::ShapeNode& node : nodes) {
        names->append(node.name);
        if (node.id == id || shapeChain(node.contents, id, names))
            return true;
        names->removeLast();
    }
    return false;
}

} // namespace

const model::PropertyRef& TimelineController::expressionEdit() const
{
    return d->expressionEdit;
}

void TimelineController::beginExpressionEdit(const model::PropertyRef& ref)
{
    const model::Property* property = d->snapshot.property(ref);
    // Only properties of the shown composition can be edited inline; a compId of 0 means no
    // composition is shown.
    if (!property || ref.compId != d->compId || d->compId == 0)
        return;
    if (!property->meta().animatable) {
        showMessage(tr("%1 cannot have an expression.").arg(property->meta().displayName));
        return;
    }
    // A property without an expression gets one first, so the editor always opens on some text; an
    // existing expression is kept as it is.
    if (property->expression.isEmpty()) {
        model::Project* project = this->project();
        if (!project)
            return;
        // The property naming itself: the new expression starts by returning the property's own value.
        if (!project->setExpression(ref, propertyReferenceText(ref.layerId, ref))) {
            showMessage(project->lastError());
            return;
        }
    }
    revealProperty(ref);
    d->expressionEdit = ref;
    // Bumping the layer's version keeps rebuildRows from reusing the layer's old row block, so the
    // new expression row gets built.
    bumpLayerVersion(ref.layerId);
    rebuildRows();
    const int row = rowIndex(ref.layerId, ref.path, TlRow::Expression);
    // -1 means the expression row is not among the built rows, so there is nothing to scroll to.
    if (row >= 0)
        ensureRowVisible(row);
    emit expressionEditChanged();
}

void TimelineController::endExpressionEdit()
{
    // Nothing is being edited when the ref has no path or no layer; returning here avoids a
    // needless rebuild and signal.
    if (d->expressionEdit.path.isEmpty() || d->expressionEdit.layerId == 0)
        return;
    // The layer id is saved before the ref is cleared, because the version bump still needs it.
    const model::Id layer = d->expressionEdit.layerId;
    d->expressionEdit = model::PropertyRef();
    bumpLayerVersion(layer);
    rebuildRows();
    emit expressionEditChanged();
}

bool TimelineController::commitExpression(const model::PropertyRef& ref, const QString& text)
{
    model::Project* project = this->project();
    if (!project)
        return false;
    const QString error = checkExpression(text);
    // Kept also when it fails the check: the user's text is never thrown away.
    project->setExpression(ref, text);
    // A passing text clears any kept error. A failing one is stored both here and on the project,
    // so other panels can see it.
    if (error.isEmpty()) {
        d->expressionErrors.remove(ref);
    } else {
        d->expressionErrors.insert(ref, error);
        project->setExpressionError(ref, error);
        showMessage(tr("Expression error: %1").arg(error));
    }
    emit rowsChanged();
    // The result reports whether the text passed the check, not what setExpression returned.
    return error.isEmpty();
}

QString TimelineController::checkExpression(const QString& text) const
{
    // Blank or whitespace-only text is never sent to the engine and counts as passing.
    if (text.trimmed().isEmpty())
        return {};
    const render::SyntaxCheck check = d->expressionEngine->checkSyntax(text);
    if (check.ok)
        return {};
    if (check.line < 1)
        return check.message;
    return tr("%1 (line %2)").arg(check.message).arg(check.line);
}

// An undo, a redo or any other edit may change an expression's text: a kept error must belong to the text as it
// now stands, so a changed text is checked again. Gives the properties whose new text fails the check.
QList<model::PropertyRef> TimelineController::recheckExpressionErrors(const model::ChangeSet& change,
                                                                      const model::ProjectSnapshot& before)
{
    QList<model::PropertyRef> failing;
    // An opened project starts with no kept errors.
    if (change.direction == model::ChangeDirectionReset)
        return failing;
    // Only the paths the change reports are looked at, and only those whose expression text
    // differs from the earlier snapshot. A vanished property counts as empty text, so a removed
    // expression rechecks as empty and its error is dropped.
    for (const model::CompositionChange& comp : change.compositions) {
        for (const model::LayerChange& layer : comp.layers) {
            for (const QString& path : layer.changedPaths) {
                const model::PropertyRef ref{comp.comp, layer.layer, path};
                const model::Property* now = d->snapshot.property(ref);
                const QString text = now ? now->expression : QString();
                const model::Property* was = before.property(ref);
                if ((was ? was->expression : QString()) == text)
                    continue;
                const QString error = checkExpression(text);
                if (error.isEmpty()) {
                    d->expressionErrors.remove(ref);
                } else {
                    d->expressionErrors.insert(ref, error);
                    failing.append(ref);
                }
            }
        }
    }
    return failing;
}

// The project dropped its errors of the changed properties; the other panels learn the new ones from it.
void TimelineController::passExpressionErrors(const QList<model::PropertyRef>& refs)
{
    model::Project* project = this->project();
    if (!project)
        return;
    for (const model::PropertyRef& ref : refs)
        project->setExpressionError(ref, d->expressionErrors.value(ref));
}

QString TimelineController::expressionError(const model::PropertyRef& ref) const
{
    // The controller's kept error comes first; otherwise the project's error is used, or empty
    // text when there is no project.
    const QString kept = d->expressionErrors.value(ref);
    if (!kept.isEmpty())
        return kept;
    const model::Project* project = this->project();
    return project ? project->expressionError(ref) : QString();
}

QString TimelineController::quoteString(const QString& text)
{
    QString quoted;
    // The reserve covers the two quotes; escapes can only make the string longer.
    quoted.reserve(text.size() + 2);
    quoted.append(QLatin1Char('"'));
    // Backslash and double quote are escaped so the text cannot close the literal, and other
    // characters pass through unchanged. For example, My "Solid" becomes "My \"Solid\"".
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            quoted.append(QLatin1String("\\\\"));
            break;
        case '"':
            quoted.append(QLatin1String("\\\""));
            break;
        // Names from files may hold line breaks and tabs; raw, they would end the literal.
        case '\n':
            quoted.append(QLatin1String("\\n"));
            break;
        case '\r':
            quoted.append(QLatin1String("\\r"));
            break;
        case '\t':
            quoted.append(QLatin1String("\\t"));
            break;
        // These two Unicode line and paragraph separators would also break the literal, so they
        // are written as escapes.
        case 0x2028:
            quoted.append(QLatin1String("\\u2028"));
            break;
        case 0x2029:
            quoted.append(QLatin1String("\\u2029"));
            break;
        default:
            quoted.append(c);
        }
    }
    quoted.append(QLatin1Char('"'));
    return quoted;
}

QString TimelineController::layerReferenceText(model::Id fromLayer, model::Id layer) const
{
    // Naming the expression's own layer gives thisLayer; a layer that cannot be found gives empty
    // text.
    if (layer == fromLayer)
        return QStringLiteral("thisLayer");
    const model::Layer* found = layerById(layer);
    if (!found)
        return {};
    // For example, a layer shown as Solid 1 gives thisComp.layer("Solid 1").
    return QStringLiteral("thisComp.layer(%1)").arg(quoteString(d->snapshot.layerDisplayName(*found)));
}

QString TimelineController::propertyReferenceText(model::Id fromLayer, const model::PropertyRef& ref) const
{
    const model::Composition* composition = d->snapshot.compositionById(ref.compId);
    // The layer is looked up in ref's own composition, which may not be the shown one; an unknown
    // composition or layer gives empty text.
    const model::Layer* layer = composition ? composition->layerById(ref.layerId) : nullptr;
    if (!layer)
        return {};
    const model::Property* property = layer->property(ref.path);
    // propName becomes the final call argument for mask, effect, shape and text properties; it is
    // empty when the path names no property.
    const QString propName = property ? property->meta().displayName : QString();

    QString text;
    // The prefix depends on where the target lives. Another composition is reached through
    // comp(...), another layer of the shown composition through thisComp.layer(...), and the
    // expression's own layer needs no prefix.
    if (ref.compId != d->compId) {
        const model::Item* item = d->snapshot.itemById(ref.compId);
        text = QStringLiteral("comp(%1).layer(%2).")
                   .arg(quoteString(item ? item->name : QString()), quoteString(d->snapshot.layerDisplayName(*layer)));
    } else if (ref.layerId != fromLayer) {
        text = QStringLiteral("thisComp.layer(%1).").arg(quoteString(d->snapshot.layerDisplayName(*layer)));
    }

    const QString& path = ref.path;
    // Group paths are slash-separated: segment 0 is the group kind, segment 1 the group's id, and
    // the later segments lead to the property.
    const QStringList parts = path.split(QLatin1Char('/'));
    // Transform paths already match the expression form, so they are appended unchanged, for
    // example transform.position.
    if (path.startsWith(QLatin1String("transform."))) {
        text += path;
    } else if (path == QLatin1String("timeRemap")) {
        text += QStringLiteral("timeRemap");
    } else if (path == QLatin1String("audio.levels")) {
        text += QStringLiteral("audioLevels");
    } else if (parts.size() > 2 && parts[0] == QLatin1String("masks")) {
        const model::Mask* mask = layer->maskById(idPart(parts, 1));
        text += QStringLiteral("mask(%1)(%2)").arg(quoteString(mask ? mask->name : QString()), quoteString(propName));
    } else if (parts.size() > 2 && parts[0] == QLatin1String("effects")) {
        QString name;
        if (const model::Effect* effect = layer->effectById(idPart(parts, 1))) {
            name = effect->name;
            // An effect without its own name falls back to the registry's display name, then to
            // its match name; a missing effect leaves the name empty.
            if (name.isEmpty()) {
                const core::EffectDescriptor* descriptor =
                    effects::EffectRegistry::instance().descriptor(effect->matchName);
                name = descriptor ? descriptor->displayName : effect->matchName;
            }
        }
        text += QStringLiteral("effect(%1)(%2)").arg(quoteString(name), quoteString(propName));
    } else if (parts.size() > 2 && parts[0] == QLatin1String("contents")) {
        QStringList names;
        // The shape id is the segment before the last, so the chain ends at the element that owns
        // the property; groups A then B give content("A").content("B"). If the id is not found,
        // nothing is appended.
        if (shapeChain(layer->contents, idPart(parts, parts.size() - 2), &names)) {
            QStringList chain;
            for (const QString& name : std::as_const(names))
                chain.append(QStringLiteral("content(%1)").arg(quoteString(name)));
            text += chain.join(QLatin1Char('.'));
            // A shape's transform properties are reached as members; all other properties are
            // called with their display name.
            if (parts.last().startsWith(QLatin1String("transform.")))
                text += QLatin1Char('.') + parts.last();
            else
                text += QStringLiteral("(%1)").arg(quoteString(propName));
        }
    } else if (path.startsWith(QLatin1String("text.animators/"))) {
        // Segment 1 is the animator id. When selectors/<id>/ follows it, the range selector's name
        // is added before the property call.
        const model::TextAnimator* animator = layer->textAnimatorById(idPart(parts, 1));
        text += QStringLiteral("text.animator(%1)").arg(quoteString(animator ? animator->name : QString()));
        if (parts.size() > 4 && parts[2] == QLatin1String("selectors")) {
            QString selectorName;
            if (animator) {
                const model::Id selectorId = idPart(parts, 3);
                // If several selectors share the id, the name of the last one is used.
                for (const model::RangeSelector& selector : animator->selectors) {
                    if (selector.id == selectorId)
                        selectorName = selector.name;
                }
            }
            text += QStringLiteral(".selector(%1)").arg(quoteString(selectorName));
        }
        text += QStringLiteral("(%1)").arg(quoteString(propName));
    } else {
        // Any other path is appended unchanged.
        text += path;
    }
    return text;
}

} // namespace qv::ui
