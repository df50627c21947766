// ColorPicker: a saturation/brightness square, hue and opacity strips, a before/after preview, an eyedropper, a hex
// box, seven numeric fields and the recent colours; it reports user changes as edits. Also the hex parser and the
// screen sampler it uses.
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace qv::ui {

class ScrubValue;

// "#RGB", "RGBA", "#RRGGBB" or "RRGGBBAA" (the "#" optional, either case); invalid for anything else.
QColor parseHexColor(const QString& text);
// The pixel of the desktop at a global position; invalid without a screen or when the grab fails.
QColor sampleScreen(const QPoint& global);

class ColorPicker : public QWidget
{
    Q_OBJECT

public:
    enum Field { Red, Green, Blue, Hue, Saturation, Brightness, Alpha };
    Q_ENUM(Field)

    class Square;
    class Strip;
    class Preview;
    class RecentRow;

    explicit ColorPicker(QWidget* parent = nullptr);
    // Releases the mouse and keyboard when destroyed while sampling.
    ~ColorPicker() override;

    // From code: emits nothing.
    void setColor(const QColor& color);
    // Invalid while the picker shows no colour.
    QColor color() const;
    bool alphaEnabled() const { return m_alphaEnabled; }
    void setAlphaEnabled(bool enabled);
    bool noneAllowed() const { return m_noneAllowed; }
    void setNoneAllowed(bool allowed);
    QColor previousColor() const { return m_previousColor; }
    void setPreviousColor(const QColor& color);
    void setRecentColors(const QList<QColor>& colors);
    QList<QColor> recent() const { return m_recent; }

    double hue() const { return m_hue; }
    double saturation() const { return m_saturation; }
    double brightness() const { return m_brightness; }
    double alpha() const { return m_alpha; }
    bool isNone() const { return m_none; }
    bool isEditing() const { return m_editing; }
    bool isSampling() const { return m_sampling; }
    QColor sampleColor() const { return m_sampleColor; }

    // A continuous change by the user: clamped, and opening an edit when it changes anything.
    void setHsva(double h, double s, double v, double a);
    // A change by the user to a colour, or to no colour when that is allowed.
    void applyColor(const QColor& color);
    // Closes an open edit.
    void finishEditing();
    void startSampling();
    void stopSampling();

    Square* square() const { return m_square; }
    Strip* hueStrip() const { return m_hueStrip; }
    Strip* alphaStrip() const { return m_alphaStrip; }
    Preview* preview() const { return m_preview; }
    RecentRow* recentRow() const { return m_recentRow; }
    QLineEdit* hexBox() const { return m_hexBox; }
    QToolButton* eyedropperButton() const { return m_eyedropper; }
    QToolButton* noneButton() const { return m_noneButton; }
    ScrubValue* field(Field field) const { return m_fields[field]; }

signals:
    void editingStarted();
    void colorChanged(QColor color);
    void editingFinished();
    void samplingChanged(bool sampling);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildFields(QWidget* row);
    void takeState(const QColor& color);
    void refresh();
    void openEdit();
    // One complete edit of its own, or nothing when the colour stays.
    void applyDiscrete(const QColor& color);
    // Arrow keys in the square and the strips: the edit closes a while after the last key.
    void restartFinishTimer();
    void fieldEdited(Field field, double value);
    void hexEdited();

    double m_hue = 0;
    double m_saturation = 0;
    double m_brightness = 1;
    double m_alpha = 1;
    bool m_none = false;
    bool m_alphaEnabled = false;
    bool m_noneAllowed = false;
    bool m_editing = false;
    bool m_sampling = false;
    bool m_updating = false;
    QColor m_previousColor = Qt::white;
    QColor m_sampleColor;
    QList<QColor> m_recent;

    Square* m_square = nullptr;
    Strip* m_hueStrip = nullptr;
    Strip* m_alphaStrip = nullptr;
    Preview* m_preview = nullptr;
    RecentRow* m_recentRow = nullptr;
    QToolButton* m_eyedropper = nullptr;
    QToolButton* m_noneButton = nullptr;
    QLineEdit* m_hexBox = nullptr;
    QLabel* m_alphaLabel = nullptr;
    std::array<ScrubValue*, 7> m_fields{};
    QTimer* m_finishTimer = nullptr;
};

} // namespace qv::ui
