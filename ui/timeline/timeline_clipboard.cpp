/*
 * Implements timeline copy and paste. Copy gathers the current selection (keyframes, mask, effect
 * or shape rows, or layers) into one process-wide TimelineClipboard payload and publishes it as
 * compact JSON under the timeline's MIME type. Paste first refreshes that payload from the system
 * clipboard, then acts on its kind through project paste and add calls. The read replaces the
 * payload only when well-formed data of the right format is present, so without a usable system
 * clipboard the last in-process copy is used. Multi-edit pastes run inside a project batch that
 * notifies at its end, refusals are collected as warnings, and only the first warning is shown.
 */
#include "ui/timeline/timeline_clipboard.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/file/fragment.h"
#include "model/file/layer_parts_json.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_controller_p.h"
#include "ui/timeline/timeline_paths.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMimeData>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::ui {

namespace {

// Another process may have put anything under our format; a payload this large is not one of ours.
constexpr qsizetype kClipboardByteLimit = qsizetype(64) * 1024 * 1024;
// Ids pass through JSON as doubles, which hold integers exactly only below 2^53.
constexpr double kClipboardIdLimit = 9007199254740992.0;

// None without a GUI application: a console process has no clipboard to ask.
QClipboard* systemClipboard()
{
    // qobject_cast yields null when the instance is only a QCoreApplication, so
    // QGuiApplication::clipboard() is reached only in a GUI process.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// A number another process wrote; anything a double cannot hold exactly, or no id at all, reads as 0.
model::Id clipboardIdFromJson(const QJsonValue& value)
{
    const double number = value.toDouble();
    if (!(number >= 0.0 && number < kClipboardIdLimit))
        return 0;
    return model::Id(number);
}

double clipboardOffsetFromJson(const QJsonValue& value)
{
    const double number = value.toDouble();
    // An infinite or NaN offset becomes 0, so that part pastes at the playhead instead of at a
    // non-finite time.
    return std::isfinite(number) ? number : 0.0;
}

// The project's own message when an operation refused without adding one of its own to the list.
void noteClipboardRefusal(const model::Project& project, QList<QString>* warnings, qsizetype before)
{
    // `before` must be the list size taken just before the refused call. The project's message is
    // added only if that call appended nothing itself, so the user gets a reason and never the
    // same reason twice.
    if (warnings->size() == before && !project.lastError().isEmpty())
        warnings->append(project.lastError());
}

model::Mask defaultClipboardMask()
{
    // The mask handed to maskFromJson starts from this colour and add mode.
    model::Mask mask;
    mask.color = QColor(255, 204, 0, 255);
    mask.mode = model::MaskModeAdd;
    return mask;
}

} // namespace

TimelineClipboard& timelineClipboard()
{
    // A single payload per process, built on first use. Copy writes it and paste reads it, so it
    // keeps the last copy when the system clipboard is missing or holds other data.
    static TimelineClipboard payload;
    return payload;
}

void writeTimelineClipboard()
{
    const TimelineClipboard& payload = timelineClipboard();
    QJsonArray sourceLayers;
    // Ids go out as doubles, which is the form clipboardIdFromJson reads back.
    for (const model::Id id : payload.sourceLayers)
        sourceLayers.append(double(id));
    QJsonArray offsets;
    for (const double offset : payload.offsets)
        offsets.append(offset);
    QJsonObject object;
    object.insert(QStringLiteral("kind"), payload.kind);
    object.insert(QStringLiteral("parts"), payload.parts);
    object.insert(QStringLiteral("sourceLayers"), sourceLayers);
    object.insert(QStringLiteral("offsets"), offsets);
    object.insert(QStringLiteral("sourceComp"), double(payload.sourceComp));

    // The object is built before the clipboard check, but without a clipboard nothing is published
    // and only the in-process payload holds the copy.
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return;
    // QClipboard::setMimeData takes ownership of the mime data, so it is allocated here and not
    // deleted.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(timelineFragmentMimeType), QJsonDocument(object).toJson(QJsonDocument::Compact));
    clipboard->setMimeData(mime, QClipboard::Clipboard);
}

void readTimelineClipboard()
{
    const QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    const QString format = QString::fromLatin1(timelineFragmentMimeType);
    if (!mime || !mime->hasFormat(format))
        return;
    const QByteArray bytes = mime->data(format);
    // Oversized data is ignored before parsing, and the in-process payload stays as it was.
    if (bytes.size() > kClipboardByteLimit)
        return;
    // fromJson gives a null document on a parse error, and object() of a non-object is empty. A
    // malformed payload and an empty object therefore both leave the current payload untouched.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (object.isEmpty())
        return;

    // Built fresh, so any field absent from the JSON ends up empty or 0 rather than left over from
    // the previous payload.
    TimelineClipboard payload;
    payload.kind = object.value(QStringLiteral("kind")).toString();
    payload.parts = object.value(QStringLiteral("parts")).toArray();
    // A bad id stays in its place as 0, so entry i still belongs to part i.
    for (const QJsonValue& id : object.value(QStringLiteral("sourceLayers")).toArray())
        payload.sourceLayers.append(clipboardIdFromJson(id));
    // A bad offset also keeps its slot (as 0.0), so offset i stays paired with part i.
    for (const QJsonValue& offset : object.value(QStringLiteral("offsets")).toArray())
        payload.offsets.append(clipboardOffsetFromJson(offset));
    payload.sourceComp = clipboardIdFromJson(object.value(QStringLiteral("sourceComp")));
    timelineClipboard() = payload;
}

void TimelineController::copy()
{
    const model::Composition* composition = comp();
    model::Project* project = this->project();
    // A focus of 0 copies nothing. 1 copies keyframes, 2 copies property rows, and any other value
    // copies layers.
    const int focus = selectionFocus();
    if (!composition || !project || focus == 0)
        return;

    TimelineClipboard payload;
    payload.sourceComp = compId();

    if (focus == 1) {
        payload.kind = QStringLiteral("keyframes");
        const QList<model::KeyRef> keys = selectedKeys();
        QList<model::Id> layers;
        // Starts at infinity so the first key's time replaces it. With no selected keys the loops
        // below add no parts, and the payload has kind "keyframes" and no parts.
        double earliest = std::numeric_limits<double>::infinity();
        for (const model::KeyRef& key : keys) {
            if (!layers.contains(key.layerId))
                layers.append(key.layerId);
            earliest = std::min(earliest, key.time);
        }
        // Parts follow the composition's layer order. The sort is stable, so layers with equal
        // index keep the order they were first seen in.
        std::stable_sort(layers.begin(), layers.end(), [composition](model::Id a, model::Id b) {
            return composition->layerIndex(a) < composition->layerIndex(b);
        });
        for (const model::Id layer : layers) {
            QList<model::KeyRef> layerKeys;
            double layerEarliest = std::numeric_limits<double>::infinity();
            for (const model::KeyRef& key : keys) {
                if (key.layerId != layer)
                    continue;
                layerKeys.append(key);
                layerEarliest = std::min(layerEarliest, key.time);
            }
            payload.parts.append(project->copyKeyframes(layerKeys));
            payload.sourceLayers.append(layer);
            // The offset of this layer's earliest key from the overall earliest key. Example: keys
            // on layer A at 2.0 s and 3.0 s and on layer B at 2.5 s give A an offset of 0 and B an
            // offset of 0.5. A paste then places B's keys half a second after A's, measured from
            // the playhead.
            payload.offsets.append(layerEarliest - earliest);
        }
    } else if (focus == 2) {
        const QList<SelectedProperty>& rows = propertySelection();
        // Focus 2 is taken to mean at least one selected row. Only the first row's layer and row
        // kind decide what is copied.
        const SelectedProperty& first = rows.first();
        const model::Layer* layer = composition->layerById(first.layer);
        const int rowKind = Timeline::pathKind(first.path);
        // Only mask, effect and shape-element rows can be copied. Any other first row returns
        // before the clipboard is touched, so the previous copy survives.
        if (!layer || (rowKind != Timeline::PathKindMask && rowKind != Timeline::PathKindEffect &&
                       rowKind != Timeline::PathKindShapeElement))
            return;
        QList<model::Id> ids;
        for (const SelectedProperty& row : rows) {
            // Rows on another layer, or of another kind than the first row, are left out of a
            // mixed selection.
            if (row.layer == first.layer && Timeline::pathKind(row.path) == rowKind)
                ids.append(Timeline::idFromPath(row.path));
        }
        if (rowKind == Timeline::PathKindEffect) {
            payload.kind = QStringLiteral("effects");
            // Effects go out as one part built by the project. Masks and shapes below go out as
            // one part per item.
            payload.parts.append(project->copyEffects(compId(), first.layer, ids));
        } else if (rowKind == Timeline::PathKindMask) {
            payload.kind = QStringLiteral("masks");
            for (const model::Id id : ids) {
                // Ids that no longer resolve on the layer are skipped.
                if (const model::Mask* mask = layer->maskById(id))
                    payload.parts.append(model::maskToJson(*mask));
            }
        } else {
            payload.kind = QStringLiteral("shapes");
            for (const model::Id id : ids) {
                if (const model::ShapeNode* node = layer->shapeNodeById(id))
                    payload.parts.append(model::shapeNodeToJson(*node));
            }
        }
    } else {
        payload.kind = QStringLiteral("layers");
        payload.parts.append(project->copyLayers(compId(), selectedLayerIds()));
    }

    // The in-process payload must be stored first, because writeTimelineClipboard reads what it
    // publishes from timelineClipboard().
    timelineClipboard() = payload;
    writeTimelineClipboard();
}

void TimelineController::paste()
{
    model::Project* project = this->project();
    model::Selection* selection = this->selection();
    if (!comp() || !project || !selection)
        return;
    // A timeline copy on the system clipboard, for example from another instance, replaces the
    // in-process payload before it is read.
    readTimelineClipboard();
    // Taken by value, so the work below uses a fixed copy of the payload.
    const TimelineClipboard payload = timelineClipboard();
    if (payload.kind.isEmpty() || payload.parts.isEmpty())
        return;

    const model::Id current = compId();
    QList<QString> warnings;

    if (payload.kind == QLatin1String("layers")) {
        const qsizetype before = warnings.size();
        // Only the first part is used for layers. On success the pasted layers become the layer
        // selection.
        const QList<model::Id> pasted = project->pasteLayers(current, payload.parts.first().toObject(), &warnings);
        if (pasted.isEmpty())
            noteClipboardRefusal(*project, &warnings, before);
        else
            selection->setLayers(pasted);
    } else if (payload.kind == QLatin1String("keyframes")) {
        const double time = currentTime();
        QList<model::PropertyRef> properties;
        for (const model::PropertyRef& ref : selection->properties()) {
            if (ref.compId == current)
                properties.append(ref);
        }
        QList<model::Id> targets = selectedLayerIds();
        // Recorded source layer ids are used as targets only when pasting into the composition
        // they were copied from.
        const bool sameComp = current == payload.sourceComp;
        // Wraps pasteKeyframes so that each refusal carries the project's message when
        // pasteKeyframes added none. An empty path asks for the part's own property on that layer.
        const auto pastePart = [&](model::Id layer, double at, const QJsonValue& part, const QString& path,
                                   QList<QString>* into) {
            const qsizetype before = into->size();
            const bool ok = project->pasteKeyframes(current, layer, at, part.toObject(), path, into);
            if (!ok)
                noteClipboardRefusal(*project, into, before);
            return ok;
        };

        // All keyframe pastes below share one batch with this label, notifying at its end rather
        // than after each edit.
        project->beginBatch(tr("Paste Keyframes"), model::Project::NotifyAtEnd);
        // One part with selected properties in this composition: the part pastes onto each
        // selected property at the playhead.
        if (payload.parts.size() == 1 && !properties.isEmpty()) {
            for (const model::PropertyRef& property : properties) {
                // The selected property first, then the track's own property on that layer.
                QList<QString> attempt;
                // On failure the first attempt's warnings are dropped and the fallback is tried.
                // Only the fallback's warnings are kept, and only if it also fails.
                if (pastePart(property.layerId, time, payload.parts.first(), property.path, &attempt))
                    continue;
                attempt.clear();
                if (!pastePart(property.layerId, time, payload.parts.first(), QString(), &attempt))
                    warnings.append(attempt);
            }
        } else {
            // The targets are the selected layers. When none are selected and the paste goes into
            // the source composition, the keys return to the layers they came from.
            if (targets.isEmpty() && sameComp)
                targets = payload.sourceLayers;
            if (payload.parts.size() == 1) {
                // A single part pastes onto every target at the playhead. Id 0, which is what a
                // bad clipboard id reads as, is skipped.
                for (const model::Id layer : targets) {
                    if (layer != 0)
                        pastePart(layer, time, payload.parts.first(), QString(), &warnings);
                }
            } else {
                for (int i = 0; i < payload.parts.size(); ++i) {
                    model::Id layer = 0;
                    // Parts are paired by position when the target count matches the part count.
                    // Otherwise, in the source composition, each part goes back to its own source
                    // layer; anywhere else nothing is pasted. Example: three parts with two
                    // selected layers in the source composition go to the three source layers.
                    if (targets.size() == payload.parts.size())
                        layer = targets.at(i);
                    else if (sameComp)
                        layer = payload.sourceLayers.value(i, 0);
                    if (layer == 0)
                        continue;
                    // value(i, 0.0) keeps a payload with fewer offsets than parts pasting at the
                    // playhead.
                    pastePart(layer, time + payload.offsets.value(i, 0.0), payload.parts.at(i), QString(), &warnings);
                }
            }
        }
        project->endBatch();
    } else if (payload.kind == QLatin1String("effects")) {
        project->beginBatch(tr("Paste Effects"), model::Project::NotifyAtEnd);
        for (const model::Id layer : selectedLayerIds()) {
            const qsizetype before = warnings.size();
            // An empty result from pasteEffects counts as a refusal.
            if (project->pasteEffects(current, layer, payload.parts.first().toObject(), &warnings).isEmpty())
                noteClipboardRefusal(*project, &warnings, before);
        }
        project->endBatch();
    } else if (payload.kind == QLatin1String("masks")) {
        project->beginBatch(tr("Paste Masks"), model::Project::NotifyAtEnd);
        for (const model::Id layer : selectedLayerIds()) {
            for (const QJsonValue& part : payload.parts) {
                // Each target layer parses each part anew from the defaults. Parts that fail the
                // strict parse are skipped, with the parser's warnings kept.
                model::Mask mask = defaultClipboardMask();
                if (!model::maskFromJson(part.toObject(), &mask, &warnings, model::Strictness::Strict, QString()))
                    continue;
                // The copied mask's id is cleared before adding. An id of 0 from addMask counts as
                // a refusal, and -1 is passed as the index.
                mask.id = 0;
                const qsizetype before = warnings.size();
                if (project->addMask(current, layer, mask, -1) == 0)
                    noteClipboardRefusal(*project, &warnings, before);
            }
        }
        project->endBatch();
    } else if (payload.kind == QLatin1String("shapes")) {
        project->beginBatch(tr("Paste Shapes"), model::Project::NotifyAtEnd);
        for (const model::Id layerId : selectedLayerIds()) {
            // The project's own state: inside the batch the controller's snapshot lags behind.
            const model::ProjectSnapshot state = project->snapshot();
            // The layer must exist in the current state and be a shape layer. Other selected
            // layers are skipped.
            const model::Layer* layer = state.layerById(current, layerId);
            if (!layer || layer->type != model::LayerTypeShape)
                continue;
            model::Id group = 0;
            // The target group comes from the selected shape-element rows on this layer. If
            // several groups are selected, the last one in selection order wins; with none, group
            // stays 0.
            for (const SelectedProperty& row : propertySelection()) {
                if (row.layer != layerId || Timeline::pathKind(row.path) != Timeline::PathKindShapeElement)
                    continue;
                const model::ShapeNode* node = layer->shapeNodeById(Timeline::idFromPath(row.path));
                if (node && node->type == model::ShapeTypeGroup)
                    group = node->id;
            }
            // The pasted shapes stack at the group's front in the order they were copied.
            int index = 0;
            for (const QJsonValue& part : payload.parts) {
                model::ShapeNode node;
                if (!model::shapeNodeFromJson(part.toObject(), &node, &warnings, model::Strictness::Strict, QString()))
                    continue;
                // Ids carried over from the copy are cleared before the node is added.
                Timeline::clearShapeNodeIds(node);
                const qsizetype before = warnings.size();
                // The index advances only on success, so each added shape goes directly after the
                // previous one and a refusal leaves no gap.
                if (project->addShapeNode(current, layerId, node, group, index) != 0)
                    ++index;
                else
                    noteClipboardRefusal(*project, &warnings, before);
            }
        }
        project->endBatch();
    }

    // Only the first collected warning is shown.
    if (!warnings.isEmpty())
        showMessage(warnings.first());
}

} // namespace qv::ui
