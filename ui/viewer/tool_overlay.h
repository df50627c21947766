// ToolOverlay: what the viewer asks of every tool overlay besides the canvas's overlay interface.
#pragma once

class QKeyEvent;

namespace qv::ui {

// Every tool overlay derives first from ImageViewOverlay and second from this.
class ToolOverlay
{
public:
    virtual ~ToolOverlay() = default;

    // Ends any press, drag or pending mode. With an open interaction: projectReset releases it (the project was
    // replaced, its batch is gone), otherwise cancels it (the drag's edits roll back). Then repaints.
    virtual void stop(bool projectReset) = 0;
    // True when the overlay needs this key itself now (Escape while it holds a drag or a pending mode).
    virtual bool wantsKey(const QKeyEvent& event) const = 0;
};

} // namespace qv::ui
