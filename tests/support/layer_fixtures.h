#pragma once

// Golden layers that hold every part a stored layer can have, for round trips of layers, compositions and whole
// project files. Header-only, like the project builder.
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/effect_schema.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/shape_schema.h"
#include "model/text_document.h"
#include "model/text_schema.h"

#include "support/keyframe_builders.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>

namespace qv::test {

// The registered effect of the golden layers.
inline QString goldenEffectId()
{
    return QStringLiteral("test.layerJson.blur");
}

// An effect id nothing registers: the golden layers keep one such effect with its parameters as read.
inline QString goldenMissingEffectId()
{
    return QStringLiteral("test.layerJson.absent");
}

// Registering again with the same descriptor changes nothing, so every test may call it.
inline void registerGoldenEffect()
{
    core::EffectDescriptor descriptor;
    descriptor.id = goldenEffectId();
    descriptor.displayName = QStringLiteral("Golden Blur");
    descriptor.category = QStringLiteral("Test");
    const auto param = [](const char* key, core::ParamKind kind, const QVariant& defaultValue) {
        core::ParamDescriptor p;
        p.key = QString::fromLatin1(key);
        p.label = QString::fromLatin1(key);
        p.kind = kind;
        p.defaultValue = defaultValue;
        return p;
    };
    core::ParamDescriptor radius = param("radius", core::ParamKindFloat, 10.0);
    radius.min = 0;
    radius.max = 500;
    descriptor.params = {radius, param("center", core::ParamKindPoint, QPointF(960, 540)),
                         param("tint", core::ParamKindColor, QColor(Qt::white))};
    effects::EffectRegistry::instance().add(descriptor, {}, {});
}

inline model::Keyframe goldenKey(double t, const QVariant& v)
{
    return key(t, v);
}

// A bezier key with eases that differ from the defaults, so the ease lists are written.
inline model::Keyframe goldenEasedKey(double t, const QVariant& v, double influence)
{
    model::Keyframe key = goldenKey(t, v);
    key.inInterpolation = model::InterpolationBezier;
    key.outInterpolation = model::InterpolationBezier;
    key.easeIn = {model::Ease{0.0, influence}};
    key.easeOut = {model::Ease{0.0, influence}};
    return key;
}

// The shape contents of the golden shape layer: a group with a rectangle, a nested group with a path, a fill and a
// keyframed stroke. Ids 20 to 26.
inline QList<model::ShapeNode> goldenShapeContents()
{
    using namespace model;
    ShapeNode rectangle = schema::makeShapeNode(ShapeTypeRectangle, QStringLiteral("Box"));
    rectangle.id = 21;
    setPropertyValue(rectangle.properties, u"size", QPointF(200, 100));
    setPropertyValue(rectangle.properties, u"roundness", 8.0);

    ShapeNode path = schema::makeShapeNode(ShapeTypePath, QStringLiteral("Outline"));
    path.id = 23;
    setPropertyValue(
        path.properties, u"path",
        QVariant::fromValue(PathShape::fromPoints({QPointF(0, 0), QPointF(50, 20), QPointF(10, 60)}, false)));
    ShapeNode inner = schema::makeShapeGroup(QStringLiteral("Inner"), {path});
    inner.id = 22;
    inner.enabled = false;

    ShapeNode fill = schema::makeShapeNode(ShapeTypeFill, QString());
    fill.id = 24;
    setPropertyValue(fill.properties, u"color", QColor(20, 120, 220));
    ShapeNode stroke = schema::makeShapeNode(ShapeTypeStroke, QString());
    stroke.id = 25;
    findMutableProperty(stroke.properties, u"width")
        ->setKeyframes({goldenKey(0.0, 2.0), goldenEasedKey(1.5, 12.0, 40.0)});

    ShapeNode group = schema::makeShapeGroup(QStringLiteral("Badge"), {rectangle, inner, fill, stroke});
    group.id = 20;
    setPropertyValue(group.properties, u"transform.rotation", 15.0);
    return {group, schema::makeShapeGroup(QStringLiteral("Empty"), {})};
}

// A layer of the type holding every part: names, times, links, switches, blend and matte, a keyframed and an
// expression-driven transform, time remap, audio levels, two masks, a registered and a missing effect, markers, and
// the text (text layer) or the shape contents (shape layer). Ids: layer `id`, masks 11 and 12, effects 13 and 14,
// text animator 15 with selector 16, shape nodes from 20. Registers the golden effect.
inline model::Layer makeGoldenLayer(model::LayerType type, model::Id id = 7)
{
    using namespace model;
    registerGoldenEffect();
    Layer layer = schema::makeLayer(type);
    layer.id = id;
    layer.name = QStringLiteral("Golden %1").arg(layerTypeNames().value(type));
    if (type == LayerTypeFootage || type == LayerTypeSolid || type == LayerTypeAudio)
        layer.source = 42;
    layer.in = 0.5;
    layer.out = 8.25;
    layer.startTime = -1.5;
    layer.stretch = -50.0;
    layer.parent = 3;
    layer.label = 4;
    layer.comment = QStringLiteral("every part, \"quoted\"");
    layer.switches.solo = true;
    layer.switches.locked = true;
    layer.switches.quality = QualityDraft;
    layer.switches.motionBlur = true;
    layer.switches.threeD = true;
    layer.switches.effects = false;
    layer.blendMode = BlendModeScreen;
    layer.matte = 5;
    layer.matteType = TrackMatteTypeLumaInverted;
    layer.preserveTransparency = true;
    layer.autoOrient = AutoOrientAlongPath;

    Keyframe from = goldenEasedKey(0.5, QPointF(100, 200), 50.0);
    from.to = QPointF(40, 0);
    Keyframe to = goldenEasedKey(2.0, QPointF(900, 500), 75.0);
    to.ti = QPointF(-40, 10);
    findMutableProperty(layer.transform, u"position")->setKeyframes({from, to});
    setPropertyValue(layer.transform, u"xPosition", 100.0);
    setPropertyValue(layer.transform, u"yPosition", 200.0);
    setPropertyValue(layer.transform, u"scale", QPointF(50, 75));
    Property* rotation = findMutableProperty(layer.transform, u"rotation");
    rotation->value = 30.0;
    rotation->expression = QStringLiteral("time * 90");
    rotation->expressionEnabled = false;
    findMutableProperty(layer.transform, u"opacity")->expression = QStringLiteral("wiggle(2, 10)");

    layer.timeRemapEnabled = true;
    layer.timeRemap.setKeyframes({goldenKey(0.0, 0.0), goldenKey(4.0, 2.0)});
    setPropertyValue(layer.audio, u"levels", QPointF(-6, -3));

    Mask rect = schema::makeMask(PathShape::fromRect(QRectF(10, 20, 300, 200)), QStringLiteral("Window"));
    rect.id = 11;
    rect.color = QColor(10, 200, 90);
    rect.mode = MaskModeSubtract;
    rect.inverted = true;
    setPropertyValue(rect.properties, u"feather", QPointF(4, 4));
    Mask oval = schema::makeMask(PathShape::fromEllipse(QRectF(0, 0, 100, 50)), QStringLiteral("Mask 2"));
    oval.id = 12;
    oval.locked = true;
    findMutableProperty(oval.properties, u"path")
        ->setKeyframes({goldenKey(0.0, QVariant::fromValue(PathShape::fromEllipse(QRectF(0, 0, 100, 50)))),
                        goldenKey(1.0, QVariant::fromValue(PathShape::fromEllipse(QRectF(20, 10, 140, 70))))});
    setPropertyValue(oval.properties, u"opacity", 50.0);
    layer.masks = {rect, oval};

    Effect blur = schema::makeEffect(goldenEffectId());
    blur.id = 13;
    blur.name = QStringLiteral("Soft");
    blur.enabled = false;
    findMutableProperty(blur.params, u"radius")->setKeyframes({goldenKey(0.0, 0.0), goldenKey(1.0, 25.0)});
    setPropertyValue(blur.params, u"tint", QColor(255, 128, 0));
    findMutableProperty(blur.params, u"center")->expression = QStringLiteral("thisComp.layer(1).position");
    Effect absent = schema::makeEffect(goldenMissingEffectId());
    absent.id = 14;
    absent.name = QStringLiteral("From elsewhere");
    absent.extra = QJsonObject{{QStringLiteral("amount"), 3.5},
                               {QStringLiteral("curve"), QJsonArray{QJsonArray{0, 0}, QJsonArray{1, 1}}},
                               {QStringLiteral("mode"), QStringLiteral("soft")}};
    layer.effects = {blur, absent};

    layer.markers = {Marker{1.0, QStringLiteral("intro"), 0.5, 2}, Marker{3.25, QStringLiteral("cut"), 0.0, 0}};

    if (type == LayerTypeText) {
        TextDocument document = schema::makeTextDocument(QStringLiteral("Golden\nlines"), CharacterStyle());
        document.style.font = QStringLiteral("Liberation Sans");
        document.style.fontSize = 48;
        document.style.fill = QColor(250, 200, 0);
        document.style.tracking = 25;
        document.paragraph.align = ParagraphAlignCenter;
        setPropertyValue(layer.text.properties, u"sourceText", QVariant::fromValue(document));
        setPropertyValue(layer.text.properties, u"pathOptions.reversePath", true);
        layer.text.pathMask = 11;
        TextAnimator animator = schema::makeTextAnimator(QStringLiteral("Fade In"),
                                                         {QStringLiteral("opacity"), QStringLiteral("tracking")});
        animator.id = 15;
        findMutableProperty(animator.properties, u"opacity")
            ->setKeyframes({goldenKey(0.0, 0.0), goldenKey(1.0, 100.0)});
        RangeSelector selector = schema::makeRangeSelector(QString());
        selector.id = 16;
        setPropertyValue(selector.properties, u"end", 40.0);
        animator.selectors = {selector};
        layer.text.animators = {animator};
    } else if (type == LayerTypeShape) {
        layer.contents = goldenShapeContents();
    }
    return layer;
}

} // namespace qv::test
