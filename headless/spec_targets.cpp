/*
 * Checks the arguments that add_effects and add_masks share, in a fixed order, and stops at the
 * first problem. The order is composition, layers, the shape of the specs, their times at the
 * composition's frame rate, then two keys at one time. *out is written only when every check
 * passes, so a refusal leaves it untouched.
 */
#include "headless/spec_targets_p.h"

#include "headless/headless_text_p.h"
#include "headless/session.h"
#include "headless/time_values.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/project_data.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qv::headless {

QString resolveSpecTargets(const Session& session, const QJsonObject& arguments, const QString& key,
                           const QString& shapeMessage, SpecTargets* out)
{
    QString error;
    const model::Id comp = session.resolveComposition(arguments.value(QLatin1String("comp")), &error);
    if (comp == 0)
        return error;
    const model::FrameRate rate = session.project()->snapshot().compositionById(comp)->frameRate;
    const QList<model::Id> layers = session.resolveLayers(comp, arguments.value(QLatin1String("layers")), &error);
    if (layers.isEmpty())
        return error;
    QJsonValue specs = arguments.value(key);
    // A scalar, a null or an empty list is refused with the caller's shape message.
    if (!specs.isObject() && !(specs.isArray() && !specs.toArray().isEmpty()))
        return shapeMessage;
    QString message;
    if (!resolveSpecTimes(specs, rate, false, &message))
        return headlessText("%1: %2.").arg(key, message);
    const QString clash = duplicateKeyTimes(specs, key);
    if (!clash.isEmpty())
        return clash + QLatin1Char('.');
    *out = SpecTargets{comp, layers, specs};
    return QString();
}

} // namespace qv::headless
