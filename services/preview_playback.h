// What a caller hands the preview engine to play a composition, and the playback states it reports.
#pragma once

#include <QMetaType>
#include <QSize>

namespace qv::services {

enum PlaybackRange : int {
    PlaybackRangeWorkArea = 0,
    PlaybackRangeEntireDuration = 1,
    PlaybackRangeAroundCurrentTime = 2,
};

enum PlaybackRate : int {
    PlaybackRateComposition = 0,
    PlaybackRateHalf = 1,
    PlaybackRateCustom = 2,
};

enum PlaybackState : int {
    PlaybackStopped = 0,
    PlaybackCaching = 1,
    PlaybackPlaying = 2,
};

struct PlaybackOptions
{
    qint64 compId = 0;
    // A PlaybackRange.
    int range = PlaybackRangeWorkArea;
    // The current time, seconds.
    double time = 0.0;
    bool fromCurrentTime = true;
    // Half the width of the range around the current time.
    double aroundSeconds = 2.0;
    // A PlaybackRate.
    int rateMode = PlaybackRateComposition;
    double customFps = 15.0;
    // Frames skipped after each shown frame.
    int skip = 0;
    // A Resolution; auto picks one from targetSize.
    int resolution = 0;
    QSize targetSize;
    bool loop = true;
    bool mute = false;
    bool cacheBeforePlayback = false;
    // Written into the frames playback shows.
    quint64 clientId = 0;
};

} // namespace qv::services

Q_DECLARE_METATYPE(qv::services::PlaybackState)
