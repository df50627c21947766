// Layers: switches, timing, transform, parts and the layer record with its lookups.
#pragma once

#include "model/layer_parts.h"
#include "model/marker.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

class QTransform;

namespace qv::model {

// The flags of LayerSwitches that are set one at a time; quality has an edit of its own.
enum LayerSwitch : int {
    LayerSwitchVideo,
    LayerSwitchAudio,
    LayerSwitchSolo,
    LayerSwitchLocked,
    LayerSwitchShy,
    LayerSwitchEffects,
    LayerSwitchMotionBlur,
    LayerSwitchAdjustment,
    LayerSwitchGuide,
    LayerSwitchCollapse,
    LayerSwitchThreeD,
    LayerSwitchFrameBlending,
};

// The switch block of a layer, compared as a whole.
struct LayerSwitches
{
    bool video = true;
    bool audio = true;
    bool solo = false;
    bool locked = false;
    bool shy = false;
    Quality quality = QualityBest;
    bool effects = true;
    bool motionBlur = false;
    bool adjustment = false;
    bool guide = false;
    bool collapse = false;
    bool threeD = false;
    bool frameBlending = false;

    friend bool operator==(const LayerSwitches&, const LayerSwitches&) = default;
};

// The flag of one switch; null for a number that names none.
bool* switchFlag(LayerSwitches& switches, LayerSwitch which);
// Whether that switch is on; false for a number that names none.
bool isSwitchOn(const LayerSwitches& switches, int which);

// One layer of a composition. An adjustment layer is one whose adjustment switch is on.
struct Layer
{
    Id id = 0;
    QString name;
    LayerType type = LayerTypeNull;
    Id source = 0;
    double in = 0.0;
    double out = 0.0;
    double startTime = 0.0;
    double stretch = 100.0;
    Id parent = 0;
    int label = 0;
    QString comment;
    LayerSwitches switches;
    BlendMode blendMode = BlendModeNormal;
    TrackMatteType matteType = TrackMatteTypeNone;
    Id matte = 0;
    bool preserveTransparency = false;
    AutoOrient autoOrient = AutoOrientOff;
    QList<Property> transform;
    bool separated = false;
    bool timeRemapEnabled = false;
    Property timeRemap;
    QList<Property> audio;
    QList<Mask> masks;
    QList<Effect> effects;
    QList<Marker> markers;
    LayerText text;
    QList<ShapeNode> contents;
    QJsonObject extra;

    // Resolves a property path; null when it names nothing. The writable form detaches only
    // the lists on the way to the property.
    const Property* property(const QString& path) const;
    Property* property(const QString& path);

    const Mask* maskById(Id maskId) const;
    int maskIndex(Id maskId) const;
    const Effect* effectById(Id effectId) const;
    int effectIndex(Id effectId) const;
    const TextAnimator* textAnimatorById(Id animatorId) const;
    const ShapeNode* shapeNodeById(Id nodeId) const;

    // Composition time to layer time and back; a stretch of exactly 0 counts as 100.
    double toLayerTime(double compTime) const;
    double toCompTime(double layerTime) const;

    // Re-expresses position, rotation and scale so the layer keeps its place when its parent space changes by m
    // (a point of the old parent space maps to m of it in the new one). Missing properties are skipped.
    void applyTransform(const QTransform& m);

    friend bool operator==(const Layer&, const Layer&) = default;
};

// Every property of a layer with its full path, in the fixed visiting order.
void forEachProperty(const Layer& layer, const std::function<void(const QString& path, const Property&)>& visit);
void forEachProperty(Layer& layer, const std::function<void(const QString& path, Property&)>& visit);

} // namespace qv::model
