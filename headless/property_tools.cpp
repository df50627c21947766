/*
 * Implements the get_properties and set_properties tools of Session. getProperties walks the
 * layer's property tree through visitNode, which filters leaves by prefix and modified state and
 * describes each one at the requested time, evaluating expressions when the renderer supplies an
 * engine. setProperties checks every entry against one snapshot before any edit is made. It then
 * runs setPropertiesStep inside one undo step, where a PropertyEditRun per entry applies time,
 * keyframe removal, value, keyframes and expression in a fixed order and stops at the first
 * message. Project refusals are reported with the project's lastError.
 */
#include "headless/session.h"

#include "headless/arg_reader.h"
#include "headless/descriptions.h"
#include "headless/effect_descriptions.h"
#include "headless/headless_text_p.h"
#include "headless/lookups.h"
#include "headless/property_paths.h"
#include "headless/time_values.h"
#include "headless/tool_messages.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/eval_context.h"
#include "model/file/json_reading.h"
#include "model/file/property_json.h"
#include "model/file/value_json.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_tree.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/session.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace qv::headless {

namespace {

using model::Id;

// Reaches the engine through the preview engine and its renderer; null when any link is missing,
// and then expressions are neither evaluated nor syntax-checked.
render::ExpressionEngine* expressionEngineOf(const Session& session)
{
    services::PreviewEngine* preview = session.services()->previewEngine();
    render::Renderer* renderer = preview ? preview->renderer() : nullptr;
    return renderer ? renderer->expressionEngine() : nullptr;
}

// Clears the calling thread's error table before one evaluation and empties it after, also when the evaluation
// throws, so no property's error is reported on another.
class ExpressionErrorScope
{
public:
    // The constructor dereferences the engine, so it must not be null; describeListedProperty
    // builds one only after checking walk.engine.
    explicit ExpressionErrorScope(render::ExpressionEngine* engine) : m_engine(engine) { m_engine->clearErrors(); }
    ~ExpressionErrorScope()
    {
        // When take already drained the table, draining again is skipped.
        if (!m_taken)
            m_engine->takeErrors();
    }
    ExpressionErrorScope(const ExpressionErrorScope&) = delete;
    ExpressionErrorScope& operator=(const ExpressionErrorScope&) = delete;

    // The property's own error when it has one, else the first reported.
    QString take(const model::PropertyRef& ref)
    {
        m_taken = true;
        // Errors are keyed by property, and an evaluation can report errors for properties its
        // expression reads, hence the fallback to another entry.
        const QHash<model::PropertyRef, QString> errors = m_engine->takeErrors();
        if (errors.isEmpty())
            return QString();
        const auto own = errors.constFind(ref);
        return own != errors.constEnd() ? own.value() : errors.constBegin().value();
    }

private:
    render::ExpressionEngine* m_engine;
    bool m_taken = false;
};

// State shared by the recursive visitNode calls: the inputs (composition, layer, evaluation
// context, engine, filters) and the outputs, listed and total.
struct PropertyWalk
{
    Id comp = 0;
    const model::Layer* layer = nullptr;
    const model::EvalContext* context = nullptr;
    render::ExpressionEngine* engine = nullptr;
    QString prefix;
    bool modifiedOnly = false;
    bool keyframes = false;
    QJsonArray listed;
    // Counts every leaf before the prefix and modified filters, so the answer's count against
    // total shows how many were filtered out.
    int total = 0;
};

QJsonObject describeListedProperty(PropertyWalk& walk, const model::PropertyNode& node, const QString& label)
{
    const model::Property& property = *node.property;
    const model::PropertyMeta& meta = property.meta();
    QJsonObject entry;
    entry.insert(QStringLiteral("path"), node.path);
    entry.insert(QStringLiteral("name"), label);
    describePropertyMeta(meta, &entry);

    QVariant value;
    // An expression is evaluated only when an engine exists and the expression is enabled and
    // non-empty; otherwise the stored or keyframed value at the context's time is read.
    if (walk.engine && property.expressionEnabled && !property.expression.isEmpty()) {
        ExpressionErrorScope errors(walk.engine);
        value = walk.context->evaluate(walk.layer, node.path, property);
        const QString error = errors.take({walk.comp, walk.layer->id, node.path});
        if (!error.isEmpty())
            entry.insert(QStringLiteral("expressionError"), error);
    } else {
        value = property.valueAtTime(walk.context->time);
    }
    entry.insert(QStringLiteral("value"), model::valueToJson(valueWithinRange(value, meta), meta));

    if (!property.keyframes.isEmpty()) {
        entry.insert(QStringLiteral("keyframeCount"), int(property.keyframes.size()));
        // Full keyframe JSON is taken from propertyToJson only when asked for; otherwise just the
        // key times in seconds are listed.
        if (walk.keyframes) {
            entry.insert(QStringLiteral("keyframes"),
                         model::propertyToJson(property).toObject().value(QLatin1String("keyframes")));
        } else {
            QJsonArray times;
            for (const model::Keyframe& key : property.keyframes)
                times.append(secondsValue(key.t));
            entry.insert(QStringLiteral("keyframeTimes"), times);
        }
    }
    if (!property.expression.isEmpty()) {
        entry.insert(QStringLiteral("expression"), property.expression);
        // expressionEnabled is written only when false, so its absence means enabled.
        if (!property.expressionEnabled)
            entry.insert(QStringLiteral("expressionEnabled"), false);
    }
    return entry;
}

void visitNode(PropertyWalk& walk, const model::PropertyNode& node, const QString& parentLabel)
{
    // Example: under "Effects" and "Blur", a leaf named "Amount" gets "Effects > Blur > Amount"; a
    // node with no name shares its parent's label.
    QString label;
    if (parentLabel.isEmpty())
        label = node.name;
    else if (node.name.isEmpty())
        label = parentLabel;
    else
        label = parentLabel + QStringLiteral(" > ") + node.name;

    // Groups and nodes without a property only recurse and never count toward total.
    if (node.isGroup || !node.property) {
        for (const model::PropertyNode& child : node.children)
            visitNode(walk, child, label);
        return;
    }
    ++walk.total;
    // The prefix is matched ignoring case, so "Transform" selects "transform.position".
    if (!walk.prefix.isEmpty() && !node.path.startsWith(walk.prefix, Qt::CaseInsensitive))
        return;
    if (walk.modifiedOnly && !node.property->isModified())
        return;
    walk.listed.append(describeListedProperty(walk, node, label));
}

// Key times with six significant digits, joined, or "none"; used in the remove_keyframes error.
QString keyTimesText(const model::Property& property)
{
    if (property.keyframes.isEmpty())
        return headlessText("none");
    QStringList times;
    for (const model::Keyframe& key : property.keyframes)
        times.append(QString::number(key.t, 'g', 6));
    return joinWithCommas(times);
}

// One entry applied key by key in the order time, remove_keyframes, value, keyframes, expression,
// expressionEnabled. Each step reads the property afresh, so it sees what the steps before it did. Every step gives
// an empty text or the message that follows the entry's label.
class PropertyEditRun
{
public:
    // m_spec is kept by reference, so the object passed must outlive the run; setPropertiesStep
    // passes edit.spec from its list.
    PropertyEditRun(Session& session, const model::FrameRate& rate, const model::PropertyRef& ref,
                    const QJsonObject& spec)
        : m_engine(expressionEngineOf(session)), m_project(*session.project()), m_rate(rate), m_spec(spec), m_ref(ref)
    {
    }

    QString run()
    {
        // The time is read first because keyframe removal and a timed value use m_time; each later
        // step runs only while no message has been produced.
        QString message = readTime();
        if (message.isEmpty() && has("remove_keyframes"))
            message = removeKeyframes();
        if (message.isEmpty() && has("value"))
            message = setValue();
        if (message.isEmpty() && has("keyframes"))
            message = setKeyframes();
        if (message.isEmpty() && has("expression"))
            message = setExpression();
        if (message.isEmpty() && has("expressionEnabled"))
            message = setExpressionEnabled();
        return message;
    }

    // Reads the property after the run, reporting the key count for an animated property and the
    // stored value otherwise.
    QJsonObject record() const
    {
        QJsonObject record;
        record.insert(QStringLiteral("layer"), QJsonValue(qint64(m_ref.layerId)));
        record.insert(QStringLiteral("path"), m_ref.path);
        const model::Property property = current();
        if (!property.keyframes.isEmpty())
            record.insert(QStringLiteral("keyframeCount"), int(property.keyframes.size()));
        else
            record.insert(QStringLiteral("value"), model::valueToJson(property.value, property.meta()));
        if (!property.expression.isEmpty())
            record.insert(QStringLiteral("expression"), property.expression);
        return record;
    }

private:
    bool has(const char* key) const { return m_spec.contains(QLatin1String(key)); }
    QJsonValue value(const char* key) const { return m_spec.value(QLatin1String(key)); }

    model::Property current() const
    {
        // A fresh snapshot on each call lets each step see the project as the earlier steps left
        // it; a path that no longer resolves gives a default Property.
        const model::Property* property = m_project.snapshot().property(m_ref);
        return property ? *property : model::Property();
    }

    // Never empty: an empty text would read as success.
    QString refused() const
    {
        const QString error = m_project.lastError();
        return error.isEmpty() ? headlessText("refused") : error;
    }

    QString readTime()
    {
        if (!has("time"))
            return QString();
        QString message;
        if (!parseTime(value("time"), m_rate, &m_time, &message))
            return headlessText("\"%1\": %2.").arg(QStringLiteral("time"), message);
        return QString();
    }

    QString removeKeyframes()
    {
        const QJsonValue which = value("remove_keyframes");
        const model::Property property = current();
        // true on a property with keys turns animation off at m_time; false, or no keys, does
        // nothing and succeeds.
        if (which.isBool()) {
            if (!which.toBool() || property.keyframes.isEmpty())
                return QString();
            return m_project.setAnimated(m_ref, false, m_time) ? QString() : refused();
        }
        if (!which.isArray())
            return headlessText("\"remove_keyframes\" is true (all) or a list of times.");

        QList<model::KeyRef> keys;
        QList<int> taken;
        for (const QJsonValue& entry : which.toArray()) {
            double t = 0.0;
            QString message;
            if (!parseTime(entry, m_rate, &t, &message))
                return headlessText("remove_keyframes: %1.").arg(message);
            // Each listed time must hit an existing key; one miss fails the entry and lists the
            // times that exist.
            const int index = property.keyIndexAt(t);
            if (index < 0)
                return headlessText("remove_keyframes: there is no keyframe at %1 s. Keyframes at: %2.")
                    .arg(QString::number(t, 'g', 6), keyTimesText(property));
            // A time named twice removes its key once.
            if (taken.contains(index))
                continue;
            taken.append(index);
            // The KeyRef carries the key's stored time, not the parsed one.
            keys.append({m_ref.compId, m_ref.layerId, m_ref.path, property.keyframes.at(index).t});
        }
        // An empty list removes nothing and still succeeds.
        if (keys.isEmpty() || m_project.removeKeyframes(keys))
            return QString();
        return refused();
    }

    QString setValue()
    {
        const QJsonValue json = value("value");
        const model::Property property = current();
        // With "time" on an animatable property, the value becomes a key at m_time, after making a
        // property without keys animated there; otherwise the value is read through the spec path
        // like the project file.
        if (has("time") && property.meta().animatable) {
            QVariant converted;
            QString message;
            if (!model::valueFromJson(json, property.meta(), &converted, &message))
                return headlessText("value: %1").arg(message);
            if (property.keyframes.isEmpty() && !m_project.setAnimated(m_ref, true, m_time))
                return refused();
            return m_project.setValueAtTime(m_ref, m_time, converted) ? QString() : refused();
        }
        return throughSpec(QStringLiteral("value"), json);
    }

    QString setKeyframes()
    {
        QJsonValue keys = value("keyframes");
        if (!keys.isArray() || keys.toArray().isEmpty())
            return headlessText("\"keyframes\" is a list of {\"t\": time, \"v\": value, \"ease\": ...}.");
        QString message;
        // The keys' times are resolved at the composition's rate before the duplicate-time check.
        if (!resolveSpecTimes(keys, m_rate, false, &message))
            return headlessText("keyframes: %1.").arg(message);
        const QString clash = duplicateKeyTimes(QJsonObject{{QStringLiteral("keyframes"), keys}}, QString());
        if (!clash.isEmpty())
            return clash + QLatin1Char('.');
        ArgReader reader(m_spec);
        // replace defaults to true; a merge happens only when it is false and the property already
        // has keys.
        const bool replace = reader.readBool("replace", true);
        if (!reader.ok())
            return reader.error();

        const model::Property property = current();
        if (replace || property.keyframes.isEmpty())
            return throughSpec(QStringLiteral("keyframes"), keys);

        // Merging: the new keys read into a copy, then the old keys that no new key lands on.
        model::Property incoming = property;
        QList<QString> messages;
        model::Reporter reporter;
        reporter.messages = &messages;
        // The new keys are read strictly into a copy of the property, so they are read against its
        // own metadata.
        reporter.strictness = model::Strictness::Strict;
        if (!model::propertyFromJson(QJsonObject{{QStringLiteral("keyframes"), keys}}, &incoming, &reporter,
                                     m_ref.path))
            return joinDistinctMessages(messages, headlessText("the keyframes could not be read"));
        QList<model::Keyframe> merged;
        for (const model::Keyframe& old : property.keyframes) {
            const bool replaced =
                std::any_of(incoming.keyframes.cbegin(), incoming.keyframes.cend(),
                            [&old](const model::Keyframe& key) { return std::abs(key.t - old.t) <= 0.000001; });
            if (!replaced)
                merged.append(old);
        }
        merged.append(incoming.keyframes);
        // The merged list is ordered by time before it replaces the property's keys.
        std::stable_sort(merged.begin(), merged.end(),
                         [](const model::Keyframe& a, const model::Keyframe& b) { return a.t < b.t; });
        return m_project.setKeyframes(m_ref, merged) ? QString() : refused();
    }

    QString setExpression()
    {
        const QJsonValue json = value("expression");
        if (!json.isString())
            return headlessText("\"%1\" must be text.").arg(QStringLiteral("expression"));
        const QString text = json.toString();
        // Blank text skips the syntax and animatable checks and is passed to setExpression as
        // given.
        if (!text.trimmed().isEmpty()) {
            if (m_engine) {
                const render::SyntaxCheck check = m_engine->checkSyntax(text);
                if (!check.ok) {
                    // The line is quoted only when the check reports a line of 1 or more.
                    const QString line = check.line >= 1 ? headlessText(" (line %1)").arg(check.line) : QString();
                    return headlessText("expression: %1%2").arg(check.message, line);
                }
            }
            if (!current().meta().animatable)
                return headlessText("this property cannot have an expression.");
        }
        return m_project.setExpression(m_ref, text) ? QString() : refused();
    }

    QString setExpressionEnabled()
    {
        ArgReader reader(m_spec);
        // expressionEnabled defaults to true when the reader finds no value.
        const bool enabled = reader.readBool("expressionEnabled", true);
        if (!reader.ok())
            return reader.error();
        return m_project.setExpressionEnabled(m_ref, enabled) ? QString() : refused();
    }

    // Hands the key to the project as a one-path properties spec, which reads it as the project file would.
    QString throughSpec(const QString& key, const QJsonValue& json)
    {
        // Example: key "value" on "transform.position" becomes {"transform.position": {"value":
        // ...}}.
        const QJsonObject spec{{m_ref.path, QJsonObject{{key, json}}}};
        QList<QString> messages;
        if (m_project.setPropertiesFromSpec(m_ref.compId, m_ref.layerId, spec, &messages))
            return QString();
        // The reader's messages are joined without repeats; with none, the project's refusal text
        // is used.
        return joinDistinctMessages(messages, refused());
    }

    render::ExpressionEngine* m_engine;
    model::Project& m_project;
    model::FrameRate m_rate;
    const QJsonObject& m_spec;
    model::PropertyRef m_ref;
    // Stays 0.0 when the entry gives no "time".
    double m_time = 0.0;
};

} // namespace

Session::Result Session::getProperties(const QJsonObject& arguments)
{
    QString error;
    const Id comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
    if (comp == 0)
        return Result::failure(error);
    const Id layerId = resolveLayer(comp, arguments.value(QLatin1String("layer")), &error);
    if (layerId == 0)
        return Result::failure(error);

    const model::ProjectSnapshot snapshot = project()->snapshot();
    const model::Composition* composition = snapshot.compositionById(comp);
    const model::Layer* layer = snapshot.layerById(comp, layerId);
    if (!composition || !layer)
        return Result::failure(error);

    ArgReader reader(arguments);
    PropertyWalk walk;
    walk.prefix = reader.readText("prefix");
    // The time defaults to 0 and is read at the composition's frame rate.
    const double time = reader.readTime("time", composition->frameRate, 0.0);
    walk.modifiedOnly = reader.readBool("modified_only", false);
    walk.keyframes = reader.readBool("keyframes", false);
    if (!reader.ok())
        return Result::failure(reader.error());

    walk.engine = expressionEngineOf(*this);
    // One context serves every property, so all values come from one snapshot and one time.
    const model::EvalContext context(snapshot, comp, time, walk.engine);
    walk.comp = comp;
    walk.layer = layer;
    walk.context = &context;
    const model::PropertyNode tree = model::buildPropertyTree(*layer);
    // The root stands for the layer itself; its name is no part of the label paths.
    for (const model::PropertyNode& child : tree.children)
        visitNode(walk, child, QString());

    const QString layerName = snapshot.layerDisplayName(*layer);
    // An empty result from a prefix is an error listing the layer's groups; with modified_only, an
    // empty list is a valid answer.
    if (walk.listed.isEmpty() && !walk.prefix.isEmpty() && !walk.modifiedOnly)
        return Result::failure(headlessText("No property path of layer \"%1\" starts with \"%2\". Its groups: %3.")
                                   .arg(layerName, walk.prefix, joinWithCommas(propertyPathGroups(*layer))));

    QJsonObject answer;
    answer.insert(QStringLiteral("comp"), QJsonValue(qint64(comp)));
    answer.insert(QStringLiteral("layer"), QJsonValue(qint64(layerId)));
    answer.insert(QStringLiteral("name"), layerName);
    answer.insert(QStringLiteral("time"), secondsValue(time));
    answer.insert(QStringLiteral("count"), int(walk.listed.size()));
    answer.insert(QStringLiteral("total"), walk.total);
    answer.insert(QStringLiteral("properties"), walk.listed);
    return Result{answer, QString()};
}

// Every entry is checked before runUndoStep, so an entry with a bad shape, unknown key, missing
// layer or missing path fails before any edit is made.
Session::Result Session::setProperties(const QJsonObject& arguments)
{
    QString error;
    const Id comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
    if (comp == 0)
        return Result::failure(error);
    const model::ProjectSnapshot snapshot = project()->snapshot();
    const model::Composition* found = snapshot.compositionById(comp);
    if (!found)
        return Result::failure(error);
    // The step reads its times at this rate, whatever its own edits do to the composition.
    const model::Composition composition = *found;

    const QJsonValue properties = arguments.value(QLatin1String("properties"));
    QJsonArray entries;
    // A single object is taken as a list of one entry.
    if (properties.isObject())
        entries.append(properties);
    else if (properties.isArray())
        entries = properties.toArray();
    if (entries.isEmpty())
        return Result::failure(
            headlessText("\"properties\" is a list of {\"layer\", \"path\", \"value\" | \"keyframes\" | \"expression\" "
                         "...}."));

    const QStringList accepted = buildAcceptedKeys().value(QStringLiteral("set_properties.property"));
    QList<PropertyEdit> edits;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString label = QStringLiteral("properties[%1]").arg(i);
        const QJsonValue entryValue = entries.at(i);
        if (!entryValue.isObject())
            return Result::failure(headlessText("%1: expected an object {\"layer\", \"path\", ...}.").arg(label));
        const QJsonObject entry = entryValue.toObject();
        const QString unknown = unknownKeyError(entry, accepted, label);
        if (!unknown.isEmpty())
            return Result::failure(unknown);
        const QJsonValue path = entry.value(QLatin1String("path"));
        if (!entry.contains(QLatin1String("layer")) || !path.isString())
            return Result::failure(headlessText("%1: needs \"layer\" (id or name) and \"path\" (a property path such "
                                                "as \"transform.position\").")
                                       .arg(label));
        const Id layerId = headless::resolveLayer(snapshot, comp, entry.value(QLatin1String("layer")), &error);
        if (layerId == 0)
            return entryFailure(label, error);
        const model::Layer* layer = snapshot.layerById(comp, layerId);
        // A missing path fails with close matches from the layer's own paths.
        if (!layer->property(path.toString()))
            return entryFailure(label,
                                propertyNotFoundMessage(*layer, snapshot.layerDisplayName(*layer), path.toString()));
        const auto has = [&entry](const char* key) { return entry.contains(QLatin1String(key)); };
        if (!has("value") && !has("keyframes") && !has("expression") && !has("expressionEnabled") &&
            !has("remove_keyframes"))
            return Result::failure(headlessText("%1: nothing to set - give \"value\", \"keyframes\", \"expression\", "
                                                "\"expressionEnabled\" or \"remove_keyframes\".")
                                       .arg(label));
        // value and keyframes exclude each other, and replace is accepted only alongside
        // keyframes.
        if (has("value") && has("keyframes"))
            return Result::failure(headlessText("%1: give either \"value\" or \"keyframes\", not both.").arg(label));
        if (has("replace") && !has("keyframes"))
            return Result::failure(headlessText("%1: \"replace\" goes with \"keyframes\".").arg(label));
        edits.append(PropertyEdit{layerId, path.toString(), entry, label});
    }

    const QString undoLabel = edits.size() == 1 ? QStringLiteral("Set Property") : QStringLiteral("Set Properties");
    // All entries form one undo step, labelled by how many there are.
    return runUndoStep(undoLabel, [&] { return setPropertiesStep(comp, composition, edits); });
}

// Entries are applied in the order given; the first message fails the step, labelled with that
// entry.
Session::Result Session::setPropertiesStep(Id comp, const model::Composition& composition,
                                           const QList<PropertyEdit>& edits)
{
    QJsonArray set;
    for (const PropertyEdit& edit : edits) {
        // Every entry reads its times at the rate copied before the step.
        PropertyEditRun run(*this, composition.frameRate, {comp, edit.layer, edit.path}, edit.spec);
        const QString message = run.run();
        if (!message.isEmpty())
            return entryFailure(edit.label, message);
        set.append(run.record());
    }
    QJsonObject answer;
    answer.insert(QStringLiteral("comp"), QJsonValue(qint64(comp)));
    answer.insert(QStringLiteral("set"), set);
    return Result{answer, QString()};
}

} // namespace qv::headless
