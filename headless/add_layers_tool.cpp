/*
 * Adds layers to one composition from layer specs, from an SVG drawing, or from both in one call.
 * addLayers checks every argument first: it resolves spec times against the composition's frame
 * rate, turns effect display names into match names and reads the drawing's bytes, all before any
 * edit. Only then does it run addLayersStep inside runUndoStep, which adds the spec layers and
 * then one shape layer per drawing entry. SvgRequest carries the checked drawing options and bytes
 * between the two stages. The answer describes the added layers, spec layers first and then the
 * drawing's in drawing order.
 */
#include "headless/session.h"

#include "headless/add_layers_file.h"
#include "headless/arg_reader.h"
#include "headless/descriptions.h"
#include "headless/headless_text_p.h"
#include "headless/lookups.h"
#include "headless/svg_import.h"
#include "headless/time_values.h"
#include "headless/tool_messages.h"
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/project_data.h"
#include "model/property_ref.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointF>
#include <QSizeF>

namespace qv::headless {

// Filled by addLayers and read by addLayersStep; compositionSize is used only to centre the
// drawing when positioned is false.
struct Session::SvgRequest
{
    // Empty when the call imports no drawing.
    QString path;
    // The whole file, read before the undo step begins; empty when path is.
    QByteArray bytes;
    bool split = false;
    // Tells a given position apart from the default (0, 0), which is also a valid place.
    bool positioned = false;
    QPointF position;
    QSizeF compositionSize;
};

namespace {

// Effects inside a layer spec may be named by display name; the project only knows match names.
QJsonValue resolveLayerSpecEffects(const QJsonValue& spec)
{
    // A non-object, or an object without "effects", comes back unchanged.
    if (!spec.isObject())
        return spec;
    QJsonObject object = spec.toObject();
    const auto effects = object.find(QLatin1String("effects"));
    if (effects == object.end())
        return spec;
    *effects = resolveEffectSpecs(*effects);
    // The edited copy is returned; the caller's spec is untouched, since toObject gave a copy.
    return object;
}

// [x, y] with two JSON numbers, else false.
bool readPoint(const QJsonValue& value, QPointF* out)
{
    // Every JSON number passes isDouble, so [10, 20] is accepted; [10, "20"], [10] and a non-array
    // are refused.
    const QJsonArray pair = value.toArray();
    if (!value.isArray() || pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
        return false;
    *out = QPointF(pair.at(0).toDouble(), pair.at(1).toDouble());
    return true;
}

} // namespace

Session::Result Session::addLayers(const QJsonObject& arguments)
{
    QString error;
    const model::Id comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
    if (comp == 0)
        return Result::failure(error);
    const model::ProjectSnapshot snapshot = project()->snapshot();
    const model::Composition& composition = *snapshot.compositionById(comp);

    ArgReader reader(arguments);
    SvgRequest svg;
    // An absent key and an empty text both leave path empty, and both mean no drawing.
    svg.path = reader.readText("svg_file");
    svg.split = reader.readBool("svg_split", false);
    svg.compositionSize = QSizeF(composition.size);
    // A bad position is reported before anything else the reader found.
    const auto position = arguments.constFind(QLatin1String("svg_position"));
    if (position != arguments.constEnd()) {
        if (!readPoint(*position, &svg.position))
            return Result::failure(headlessText("\"svg_position\" is [x, y]."));
        svg.positioned = true;
    }
    if (!reader.ok())
        return Result::failure(reader.error());

    const auto layers = arguments.constFind(QLatin1String("layers"));
    const bool hasLayers = layers != arguments.constEnd();
    if (!hasLayers && svg.path.isEmpty())
        return Result::failure(
            headlessText("add_layers needs \"layers\" (a layer spec or a list of them) or \"svg_file\"."));
    // The key's presence is tested, not its value, so even "svg_split": false without a file is
    // refused.
    if (svg.path.isEmpty() && (arguments.contains(QLatin1String("svg_split")) || svg.positioned))
        return Result::failure(headlessText("\"svg_split\" and \"svg_position\" go with \"svg_file\"."));

    // Undefined stands for "no layers given"; a default QJsonValue would be null.
    QJsonValue specs(QJsonValue::Undefined);
    if (hasLayers) {
        specs = *layers;
        if (!specs.isObject() && !specs.isArray())
            return Result::failure(headlessText("\"layers\" is a layer spec object or a list of them."));
        if (specs.isArray() && specs.toArray().isEmpty())
            return Result::failure(headlessText("\"layers\" is empty."));
        // A non-empty message names a spec id given as a number that is not whole.
        QString message = fractionalSpecIds(specs);
        if (!message.isEmpty())
            return Result::failure(message);
        if (!resolveSpecTimes(specs, composition.frameRate, true, &message))
            return Result::failure(headlessText("layers: %1.").arg(message));
        // The label names the argument in the message: "layers" for a list, "layer" for a single
        // spec.
        const QString clash =
            duplicateKeyTimes(specs, specs.isArray() ? QStringLiteral("layers") : QStringLiteral("layer"));
        if (!clash.isEmpty())
            return Result::failure(clash + QLatin1Char('.'));
        // Effects are resolved per element, so each spec in a list is handled like a single one.
        if (specs.isArray()) {
            QJsonArray resolved;
            for (const QJsonValue& spec : specs.toArray())
                resolved.append(resolveLayerSpecEffects(spec));
            specs = resolved;
        } else {
            specs = resolveLayerSpecEffects(specs);
        }
    }

    if (!svg.path.isEmpty()) {
        // The path comes from an agent: only a regular file of bounded size is read, never a pipe or a device.
        svg.path = absoluteToolPath(svg.path);
        QString reason;
        // Read before the undo step, so a missing, special or oversized file (over 32 MiB) fails
        // with no edit made.
        if (!readRegularFile(svg.path, kSvgFileLimit, &svg.bytes, &reason))
            return Result::failure(headlessText("Cannot read %1: %2").arg(QDir::toNativeSeparators(svg.path), reason));
    }

    return runUndoStep(headlessText("Add Layers"), [&] { return addLayersStep(comp, specs, svg); });
}

Session::Result Session::addLayersStep(model::Id comp, const QJsonValue& specs, const SvgRequest& svg)
{
    model::Project* document = project();
    QList<model::Id> added;
    // Undefined only when "layers" was absent; given specs were already checked by addLayers.
    if (!specs.isUndefined()) {
        QList<QString> messages;
        added = document->addLayersFromSpec(comp, specs, &messages);
        // An empty list means the specs added nothing; the step fails with the collected messages
        // and the project's last error.
        if (added.isEmpty())
            return Result::failure(joinDistinctMessages(messages, document->lastError()));
    }

    QStringList warnings;
    if (!svg.path.isEmpty()) {
        const QFileInfo file(svg.path);
        const SvgImportResult drawing = importSvg(svg.bytes, svg.split);
        if (!drawing.ok)
            return Result::failure(headlessText("%1: %2").arg(file.fileName(), drawing.error));
        // A drawing that parses but yields no layer is still a failure.
        if (drawing.layers.isEmpty())
            return Result::failure(
                headlessText("%1 holds nothing that can become a shape layer.").arg(file.fileName()));
        warnings = drawing.warnings;

        // Without a position the drawing's size box is centred: a 1920×1080 composition and a
        // 400×200 drawing give (760, 440).
        const QPointF at = svg.positioned ? svg.position
                                          : QPointF((svg.compositionSize.width() - drawing.size.width()) * 0.5,
                                                    (svg.compositionSize.height() - drawing.size.height()) * 0.5);
        const QString base = file.completeBaseName();
        const qsizetype count = drawing.layers.size();
        QList<model::Id> drawn;
        // Each layer goes on top, so adding from the last entry leaves the first on top, as the drawing paints.
        for (qsizetype i = count - 1; i >= 0; --i) {
            const SvgLayer& entry = drawing.layers.at(i);
            // One layer takes the file's base name; several take their own names, else the base
            // name and their 1-based entry number, so "logo.svg" split into three unnamed parts
            // gives "logo 1" to "logo 3".
            const QString name = count == 1              ? base
                                 : !entry.name.isEmpty() ? entry.name
                                                         : QStringLiteral("%1 %2").arg(base).arg(i + 1);
            const model::Id id = document->addShapeLayer(comp, entry.contents, name, model::LayerPlacement{0.0, 0});
            if (id == 0)
                return Result::failure(document->lastError());
            // With the anchor at (0, 0), position is where the drawing's origin goes, so every
            // split part gets the same offset and the parts keep their places relative to each
            // other.
            if (!document->setValue({comp, id, QStringLiteral("transform.anchorPoint")}, QPointF(0.0, 0.0)) ||
                !document->setValue({comp, id, QStringLiteral("transform.position")}, at))
                return Result::failure(document->lastError());
            // Prepending undoes the backward loop: visiting entries 2, 1, 0 leaves drawn as 0, 1,
            // 2.
            drawn.prepend(id);
        }
        added += drawn;
    }

    const model::ProjectSnapshot snapshot = document->snapshot();
    const model::Composition& composition = *snapshot.compositionById(comp);
    QJsonArray described;
    // The snapshot is taken after the edits; an id no longer found is left out of "layers", though
    // "added" still counts it.
    for (model::Id id : added) {
        if (const model::Layer* layer = composition.layerById(id))
            described.append(headless::describeLayer(snapshot, composition, *layer, true));
    }
    QJsonObject answer{
        {QStringLiteral("comp"), comp}, {QStringLiteral("added"), added.size()}, {QStringLiteral("layers"), described}};
    if (!warnings.isEmpty())
        answer.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
    return Result{answer, QString()};
}

} // namespace qv::headless
