/*
 * Maps each layer switch to its flag in a LayerSwitches record, so callers can read or change one
 * switch by its enum value without naming the field.
 */
#include "model/layer.h"

namespace qv::model {

// An enum value outside the listed switches gives null.
bool* switchFlag(LayerSwitches& switches, LayerSwitch which)
{
    switch (which) {
    case LayerSwitchVideo:
        return &switches.video;
    case LayerSwitchAudio:
        return &switches.audio;
    case LayerSwitchSolo:
        return &switches.solo;
    case LayerSwitchLocked:
        return &switches.locked;
    case LayerSwitchShy:
        return &switches.shy;
    case LayerSwitchEffects:
        return &switches.effects;
    case LayerSwitchMotionBlur:
        return &switches.motionBlur;
    case LayerSwitchAdjustment:
        return &switches.adjustment;
    case LayerSwitchGuide:
        return &switches.guide;
    case LayerSwitchCollapse:
        return &switches.collapse;
    case LayerSwitchThreeD:
        return &switches.threeD;
    case LayerSwitchFrameBlending:
        return &switches.frameBlending;
    }
    return nullptr;
}

bool isSwitchOn(const LayerSwitches& switches, int which)
{
    // Works on a copy because switchFlag needs a writable record; an unknown switch number reads
    // as off.
    LayerSwitches copy = switches;
    const bool* flag = switchFlag(copy, LayerSwitch(which));
    return flag && *flag;
}

} // namespace qv::model
