/*
 * Pairs a two-field ScrubVector for X and Y with a checkable pick button, and turns the vector's
 * list of values into a point signal. The button's checked state and m_picking together mark a
 * pick in progress. Checking the button starts a pick and emits pickRequested. Unchecking it,
 * Escape or a call to cancelPick ends the pick and emits pickCancelled once.
 */
#include "ui/kit/point_control.h"

#include "ui/kit/scrub_vector.h"
#include "ui/kit/theme_icons.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QToolButton>

namespace qv::ui {

PointControl::PointControl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_pickButton = new QToolButton(this);
    m_pickButton->setCheckable(true);
    m_pickButton->setIcon(Theme::icon(QStringLiteral("target")));
    m_pickButton->setIconSize(QSize(16, 16));
    m_pickButton->setToolTip(tr("Pick the point in the viewer"));
    m_pickButton->setAccessibleName(tr("Pick point"));
    layout->addWidget(m_pickButton);

    m_vector = new ScrubVector(2, this);
    m_vector->setDecimals(1);
    m_vector->setConstrainButtonVisible(false);
    layout->addWidget(m_vector, 1);

    connect(m_vector, &ScrubVector::editingStarted, this, &PointControl::editingStarted);
    connect(m_vector, &ScrubVector::editingFinished, this, &PointControl::editingFinished);
    connect(m_vector, &ScrubVector::valuesChanged, this,
            [this](const QList<double>& values) { emit pointChanged(QPointF(values.value(0), values.value(1))); });
    connect(m_pickButton, &QToolButton::clicked, this, [this](bool on) {
        if (!on) {
            // Unchecking the button by hand goes through cancelPick, so it emits the same
            // pickCancelled as Escape.
            cancelPick();
            return;
        }
        m_picking = true;
        m_pickButton->setChecked(true);
        emit pickRequested();
    });
}

QPointF PointControl::point() const
{
    return QPointF(m_vector->value(0), m_vector->value(1));
}

void PointControl::setPoint(QPointF point)
{
    m_vector->setValues({point.x(), point.y()});
}

void PointControl::setDecimals(int decimals)
{
    m_vector->setDecimals(decimals);
}

void PointControl::setExpressionActive(bool active)
{
    m_vector->setExpressionActive(active);
}

void PointControl::cancelPick()
{
    // Only a pick that was under way emits pickCancelled, so a second cancel, or one with no pick
    // running, is silent.
    const bool was = m_picking;
    m_picking = false;
    m_pickButton->setChecked(false);
    if (was)
        emit pickCancelled();
}

void PointControl::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only during a pick; otherwise it falls through to the base handler and on to
    // the parent.
    if (event->key() == Qt::Key_Escape && m_picking) {
        cancelPick();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qv::ui
