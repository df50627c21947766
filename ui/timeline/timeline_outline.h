// TimelineOutline: the left half of the timeline, a header of column titles over one line per row of the
// controller's row list, with the switch cells, names, values and expression controls of each row. It keeps no model
// data; every paint reads the controller's rows, view state and snapshot.
#pragma once

#include "model/id.h"
#include "model/property_ref.h"
#include "ui/kit/keyframe_glyphs.h"
#include "ui/timeline/timeline_row_repaints.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QMenu;
class QPainter;

namespace qv::model {
struct Layer;
}

namespace qv::ui {

class TimelineController;
class TlValueEditor;
struct TlRow;

class TimelineOutline : public QWidget
{
    Q_OBJECT

public:
    enum DragMode : int { none = 0, layerPress = 1, switchPaint = 2, reorder = 3, parentWhip = 4, expressionWhip = 5 };

    // The hit zones of a row.
    enum Column : int {
        columnNone = 0,
        columnVideo = 1,
        columnAudio = 2,
        columnSolo = 3,
        columnLock = 4,
        columnLabel = 5,
        columnIndex = 6,
        columnDisclosure = 7,
        columnLayerIcon = 8,
        columnName = 9,
        columnShy = 10,
        columnQuality = 11,
        columnEffects = 12,
        columnMotionBlur = 13,
        columnAdjustment = 14,
        columnBlendMode = 15,
        columnTrackMatte = 16,
        columnParentWhip = 17,
        columnParent = 18,
        columnKeyPrevious = 19,
        columnKeyToggle = 20,
        columnKeyNext = 21,
        columnStopwatch = 22,
        columnValue = 23,
        columnExpressionEnable = 24,
        columnExpressionGraph = 25,
        columnExpressionWhip = 26,
        columnExpressionLanguage = 27,
        columnExpressionError = 28,
        columnGroupEnable = 29,
        columnAddMenu = 30,
        columnReset = 31,
        columnMaskMode = 32,
        columnMaskInverted = 33,
    };

    // The panes that can be hidden, in the order of the pane flags.
    enum Pane : int { paneAV = 0, paneLabel, paneIndex, paneSwitches, paneModes, paneParent, paneCount };

    // Where a layer switch cell sits, the glyph it shows and the model switch it toggles (-1 for quality, which has
    // an edit of its own). One table for the outline's zones, the kit's glyphs and the model's switches.
    struct SwitchCell
    {
        Column zone;
        KeyframeGlyphs::SwitchGlyph glyph;
        int layerSwitch;
    };
    static const QList<SwitchCell>& switchCells();
    // Null for a zone that is not a layer switch.
    static const SwitchCell* switchCell(int zone);

    // Column geometry for the current width and panes; computed on every use.
    struct Layout
    {
        int avX = 0, avWidth = 0;
        int labelX = 0, labelWidth = 0;
        int indexX = 0, indexWidth = 0;
        int nameX = 0, nameWidth = 0;
        int switchesX = 0, switchesWidth = 0;
        int modeX = 0, modeWidth = 0;
        int matteX = 0, matteWidth = 0;
        int parentX = 0, parentWidth = 0;
        int valueX = 0;
    };

    static constexpr int headerHeight = 22;

    TimelineOutline(TimelineController* controller, QWidget* parent = nullptr);
    ~TimelineOutline() override;

    // Installed by the timeline panel; fills the context menu of the empty area (kind "new").
    std::function<void(QMenu*, const QString& kind)> menuFiller;

    bool isPaneVisible(Pane pane) const;
    void setPaneVisible(Pane pane, bool visible);

    Layout layout() const;
    QList<int> columnsOf(const TlRow& row) const;
    // Empty for numbers outside 1 to 33.
    QRect columnRect(const TlRow& row, int zone, const Layout& layout) const;
    // The row under the point goes to row (-1 over the header or below the rows); the first zone of it holding the
    // point, or 0.
    int columnAt(const QPoint& point, int* row = nullptr) const;
    // The row's rectangle in the widget.
    QRect rowRect(const TlRow& row) const;

    // The same for a row index; empty for an index outside the rows.
    QRect rowRect(int row) const;

    int hoveredRow() const { return m_hoveredRow; }
    int hoveredColumn() const { return m_hoveredColumn; }
    void setHover(int row, int column);
    // Where the pointer was last seen over the outline (press, move or release).
    QPoint pointerPoint() const { return m_pointerPoint; }

    // --- Interaction

    // The model switch a zone toggles; -1 for quality and every other zone.
    static int switchOfColumn(int zone);
    // The selected layers when they hold the layer, else the layer alone.
    QList<model::Id> actionLayers(model::Id layer) const;
    // An audio layer, or one whose source is a composition or footage with sound.
    bool layerHasAudio(const model::Layer& layer) const;
    // The layer index an insertion at widget y lands at; -1 without a composition.
    int dropIndexAt(int y) const;
    void cancelDrag();
    void toggleSwitchesModes();
    DragMode dragMode() const { return m_dragMode; }

    // --- Inline rename and the hosted value editor

    // An empty path renames the layer itself, else the group row with that path.
    void startRename(model::Id layer, const QString& path);
    void commitRename();
    QLineEdit* renameEditor() const;
    void openValueEditor(int row);
    void closeValueEditor();
    void placeValueEditor();
    void refreshValueEditor();
    TlValueEditor* valueEditor() const;
    const model::PropertyRef& valueEditorProperty() const { return m_valueEditorProperty; }
    bool constrainProportions() const { return m_constrainProportions; }

    // --- Menus; each does nothing when what it needs is missing

    void showRowContextMenu(int row, const QPoint& globalPos);
    void showColumnMenu(const QPoint& globalPos);
    void showLabelMenu(const TlRow& row, const QPoint& globalPos);
    void showAddMenu(const TlRow& row, const QPoint& globalPos);
    void showEnumMenu(const TlRow& row, const QPoint& globalPos);
    void showLayerValueMenu(const TlRow& row, const QPoint& globalPos);
    void showExpressionLanguageMenu(const TlRow& row, const QPoint& globalPos);
    void showMaskModeMenu(const TlRow& row, const QPoint& globalPos);
    void showTrackMatteMenu(const TlRow& row, const QPoint& globalPos);
    void showBlendModeMenu(const TlRow& row, const QPoint& globalPos);
    void showParentMenu(const TlRow& row, const QPoint& globalPos);

signals:
    void expressionTextPicked(qv::model::PropertyRef ref, QString text);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Input (timeline_outline_input.cpp).
    void pressLayerRow(int index, const TlRow& row, int zone, QMouseEvent* event);
    void pressGroupRow(int index, const TlRow& row, int zone, QMouseEvent* event);
    void pressPropertyRow(int index, const TlRow& row, int zone, QMouseEvent* event);
    void pressExpressionRow(int index, const TlRow& row, int zone, QMouseEvent* event);
    void paintSwitchOnRow(int index);
    void autoscrollStep();
    // Reactions to the controller and the theme (timeline_outline_editors.cpp); called once by the constructor.
    void connectReactions();
    void onProjectChanged();
    void onCompChanged(bool repaint);

    // Painting (timeline_outline_painting.cpp).
    void paintHeader(QPainter& p, const Layout& l) const;
    void paintRow(QPainter& p, int index, const Layout& l) const;
    void paintLayerRow(QPainter& p, int index, const TlRow& row, const QRect& rect, const Layout& l) const;
    void paintGroupRow(QPainter& p, int index, const TlRow& row, const QRect& rect, const Layout& l) const;
    void paintPropertyRow(QPainter& p, int index, const TlRow& row, const QRect& rect, const Layout& l) const;
    void paintExpressionRow(QPainter& p, int index, const TlRow& row, const QRect& rect, const Layout& l) const;
    void paintValue(QPainter& p, const TlRow& row, const QRect& rect) const;
    void paintName(QPainter& p, const QString& text, const QRect& nameRect, const QColor& color, bool italic) const;
    bool isHot(int index, const TlRow& row, int zone) const;
    void repaintRow(int index);

    TimelineController* m_controller = nullptr;
    bool m_panes[paneCount] = {true, true, true, true, true, true};
    DragMode m_dragMode = none;
    QPoint m_pressPoint;
    QPoint m_pointerPoint;
    int m_pressedRow = -1;
    int m_pressedColumn = 0;
    int m_paintedSwitchColumn = 0;
    bool m_paintedSwitchState = false;
    QSet<model::Id> m_paintedLayers;
    int m_reorderInsertIndex = -1;
    int m_dropInsertIndex = -1;
    int m_effectDropRow = -1;
    model::Id m_parentWhipLayer = 0;
    model::PropertyRef m_expressionWhipSource;
    int m_whipTargetRow = -1;
    int m_hoveredRow = -1;
    int m_hoveredColumn = 0;
    QPointer<TlValueEditor> m_valueEditor;
    model::PropertyRef m_valueEditorProperty;
    bool m_constrainProportions = true;
    QPointer<QLineEdit> m_renameEditor;
    model::Id m_renameLayer = 0;
    QString m_renamePath;
    TimelineRowRepaints m_rowRepaints;
    QTimer m_autoscrollTimer;
};

} // namespace qv::ui
