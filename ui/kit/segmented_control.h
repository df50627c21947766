// SegmentedControl: a row of mutually exclusive segments (text, icon or both) for compact choices.
#pragma once

#include <QList>
#include <QWidget>

#include <utility>

namespace qv::ui {

class SegmentedControl : public QWidget
{
    Q_OBJECT
public:
    struct Segment
    {
        QString text;
        QString iconName;
        QString toolTip;
        bool enabled = true;
    };

    explicit SegmentedControl(QWidget* parent = nullptr);

    // The first segment added becomes current without a signal.
    int addSegment(const QString& text, const QString& iconName = QString(), const QString& toolTip = QString());
    void clearSegments();
    // From code: emits nothing; out of range becomes -1.
    void setCurrentIndex(int index);
    void setSegmentEnabled(int index, bool enabled);
    QString segmentText(int index) const;
    int currentIndex() const { return m_current; }
    int count() const { return int(m_segments.size()); }

    QRect segmentRect(int index) const;
    int segmentAt(const QPoint& point) const;

    // Left and right edges of segments with these natural widths in a control this wide: the spare width is shared
    // out evenly, and the last segment reaches the right edge.
    static QList<std::pair<int, int>> segmentSpans(const QList<int>& naturalWidths, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);
    // Also for the current segment clicked again.
    void segmentClicked(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int naturalWidth(const Segment& segment) const;
    QList<int> naturalWidths() const;
    void activateSegment(int index);
    void setHovered(int index);
    // The nearest enabled segment from start towards step (-1 or +1), or -1.
    int enabledFrom(int start, int step) const;

    QList<Segment> m_segments;
    int m_current = -1;
    int m_hovered = -1;
};

} // namespace qv::ui
