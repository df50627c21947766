// The transform overlay's motion paths as last built and painted, kept while nothing they are drawn from changed.
#pragma once

#include "model/id.h"
#include "model/property_ref.h"
#include "ui/viewer/transform_overlay.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QTransform>

#include <array>
#include <memory>

namespace qv::model {
struct Composition;
struct ProjectData;
} // namespace qv::model

namespace qv::ui {

// Everything the paths are built from. The project state is immutable once published, so its identity stands for its
// content; the held weak pointer keeps a freed state's address from passing for a new one. Time enters only through
// what it decides: the parent transforms and the shown key range.
struct MotionPathInputs
{
    struct Layer
    {
        model::Id layerId = 0;
        QTransform parentToComp;
        int first = 0;
        int last = -1;

        friend bool operator==(const Layer&, const Layer&) = default;
    };

    std::weak_ptr<const model::ProjectData> snapshot;
    const model::ProjectData* snapshotAddress = nullptr;
    const model::Composition* composition = nullptr;
    QTransform compToWidget;
    int viewerKind = 0;
    // A layer without a label colour takes the theme's accent.
    QRgb fallbackColor = 0;
    QList<Layer> layers;

    bool sameAs(const MotionPathInputs& other) const;
};

// What the painted image adds to the paths: the device, the key fills and the theme.
struct MotionPathLook
{
    QSize size;
    qreal dpr = 1.0;
    model::Id comp = 0;
    QList<model::KeyRef> selectedKeys;
    // Shown keys at the current time, counted over all paths.
    QList<int> currentKeys;
    std::array<QRgb, 5> colors{};

    bool sameAs(const MotionPathLook& other) const;
};

struct TransformOverlay::MotionPathCache
{
    bool built = false;
    bool withDots = false;
    MotionPathInputs inputs;
    QList<MotionPath> paths;

    bool painted = false;
    MotionPathLook look;
    // Device pixels, premultiplied; transparent outside bounds.
    QImage image;
    // Widget coordinates, whole pixels.
    QRect bounds;
    // The 1 px rim line, grown into the rim.
    QImage rimMask;

    void clear()
    {
        built = false;
        painted = false;
        paths.clear();
    }
};

// Rows [top, bottom) of image: the premultiplied rim colour where mask has a set pixel within radius (a square), else
// transparent. image and mask have the same size; mask is 8 bits a pixel.
void growRim(const QImage& mask, int radius, QRgb premultipliedRim, int top, int bottom, QImage* image);

} // namespace qv::ui
