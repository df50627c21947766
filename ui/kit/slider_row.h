// SliderRow: a one-line labelled slider (caption, track with a round handle, value text) that is dragged, clicked,
// scrubbed by its value text, stepped with keys and the wheel, reset by a double-click, or typed into.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QLineEdit;
class QTimer;

namespace qv::ui {

class SliderRow : public QWidget
{
    Q_OBJECT

public:
    explicit SliderRow(const QString& label, QWidget* parent = nullptr);
    // Deletes an open editor first, so its focus-out never reaches a half-destroyed row.
    ~SliderRow() override;

    QString label() const { return m_label; }

    double value() const { return m_value; }
    // Rounded to the decimals and clamped to the range; emits nothing. Not-a-number is ignored.
    void setValue(double value);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // Either order; the value and the reset value are brought into the new range without a signal.
    void setRange(double a, double b);
    double resetValue() const { return m_resetValue; }

    int labelWidth() const { return m_labelWidth; }
    // 0 hides the caption.
    void setLabelWidth(int width);
    int valueWidth() const { return m_valueWidth; }
    // At least 16.
    void setValueWidth(int width);
    bool showPlusSign() const { return m_showPlusSign; }
    void setShowPlusSign(bool show);

    // The value as shown: its decimals, no "-" on zero, "+" on positive values when asked for, then the suffix.
    QString valueText() const;

    // The track's extent in widget pixels, and the handle's centre.
    double trackLeft() const;
    double trackWidth() const;
    QPointF handleCentre() const;

    bool isEditorOpen() const { return !m_editor.isNull(); }
    // Null while no editor is open.
    QLineEdit* editor() const;
    // An empty text puts the value text in, all selected; ignored while one is open or the row is disabled.
    void openEditor(const QString& initialText = QString());

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(double value);
    void editingStarted();
    void editingFinished();
    void resetRequested();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Drag { idle, handle, valuePress, valueScrub };

    QRectF captionRect() const;
    QRectF valueRect() const;
    QRectF handleBox() const;
    double fractionOf(double value) const;
    double fractionAt(double x) const;
    double valueOfFraction(double fraction) const;
    double normalize(double value) const;

    void commitValue(double value);
    void finishEditing();
    void stepBy(int steps, Qt::KeyboardModifiers modifiers);
    void closeEditor(bool apply);

    QString m_label;
    QString m_suffix;
    double m_minimum = 0;
    double m_maximum = 100;
    double m_resetValue = 0;
    double m_step = 1;
    double m_value = 0;
    int m_decimals = 0;
    bool m_showPlusSign = false;
    int m_labelWidth = 84;
    int m_valueWidth = 48;
    Drag m_drag = Drag::idle;
    bool m_editing = false;
    bool m_handleHovered = false;
    bool m_closingEditor = false;
    double m_grabOffset = 0;
    QPointF m_pressPosition;
    double m_startFraction = 0;
    QTimer* m_editTimer = nullptr;
    QPointer<QLineEdit> m_editor;
};

} // namespace qv::ui
