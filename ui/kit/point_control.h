// PointControl: a 2D point as an X/Y pair of hot-text fields with a button that asks the viewer to pick the point.
#pragma once

#include <QPointF>
#include <QWidget>

class QToolButton;

namespace qv::ui {

class ScrubVector;

class PointControl : public QWidget
{
    Q_OBJECT

public:
    explicit PointControl(QWidget* parent = nullptr);

    QPointF point() const;
    // Emits nothing.
    void setPoint(QPointF point);
    void setDecimals(int decimals);
    void setExpressionActive(bool active);

    bool isPicking() const { return m_picking; }
    // Ends a pick that finished elsewhere; emits pickCancelled() only when one was under way.
    void cancelPick();

    ScrubVector* vector() const { return m_vector; }
    QToolButton* pickButton() const { return m_pickButton; }

signals:
    void editingStarted();
    void pointChanged(QPointF point);
    void editingFinished();
    void pickRequested();
    void pickCancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ScrubVector* m_vector = nullptr;
    QToolButton* m_pickButton = nullptr;
    bool m_picking = false;
};

} // namespace qv::ui
