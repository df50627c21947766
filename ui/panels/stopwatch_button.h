// StopwatchButton: the animation switch of a parameter row; checked means animated.
#pragma once

#include <QAbstractButton>

namespace qv::ui {

class StopwatchButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit StopwatchButton(QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hovered = false;
};

} // namespace qv::ui
