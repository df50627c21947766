// TlRow: one visible row of the timeline, shared by the outline, the time graph and the graph editor.
#pragma once

#include "model/id.h"

#include <QString>

namespace qv::model {
class Property;
}

namespace qv::ui {

struct TlRow
{
    enum Kind : int { Layer = 0, Group = 1, PropertyRow = 2, Expression = 3, Waveform = 4 };

    int kind = Layer;
    model::Id layerId = 0;
    // Index in the composition's layer stack (0 = top), hidden shy layers counted.
    int layerIndex = 0;
    // Empty for a layer row; "audio.waveform" for the waveform row.
    QString path;
    QString label;
    QString type;
    int depth = 0;
    // The mask, effect, shape element, animator or selector the row stands for.
    model::Id objectId = 0;
    bool hasChildren = false;
    bool expanded = false;
    const model::Property* property = nullptr;
    int y = 0;
    int height = 22;
};

// The fifteen ways to show only some properties under the target layers.
enum class TlReveal : int {
    AnchorPoint = 0,
    Position = 1,
    Scale = 2,
    Rotation = 3,
    Opacity = 4,
    MaskPath = 5,
    Masks = 6,
    MaskFeather = 7,
    Effects = 8,
    Expressions = 9,
    Animated = 10,
    Modified = 11,
    Keyframes = 12,
    AudioLevels = 13,
    Waveform = 14,
};

} // namespace qv::ui
