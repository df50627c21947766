/*
 * Applies a properties spec to a layer. Each key is looked up as a property path of a working copy
 * and read by propertyFromJson through one shared reporter. The copy replaces the layer only when
 * the reporter has not failed. A key the layer lacks is reported together with every path the
 * layer has.
 */
#include "model/file/properties_spec.h"

#include "model/file/json_reading.h"
#include "model/file/property_json.h"
#include "model/layer.h"
#include "model/property.h"

#include <QJsonObject>
#include <QStringList>

namespace qv::model {

namespace {

// Joins the paths in the order forEachProperty visits them, separated by commas; the result is
// empty for a layer with no properties.
QString layerPathList(const Layer& layer)
{
    QStringList paths;
    forEachProperty(layer, [&paths](const QString& path, const Property&) { paths.append(path); });
    return paths.join(QStringLiteral(", "));
}

} // namespace

bool applyPropertiesSpec(const QJsonObject& spec, Layer* layer, QList<QString>* messages, const QString& prefix)
{
    if (spec.isEmpty())
        return true;
    Layer working = *layer;
    Reporter reporter;
    reporter.messages = messages;
    // Fixed to Strict for every spec, whatever strictness the caller's project read uses.
    reporter.strictness = Strictness::Strict;

    // Built once, and only when some key misses: a layer can have hundreds of properties.
    QString allPaths;
    bool listed = false;
    for (auto it = spec.constBegin(); it != spec.constEnd(); ++it) {
        const QString location = keyLocation(prefix, it.key());
        if (Property* property = working.property(it.key())) {
            propertyFromJson(it.value(), property, &reporter, location);
            continue;
        }
        if (!listed) {
            allPaths = layerPathList(working);
            listed = true;
        }
        reporter.error(location, QStringLiteral("the layer has no such property; its properties: %1").arg(allPaths));
    }
    // A single failed key discards the whole copy, so keys that did read leave no trace on the
    // layer either.
    if (reporter.failed)
        return false;
    *layer = std::move(working);
    return true;
}

} // namespace qv::model
