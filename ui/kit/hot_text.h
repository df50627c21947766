// HotText: the base of the underlined value fields that are scrubbed by dragging, stepped with the arrow keys and
// typed into through an inline line editor.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QTimer;

namespace qv::ui {

class HotText : public QWidget
{
    Q_OBJECT

public:
    explicit HotText(QWidget* parent = nullptr);
    // Deletes an open editor at once: it lives in the parent, not in the field.
    ~HotText() override;

    void setExpressionActive(bool active);
    bool isExpressionActive() const { return m_expressionActive; }

    bool isEditorOpen() const { return !m_editor.isNull(); }
    // The open inline editor, null while none is open.
    QLineEdit* editor() const;
    // An empty text puts editText() in, all selected; nothing happens while an editor is open or the field is disabled.
    void openEditor(const QString& initialText = QString());
    void closeEditor(bool apply);

    // The next or previous enabled, visible field of the row (a "hotTextRow" ancestor, else the parent or
    // grandparent), wrapping around; null without another field.
    HotText* neighbourInRow(bool forward) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    virtual QString displayText() const = 0;
    virtual QString editText() const;
    // False rejects the text and leaves the value as it was.
    virtual bool applyEditText(const QString& text) = 0;

protected:
    virtual void beginScrub();
    virtual void scrub(double deltaPixels, Qt::KeyboardModifiers modifiers) = 0;
    virtual void step(int steps, Qt::KeyboardModifiers modifiers) = 0;
    // True consumes the click, so no editor opens.
    virtual bool modifiedClick(Qt::KeyboardModifiers modifiers);

    // Subclasses call it just before the user's first change of an edit.
    void markEditingStarted();
    void finishEditing();
    // After every change of value or format: measures the text, updates the geometry when it grew or shrank.
    void refresh();
    // The interface font resolved against the widget's own font settings.
    QFont resolvedFont() const;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

signals:
    void editingStarted();
    void editingFinished();

private:
    int measureText() const;

    QPointer<QLineEdit> m_editor;
    QTimer* m_editTimer = nullptr;
    bool m_expressionActive = false;
    bool m_editing = false;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_hovered = false;
    bool m_committing = false;
    QPointF m_pressPosition;
    double m_lastX = 0;
    int m_textWidth = -1;
};

} // namespace qv::ui
