// ScrubVector::ChainButton: the checkable chain icon that constrains a vector's proportions.
#pragma once

#include "ui/kit/scrub_vector.h"

#include <QAbstractButton>

namespace qv::ui {

class ScrubVector::ChainButton : public QAbstractButton
{
public:
    explicit ChainButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
