/*
 * Implements two session tools that edit a composition's timing data: addMarkers puts markers on a
 * composition or on one of its layers, and setWorkArea sets the composition's work-area range.
 * Each resolves and checks every argument against the project as it stands, and returns a failure
 * before any edit when something is wrong. Only then does it run the edit inside runUndoStep under
 * a named label. Times are read through ArgReader with the composition's frame rate. Each answer
 * is built from a snapshot taken after the edit, so it reports what the project stored.
 */
#include "headless/session.h"

#include "headless/arg_reader.h"
#include "headless/descriptions.h"
#include "headless/headless_text_p.h"
#include "headless/tool_messages.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/file/json_reading.h"
#include "model/layer.h"
#include "model/marker.h"
#include "model/project_data.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

namespace qv::headless {

namespace {

// How far past the composition's end a work-area end may lie and still count as the end.
constexpr double kEndSlack = 0.000000001;

} // namespace

Session::Result Session::addMarkers(const QJsonObject& arguments)
{
    QString error;
    // resolveComposition answers 0 and fills error for a missing or unknown composition, so
    // compositionById below is only dereferenced for an id that resolved.
    const model::Id comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
    if (comp == 0)
        return Result::failure(error);
    // The rate is handed to every readTime call below, so marker times are read against this
    // composition's frame rate.
    const model::FrameRate rate = project()->snapshot().compositionById(comp)->frameRate;

    // Zero means the markers go on the composition itself. The same test later picks
    // addLayerMarker or addCompMarker, and decides whether the answer names a layer.
    model::Id layer = 0;
    if (arguments.contains(QLatin1String("layer"))) {
        layer = resolveLayer(comp, arguments.value(QLatin1String("layer")), &error);
        if (layer == 0)
            return Result::failure(error);
    }

    // A single object is wrapped as a one-element list. Any other type, or an empty list, leaves
    // elements empty and fails with the usage text.
    const QJsonValue markersValue = arguments.value(QLatin1String("markers"));
    QJsonArray elements;
    if (markersValue.isArray())
        elements = markersValue.toArray();
    else if (markersValue.isObject())
        elements.append(markersValue);
    if (elements.isEmpty())
        return Result::failure(headlessText("\"markers\" is a list of {\"t\": time, \"comment\", \"duration\", "
                                            "\"label\"}."));

    // The marker's accepted keys, so a misspelled key is refused rather than silently ignored.
    const QStringList accepted = buildAcceptedKeys().value(QStringLiteral("marker"));
    QList<model::Marker> markers;
    markers.reserve(elements.size());
    // Every element is checked before anything is added, and the first bad one fails the whole
    // call. For example, [{"t": 1}, {"x": 2}] fails with "markers[1]: ..." and adds neither
    // marker.
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QString context = QStringLiteral("markers[%1]").arg(i);
        const QJsonValue element = elements.at(i);
        if (!element.isObject())
            return Result::failure(headlessText("%1: expected a marker object.").arg(context));
        const QJsonObject object = element.toObject();
        const QString unknown = unknownKeyError(object, accepted, context);
        if (!unknown.isEmpty())
            return Result::failure(unknown);
        // "t" must be written out; the 0.0 default passed to readTime never applies to it, only to
        // "duration".
        if (!object.contains(QLatin1String("t")))
            return Result::failure(headlessText("%1: a marker needs \"t\" (its time).").arg(context));
        ArgReader reader(object);
        model::Marker marker;
        marker.time = reader.readTime("t", rate, 0.0);
        marker.comment = reader.readText("comment");
        marker.duration = reader.readTime("duration", rate, 0.0);
        marker.label = int(reader.readInt("label", 0, 0, 1000));
        // ArgReader gathers the errors of the reads above; they are checked once here and prefixed
        // with the element's context.
        if (!reader.ok())
            return Result::failure(QStringLiteral("%1: %2").arg(context, reader.error()));
        // A zero duration is accepted; only a negative one is refused.
        if (marker.duration < 0.0)
            return Result::failure(headlessText("%1: \"duration\" cannot be negative.").arg(context));
        markers.append(marker);
    }

    const QString label = markers.size() == 1 ? headlessText("Add Marker") : headlessText("Add Markers");
    return runUndoStep(label, [&] {
        model::Project* document = project();
        // The first marker the project refuses ends the loop with the project's own lastError
        // text.
        for (const model::Marker& marker : markers) {
            const bool added =
                layer != 0 ? document->addLayerMarker(comp, layer, marker) : document->addCompMarker(comp, marker);
            if (!added)
                return Result::failure(document->lastError());
        }
        // The answer lists every marker now stored on the target, not just the new ones, while
        // "added" counts the new ones. A layer holding two markers that gets one more answers
        // "added": 1 with three markers.
        const model::ProjectSnapshot snapshot = document->snapshot();
        const QList<model::Marker>& stored =
            layer != 0 ? snapshot.layerById(comp, layer)->markers : snapshot.compositionById(comp)->markers;
        QJsonArray list;
        for (const model::Marker& marker : stored)
            list.append(headless::markerToJson(marker));
        QJsonObject value{{QStringLiteral("comp"), comp},
                          {QStringLiteral("added"), qint64(markers.size())},
                          {QStringLiteral("markers"), list}};
        if (layer != 0)
            value.insert(QStringLiteral("layer"), layer);
        return Result{value, QString()};
    });
}

Session::Result Session::setWorkArea(const QJsonObject& arguments)
{
    QString error;
    const model::Id comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
    if (comp == 0)
        return Result::failure(error);
    // Read before any change, for the duration and rate that the checks and defaults use.
    const model::ProjectSnapshot snapshot = project()->snapshot();
    const double duration = snapshot.compositionById(comp)->duration;
    const model::FrameRate rate = snapshot.compositionById(comp)->frameRate;

    ArgReader reader(arguments);
    const double begin = reader.readTime("begin", rate, 0.0);
    // begin defaults to 0 and end to the duration, so leaving both out selects the whole
    // composition.
    const double end = reader.readTime("end", rate, duration);
    if (!reader.ok())
        return Result::failure(reader.error());
    // Written as a negated conjunction so that a NaN, which fails every comparison, is refused
    // too. With a duration of 10, an end of 10.0000000005 passes, but 10.01 is refused.
    if (!(begin >= 0.0 && begin < end && end <= duration + kEndSlack))
        return Result::failure(
            headlessText("The work area must lie inside the composition (0 to %1 s) with begin before end.")
                .arg(model::formatNumber(duration)));

    return runUndoStep(headlessText("Work Area"), [&] {
        // std::min pulls an end that lies within kEndSlack past the composition back to exactly
        // the duration.
        if (!project()->setWorkArea(comp, begin, std::min(end, duration)))
            return Result::failure(project()->lastError());
        // The pair is read back from the project, so the answer shows the stored range.
        const auto stored = project()->snapshot().compositionById(comp)->workArea;
        return Result{QJsonObject{{QStringLiteral("comp"), comp},
                                  {QStringLiteral("workArea"),
                                   QJsonArray{secondsValue(stored.first), secondsValue(stored.second)}}},
                      QString()};
    });
}

} // namespace qv::headless
