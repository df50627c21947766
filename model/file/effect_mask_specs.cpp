/*
 * Reads effect or mask specifications strictly through one shared template. The template sets up
 * its own Reporter, hands the value to readObjects with the reader for each kind, and then clears
 * the id of every record it read. Effects are read with an unknown effect counted as an error;
 * masks are not.
 */
#include "model/file/effect_mask_specs.h"

#include "model/file/json_reading.h"
#include "model/file/layer_parts_json.h"
#include "model/layer_parts.h"

namespace qv::model {

namespace {

template <typename T>
bool readSpecs(const QJsonValue& value, QList<T>* out, QList<QString>* messages, const QString& context,
               const QString& description, bool unknownEffectIsError,
               bool (*readElement)(const QJsonObject&, T*, Reporter*, const QString&))
{
    Reporter reporter;
    reporter.messages = messages;
    reporter.strictness = Strictness::Strict;
    reporter.unknownEffectIsError = unknownEffectIsError;
    // Records are gathered in a local list so that *out stays untouched when the read fails; a
    // partial result is dropped.
    QList<T> read;
    if (!readObjects<T>(value, &read, &reporter, context, description, readElement))
        return false;
    // Ids written in a specification name nothing in the target layer.
    for (T& record : read)
        record.id = 0;
    *out = std::move(read);
    return true;
}

} // namespace

bool readEffectSpecs(const QJsonValue& value, QList<Effect>* effects, QList<QString>* messages, const QString& context)
{
    return readSpecs<Effect>(value, effects, messages, context, QStringLiteral("an effect"), true, &readEffect);
}

bool readMaskSpecs(const QJsonValue& value, QList<Mask>* masks, QList<QString>* messages, const QString& context)
{
    return readSpecs<Mask>(value, masks, messages, context, QStringLiteral("a mask"), false, &readMask);
}

} // namespace qv::model
