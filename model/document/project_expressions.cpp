#include "model/document/project.h"

#include "model/document/project_p.h"
#include "model/property.h"
#include "model/property_meta.h"

namespace qv::model {

bool Project::setExpression(const PropertyRef& ref, const QString& text)
{
    const QString label = text.isEmpty() ? QStringLiteral("Remove Expression") : QStringLiteral("Set Expression");
    const bool ok = d->withProperty(ref, label, [&](Property& property, Layer&, Composition&) {
        if (!text.isEmpty() && !property.meta().animatable) {
            d->lastError = QStringLiteral("'%1' cannot have an expression.").arg(ref.path);
            return false;
        }
        property.expression = text;
        // A later expression should not start switched off by one removed long ago.
        if (text.isEmpty())
            property.expressionEnabled = true;
        return true;
    });
    // Also on an edit that changed nothing: the text is meant to run afresh.
    if (ok)
        setExpressionError(ref, QString());
    return ok;
}

bool Project::setExpressionEnabled(const PropertyRef& ref, bool enabled)
{
    const QString label = enabled ? QStringLiteral("Enable Expression") : QStringLiteral("Disable Expression");
    const bool ok = d->withProperty(ref, label, [&](Property& property, Layer&, Composition&) {
        property.expressionEnabled = enabled;
        return true;
    });
    if (ok)
        setExpressionError(ref, QString());
    return ok;
}

} // namespace qv::model
