// Timecode text and frame rates from numbers.
#pragma once

#include "model/frame_rate.h"

class QString;

namespace qv::model {

// Broadcast rates near 23.976, 29.97, 59.94, 47.952 and 119.88 become their /1001 rationals, whole rates n/1,
// anything else thousandths (not reduced).
FrameRate frameRateFromNumber(double framesPerSecond);

// Non-drop-frame HOURS:MINUTES:SECONDS:FRAMES of time + offset; a timecode second holds the rate rounded to a whole
// number of frames (at least one). A rate with a non-positive numerator or denominator formats as 1 fps.
QString formatTimecode(double time, const FrameRate& rate, double offset = 0);

// Accepts one to four fields separated by ':', ';' or '.', aligned right on hours, minutes, seconds and frames, with
// an optional leading '-'; no field is limited to its usual range. Leaves *seconds untouched on failure, and fails for
// a rate with a non-positive numerator or denominator.
bool parseTimecode(const QString& text, const FrameRate& rate, double* seconds);

} // namespace qv::model
