// TextOverlay: the type tool; creates text layers and edits their text in place on the canvas.
#pragma once

#include "model/id.h"
#include "model/text_document.h"
#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QElapsedTimer>
#include <QLineF>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QTransform>
#include <QVariant>

namespace qv::model {
struct EvalContext;
struct Layer;
} // namespace qv::model

namespace qv::ui {

class ViewerScene;

// One edit of one text layer runs from entering it (or creating it) to its commit or reset, and holds one project
// batch the whole time, so the edit ends as one undo entry. Every way out (Escape, Enter, a click elsewhere, another
// tool or composition) commits: typed text is never rolled back.
class TextOverlay : public QObject, public ImageViewOverlay, public ToolOverlay
{
    Q_OBJECT

public:
    TextOverlay(ViewerScene* scene, QObject* parent);
    ~TextOverlay() override;

    void paint(QPainter* painter, ImageView* view) override;
    bool mousePress(QMouseEvent* event, ImageView* view) override;
    void mouseMove(QMouseEvent* event, ImageView* view) override;
    void mouseRelease(QMouseEvent* event, ImageView* view) override;
    bool keyPress(QKeyEvent* event, ImageView* view) override;
    bool cursor(QPointF widgetPos, ImageView* view, QCursor* out) override;

    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

    // Follows the session's project, selection and UI state; called once the viewer has its session.
    void connectSession();

    bool beginEditing(model::Id layer, int caret);
    bool beginEditingAt(model::Id layer, QPointF widgetPos);
    void commitEditing();
    // Leaves the edit without touching the project or its batch.
    void resetEditing();
    void setSelection(int anchor, int caret);
    void insertText(const QString& text);
    void setSourceText(const model::TextDocument& document);
    // Composition coordinates.
    void createTextLayer(QPointF start, QPointF end, bool box);
    void resizeBox(QPointF widgetPos);

    // Layer coordinates, one per index 0..n.
    QList<QLineF> caretLines(const model::EvalContext& context, const model::Layer& layer) const;
    int caretIndexAt(model::Id layer, QPointF widgetPos) const;
    QPointF handlePosition(int handle) const;
    bool hitsEditedText(const model::EvalContext& context, QPointF widgetPos) const;
    model::Id textLayerAt(const model::EvalContext& context, QPointF widgetPos) const;
    int lineBoundary(const model::EvalContext& context, const model::Layer& layer, int caret, bool end) const;
    int verticalCaret(const model::EvalContext& context, const model::Layer& layer, int caret, int direction) const;
    static int wordBoundary(const QString& text, int position, int direction);
    bool isTextToolActive() const;

    model::Id editingLayer() const { return m_editingLayer; }
    int caretPosition() const { return m_caret; }
    int anchorPosition() const { return m_anchor; }
    bool isCaretVisible() const { return m_caretVisible; }
    bool isCaretBlinking() const { return m_caretTimer.isActive(); }

private:
    enum DragMode : int { DragNone = 0, DragCreate = 1, DragSelect = 2, DragResize = 3 };

    const model::Layer* editedLayer(const model::EvalContext& context) const;
    QTransform layerToWidget(const model::EvalContext& context, const model::Layer& layer) const;
    void leaveEditing();
    // Takes back a new layer left empty; what other panels changed meanwhile stays.
    void dropNewLayer(model::Id layer);
    void moveCaret(int index, bool extend);
    void deleteSelection();
    void pressInEditedText(QMouseEvent* event, const model::EvalContext& context);
    void startResize(int handle, const model::EvalContext& context);
    bool setProjectValue(model::Id layer, const QString& path, const QVariant& value);
    void onProjectChanged();

    ViewerScene* m_scene = nullptr;
    model::Id m_editingLayer = 0;
    // The composition the edit began in; the commit that a change of composition runs still finds its layer.
    model::Id m_editComp = 0;
    int m_caret = 0;
    int m_anchor = 0;
    bool m_createdLayer = false;
    bool m_caretVisible = true;
    QTimer m_caretTimer;
    int m_dragMode = DragNone;
    QPointF m_pressPos;
    QPointF m_currentPos;
    bool m_dragStarted = false;
    QElapsedTimer m_clickTimer;
    QPointF m_lastClickPos;
    int m_activeHandle = -1;
    model::TextDocument m_dragDocument;
    QTransform m_dragWidgetToLayer;
    QTransform m_dragLayerTransform;
    QPointF m_dragAnchorPoint;
    bool m_dragPositionSeparated = false;

    // The edit's batch stays open, so other panels' edits meanwhile land in it; they are told from the overlay's own
    // writes so that dropping an empty new layer does not cancel them too.
    bool m_writing = false;
    bool m_foreignChange = false;
};

} // namespace qv::ui
