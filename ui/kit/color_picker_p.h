// The picker's inner widgets: the saturation/brightness square, the hue and opacity strips, the before/after preview
// and the row of recent colours.
#pragma once

#include "ui/kit/color_picker.h"

#include <QImage>

namespace qv::ui {

// Fills an RGB32 image with the saturation (left to right) and brightness (top to bottom) of one hue in degrees.
void fillSaturationBrightness(QImage& image, double hue);

// The square and the strips: a left drag applies positions as one edit; focus changes only repaint the frame.
class ColorDragArea : public QWidget
{
public:
    explicit ColorDragArea(ColorPicker* picker);

protected:
    virtual void applyPosition(const QPointF& position) = 0;

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    ColorPicker* m_picker;

private:
    bool m_dragging = false;
};

class ColorPicker::Square : public ColorDragArea
{
public:
    explicit Square(ColorPicker* picker);
    ~Square() override;

    QSize sizeHint() const override;
    // How often the cached image was drawn; a repaint that keeps size and hue draws none.
    int imageBuilds() const { return m_imageBuilds; }
    const QImage& image() const { return m_image; }

protected:
    void applyPosition(const QPointF& position) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    double m_imageHue = -1;
    int m_imageBuilds = 0;
};

class ColorPicker::Strip : public ColorDragArea
{
public:
    Strip(ColorPicker* picker, bool alpha);
    ~Strip() override;

    QSize sizeHint() const override;
    bool isAlpha() const { return m_alpha; }

protected:
    void applyPosition(const QPointF& position) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyValue(double t);

    const bool m_alpha;
};

class ColorPicker::Preview : public QWidget
{
public:
    explicit Preview(ColorPicker* picker);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ColorPicker* m_picker;
};

class ColorPicker::RecentRow : public QWidget
{
public:
    explicit RecentRow(ColorPicker* picker);

    int focusIndex() const { return m_focusIndex; }
    static QRect swatchRect(int index);
    void pick(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void clampFocusIndex();

    ColorPicker* m_picker;
    int m_focusIndex = 0;
};

} // namespace qv::ui
