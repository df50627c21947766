// Footage cut short after it was made, as an interrupted copy leaves it: the header still states every frame.
#pragma once

#include "support/media_fixtures.h"

#include <QString>

namespace qv::test {

// Writes the fixture whole (MP4 and MOV with their index moved to the front, so the header survives the cut) and
// keeps the first keptFraction of its bytes at path.
bool writeCutVideo(const QString& path, const VideoFixture& fixture, double keptFraction, QString* error = nullptr);

} // namespace qv::test
