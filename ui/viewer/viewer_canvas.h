// ViewerCanvas: the viewer's picture surface. An image view whose clicks belong to the tools, a plain wheel zooms,
// and which offers keys to the overlays before the window's shortcuts.
#pragma once

#include "ui/kit/image_view.h"

#include <functional>

class QKeyEvent;

namespace qv::ui {

class ViewerCanvas : public ImageView
{
    Q_OBJECT

public:
    explicit ViewerCanvas(QWidget* parent = nullptr);
    ~ViewerCanvas() override;

    // Asked on ShortcutOverride: true keeps the key from the window's shortcuts.
    std::function<bool(const QKeyEvent*)> keyFilter;

signals:
    void resized();
    void focusLost();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace qv::ui
