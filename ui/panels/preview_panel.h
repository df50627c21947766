// PreviewPanel: the transport and the playback options of composition previews, and the commands that free preview
// memory. It keeps no playback state: whether playback runs is always asked of the preview engine. The options live in
// the settings store and are read when playback starts, so changing them never touches a running playback.
#pragma once

#include "ui/kit/panel_base.h"

class QAction;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace qv::services {
struct PlaybackOptions;
}

namespace qv::ui {

class PreviewPanel : public PanelBase
{
    Q_OBJECT

public:
    explicit PreviewPanel(QObject* parent = nullptr);
    ~PreviewPanel() override;

    QList<PanelMenuItem> menuItems() const override;

    // The request the options shown describe for the active composition; the defaults without a session.
    services::PlaybackOptions playbackOptions() const;

    // --- Transport
    // Stops a running playback, else plays the active composition.
    void togglePlayback();
    // As togglePlayback, with sound, no caching first, quarter resolution and from the current time.
    void audioPreview();
    // Moves the active composition's current time by whole frames, within its first and last frame.
    void stepFrame(int delta);
    void goToFirstFrame();
    void goToLastFrame();

    // --- Memory; each returns the bytes freed.
    qint64 purgeAllMemory();
    qint64 purgeImageCache();

    // Play icon and the enabled transport, from the engine and the active composition.
    void updateTransportState();

    QAction* playAction() const { return m_playAction; }
    QAction* audioPreviewAction() const { return m_audioAction; }
    QAction* purgeAllAction() const { return m_purgeAllAction; }
    QAction* purgeImageCacheAction() const { return m_purgeCacheAction; }

protected:
    void connectSession() override;

private:
    void buildTransport(QWidget* content);
    void buildOptions(QWidget* content);
    void connectControls();
    void play(const services::PlaybackOptions& options);
    qint64 purge(bool allMemory);
    void loadSettings();
    void saveSettings() const;

    QToolButton* m_firstFrame = nullptr;
    QToolButton* m_previousFrame = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_nextFrame = nullptr;
    QToolButton* m_lastFrame = nullptr;
    QToolButton* m_loop = nullptr;
    QToolButton* m_mute = nullptr;
    QComboBox* m_range = nullptr;
    QComboBox* m_playFrom = nullptr;
    QComboBox* m_frameRate = nullptr;
    QSpinBox* m_skip = nullptr;
    QComboBox* m_resolution = nullptr;
    QCheckBox* m_cacheBeforePlayback = nullptr;
    QPushButton* m_purgeAll = nullptr;
    QPushButton* m_purgeCache = nullptr;
    QAction* m_playAction = nullptr;
    QAction* m_audioAction = nullptr;
    QAction* m_purgeAllAction = nullptr;
    QAction* m_purgeCacheAction = nullptr;
    // Raised while the stored options go into the controls, so their change handlers do not write them back.
    bool m_loading = false;
};

} // namespace qv::ui
