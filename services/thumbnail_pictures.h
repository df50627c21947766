// The pictures behind the project panel's thumbnails: solids, composition and footage frames, and waveforms.
#pragma once

#include "model/id.h"
#include "services/footage_thumbnails.h"

#include <QImage>
#include <QList>

#include <atomic>

class QSize;

namespace qv::media {
struct AudioPeak;
} // namespace qv::media

namespace qv::model {
class ProjectSnapshot;
struct FrameRate;
} // namespace qv::model

namespace qv::services {

class FootageProviderImpl;

// The start of the frame that holds a tenth of the duration, at the rate (30/1 when it is not valid).
double thumbnailTime(const model::FrameRate& rate, double duration);

// The item's picture fitted inside size, Format_ARGB32_Premultiplied; null when the item cannot be shown (unknown,
// a folder, missing footage, no renderer for a composition, a file that cannot be decoded). Runs on worker
// threads; renderer is used for compositions only and may be empty, provider may be null.
QImage makeThumbnail(const model::ProjectSnapshot& snapshot, model::Id itemId, const QSize& size,
                     FootageProviderImpl* provider, const CompositionRenderer& renderer,
                     const std::atomic<bool>* cancel);

// One light-grey line per column from each peak's maximum down to its minimum over transparency, exactly size;
// null for no peaks or an empty size.
QImage waveformPicture(const QList<media::AudioPeak>& peaks, const QSize& size);

} // namespace qv::services
