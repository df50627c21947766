// ColorButton: the swatch button that opens a colour picker in a popup; the popup's whole life is one edit.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

class QFrame;

namespace qv::ui {

class ColorPicker;

class ColorButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ColorButton(QWidget* parent = nullptr);
    explicit ColorButton(const QColor& color, QWidget* parent = nullptr);
    ~ColorButton() override;

    QColor color() const { return m_color; }
    // From code: emits nothing. An invalid colour is taken only when no colour is allowed.
    void setColor(const QColor& color);
    bool alphaEnabled() const { return m_alphaEnabled; }
    void setAlphaEnabled(bool enabled);
    bool noneAllowed() const { return m_noneAllowed; }
    void setNoneAllowed(bool allowed);

    // Does nothing while disabled or while a popup is open.
    void openPopup();
    bool isPopupOpen() const { return !m_frame.isNull(); }
    // The open popup's picker, null while closed.
    ColorPicker* picker() const;

    // Below the button, or above it when the screen ends first; kept within the available area.
    static QPoint popupPosition(const QRect& buttonGlobal, const QSize& popup, const QRect& available);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editingStarted();
    void colorChanged(QColor color);
    void editingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pickerChanged(const QColor& color);
    void closePopup(bool keep);
    void popupHidden();

    QColor m_color = Qt::white;
    QColor m_colorAtOpening;
    bool m_alphaEnabled = false;
    bool m_noneAllowed = false;
    bool m_editActive = false;
    QPointer<QFrame> m_frame;
    QPointer<ColorPicker> m_picker;
};

} // namespace qv::ui
