// InfoPanel: the colour and position under the pointer in a viewer, the selected layer or the active composition,
// and the preview's playback and cache figures. The pointer readout comes from the window's viewer info hub, found by
// its object name and bound by signal signature, so this panel needs nothing of the viewer code.
#pragma once

#include "ui/kit/panel_base.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QTimer>

class QLabel;

namespace qv::ui {

class InfoPanel : public PanelBase
{
    Q_OBJECT

public:
    explicit InfoPanel(QObject* parent = nullptr);
    ~InfoPanel() override;

    // Finds and binds the hub under the context's host; true when one is bound.
    bool attachViewerInfoHub();
    // Rewrites the layer, playback and cache texts.
    void updateStatus();
    void refreshTick();
    void paintSwatch(const QColor& color);

    // The playback line; compFps 0 when the playing composition is gone.
    static QString playbackText(bool playing, int state, double compFps, double fps);

public slots:
    void viewerPixel(QPointF compPosition, QColor color);
    void viewerLeft();

protected:
    void connectSession() override;

private:
    QString layerText() const;

    QWidget* m_content = nullptr;
    QLabel* m_swatch = nullptr;
    QLabel* m_colorLabel = nullptr;
    QLabel* m_positionLabel = nullptr;
    QLabel* m_layerLabel = nullptr;
    QLabel* m_playbackLabel = nullptr;
    QLabel* m_cacheLabel = nullptr;
    QPointer<QObject> m_hub;
    QTimer m_refreshTimer;
};

} // namespace qv::ui
