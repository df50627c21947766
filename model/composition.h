// Compositions: settings, guides, switches and the layer stack.
#pragma once

#include "model/frame_rate.h"
#include "model/id.h"
#include "model/marker.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <utility>

namespace qv::model {

struct Layer;

// A ruler guide: Qt::Horizontal (1) or Qt::Vertical (2) at a position in composition pixels.
struct Guide
{
    int orientation = 1;
    double position = 0.0;

    friend bool operator==(const Guide&, const Guide&) = default;
};

// Argument of the composition-settings and new-composition edits.
struct CompSettings
{
    QString name = QStringLiteral("Comp 1");
    QSize size{1920, 1080};
    FrameRate frameRate;
    double duration = 10.0;
    double startTimecode = 0.0;
    QColor background{Qt::black};
    double shutterAngle = 180.0;
    double shutterPhase = -90.0;
    int samplesPerFrame = 16;
    int adaptiveSampleLimit = 128;
};

struct Composition
{
    Id id = 0;
    QSize size{1920, 1080};
    FrameRate frameRate;
    double duration = 10.0;
    double startTimecode = 0.0;
    QColor background{Qt::black};
    // Begin and end in composition seconds.
    std::pair<double, double> workArea{0.0, 10.0};
    double shutterAngle = 180.0;
    double shutterPhase = -90.0;
    int samplesPerFrame = 16;
    int adaptiveSampleLimit = 128;
    bool hideShy = false;
    bool enableMotionBlur = false;
    bool draft = false;
    QList<Marker> markers;
    QList<Guide> guides;
    // The layer stack; index 0 is the top layer.
    QList<std::shared_ptr<const Layer>> layers;
    QJsonObject extra;

    const Layer* layerById(Id layerId) const;
    std::shared_ptr<const Layer> sharedLayerById(Id layerId) const;
    const Layer* layerByName(const QString& name) const;
    int layerIndex(Id layerId) const;
    bool hasSoloLayer() const;
    // Layers that follow the given one through parents, track mattes or layer parameters.
    QList<Id> dependentLayers(Id layerId) const;
    bool isLayerVisible(const Layer& layer, double time) const;
    // Copies everything but the name; the work area follows a whole-length area and stays inside the duration.
    void applySettings(const CompSettings& settings);
};

} // namespace qv::model
