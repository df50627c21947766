#include "headless/effect_descriptions.h"

namespace qv::headless {

QJsonObject describeEffect(const model::Effect&)
{
    return {};
}

void describePropertyMeta(const model::PropertyMeta&, QJsonObject*) {}

QJsonObject describeParameter(const model::Property&)
{
    return {};
}

QStringList effectSuggestions(const QString&)
{
    return {};
}

} // namespace qv::headless
