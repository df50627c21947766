// TrimBar: the strip under a footage item's picture. A groove over the footage's duration with an in and an out
// handle, the range between them and a current-time marker.
#pragma once

#include <QWidget>

namespace qv::ui {

class TrimBar : public QWidget
{
    Q_OBJECT

public:
    explicit TrimBar(QWidget* parent = nullptr);
    ~TrimBar() override;

    QSize sizeHint() const override;

    double duration() const { return m_duration; }
    double inPoint() const { return m_in; }
    double outPoint() const { return m_out; }
    double time() const { return m_time; }
    // 0 none, 1 time marker, 2 in handle, 3 out handle.
    int dragMode() const { return m_dragMode; }

    // Clamps in, out and time into the new duration; no signal.
    void setDuration(double seconds);
    // Written by the footage view as given; no signal.
    void setRange(double in, double out);
    void setTime(double time);

    // Widget x of a time and the time at a widget x, on the track between the 8 px margins.
    double xOfTime(double time) const;
    double timeAtX(double x) const;

signals:
    void timeChanged(double time);
    void rangeChanged(double in, double out);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void dragTo(double x);

    double m_duration = 0.0;
    double m_in = 0.0;
    double m_out = 0.0;
    double m_time = 0.0;
    int m_dragMode = 0;
};

} // namespace qv::ui
