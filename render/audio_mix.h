#pragma once

// A composition's sound as interleaved stereo floats.

#include "model/id.h"

#include <QList>

namespace qv::model {
class ExpressionEvaluator;
class ProjectSnapshot;
} // namespace qv::model

namespace qv::render {

class FootageProvider;

// Overwrites out (frameCount × 2 floats) with the composition's sound from time on, soft-limited below 1. The
// evaluator runs expressions of levels and time remaps; a null provider leaves footage silent. Safe on any thread.
void mixAudio(model::ExpressionEvaluator* evaluator, const model::ProjectSnapshot& snapshot, model::Id compId,
              double time, int frameCount, int sampleRate, float* out, FootageProvider* provider);
// As above; also appends to missing, once each, the footage items marked missing or unreadable whose sound would have
// played.
void mixAudio(model::ExpressionEvaluator* evaluator, const model::ProjectSnapshot& snapshot, model::Id compId,
              double time, int frameCount, int sampleRate, float* out, FootageProvider* provider,
              QList<model::Id>* missing);

} // namespace qv::render
