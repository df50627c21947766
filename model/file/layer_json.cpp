/*
 * Converts layers to and from JSON objects. layerToJson writes only fields that differ from their
 * defaults, on top of the layer's `extra` object. layerFromJson reads either stored file data or,
 * when given a LayerSpecContext, a specification that it places into an existing composition.
 * Reading goes through an ObjectReader, which marks each key as accepted so that leftover keys can
 * be reported or kept, and a Reporter, whose shared failed flag decides the result. Type and
 * source are read first, then timing, transform, masks, effects, text and contents, and last the
 * keyframes and expressions by path, because those look up properties made by the earlier steps.
 */
#include "model/file/layer_json.h"

#include "model/composition.h"
#include "model/file/json_reading.h"
#include "model/file/layer_parts_json.h"
#include "model/file/layer_spec.h"
#include "model/file/layer_text_json.h"
#include "model/file/property_json.h"
#include "model/file/svg_path_data.h"
#include "model/file/text_document_json.h"
#include "model/file/value_json.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/shape_schema.h"
#include "model/text_document.h"

#include <QColor>
#include <QJsonArray>
#include <QPointF>
#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

const QString kType = QStringLiteral("type");
const QString kSource = QStringLiteral("source");
const QString kText = QStringLiteral("text");
const QString kContents = QStringLiteral("contents");
const QString kD = QStringLiteral("d");
const QString kFill = QStringLiteral("fill");
const QString kStroke = QStringLiteral("stroke");
const QString kStrokeWidth = QStringLiteral("strokeWidth");

// The layer type names, then the two words that stand for a type with a preset.
const QStringList& layerTypeWords()
{
    // Built once on the first call and shared afterwards; adding the two preset words here is what
    // lets layerFromJson's type check accept "adjustment" and "precomp".
    static const QStringList words = [] {
        QStringList list = layerTypeNames();
        list << QStringLiteral("adjustment") << QStringLiteral("precomp");
        return list;
    }();
    return words;
}

// The style keys a text layer may give beside a plain string. fill, stroke and strokeWidth are
// also read by a shape layer's path data, which is why several callers filter them out with
// isPaintKey.
const QStringList& textShorthandKeys()
{
    static const QStringList keys = {
        QStringLiteral("font"),   QStringLiteral("fontStyle"),   QStringLiteral("fontSize"), QStringLiteral("fill"),
        QStringLiteral("stroke"), QStringLiteral("strokeWidth"), QStringLiteral("tracking"), QStringLiteral("leading"),
        QStringLiteral("align"),  QStringLiteral("boxSize"),
    };
    return keys;
}

bool isPaintKey(const QString& key)
{
    return key == kFill || key == kStroke || key == kStrokeWidth;
}

// Halves away from zero. Ids past what a double holds exactly mean nothing, but must not overflow the conversion.
Id roundedId(double x)
{
    // NaN and infinities give 0, the value the reader treats as no id, for example a layer with no
    // source.
    if (!std::isfinite(x))
        return 0;
    // 9e18 stays below the largest signed 64-bit value, about 9.22e18, so rounding a huge input
    // cannot overflow the integer conversion.
    constexpr double kLimit = 9.0e18;
    return Id(std::round(std::clamp(x, -kLimit, kLimit)));
}

// Produces one entry per property, keyed by property id. The transform passes false and is written
// whole. The audio list passes true, so some unchanged properties can be left out.
QJsonObject propertiesToJson(const QList<Property>& properties, bool onlyChanged)
{
    QJsonObject json;
    for (const Property& property : properties) {
        if (onlyChanged && !property.isModified() && property.expressionEnabled)
            continue;
        json.insert(property.id(), propertyToJson(property));
    }
    return json;
}

// Reads an object of properties by id into `properties`; "separated" is the transform's only extra key.
void readPropertyObject(ObjectReader& layerReader, const QString& key, QList<Property>& properties, bool* separated)
{
    QJsonObject json;
    // An absent or non-object key leaves the properties at the defaults they already had.
    if (!layerReader.object(key, &json))
        return;
    // The nested reader carries the key's location, so each message names the path inside the
    // layer.
    ObjectReader reader(&json, layerReader.location(key), layerReader.reporter);
    propertiesFromJson(reader, properties);
    // Reading "separated" through the same reader marks it as accepted before the unknown-key
    // check. When `separated` is null, as for audio, a "separated" key is reported as unknown
    // instead.
    if (separated)
        *separated = reader.boolean(QStringLiteral("separated"), false);
    // Leftover keys inside these objects are only reported and never kept, unlike keys at the
    // layer's top level.
    reader.checkUnknownKeys(nullptr);
}

// The one mask and effect list rule: non-objects are skipped, a failed element is kept only under Lenient.
template <typename T, typename ReadElement, typename Kept>
void readPartList(ObjectReader& reader, const QString& key, const QString& notAnObject, QList<T>& list,
                  ReadElement readElement, Kept kept)
{
    QJsonArray elements;
    if (!reader.array(key, &elements))
        return;
    Reporter* reporter = reader.reporter;
    const QString listLocation = reader.location(key);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QString elementLocation = indexLocation(listLocation, i);
        const QJsonValue element = elements.at(i);
        // A non-object element gets a warning and is skipped outright, even under Lenient.
        if (!element.isObject()) {
            reporter->warning(elementLocation, notAnObject);
            continue;
        }
        T record;
        // Under Lenient, a record whose reader failed is still appended with whatever it managed
        // to read. Under any other strictness it is dropped.
        if (readElement(element.toObject(), &record, reporter, elementLocation) ||
            reporter->strictness == Strictness::Lenient) {
            // `kept` runs before the append, so `list.size()` is the number of records kept so
            // far. For example, with two masks already kept, an unnamed third becomes "Mask 3".
            kept(record, list);
            list.append(std::move(record));
        }
    }
}

// The plain-string form of a text layer: the string and the style keys beside it make one text document.
void readTextShorthand(ObjectReader& reader, const QJsonValue& text, Layer& layer)
{
    const QJsonObject& object = *reader.json;
    // When "text" is absent, toString gives an empty string, so a text layer with only style keys
    // still gets a document.
    QJsonObject document{{kText, text.toString()}};
    QJsonObject style;
    QJsonObject paragraph;
    // The first pass sorts the non-paint keys: "align" goes into the paragraph, "boxSize" onto the
    // document itself, and every other key into the style.
    for (const QString& key : textShorthandKeys()) {
        if (isPaintKey(key))
            continue;
        // Accepting the key before the lookup marks it as known to the layer reader even when it
        // is absent.
        reader.accept(key);
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            continue;
        if (key == QLatin1String("align"))
            paragraph.insert(key, it.value());
        else if (key == QLatin1String("boxSize"))
            document.insert(key, it.value());
        else
            style.insert(key, it.value());
    }
    // The paint keys are handled separately and always belong to the style.
    for (const QString& key : {kFill, kStroke, kStrokeWidth}) {
        reader.accept(key);
        const auto it = object.constFind(key);
        if (it != object.constEnd())
            style.insert(key, it.value());
    }
    document.insert(QStringLiteral("style"), style);
    document.insert(QStringLiteral("paragraph"), paragraph);

    // The keys stood at the top of the layer object, so their messages must point there.
    Reporter* outer = reader.reporter;
    // A private reporter gathers the messages locally so they can be rewritten before they reach
    // the caller. It copies strictness and the unknown-effect rule, so the same input fails the
    // same way.
    QList<QString> lines;
    Reporter inner;
    inner.messages = &lines;
    inner.strictness = outer->strictness;
    inner.unknownEffectIsError = outer->unknownEffectIsError;
    TextDocument value;
    // The document is read as if it sat at the layer's own path, so its messages name locations
    // such as the layer path followed by "style." and a key.
    readTextDocument(document, &value, &inner, reader.path);
    // Both prefixes are cut back to the layer path. A message placed under the style prefix for
    // "font" ends up under the layer prefix for "font", which is where the user wrote that key.
    const QString styleAt = keyLocation(reader.path, QStringLiteral("style")) + QLatin1Char('.');
    const QString paragraphAt = keyLocation(reader.path, QStringLiteral("paragraph")) + QLatin1Char('.');
    // With an empty path, the replacement prefix is empty too, so the message names just the key.
    const QString layerAt = reader.path.isEmpty() ? QString() : reader.path + QLatin1Char('.');
    for (QString line : std::as_const(lines)) {
        line.replace(styleAt, layerAt);
        line.replace(paragraphAt, layerAt);
        // With no message list on the outer reporter, the lines are dropped, but a failure still
        // reaches it through `failed`.
        if (outer->messages)
            outer->messages->append(line);
    }
    if (inner.failed)
        outer->failed = true;
    // The document is stored even after a failed read, holding whatever readTextDocument filled
    // in.
    setPropertyValue(layer.text.properties, u"sourceText", QVariant::fromValue(value));
}

void readText(ObjectReader& reader, Layer& layer)
{
    // "text" is accepted for every layer type, so a misplaced one gets the specific warning below
    // and not the unknown-key one.
    reader.accept(kText);
    const QJsonValue text = reader.json->value(kText);
    if (layer.type != LayerTypeText) {
        if (!text.isUndefined())
            reader.reporter->warning(reader.location(kText), QStringLiteral("only a text layer has text"));
        return;
    }
    // An object is the full text form. A string, or no "text" at all, goes to the shorthand, so
    // style keys alone still build a document.
    if (text.isObject())
        readLayerText(text.toObject(), &layer.text, reader.reporter, reader.location(kText));
    else if (text.isString() || text.isUndefined())
        readTextShorthand(reader, text, layer);
    else
        reader.reporter->warning(reader.location(kText), QStringLiteral("expected a string or a text object"));
}

// A shape given as SVG path data: one group of its paths and the paint keys beside it, after any "contents".
void readPathDataShape(ObjectReader& reader, Layer& layer)
{
    const QJsonObject& object = *reader.json;
    QList<PathShape> paths;
    QString error;
    const QJsonValue data = object.value(kD);
    // When "d" is not a string, the parser is never called and the warning's reason is empty. On
    // any failure, no group is added.
    if (!data.isString() || !parseSvgPathData(data.toString(), &paths, &error)) {
        reader.reporter->warning(reader.location(kD), QStringLiteral("invalid SVG path data: %1").arg(error));
        return;
    }
    QList<ShapeNode> nodes;
    // One path node per parsed subpath, named "Path 1", "Path 2" and so on.
    for (qsizetype k = 0; k < paths.size(); ++k) {
        ShapeNode path = schema::makeShapeNode(ShapeTypePath, QStringLiteral("Path %1").arg(k + 1));
        setPropertyValue(path.properties, u"path", QVariant::fromValue(paths.at(k)));
        nodes.append(std::move(path));
    }
    // Either stroke key adds a stroke. The colour defaults to white and the width to 2, limited to
    // 0..2000.
    const bool stroked = object.contains(kStroke) || object.contains(kStrokeWidth);
    if (stroked) {
        ShapeNode stroke = schema::makeShapeNode(ShapeTypeStroke, QString());
        setPropertyValue(stroke.properties, u"color", reader.color(kStroke, Qt::white));
        setPropertyValue(stroke.properties, u"width", reader.number(kStrokeWidth, 2.0, 0.0, 2000.0));
        nodes.append(std::move(stroke));
    }
    // A fill is added when "fill" is given or when there is no stroke. "d" alone gives a white
    // fill, "stroke" alone gives only a stroke, and both keys give a stroke followed by a fill.
    if (object.contains(kFill) || !stroked) {
        ShapeNode fill = schema::makeShapeNode(ShapeTypeFill, QString());
        setPropertyValue(fill.properties, u"color", reader.color(kFill, Qt::white));
        nodes.append(std::move(fill));
    }
    // The group goes after any nodes from "contents", which the caller reads first.
    layer.contents.append(schema::makeShapeGroup(QStringLiteral("Shape 1"), nodes));
}

void readContentsAndMisplacedKeys(ObjectReader& reader, Layer& layer)
{
    const QJsonObject& object = *reader.json;
    Reporter* reporter = reader.reporter;
    // Both keys are accepted for every layer type, so a misplaced one gets the warnings here and
    // not an unknown-key message.
    reader.accept(kContents);
    reader.accept(kD);
    bool shapeByPathData = false;
    if (layer.type == LayerTypeShape) {
        if (object.contains(kContents))
            readShapeNodes(object.value(kContents), &layer.contents, reporter, reader.location(kContents));
        if (object.contains(kD)) {
            shapeByPathData = true;
            readPathDataShape(reader, layer);
            // With path data, the paint keys were used by the shape. The remaining text keys are
            // warned about here, each at its own location.
            for (const QString& key : textShorthandKeys()) {
                if (isPaintKey(key))
                    continue;
                reader.accept(key);
                if (object.contains(key))
                    reporter->warning(reader.location(key), QStringLiteral("this key only applies to a text layer"));
            }
        }
    } else if (object.contains(kContents) || object.contains(kD)) {
        // A single warning at the layer's path covers "contents" and "d" together.
        reporter->warning(reader.path, QStringLiteral("only a shape layer has \"contents\" / \"d\""));
    }
    // Text layers use these keys, and a shape with "d" has just checked them. Any other layer
    // warns for each one present, paint keys included, even a shape layer given only "contents".
    if (layer.type == LayerTypeText || shapeByPathData)
        return;
    for (const QString& key : textShorthandKeys()) {
        reader.accept(key);
        if (object.contains(key))
            reporter->warning(reader.location(key),
                              QStringLiteral("this key only applies to a text layer (fill / stroke / strokeWidth also "
                                             "to a shape layer's \"d\")"));
    }
}

// Runs after masks, effects, contents and text are in place, so paths into them resolve.
void readKeyframesByPath(ObjectReader& reader, Layer& layer)
{
    const QString key = QStringLiteral("keyframes");
    QJsonObject byPath;
    if (!reader.object(key, &byPath))
        return;
    Reporter* reporter = reader.reporter;
    const QString base = reader.location(key);
    for (auto it = byPath.constBegin(); it != byPath.constEnd(); ++it) {
        const QString at = keyLocation(base, it.key());
        // Each key is a property path resolved by the layer. The checks run in order: an unknown
        // path, then a non-array value, then a property that cannot be animated.
        Property* property = layer.property(it.key());
        if (!property)
            reporter->warning(at, QStringLiteral("the layer has no such property"));
        else if (!it.value().isArray())
            reporter->warning(at, QStringLiteral("expected an array of keyframes"));
        else if (!property->meta().animatable)
            reporter->warning(at, QStringLiteral("this property cannot be animated"));
        else
            keyframesFromJson(it.value().toArray(), property, reporter, at);
    }
}

void readExpressionsByPath(ObjectReader& reader, Layer& layer)
{
    const QString key = QStringLiteral("expressions");
    QJsonObject byPath;
    if (!reader.object(key, &byPath))
        return;
    Reporter* reporter = reader.reporter;
    const QString base = reader.location(key);
    for (auto it = byPath.constBegin(); it != byPath.constEnd(); ++it) {
        const QString at = keyLocation(base, it.key());
        Property* property = layer.property(it.key());
        if (!property) {
            reporter->warning(at, QStringLiteral("the layer has no such property"));
        } else if (!it.value().isString()) {
            reporter->warning(at, QStringLiteral("expected the expression as a string"));
        } else {
            // An empty string is accepted for any property and clears its expression. A non-empty
            // one is kept only on an animatable property.
            const QString text = it.value().toString();
            // As in a property object: a text the file could not read back is refused.
            if (text.isEmpty() || property->meta().animatable)
                property->expression = text;
            else
                reporter->warning(at, QStringLiteral("this property cannot have an expression"));
        }
    }
}

// The first non-folder item of that exact name, in id order; 0 with an error when there is none.
Id sourceByName(const ProjectSnapshot& snapshot, const QString& name, Reporter* reporter, const QString& at)
{
    // The first match wins, so later items with the same name are never picked. Folders are
    // skipped even when the name matches.
    for (const std::shared_ptr<const Item>& item : snapshot->items) {
        if (item->type != ItemTypeFolder && item->name == name)
            return item->id;
    }
    // This is an error rather than a warning, so it fails the read. The returned 0 leaves the
    // layer without a source.
    reporter->error(at, QStringLiteral("there is no item named '%1'").arg(name));
    return 0;
}

// A specification may leave out "type" when its keys or its source item say what the layer is.
QString inferredTypeWord(ObjectReader& reader, const Item* sourceItem)
{
    // The order sets priority: "text" beats "contents" or "d", and those beat the source item's
    // kind, which beats "color". For example, a source solid together with "text" gives "text".
    // The keys are accepted so they are not reported as unknown.
    const QJsonObject& object = *reader.json;
    reader.accept(kText);
    if (object.contains(kText))
        return kText;
    reader.accept(kContents);
    reader.accept(kD);
    if (object.contains(kContents) || object.contains(kD))
        return QStringLiteral("shape");
    if (sourceItem) {
        if (sourceItem->type == ItemTypeSolid)
            return QStringLiteral("solid");
        if (sourceItem->type == ItemTypeFootage && sourceItem->footage.kind == FootageKindAudio)
            return QStringLiteral("audio");
        // Any other non-audio item, footage or not, is taken as footage.
        return QStringLiteral("footage");
    }
    const QString color = QStringLiteral("color");
    reader.accept(color);
    if (object.contains(color))
        return QStringLiteral("solid");
    // No clue yields an empty word, which the type check then refuses.
    return QString();
}

} // namespace

QJsonObject layerToJson(const Layer& layer)
{
    // Starting from `extra` writes back the unknown keys kept at read time; the known keys
    // inserted after it overwrite any of the same name.
    QJsonObject json = layer.extra;
    json.insert(QStringLiteral("id"), layer.id);
    // id, type, in and out are always written. Most other fields are written only when they differ
    // from their defaults, such as startTime 0 and stretch 100.
    json.insert(kType, nameOf(layerTypeNames(), layer.type));
    if (!layer.name.isEmpty())
        json.insert(QStringLiteral("name"), layer.name);
    if (layer.source != 0)
        json.insert(kSource, layer.source);
    json.insert(QStringLiteral("in"), layer.in);
    json.insert(QStringLiteral("out"), layer.out);
    if (layer.startTime != 0.0)
        json.insert(QStringLiteral("startTime"), layer.startTime);
    if (layer.stretch != 100.0)
        json.insert(QStringLiteral("stretch"), layer.stretch);
    if (layer.parent != 0)
        json.insert(QStringLiteral("parent"), layer.parent);
    if (layer.label != 0)
        json.insert(QStringLiteral("label"), layer.label);
    if (!layer.comment.isEmpty())
        json.insert(QStringLiteral("comment"), layer.comment);

    const QJsonObject switches = layerSwitchesToJson(layer.switches);
    if (!switches.isEmpty())
        json.insert(QStringLiteral("switches"), switches);

    if (layer.blendMode != BlendModeNormal)
        json.insert(QStringLiteral("blendMode"), nameOf(blendModeNames(), layer.blendMode));
    // matteType is only written together with a matte, mirroring the reader, which resets it to
    // none without one.
    if (layer.matte != 0) {
        json.insert(QStringLiteral("matte"), layer.matte);
        json.insert(QStringLiteral("matteType"), nameOf(trackMatteTypeNames(), layer.matteType));
    }
    if (layer.preserveTransparency)
        json.insert(QStringLiteral("preserveTransparency"), true);
    if (layer.autoOrient != AutoOrientOff)
        json.insert(QStringLiteral("autoOrient"), nameOf(autoOrientNames(), layer.autoOrient));

    // The transform is always written in full, with "separated" added only when it is set.
    QJsonObject transform = propertiesToJson(layer.transform, false);
    if (layer.separated)
        transform.insert(QStringLiteral("separated"), true);
    json.insert(QStringLiteral("transform"), transform);

    if (layer.timeRemapEnabled)
        json.insert(QStringLiteral("timeRemapEnabled"), true);
    // Time remap is written only when modified, while its switch is stored separately.
    if (layer.timeRemap.isModified())
        json.insert(QStringLiteral("timeRemap"), propertyToJson(layer.timeRemap));

    const QJsonObject audio = propertiesToJson(layer.audio, true);
    if (!audio.isEmpty())
        json.insert(QStringLiteral("audio"), audio);

    if (!layer.masks.isEmpty()) {
        QJsonArray masks;
        for (const Mask& mask : layer.masks)
            masks.append(maskToJson(mask));
        json.insert(QStringLiteral("masks"), masks);
    }
    if (!layer.effects.isEmpty()) {
        QJsonArray effects;
        for (const Effect& effect : layer.effects)
            effects.append(effectToJson(effect));
        json.insert(QStringLiteral("effects"), effects);
    }
    if (!layer.markers.isEmpty())
        json.insert(QStringLiteral("markers"), markersToJson(layer.markers));

    // Only a text layer writes "text" and only a shape layer writes "contents". Other types never
    // carry either key.
    if (layer.type == LayerTypeText) {
        json.insert(kText, layerTextToJson(layer.text));
    } else if (layer.type == LayerTypeShape) {
        QJsonArray contents;
        for (const ShapeNode& node : layer.contents)
            contents.append(shapeNodeToJson(node));
        json.insert(kContents, contents);
    }
    return json;
}

bool layerFromJson(const QJsonObject& object, Layer* out, Reporter* reporter, const QString& location,
                   LayerSpecContext* spec)
{
    ObjectReader reader(&object, location, reporter);

    // A specification is placed in its target composition, so without one there is nothing to read it against.
    const Composition* composition = nullptr;
    // A missing target composition stops the read at once, before any key is accepted.
    if (spec) {
        composition = spec->snapshot.compositionById(spec->composition);
        if (!composition) {
            reporter->error(location, QStringLiteral("composition %1 does not exist").arg(spec->composition));
            return false;
        }
    }

    // An absent "type" gives an empty word. Only a specification may fill it in by inference
    // below.
    QString typeWord = reader.string(kType, QString());

    reader.accept(kSource);
    Id source = 0;
    const auto sourceIt = object.constFind(kSource);
    // A number is taken as an id. A string is looked up as an item name, but only in a
    // specification. Anything else gets a warning and leaves the source at 0.
    if (sourceIt != object.constEnd()) {
        if (sourceIt.value().isDouble())
            source = roundedId(sourceIt.value().toDouble());
        else if (spec && sourceIt.value().isString())
            source = sourceByName(spec->snapshot, sourceIt.value().toString(), reporter, reader.location(kSource));
        else
            reporter->warning(reader.location(kSource), spec ? QStringLiteral("expected an item id or name")
                                                             : QStringLiteral("expected an item id"));
    }

    // A missing or folder source stays the layer's source, but nothing is inferred or placed from it.
    const Item* sourceItem = nullptr;
    if (spec && source != 0) {
        sourceItem = spec->snapshot.itemById(source);
        // This is an error, so the read fails, but `source` keeps the id. Only inference and
        // placement lose the item.
        if (!sourceItem || sourceItem->type == ItemTypeFolder) {
            sourceItem = nullptr;
            reporter->error(reader.location(kSource), QStringLiteral("item %1 cannot be used as a layer").arg(source));
        }
    }
    if (spec && typeWord.isEmpty())
        typeWord = inferredTypeWord(reader, sourceItem);

    const QStringList& words = layerTypeWords();
    if (!words.contains(typeWord)) {
        reporter->error(reader.location(kType),
                        QStringLiteral("a layer needs a \"type\": %1").arg(words.join(QStringLiteral(", "))));
        return false;
    }

    const bool adjustment = typeWord == QLatin1String("adjustment");
    const bool precomp = typeWord == QLatin1String("precomp");
    // The preset words map onto stored types. "adjustment" becomes a solid with the adjustment
    // switch set, and "precomp" becomes a footage layer.
    const int type = adjustment ? int(LayerTypeSolid)
                     : precomp  ? int(LayerTypeFootage)
                                : indexOf(layerTypeNames(), typeWord);
    Layer layer = schema::makeLayer(type);
    layer.source = source;
    layer.switches.adjustment = adjustment;

    // In a specification a solid without a source describes the new solid item the caller will make for it.
    const bool newSolid = spec && type == LayerTypeSolid && source == 0;
    QColor solidColor;
    QSize solidSize;
    if (newSolid) {
        solidColor = reader.color(QStringLiteral("color"), adjustment ? QColor(Qt::white) : QColor(Qt::black));
        const double height = reader.number(QStringLiteral("height"), composition->size.height(), 1.0, 30000.0);
        const double width = reader.number(QStringLiteral("width"), composition->size.width(), 1.0, 30000.0);
        solidSize = QSize(int(std::round(width)), int(std::round(height)));
    } else {
        // Accepting these keys means they are reported only by the combined warning below, not
        // again as unknown.
        const QStringList solidKeys = {QStringLiteral("color"), QStringLiteral("width"), QStringLiteral("height")};
        bool solidKeyPresent = false;
        for (const QString& key : solidKeys) {
            reader.accept(key);
            solidKeyPresent = solidKeyPresent || object.contains(key);
        }
        if (solidKeyPresent)
            reporter->warning(location, QStringLiteral("\"color\", \"width\" and \"height\" only apply to a new solid "
                                                       "or adjustment layer without \"source\""));
    }

    // A specification's solid may come without a source because the caller creates its item.
    // Stored solids, footage and audio always need a source. The error does not stop the read, so
    // later keys still get checked.
    const bool needsSource = type == LayerTypeFootage || type == LayerTypeAudio || (type == LayerTypeSolid && !spec);
    if (needsSource && source == 0)
        reporter->error(reader.location(kSource), QStringLiteral("a %1 layer needs a \"source\" item").arg(typeWord));

    // A specification's layer is centred in the composition and spans it, or its source's length (below).
    double sourceDuration = 0.0;
    QPointF placedPosition;
    // For example, in a 1920x1080 composition, a 200x100 solid gets anchor (100,50) and position
    // (960,540). A null layer, or a source with an empty size, keeps its anchor at the origin. The
    // out point starts at the composition's duration.
    if (spec) {
        QSizeF sourceSize;
        if (newSolid) {
            sourceSize = QSizeF(solidSize);
        } else if (sourceItem) {
            sourceSize = spec->snapshot.layerSize(layer);
            sourceDuration = spec->snapshot.layerSourceDuration(layer);
        }
        const QPointF anchor = type == LayerTypeNull || sourceSize.isEmpty()
                                   ? QPointF(0.0, 0.0)
                                   : QPointF(sourceSize.width() / 2.0, sourceSize.height() / 2.0);
        placedPosition = QPointF(composition->size.width() / 2.0, composition->size.height() / 2.0);
        layer.transform = schema::makeTransformProperties(anchor, placedPosition);
        layer.out = composition->duration;
    }

    // The id is limited to 0..9e15, below 2^53, then rounded. The same holds for parent and matte
    // in file data.
    layer.id = roundedId(reader.number(QStringLiteral("id"), 0.0, 0.0, 9e15));
    layer.name = reader.string(QStringLiteral("name"), QString());

    // With a source of known length the source starts at the layer's in point and plays once to its end. Given only
    // a start time, the layer begins where its source does, so no part of the source is cut off.
    layer.in = reader.number(QStringLiteral("in"), layer.in);
    // Trace with a 10-second source and stretch 100. Given only "startTime": 2, the in point
    // becomes 2 and the out point 12. Given only "in": 3, the start time becomes 3 and the out
    // point 13. With stretch 200, the first case ends at 22.
    layer.startTime = reader.number(QStringLiteral("startTime"), sourceDuration > 0.0 ? layer.in : 0.0);
    if (sourceDuration > 0.0 && !object.contains(QStringLiteral("in")))
        layer.in = layer.startTime;
    layer.stretch = reader.number(QStringLiteral("stretch"), 100.0, -1000000.0, 1000000.0);
    // Negative stretch is allowed, since the out point uses its absolute value. Zero is replaced
    // by 100 after a warning.
    if (layer.stretch == 0.0) {
        reporter->warning(reader.location(QStringLiteral("stretch")), QStringLiteral("the stretch cannot be 0"));
        layer.stretch = 100.0;
    }
    const bool playsSourceOnce = sourceDuration > 0.0 && !object.contains(QStringLiteral("out"));
    layer.out =
        reader.number(QStringLiteral("out"),
                      playsSourceOnce ? layer.in + std::abs(layer.stretch) * sourceDuration / 100.0 : layer.out);
    // Any out point not after the in point is replaced by a one-second span from the in point.
    if (!(layer.out > layer.in)) {
        reporter->warning(reader.location(QStringLiteral("out")),
                          QStringLiteral("\"out\" must be greater than \"in\""));
        layer.out = layer.in + 1.0;
    }

    // A specification may name its parent and matte layers, which only the caller can resolve in the composition;
    // the matte type waits for that matte.
    QJsonValue parentSpec;
    QJsonValue matteSpec;
    int index = 0;
    // In a specification, parent and matte stay as raw JSON for the caller to resolve. The index
    // is limited to -1..1000000 and defaults to 0. matteType is kept even when no matte is given.
    if (spec) {
        reader.accept(QStringLiteral("parent"));
        reader.accept(QStringLiteral("matte"));
        parentSpec = object.value(QStringLiteral("parent"));
        matteSpec = object.value(QStringLiteral("matte"));
        index = int(std::round(reader.number(QStringLiteral("index"), 0.0, -1.0, 1000000.0)));
        layer.matteType =
            TrackMatteType(reader.choice(QStringLiteral("matteType"), TrackMatteTypeNone, trackMatteTypeNames()));
    } else {
        // In file data, parent and matte are ids, and "index" is accepted but ignored.
        layer.parent = roundedId(reader.number(QStringLiteral("parent"), 0.0, 0.0, 9e15));
        layer.matte = roundedId(reader.number(QStringLiteral("matte"), 0.0, 0.0, 9e15));
        layer.matteType =
            TrackMatteType(reader.choice(QStringLiteral("matteType"), TrackMatteTypeNone, trackMatteTypeNames()));
        reader.accept(QStringLiteral("index"));
        if (layer.matte == 0)
            layer.matteType = TrackMatteTypeNone;
    }

    // The label is limited to 0..1000 and rounded.
    layer.label = int(std::round(reader.number(QStringLiteral("label"), 0.0, 0.0, 1000.0)));
    layer.comment = reader.string(QStringLiteral("comment"), QString());

    QJsonObject switches;
    // readLayerSwitches keeps current values as defaults, so the adjustment switch set from the
    // type word holds unless "switches" says otherwise. Unknown switch keys are only reported.
    if (reader.object(QStringLiteral("switches"), &switches)) {
        ObjectReader switchReader(&switches, reader.location(QStringLiteral("switches")), reporter);
        readLayerSwitches(switchReader, layer.switches);
        switchReader.checkUnknownKeys(nullptr);
    }

    layer.blendMode = BlendMode(reader.choice(QStringLiteral("blendMode"), BlendModeNormal, blendModeNames()));
    layer.preserveTransparency = reader.boolean(QStringLiteral("preserveTransparency"), false);
    layer.autoOrient = AutoOrient(reader.choice(QStringLiteral("autoOrient"), AutoOrientOff, autoOrientNames()));

    readPropertyObject(reader, QStringLiteral("transform"), layer.transform, &layer.separated);
    // Transform values at the top level of the layer win over those in "transform".
    for (const char* id : {"anchorPoint", "position", "scale", "rotation", "opacity"}) {
        const QString key = QLatin1String(id);
        reader.accept(key);
        const auto it = object.constFind(key);
        Property* property = findMutableProperty(layer.transform, key);
        if (it != object.constEnd() && property)
            propertyFromJson(it.value(), property, reporter, reader.location(key));
    }
    // A file that gives only "position" must show the same place when the layer is separated later.
    const Property* position = findProperty(layer.transform, u"position");
    const Property* xPosition = findProperty(layer.transform, u"xPosition");
    const Property* yPosition = findProperty(layer.transform, u"yPosition");
    // A placed specification starts with x and y at the composition's centre; only values read over that count.
    const auto untouched = [spec](const Property* p, double placed) {
        if (!spec)
            return !p->isModified();
        return p->keyframes.isEmpty() && p->expression.isEmpty() && p->value.toDouble() == placed;
    };
    // For example, a specification giving only "position" [100,200] in a 1920x1080 composition
    // leaves x and y at 960 and 540. This step copies 100 and 200 into them. Animated or separated
    // positions are left alone.
    if (!layer.separated && position && position->keyframes.isEmpty() && xPosition &&
        untouched(xPosition, placedPosition.x()) && yPosition && untouched(yPosition, placedPosition.y())) {
        const QPointF at = position->value.toPointF();
        setPropertyValue(layer.transform, u"xPosition", at.x());
        setPropertyValue(layer.transform, u"yPosition", at.y());
    }

    layer.timeRemapEnabled = reader.boolean(QStringLiteral("timeRemapEnabled"), false);
    const QString timeRemapKey = QStringLiteral("timeRemap");
    reader.accept(timeRemapKey);
    // The time remap property is changed only when its key is present.
    if (object.contains(timeRemapKey))
        propertyFromJson(object.value(timeRemapKey), &layer.timeRemap, reporter, reader.location(timeRemapKey));

    // Audio has no extra key, so any "separated" inside it is reported as unknown.
    readPropertyObject(reader, QStringLiteral("audio"), layer.audio, nullptr);

    // Masks without a name are numbered by their position among the masks kept so far.
    readPartList<Mask>(reader, QStringLiteral("masks"), QStringLiteral("expected a mask object"), layer.masks, readMask,
                       [](Mask& mask, const QList<Mask>& masks) {
                           if (mask.name.isEmpty())
                               mask.name = QStringLiteral("Mask %1").arg(masks.size() + 1);
                       });
    // Effects keep whatever names their reader gave them.
    readPartList<Effect>(reader, QStringLiteral("effects"), QStringLiteral("expected an effect object"), layer.effects,
                         readEffect, [](Effect&, const QList<Effect>&) {});
    layer.markers = markersFromJson(reader, QStringLiteral("markers"));

    // These four calls must stay in this order. readText runs first so that
    // readContentsAndMisplacedKeys can skip text layers, and the two by-path readers need the
    // text, contents, masks and effects already built.
    readText(reader, layer);
    readContentsAndMisplacedKeys(reader, layer);
    readKeyframesByPath(reader, layer);
    readExpressionsByPath(reader, layer);

    // A specification is a request, not stored data: unknown keys are refused, never carried along.
    reader.checkUnknownKeys(spec ? nullptr : &layer.extra);
    *out = std::move(layer);
    // The layer is written to `out` even when the read failed. The result is filled only when the
    // caller supplied one, and its solid fields only for a new solid.
    if (spec && spec->result) {
        LayerSpecResult& result = *spec->result;
        if (newSolid) {
            result.newSolid = true;
            result.solidName = QString();
            result.solidSize = solidSize;
            result.solidColor = solidColor;
        }
        result.parentSpec = parentSpec;
        result.matteSpec = matteSpec;
        result.index = index;
    }
    // The flag belongs to the shared reporter, so a reporter that had already failed before this
    // call also makes it return false.
    return !reporter->failed;
}

QJsonObject layerSwitchesToJson(const LayerSwitches& switches)
{
    // Comparing against a default-constructed LayerSwitches writes only the switches that differ.
    // The reader starts from current values, so omitted keys come back as these defaults.
    const LayerSwitches defaults;
    QJsonObject json;
    const auto flag = [&json](const char* key, bool value, bool fallback) {
        if (value != fallback)
            json.insert(QLatin1String(key), value);
    };
    flag("video", switches.video, defaults.video);
    flag("audio", switches.audio, defaults.audio);
    flag("solo", switches.solo, defaults.solo);
    flag("locked", switches.locked, defaults.locked);
    flag("shy", switches.shy, defaults.shy);
    // Quality is written by name from qualityNames, matching the reader's choice lookup.
    if (switches.quality != defaults.quality)
        json.insert(QStringLiteral("quality"), nameOf(qualityNames(), switches.quality));
    flag("effects", switches.effects, defaults.effects);
    flag("motionBlur", switches.motionBlur, defaults.motionBlur);
    flag("adjustment", switches.adjustment, defaults.adjustment);
    flag("guide", switches.guide, defaults.guide);
    flag("collapse", switches.collapse, defaults.collapse);
    flag("threeD", switches.threeD, defaults.threeD);
    flag("frameBlending", switches.frameBlending, defaults.frameBlending);
    return json;
}

void readLayerSwitches(ObjectReader& reader, LayerSwitches& switches)
{
    // Each absent key keeps the switch's current value, which may have been set before the call,
    // such as adjustment from the type word.
    const auto flag = [&reader](const char* key, bool& value) { value = reader.boolean(QLatin1String(key), value); };
    flag("video", switches.video);
    flag("audio", switches.audio);
    flag("solo", switches.solo);
    flag("locked", switches.locked);
    flag("shy", switches.shy);
    switches.quality = Quality(reader.choice(QStringLiteral("quality"), switches.quality, qualityNames()));
    flag("effects", switches.effects);
    flag("motionBlur", switches.motionBlur);
    flag("adjustment", switches.adjustment);
    flag("guide", switches.guide);
    flag("collapse", switches.collapse);
    flag("threeD", switches.threeD);
    flag("frameBlending", switches.frameBlending);
}

} // namespace qv::model
