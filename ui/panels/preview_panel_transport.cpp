// The preview panel's commands: the playback request, play and stop, frame stepping, purges and the transport state.
#include "ui/panels/preview_panel.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "render/renderer.h"
#include "services/footage_manager.h"
#include "services/preview_engine.h"
#include "services/preview_playback.h"
#include "services/session.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme_icons.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Indices of the range combo.
enum RangeItem : int {
    // These values must match the order of the items that buildOptions adds to the range combo.
    rangeWorkArea = 0,
    rangeWorkAreaExtended = 1,
    rangeEntireDuration = 2,
    rangeAroundCurrentTime = 3,
};

// The active composition's frames as a count and a time base; not valid without one or with a rate that is not
// positive.
struct FrameGrid
{
    model::Id comp = 0;
    // The rate is numerator / denominator frames per second; for example, 30000 and 1001 give
    // about 29.97 fps.
    double numerator = 0.0;
    double denominator = 0.0;
    qint64 frameCount = 0;

    bool valid() const { return comp != 0 && numerator > 0.0 && denominator > 0.0; }
    // With a frameCount of 0 this still returns frame 0, so stepping always has at least one frame
    // to land on.
    qint64 lastFrame() const { return std::max<qint64>(frameCount, 1) - 1; }
    // Frame 30 at 30000/1001 maps to 30 × 1001 / 30000 = 1.001 s.
    double timeOf(qint64 frame) const { return denominator * double(frame) / numerator; }
};

// The epsilons absorb the rounding of frame times stored as seconds.
FrameGrid activeFrameGrid(const services::Session& session, const model::ProjectSnapshot& snapshot)
{
    FrameGrid grid;
    const model::Composition* composition = snapshot.compositionById(session.selection()->activeComp());
    if (!composition)
        return grid;
    grid.comp = composition->id;
    grid.numerator = composition->frameRate.numerator;
    grid.denominator = composition->frameRate.denominator;
    if (grid.valid())
        grid.frameCount = qint64(std::ceil(composition->duration * grid.numerator / grid.denominator - 0.000001));
    return grid;
}

} // namespace

services::PlaybackOptions PreviewPanel::playbackOptions() const
{
    services::PlaybackOptions options;
    if (!session())
        return options;
    const model::Selection* selection = session()->selection();
    options.compId = selection->activeComp();
    options.time = selection->currentTime(options.compId);

    switch (m_range->currentIndex()) {
    // The work area is used when the current time lies in [first, second). If the time lies
    // outside it, or the composition is missing, the whole duration is used.
    case rangeWorkAreaExtended: {
        const model::ProjectSnapshot snapshot = projectSnapshot();
        const model::Composition* composition = snapshot.compositionById(options.compId);
        const bool inside =
            composition && composition->workArea.first <= options.time && options.time < composition->workArea.second;
        options.range = inside ? services::PlaybackRangeWorkArea : services::PlaybackRangeEntireDuration;
        break;
    }
    case rangeEntireDuration:
        options.range = services::PlaybackRangeEntireDuration;
        break;
    case rangeAroundCurrentTime:
        options.range = services::PlaybackRangeAroundCurrentTime;
        break;
    default:
        options.range = services::PlaybackRangeWorkArea;
        break;
    }
    // Index 0 of the play-from combo is "Current Time".
    options.fromCurrentTime = m_playFrom->currentIndex() == 0;

    const double rate = m_frameRate->currentData().toDouble();
    if (rate < 0.0) {
        options.rateMode = services::PlaybackRateHalf;
    } else if (rate > 0.0) {
        options.rateMode = services::PlaybackRateCustom;
        options.customFps = rate;
    } else {
        options.rateMode = services::PlaybackRateComposition;
    }

    options.skip = m_skip->value();
    // This is the resolution combo's item data, which matches its index.
    options.resolution = m_resolution->currentData().toInt();
    options.loop = m_loop->isChecked();
    options.mute = m_mute->isChecked();
    options.cacheBeforePlayback = m_cacheBeforePlayback->isChecked();
    return options;
}

void PreviewPanel::play(const services::PlaybackOptions& options)
{
    services::PreviewEngine* engine = session()->previewEngine();
    // While the engine is playing, any request stops playback and ignores the options, so audio
    // preview during playback also just stops. Otherwise playback starts only when options.compId
    // names a composition in the current snapshot.
    if (engine->isPlaying()) {
        engine->stop();
        return;
    }
    if (projectSnapshot().compositionById(options.compId))
        engine->play(options);
}

void PreviewPanel::togglePlayback()
{
    if (!session())
        return;
    play(playbackOptions());
}

void PreviewPanel::audioPreview()
{
    if (!session())
        return;
    services::PlaybackOptions options = playbackOptions();
    options.mute = false;
    options.cacheBeforePlayback = false;
    // 4 is the data of the resolution combo's "Quarter" item.
    options.resolution = 4;
    options.fromCurrentTime = true;
    play(options);
}

void PreviewPanel::stepFrame(int delta)
{
    if (!session())
        return;
    const FrameGrid grid = activeFrameGrid(*session(), projectSnapshot());
    if (!grid.valid())
        return;
    model::Selection* selection = session()->selection();
    const double time = selection->currentTime(grid.comp);
    // The epsilon recovers the frame that a stored time stands for. At 30 fps, the time of frame 7
    // times 30 may come out as 6.9999999999, and adding 0.000001 before flooring yields 7.
    const qint64 current = qint64(std::floor(grid.numerator * time / grid.denominator + 0.000001));
    // The target is clamped to [0, lastFrame]; with 300 frames, stepping +1 from frame 299 stays
    // at 299.
    const qint64 target = std::max<qint64>(0, std::min(grid.lastFrame(), current + delta));
    selection->setCurrentTime(grid.comp, grid.timeOf(target));
}

void PreviewPanel::goToFirstFrame()
{
    if (!session())
        return;
    model::Selection* selection = session()->selection();
    // The composition's start, not its work area's.
    if (const model::Id comp = selection->activeComp())
        selection->setCurrentTime(comp, 0.0);
}

void PreviewPanel::goToLastFrame()
{
    if (!session())
        return;
    const FrameGrid grid = activeFrameGrid(*session(), projectSnapshot());
    if (grid.valid())
        session()->selection()->setCurrentTime(grid.comp, grid.frameCount < 2 ? 0.0 : grid.timeOf(grid.frameCount - 1));
}

qint64 PreviewPanel::purgeAllMemory()
{
    return purge(true);
}

qint64 PreviewPanel::purgeImageCache()
{
    return purge(false);
}

qint64 PreviewPanel::purge(bool allMemory)
{
    if (!session())
        return 0;
    services::PreviewEngine* engine = session()->previewEngine();
    const auto cachedBytes = [engine] {
        // The engine's cache is counted together with the renderer's cache when a renderer exists.
        qint64 bytes = engine->cacheStats().bytesUsed;
        if (const render::Renderer* renderer = engine->renderer())
            bytes += renderer->cacheStats().bytesUsed;
        return bytes;
    };
    const qint64 before = cachedBytes();
    engine->purgeCache();
    // Footage caches are emptied only for an all-memory purge, and both purges empty the engine
    // cache.
    if (allMemory)
        session()->footageManager()->purgeCaches();
    // Freed bytes are the drop in cached size, floored at 0 so the reported amount is never
    // negative if the caches are larger afterwards.
    const qint64 freed = std::max<qint64>(0, before - cachedBytes());
    const QString message = allMemory ? tr("Purged all memory: %1 freed") : tr("Purged the image cache: %1 freed");
    showStatus(message.arg(formatByteSize(freed)));
    return freed;
}

void PreviewPanel::updateTransportState()
{
    const services::PreviewEngine* engine = session() ? session()->previewEngine() : nullptr;
    const bool playing = engine && engine->isPlaying();
    m_play->setIcon(Theme::icon(playing ? QStringLiteral("stop") : QStringLiteral("play")));

    // The transport buttons and both playback actions are enabled only when a session exists and
    // its active composition is in the current snapshot.
    const bool hasComposition =
        session() && projectSnapshot().compositionById(session()->selection()->activeComp()) != nullptr;
    for (QToolButton* button : {m_firstFrame, m_previousFrame, m_play, m_nextFrame, m_lastFrame})
        button->setEnabled(hasComposition);
    m_playAction->setEnabled(hasComposition);
    m_audioAction->setEnabled(hasComposition);
}

void PreviewPanel::connectSession()
{
    QList<QMetaObject::Connection>& kept = connections();
    // Playback start or stop, a change of active composition and any project change can each alter
    // the icon or the enabled state, so all three refresh the transport. The final call syncs it
    // at once.
    kept << connect(session()->previewEngine(), &services::PreviewEngine::playbackStateChanged, this,
                    &PreviewPanel::updateTransportState);
    kept << connect(session()->selection(), &model::Selection::activeCompChanged, this,
                    &PreviewPanel::updateTransportState);
    kept << connect(session()->project(), &model::Project::changed, this, &PreviewPanel::updateTransportState);
    updateTransportState();
}

} // namespace qv::ui
