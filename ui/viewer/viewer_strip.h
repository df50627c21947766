// Strip: the plain band of the viewer's header, bar and ruler corner, in the panel header colour.
#pragma once

#include <QWidget>

namespace qv::ui {

class Strip : public QWidget
{
public:
    explicit Strip(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
