#pragma once

// A small but complete project for the timeline's tests and the widget gallery: one layer of every kind and every
// relation a timeline row can show. Free of GoogleTest; failures come back as values.
#include "model/id.h"

#include <QString>

namespace qv::model {
class Project;
} // namespace qv::model

namespace qv::test {

// The ids a test needs. "Main" stacks, top to bottom: Title, Controller, Shape, Matte, Matted, Solid, Plain, Locked,
// Shy, Adjustment Layer, the "Pre" layer, clip.mp4, tone.wav. The last three keep empty names and show their items'.
struct TimelineProject
{
    // "Main": 1920 x 1080, 25 fps, 10 s, work area 2 s to 5 s, markers at 1, 3 and 6 s.
    model::Id mainComp = 0;
    // "Pre": 1920 x 1080, 25 fps, 4 s, holding one layer, precompInnerLayer.
    model::Id precompItem = 0;
    model::Id precompInnerLayer = 0;
    // clip.mp4: 160 x 90, 25 fps, 2 s, with stereo sound at 48 kHz.
    model::Id footageItem = 0;
    // tone.wav: 1 s, stereo, 48 kHz.
    model::Id audioItem = 0;
    // "Red Solid", 1920 x 1080: shown by Solid, Matted, Locked, Shy and the layer inside "Pre".
    model::Id solidItem = 0;

    // One layer per kind.
    model::Id footageLayer = 0;
    model::Id audioLayer = 0;
    model::Id solidLayer = 0;
    model::Id textLayer = 0;
    model::Id shapeLayer = 0; // a group "Rectangle 1" holding a rectangle and a fill
    model::Id nullLayer = 0;
    model::Id adjustmentLayer = 0;
    model::Id precompLayer = 0;

    // Shape is the child of the Controller null.
    model::Id parentedLayer = 0;
    model::Id parentLayer = 0;
    model::Id lockedLayer = 0;
    model::Id shyLayer = 0; // the composition does not hide shy layers
    // Matted uses Matte (an ellipse shape layer with its video off, directly above it) as an alpha matte.
    model::Id mattedLayer = 0;
    model::Id matteLayer = 0;
    // Title's position reads the Controller's: thisComp.layer("Controller").transform.position, which is (480, 270).
    model::Id expressionLayer = 0;
    QString expressionPath;
    model::Id expressionSourceLayer = 0;
    QString expressionSourcePath;
    // Unlocked and nothing depends on it: the layer to drag. Position keys (300, 300) at 1 s and (1500, 700) at
    // 4 s; opacity keys 100 at 1 s and 25 at 4 s.
    model::Id plainLayer = 0;
};

// Writes clip.mp4 and tone.wav into mediaFolder (made when missing; files already there are kept) and replaces
// project's content with the project above, with a fresh, clean history. out and error may be null; error is set only
// on failure.
bool buildTimelineProject(model::Project& project, const QString& mediaFolder, TimelineProject* out, QString* error);

} // namespace qv::test
