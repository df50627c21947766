// Reading what a footage file holds into a footage record.
#pragma once

class QString;

namespace qv::media {
struct SequenceInfo;
} // namespace qv::media

namespace qv::model {
struct FrameRate;
struct ItemFootage;
} // namespace qv::model

namespace qv::services {

// Stills, numbered image sequences (asSequence; sequence when the caller already detected it, else detected here),
// and video or audio through FFmpeg. footage must not be null; it and name are written only on success, error only on
// failure; name and error may be null. Stateless: any number may run at once.
bool probeFootage(const QString& path, bool asSequence, const media::SequenceInfo* sequence,
                  const model::FrameRate* sequenceRate, model::ItemFootage* footage, QString* name, QString* error);

// Why the footage file at path cannot be read, empty when its header reads. Reads headers and stream descriptions
// only, never frames; may run on any thread.
QString footageReadError(const QString& path);

} // namespace qv::services
