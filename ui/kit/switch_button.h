// SwitchButton: a small on/off toggle drawn as a rounded track with a knob.
#pragma once

#include <QAbstractButton>

namespace qv::ui {

class SwitchButton : public QAbstractButton
{
    Q_OBJECT
public:
    // Checkable and on; owners use the button's own clicked/toggled signals.
    explicit SwitchButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
