/*
 * Copies new settings onto a composition and keeps its work area inside the new duration.
 */
#include "model/composition.h"

namespace qv::model {

void Composition::applySettings(const CompSettings& settings)
{
    // Checked before duration changes, so an area spanning the whole old length grows with it:
    // 0–10 of 10 becomes 0–20 when the duration becomes 20.
    const bool coveredWhole = workArea.first <= 0.0 && workArea.second >= duration;

    size = settings.size;
    frameRate = settings.frameRate;
    duration = settings.duration;
    startTimecode = settings.startTimecode;
    background = settings.background;
    shutterAngle = settings.shutterAngle;
    shutterPhase = settings.shutterPhase;
    samplesPerFrame = settings.samplesPerFrame;
    adaptiveSampleLimit = settings.adaptiveSampleLimit;

    if (coveredWhole || workArea.second > duration)
        workArea.second = duration;
    // Resets the start when shrinking left it at or past the end; the negated test also catches
    // NaN.
    if (!(workArea.first < workArea.second))
        workArea.first = 0.0;
}

} // namespace qv::model
