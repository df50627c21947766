/*
 * Session::modifyLayers changes attributes of one or more layers in a single composition. Before
 * any edit, it checks every entry in turn: that it is an object, that its keys and switch keys are
 * known, that it names something to change, and that its layer resolves. It then runs one undo
 * step in which applyLayerEntry calls the project's setters in a fixed key order for each entry,
 * and the first entry that fails ends the step with that failure. On success it answers with a
 * description of each edited layer, plus warnings built from a before-and-after comparison of
 * snapshots.
 */
#include "headless/session.h"

#include "headless/arg_reader.h"
#include "headless/descriptions.h"
#include "headless/edit_entry.h"
#include "headless/headless_text_p.h"
#include "headless/renamed_references.h"
#include "headless/tool_messages.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/layer.h"
#include "model/project_data.h"

#include <QJsonArray>
#include <QJsonValue>

namespace qv::headless {

namespace {

using model::Id;

// null, 0 and "" all say "no layer" for a parent or a track matte.
bool namesNoLayer(const QJsonValue& value)
{
    // A number equal to zero, an empty string or null all clear the link. Any other value is
    // resolved as a layer reference.
    return value.isNull() || (value.isDouble() && value.toDouble() == 0.0) ||
           (value.isString() && value.toString().isEmpty());
}

// Reads the given switches over the current ones; the first bad value's message, or empty text.
QString readSwitches(const QJsonObject& object, model::LayerSwitches& switches)
{
    // Pairs each JSON key with a pointer to its boolean member, so that one loop can read all
    // twelve switches.
    static const struct
    {
        const char* key;
        bool model::LayerSwitches::*flag;
    } flags[] = {{"video", &model::LayerSwitches::video},
                 {"audio", &model::LayerSwitches::audio},
                 {"solo", &model::LayerSwitches::solo},
                 {"locked", &model::LayerSwitches::locked},
                 {"shy", &model::LayerSwitches::shy},
                 {"effects", &model::LayerSwitches::effects},
                 {"motionBlur", &model::LayerSwitches::motionBlur},
                 {"adjustment", &model::LayerSwitches::adjustment},
                 {"guide", &model::LayerSwitches::guide},
                 {"collapse", &model::LayerSwitches::collapse},
                 {"threeD", &model::LayerSwitches::threeD},
                 {"frameBlending", &model::LayerSwitches::frameBlending}};
    ArgReader reader(object);
    for (const auto& flag : flags)
        switches.*flag.flag = reader.readBool(flag.key, switches.*flag.flag);
    reader.readEnum("quality", &switches.quality);
    return reader.error();
}

// Applies one entry's keys in their fixed order. A read error only holds back the later edits (parent and switches
// still run), so the message reported is the first one in that order; a refused edit ends the entry at once.
Session::Result applyLayerEntry(Session& session, Id comp, const model::FrameRate& rate, const EditEntry& entry)
{
    model::Project& document = *session.project();
    const Id layerId = entry.target;
    const QJsonObject& changes = entry.changes;
    // A setter that returns false ends the entry with the project's last error.
    const auto refused = [&] { return entryFailure(entry.label, document.lastError()); };
    model::ProjectSnapshot snapshot;
    // Each step reads the layer again, so it sees what the steps before it did.
    const auto current = [&]() -> const model::Layer& {
        // The snapshot is stored in the outer variable so that the returned reference stays valid
        // until the next call.
        snapshot = document.snapshot();
        return *snapshot.layerById(comp, layerId);
    };
    snapshot = document.snapshot();
    // The layer is checked against the document as it stands now, after any earlier entries in the
    // same step have run.
    if (!snapshot.layerById(comp, layerId))
        return entryFailure(entry.label,
                            headlessText("Layer %1 does not exist in composition %2.").arg(layerId).arg(comp));
    // Stretch and parent work about the in point the entry found.
    const double inAtStart = current().in;

    ArgReader reader(changes);
    if (reader.has("name")) {
        const QString name = reader.readText("name");
        if (reader.ok() && !document.setLayerName(comp, layerId, name))
            return refused();
    }
    if (reader.has("stretch")) {
        // Stretch is a percentage between -100000 and 100000, defaulting to 100. Zero is recorded
        // as a read error, which holds back the later edits.
        const double stretch = reader.readNumber("stretch", 100.0, -100000.0, 100000.0);
        if (reader.ok() && stretch == 0.0)
            reader.fail(headlessText("\"stretch\" cannot be 0."));
        if (reader.ok() && !document.setLayerStretch(comp, layerId, stretch, inAtStart))
            return refused();
    }
    if (reader.has("startTime")) {
        // Times are read using the composition's frame rate.
        const double start = reader.readTime("startTime", rate, 0.0);
        if (reader.ok() && !document.setLayerStartTime(comp, layerId, start))
            return refused();
    }
    if (reader.has("in") || reader.has("out")) {
        const model::Layer& layer = current();
        const double currentOut = layer.out;
        // A missing "in" or "out" defaults to the layer's current value, so either one can be
        // given alone.
        const double newIn = reader.readTime("in", rate, layer.in);
        const double newOut = reader.readTime("out", rate, layer.out);
        if (reader.ok() && !(newIn < newOut))
            reader.fail(headlessText("\"out\" must be greater than \"in\"."));
        if (reader.ok()) {
            // The order keeps in before out after each of the two edits.
            const bool outFirst = newIn >= currentOut;
            const bool done = outFirst ? document.setLayerOutPoint(comp, layerId, newOut) &&
                                             document.setLayerInPoint(comp, layerId, newIn)
                                       : document.setLayerInPoint(comp, layerId, newIn) &&
                                             document.setLayerOutPoint(comp, layerId, newOut);
            if (!done)
                return refused();
        }
    }
    if (reader.has("parent")) {
        const QJsonValue value = changes.value(QLatin1String("parent"));
        // A parent of 0 clears the link. resolveLayer returns 0 when the reference cannot be
        // resolved, and its message explains why.
        Id parent = 0;
        if (!namesNoLayer(value)) {
            QString message;
            parent = session.resolveLayer(comp, value, &message, "parent");
            if (parent == 0)
                return entryFailure(entry.label, headlessText("parent: %1").arg(message));
        }
        if (!document.setLayerParent(comp, layerId, parent, true, inAtStart))
            return refused();
    }
    const auto switchesValue = changes.constFind(QLatin1String("switches"));
    if (switchesValue != changes.constEnd()) {
        // Starting from the current switches means only the given keys change. Unlike the other
        // read errors, a bad switch value ends the entry at once.
        model::LayerSwitches switches = current().switches;
        const QString message = readSwitches(switchesValue->toObject(), switches);
        if (!message.isEmpty())
            return entryFailure(entry.label, headlessText("switches: %1").arg(message));
        if (!document.setLayerSwitches(comp, layerId, switches))
            return refused();
    }
    model::BlendMode mode = model::BlendModeNormal;
    // The blend-mode setter runs only when readEnum returns true.
    if (reader.readEnum("blendMode", &mode) && !document.setLayerBlendMode(comp, layerId, mode))
        return refused();
    if (reader.has("matte") || reader.has("matteType")) {
        const model::Layer& layer = current();
        // Both values start from the layer's current matte, so giving only one of the two keys
        // keeps the other.
        model::TrackMatteType type = layer.matteType;
        Id matte = layer.matte;
        const bool typeGiven = reader.readEnum("matteType", &type);
        if (reader.has("matte")) {
            const QJsonValue value = changes.value(QLatin1String("matte"));
            // A no-layer "matte" clears both the matte type and the matte layer, whatever
            // "matteType" says.
            if (namesNoLayer(value)) {
                type = model::TrackMatteTypeNone;
                matte = 0;
            } else {
                QString message;
                matte = session.resolveLayer(comp, value, &message, "matte");
                if (matte == 0)
                    return entryFailure(entry.label, headlessText("matte: %1").arg(message));
                // Naming a matte layer without a type, on a layer that has no matte type, selects
                // alpha.
                if (!typeGiven && type == model::TrackMatteTypeNone)
                    type = model::TrackMatteTypeAlpha;
            }
        }
        if (reader.ok()) {
            // A type of none drops the matte layer. Any other type without a matte layer is
            // refused.
            if (type == model::TrackMatteTypeNone)
                matte = 0;
            else if (matte == 0)
                return entryFailure(entry.label, headlessText("\"matteType\" needs a \"matte\" layer."));
            if (!document.setLayerTrackMatte(comp, layerId, type, matte))
                return refused();
        }
    }
    if (reader.has("label")) {
        const qint64 label = reader.readInt("label", 0, 0, 1000);
        if (reader.ok() && !document.setLayerLabel(comp, layerId, int(label)))
            return refused();
    }
    if (reader.has("comment")) {
        const QString comment = reader.readText("comment");
        if (reader.ok() && !document.setLayerComment(comp, layerId, comment))
            return refused();
    }
    if (reader.has("preserveTransparency")) {
        const bool on = reader.readBool("preserveTransparency", false);
        if (reader.ok() && !document.setLayerPreserveTransparency(comp, layerId, on))
            return refused();
    }
    model::AutoOrient orient = model::AutoOrientOff;
    if (reader.readEnum("autoOrient", &orient) && !document.setLayerAutoOrient(comp, layerId, orient))
        return refused();
    if (reader.has("index")) {
        // The last index is the layer count minus one. An index of -1, or any index past the end,
        // moves the layer to the end; with 5 layers, 9 becomes 4.
        const qint64 last = qint64(document.snapshot().compositionById(comp)->layers.size()) - 1;
        qint64 index = reader.readInt("index", 0, -1, 1000000);
        if (index < 0 || index > last)
            index = last;
        if (reader.ok() && !document.reorderLayers(comp, {layerId}, int(index)))
            return refused();
    }
    // A read error held back by the steps above is reported here, after the edits that did run.
    if (!reader.ok())
        return entryFailure(entry.label, reader.error());
    return {};
}

} // namespace

Session::Result Session::modifyLayers(const QJsonObject& arguments)
{
    QString error;
    const Id comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
    if (comp == 0)
        return Result::failure(error);
    const QJsonValue value = arguments.value(QLatin1String("layers"));
    // A single object is taken as a one-entry list. Any other non-array value gives an empty list
    // and the usage message.
    const QJsonArray elements = value.isObject() ? QJsonArray{value} : value.toArray();
    if (elements.isEmpty())
        return Result::failure(headlessText("\"layers\" is a list of {\"layer\": id or name, ...changes}."));

    // The keys allowed in an entry and the keys allowed inside its "switches" object both come
    // from the same table.
    const QMap<QString, QStringList> acceptedKeys = buildAcceptedKeys();
    const QStringList accepted = acceptedKeys.value(QStringLiteral("modify_layers.layer"));
    const QStringList switchKeys = acceptedKeys.value(QStringLiteral("switches"));
    QList<EditEntry> entries;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QString label = QStringLiteral("layers[%1]").arg(i);
        if (!elements.at(i).isObject())
            return Result::failure(
                headlessText("%1: expected an object {\"layer\": id or name, ...changes}.").arg(label));
        const QJsonObject changes = elements.at(i).toObject();
        const QString unknown = unknownKeyError(changes, accepted, label);
        if (!unknown.isEmpty())
            return Result::failure(unknown);
        if (!changes.contains(QLatin1String("layer")))
            return Result::failure(headlessText("%1: say which layer (\"layer\": id or name).").arg(label));
        // The "layer" key counts toward the size, so an object with fewer than two keys changes
        // nothing.
        if (changes.size() < 2)
            return Result::failure(
                headlessText("%1: nothing to change. Keys: %2.").arg(label, joinWithCommas(accepted)));
        QString message;
        // An unresolvable layer fails the whole call before any edit is made.
        const Id layerId = resolveLayer(comp, changes.value(QLatin1String("layer")), &message);
        if (layerId == 0)
            return entryFailure(label, message);
        const auto switches = changes.constFind(QLatin1String("switches"));
        if (switches != changes.constEnd()) {
            if (!switches->isObject())
                return Result::failure(
                    headlessText("%1: \"switches\" is an object such as {\"motionBlur\": true}.").arg(label));
            const QString unknownSwitch =
                unknownKeyError(switches->toObject(), switchKeys, label + QStringLiteral(".switches"));
            if (!unknownSwitch.isEmpty())
                return Result::failure(unknownSwitch);
        }
        entries.append(EditEntry{layerId, changes, label});
    }

    // The composition's frame rate is read once, before any edit, and used for the times in every
    // entry.
    const model::FrameRate rate = project()->snapshot().compositionById(comp)->frameRate;
    const QString undoLabel = entries.size() == 1 ? headlessText("Modify Layer") : headlessText("Modify Layers");
    return runUndoStep(undoLabel, [&] {
        // This snapshot is taken before any entry runs, so the warnings can compare the
        // composition before and after the edits.
        const model::ProjectSnapshot before = project()->snapshot();
        for (const EditEntry& entry : std::as_const(entries)) {
            Result applied = applyLayerEntry(*this, comp, rate, entry);
            if (!applied.ok())
                return applied;
        }
        const model::ProjectSnapshot snapshot = project()->snapshot();
        const model::Composition& composition = *snapshot.compositionById(comp);
        QJsonArray described;
        for (const EditEntry& entry : std::as_const(entries)) {
            // Layers that are no longer found are left out of the answer.
            if (const model::Layer* layer = composition.layerById(entry.target))
                described.append(headless::describeLayer(snapshot, composition, *layer, true));
        }
        QJsonObject answer{{QStringLiteral("comp"), comp}, {QStringLiteral("layers"), described}};
        QList<Id> edited;
        for (const EditEntry& entry : std::as_const(entries))
            edited.append(entry.target);
        const QStringList warnings = renamedLayerWarnings(before, snapshot, comp, edited);
        // "warnings" is added only when there is at least one.
        if (!warnings.isEmpty())
            answer.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
        return Result{answer, QString()};
    });
}

} // namespace qv::headless
