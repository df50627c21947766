// KeyNavigator: previous keyframe, add or remove a keyframe, next keyframe, as three painted parts.
#pragma once

#include <QWidget>

namespace qv::ui {

class KeyNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit KeyNavigator(QWidget* parent = nullptr);

    // Repaints only when a flag changed.
    void setState(bool hasPrevious, bool onKeyframe, bool hasNext);
    bool hasPrevious() const { return m_hasPrevious; }
    bool onKeyframe() const { return m_onKeyframe; }
    bool hasNext() const { return m_hasNext; }
    // -1 none, 0 previous, 1 add or remove, 2 next.
    int hoveredPart() const { return m_hoveredPart; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void previousClicked();
    void toggleClicked();
    void nextClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hasPrevious = false;
    bool m_onKeyframe = false;
    bool m_hasNext = false;
    int m_hoveredPart = -1;
};

} // namespace qv::ui
