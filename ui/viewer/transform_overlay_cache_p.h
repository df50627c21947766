// The transform overlay's motion paths as last built and painted, kept while nothing they are drawn from changed.
#pragma once

#include "model/frame_rate.h"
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
struct Layer;
struct ProjectData;
} // namespace qv::model

namespace qv::ui {

// Everything the paths are built from. The project state is immutable once published, so its identity stands for its
// content, and so does a layer's, which an edit of another layer keeps; the held weak pointers keep a freed object's
// address from passing for a new one. Time enters only through what it decides: parent transforms and shown keys.
struct MotionPathInputs
{
    struct Layer
    {
        model::Id layerId = 0;
        std::weak_ptr<const model::Layer> source;
        const model::Layer* sourceAddress = nullptr;
        QTransform parentToComp;
        QRgb color = 0;
        int first = 0;
        int last = -1;

        bool sameAs(const Layer& other) const;
    };

    std::weak_ptr<const model::ProjectData> snapshot;
    const model::ProjectData* snapshotAddress = nullptr;
    const model::Composition* composition = nullptr;
    model::FrameRate frameRate;
    QTransform compToWidget;
    int viewerKind = 0;
    QList<Layer> layers;

    bool sameAs(const MotionPathInputs& other) const;
    // Paths of layers that are the same in both can be kept.
    bool sameView(const MotionPathInputs& other) const;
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
    // The theme's window, bright text, key and selected key colours, and the rim's.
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
};

// What the boxes image shows: the boxes as drawn (corners, handles, anchor, colour, lock), the tool, the device and the
// theme.
struct BoxLook
{
    QList<TransformOverlay::LayerBox> boxes;
    bool active = false;
    QSize size;
    qreal dpr = 1.0;
    // The theme's window colour and the rim's.
    std::array<QRgb, 2> colors{};

    bool sameAs(const BoxLook& other) const;
};

struct TransformOverlay::BoxImage
{
    bool painted = false;
    BoxLook look;
    // Device pixels, premultiplied; transparent outside bounds.
    QImage image;
    // Widget coordinates, whole pixels.
    QRect bounds;
};

// Rows [top, bottom) of image: the premultiplied rim colour where mask has a set pixel within radius (a square), else
// transparent. image and mask have the same size and the same 32-bit format.
void growRim(const QImage& mask, int radius, QRgb premultipliedRim, int top, int bottom, QImage* image);

} // namespace qv::ui
