/*
 * AngleDial shows an angle as a drawn dial beside two ScrubValue fields, one for whole turns and
 * one for the degrees left within the turn. Dragging, arrow keys and field edits all go through
 * commitDegrees, which rounds the angle, resplits it into the fields through syncFields and emits
 * degreesChanged; setDegrees changes the angle without emitting. Each edit is bracketed by
 * editingStarted and editingFinished through beginEdit and endEdit, which m_editing makes safe to
 * call repeatedly. A mouse release, pointer loss, focus loss, a field finishing or a single-shot
 * timer after key presses ends the edit. m_fieldEditing and m_dragging keep the timer and focus
 * loss from ending an edit that is still under way.
 */
#include "ui/kit/angle_dial.h"

#include "ui/kit/edit_grouping_p.h"
#include "ui/kit/pointer_loss.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::ui {

namespace {

// Diameter of the dial in pixels; kFieldsLeft below leaves room for it plus a gap before the
// revolutions field.
constexpr double kDialSize = 19;
constexpr double kFieldsLeft = 26;

// Moves a difference by whole turns into [-180, 180], so 350 becomes -10: the shortest way across
// the 0/360 seam.
double wrapHalfTurn(double d)
{
    while (d > 180)
        d -= 360;
    while (d < -180)
        d += 360;
    return d;
}

// With Shift held, rounds to the nearest multiple of 15: 37 gives round(2.47) * 15 = 30, and 38
// gives round(2.53) * 15 = 45.
double snapped(double angle, Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier) ? std::round(angle / 15) * 15 : angle;
}

// Truncates toward zero, so 725 gives 2 turns and leaves 5, while -370 gives -1 turn and leaves
// -10: the remainder keeps the angle's sign.
double wholeTurns(double degrees)
{
    return std::trunc(degrees / 360);
}

} // namespace

AngleDial::AngleDial(QWidget* parent)
    : QWidget(parent), m_revolutions(new ScrubValue(this)), m_degreesField(new ScrubValue(this)),
      m_editTimer(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Angle"));
    Theme::updateOnChange(this);

    m_revolutions->setDecimals(0);
    m_revolutions->setStep(0.05);
    m_revolutions->setSuffix(QStringLiteral("x"));
    m_revolutions->setAccessibleName(tr("Revolutions"));
    m_degreesField->setDecimals(1);
    m_degreesField->setShowPlusSign(true);
    m_degreesField->setSuffix(QStringLiteral("°"));
    m_degreesField->setAccessibleName(tr("Degrees"));

    // A key press starts an edit that has no natural end; this timer ends it kEditTimeoutMs after
    // the last key, unless a field edit or a drag has taken over meanwhile.
    m_editTimer->setSingleShot(true);
    m_editTimer->setInterval(kEditTimeoutMs);
    connect(m_editTimer, &QTimer::timeout, this, [this] {
        if (!m_fieldEditing && !m_dragging)
            endEdit();
    });

    for (ScrubValue* field : {m_revolutions, m_degreesField}) {
        connect(field, &ScrubValue::editingStarted, this, [this] {
            m_fieldEditing = true;
            beginEdit();
        });
        // Stopping the timer keeps a pending key timeout from firing after the field's edit has
        // already ended.
        connect(field, &ScrubValue::editingFinished, this, [this] {
            m_fieldEditing = false;
            m_editTimer->stop();
            endEdit();
        });
    }
    // Replaces the whole turns and keeps the remainder: at 370 with the field set to 2, this gives
    // 370 - 360 + 720 = 730. Rounding turns a fractional field value into whole turns.
    connect(m_revolutions, &ScrubValue::valueChanged, this,
            [this](double v) { commitDegrees(m_degrees - wholeTurns(m_degrees) * 360 + std::round(v) * 360); });
    // Keeps the whole turns and replaces the remainder: at 370 with 45 typed, this gives 360 + 45
    // = 405. A typed 400 gives 760, which syncFields shows again as 2 turns and 40.
    connect(m_degreesField, &ScrubValue::valueChanged, this,
            [this](double v) { commitDegrees(wholeTurns(m_degrees) * 360 + v); });
    syncFields();
}

AngleDial::~AngleDial()
{
    // The fields outlive this part of the dial: their ends (on the hide of a dial that is a window) must not call
    // back into it.
    for (ScrubValue* field : {m_revolutions, m_degreesField})
        disconnect(field, nullptr, this, nullptr);
}

// Unlike commitDegrees, this neither rounds the value nor starts an edit.
void AngleDial::setDegrees(double degrees)
{
    if (!std::isfinite(degrees) || degrees == m_degrees)
        return;
    m_degrees = degrees;
    syncFields();
    update();
}

// Only the degrees field takes the decimals, so revolutions stay whole; syncFields relays out
// because the field's width may change.
void AngleDial::setDecimals(int decimals)
{
    m_degreesField->setDecimals(decimals);
    syncFields();
}

void AngleDial::setExpressionActive(bool active)
{
    m_expressionActive = active;
    m_revolutions->setExpressionActive(active);
    m_degreesField->setExpressionActive(active);
    update();
}

QSize AngleDial::sizeHint() const
{
    const QSize degrees = m_degreesField->sizeHint();
    const QSize revolutions = m_revolutions->sizeHint();
    // 29 is kFieldsLeft plus the 3-pixel gap between the fields; the height never drops below 22.
    return QSize(degrees.width() + revolutions.width() + 29, std::max(22, degrees.height()));
}

QRectF AngleDial::dialRect() const
{
    // The dial is centred vertically in a 20-pixel box.
    return QRectF(0.5, (height() - 20) / 2.0 + 0.5, kDialSize, kDialSize);
}

double AngleDial::angleAt(QPointF point) const
{
    const QPointF centre = dialRect().center();
    // Passing (dx, -dy) to atan2 puts 0 at the top and turns clockwise, since screen y grows
    // downward: a point to the right gives 90, below gives 180, and to the left gives -90, which
    // becomes 270.
    double angle = std::atan2(point.x() - centre.x(), -(point.y() - centre.y())) * 180 / std::numbers::pi;
    if (angle < 0)
        angle += 360;
    return angle;
}

void AngleDial::beginEdit()
{
    if (m_editing)
        return;
    m_editing = true;
    emit editingStarted();
}

void AngleDial::endEdit()
{
    if (!m_editing)
        return;
    m_editing = false;
    emit editingFinished();
}

void AngleDial::commitDegrees(double x)
{
    // The multiplication below can overflow to infinity for huge angles; in that case x is kept
    // unrounded.
    if (!std::isfinite(x))
        return;
    // Four decimals: drags and typed sums do not leave float noise in the stored angle.
    const double rounded = std::round(x * 10000) / 10000;
    if (std::isfinite(rounded))
        x = rounded;
    // The fields are still resynced here, so a field showing a value that did not change the angle
    // goes back to the stored split.
    if (x == m_degrees) {
        syncFields();
        return;
    }
    // Called before the change, so editingStarted always comes before the first degreesChanged of
    // an edit.
    beginEdit();
    m_degrees = x;
    syncFields();
    update();
    emit degreesChanged(x);
}

void AngleDial::syncFields()
{
    const double turns = wholeTurns(m_degrees);
    m_revolutions->setValue(turns);
    // Negative angles show a negative remainder: -30 shows 0 turns and -30°.
    m_degreesField->setValue(m_degrees - turns * 360);
    layoutFields();
}

void AngleDial::layoutFields()
{
    const QSize revolutions = m_revolutions->sizeHint();
    const QSize degrees = m_degreesField->sizeHint();
    m_revolutions->setGeometry(int(kFieldsLeft), (height() - revolutions.height()) / 2, revolutions.width(),
                               revolutions.height());
    const int degreesX = int(kFieldsLeft) + revolutions.width() + 3;
    m_degreesField->setGeometry(degreesX, (height() - degrees.height()) / 2, degrees.width(), degrees.height());
    const int right = degreesX + degrees.width();
    // m_laidOutWidth starts at -1, so the first layout always notifies; after that, layouts are
    // asked again only when the right edge actually moves.
    if (right != m_laidOutWidth) {
        m_laidOutWidth = right;
        updateGeometry();
    }
}

bool AngleDial::event(QEvent* event)
{
    if (losesPointer(event, this)) {
        // No release will come: the turn keeps what it changed as one edit. A field's edit ends through the field.
        m_dragging = false;
        if (!m_fieldEditing) {
            m_editTimer->stop();
            endEdit();
        }
    }
    return QWidget::event(event);
}

void AngleDial::mousePressEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    // The hit area is the dial grown by 2 pixels on each side; clicks elsewhere go to the base
    // class.
    if (event->button() != Qt::LeftButton || !dialRect().adjusted(-2, -2, 2, 2).contains(position)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Any pending keyboard edit is closed first, so the drag opens an edit of its own.
    m_editTimer->stop();
    endEdit();
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    const double a = angleAt(position);
    m_lastPointerAngle = a;
    // Brings the stored angle into [0, 360): -30 gives fmod(-30) + 360 = 330.
    const double within = std::fmod(std::fmod(m_degrees, 360) + 360, 360);
    // Jumps to the pointer by the shortest way, but keeps the turn count: at 370 (10 within) with
    // the pointer at 350, wrapHalfTurn(340) is -20, so the angle becomes 350.
    m_dragAngle = m_degrees + wrapHalfTurn(a - within);
    commitDegrees(snapped(m_dragAngle, event->modifiers()));
    event->accept();
}

void AngleDial::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF position = event->position();
    // Near the centre the angle jumps wildly with every pixel.
    if (QLineF(position, dialRect().center()).length() <= 2) {
        event->accept();
        return;
    }
    const double a = angleAt(position);
    // Adds up small deltas so that crossing the top continues into the next turn: going from 350
    // to 5 adds wrapHalfTurn(-345) = 15. m_dragAngle stays unsnapped, so Shift snapping is applied
    // only when committing and does not pile up.
    const double d = wrapHalfTurn(a - m_lastPointerAngle);
    m_lastPointerAngle = a;
    m_dragAngle += d;
    commitDegrees(snapped(m_dragAngle, event->modifiers()));
    event->accept();
}

void AngleDial::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    m_editTimer->stop();
    endEdit();
    event->accept();
}

void AngleDial::keyPressEvent(QKeyEvent* event)
{
    double delta = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        delta = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        delta = 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // A plain arrow key moves 1 degree and a Shift+arrow moves 10, with no wrap at 360.
    if (event->modifiers() & Qt::ShiftModifier)
        delta *= 10;
    commitDegrees(m_degrees + delta);
    // The timer restarts on each key, so a run of presses forms one edit that ends one timeout
    // after the last key.
    if (m_editing)
        m_editTimer->start();
    event->accept();
}

void AngleDial::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (!m_fieldEditing && !m_dragging) {
        m_editTimer->stop();
        endEdit();
    }
    // Redraws the rim, whose colour depends on focus.
    update();
}

void AngleDial::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutFields();
}

void AngleDial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dial = dialRect();

    // The rim is accent when the dial has focus, else disabled when the widget is disabled, else
    // dim.
    Theme::Role rim = Theme::textDim;
    if (hasFocus())
        rim = Theme::accent;
    else if (!isEnabled())
        rim = Theme::textDisabled;
    painter.setPen(QPen(Theme::color(rim), 1.2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Theme::color(Theme::input));
    painter.drawEllipse(dial);

    QColor needle = Theme::color(Theme::text);
    if (!isEnabled())
        needle = Theme::color(Theme::textDisabled);
    else if (m_expressionActive)
        needle = Theme::color(Theme::expressionText);
    const QPointF centre = dial.center();
    // The needle uses the full angle, so 370 is drawn like 10; it reaches 82% of the radius and
    // ends at a small dot in the centre.
    const double theta = m_degrees * std::numbers::pi / 180;
    const double reach = 0.82 * dial.width() / 2;
    painter.setPen(QPen(needle, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(centre, centre + QPointF(reach * std::sin(theta), -reach * std::cos(theta)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(needle);
    painter.drawEllipse(centre, 1.3, 1.3);
}

} // namespace qv::ui
