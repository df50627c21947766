// UiState: the interactive state that panels and tools share and that belongs to no project.
#pragma once

#include "model/id.h"
#include "model/property_ref.h"

#include <QColor>
#include <QObject>
#include <QString>

namespace qv::ui {

// Created once by the main window and handed to every panel. Setters emit only on a real change.
class UiState : public QObject
{
    Q_OBJECT

public:
    // Dynamic property holding a qv::model::TextDocument: the character and paragraph style of new text.
    static constexpr char textDefaultsProperty[] = "qv.textDefaults";

    // Where the shape and pen tools draw.
    enum DrawTarget : int { DrawAutomatic = 0, DrawShape = 1, DrawMask = 2 };

    explicit UiState(QObject* parent = nullptr);
    ~UiState() override;

    QString toolId() const { return m_toolId; }
    int drawTarget() const { return m_drawTarget; }
    QColor fillColor() const { return m_fillColor; }
    // Invalid: no stroke.
    QColor strokeColor() const { return m_strokeColor; }
    double strokeWidth() const { return m_strokeWidth; }
    // 0: no text layer is being edited.
    model::Id textLayer() const { return m_textLayer; }
    int textSelectionStart() const { return m_textSelectionStart; }
    int textSelectionEnd() const { return m_textSelectionEnd; }
    bool isPickingPoint() const { return m_pickingPoint; }
    model::PropertyRef pickProperty() const { return m_pickProperty; }
    bool showTimecode() const { return m_showTimecode; }

    // An empty id is ignored.
    void setToolId(const QString& toolId);
    void setDrawTarget(int target);
    void setFillColor(const QColor& color);
    void setStrokeColor(const QColor& color);
    void setStrokeWidth(double width);
    void setTextEditing(model::Id layerId, int selectionStart, int selectionEnd);
    // Replaces a running pick's property; emits every time.
    void requestPointPick(const model::PropertyRef& property);
    // Keeps the property until the next request.
    void finishPointPick();
    void setShowTimecode(bool show);

signals:
    void toolChanged(const QString& toolId);
    void drawTargetChanged();
    void colorsChanged();
    void textEditingChanged();
    void pointPickRequested(const qv::model::PropertyRef& property);
    void pointPickFinished();
    void timeDisplayChanged();

private:
    QString m_toolId;
    int m_drawTarget = DrawAutomatic;
    QColor m_fillColor;
    QColor m_strokeColor;
    double m_strokeWidth = 4.0;
    model::Id m_textLayer = 0;
    int m_textSelectionStart = 0;
    int m_textSelectionEnd = 0;
    bool m_pickingPoint = false;
    model::PropertyRef m_pickProperty;
    bool m_showTimecode = true;
};

} // namespace qv::ui
