// TextOverlay: the type tool; creates text layers and edits their text in place on the canvas.
#pragma once

#include "model/id.h"
#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QObject>
#include <QPointF>

namespace qv::ui {

class ViewerScene;

class TextOverlay : public QObject, public ImageViewOverlay, public ToolOverlay
{
    Q_OBJECT

public:
    TextOverlay(ViewerScene* scene, QObject* parent);
    ~TextOverlay() override;

    // Starts editing the text layer at a widget point (a double-click with the selection tool).
    void beginEditingAt(model::Id layerId, QPointF widgetPos);
    // Follows the session's project and selection; called once the viewer has its session.
    void connectSession();

    void paint(QPainter* painter, ImageView* view) override;
    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

private:
    ViewerScene* m_scene = nullptr;
};

} // namespace qv::ui
