// Footage kinds by file suffix.
#pragma once

#include <QStringList>

namespace qv::media {

// 0 unknown, 1 video, 2 image, 3 audio.
enum MediaKind : int {
    UnknownMedia = 0,
    VideoMedia = 1,
    ImageMedia = 2,
    AudioMedia = 3,
};

// Lower case, without the dot.
QStringList videoSuffixes();
QStringList imageSuffixes();
QStringList audioSuffixes();

// From the suffix alone, in any letter case.
int mediaKindForPath(const QString& path);
bool isSvgPath(const QString& path);

} // namespace qv::media
