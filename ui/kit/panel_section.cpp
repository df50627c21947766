/*
 * Builds a collapsible section: a header that paints its chevron, title and focus frame, above a
 * single content widget. The header turns clicks and keys into collapse, solo or context-menu
 * requests and forwards activation to its section through activateFromHeader. With Alt held,
 * activateFromHeader emits soloRequested; otherwise it toggles the collapsed state. The optional
 * enable switch and reset glyph sit in the header's layout right of the stretch, and the header
 * reads the switch when painting to dim the title. Collapsing hides the content, updates the
 * geometry and emits toggled so an owning column can react.
 */
#include "ui/kit/panel_section.h"

#include "ui/kit/switch_button.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>

#include <functional>

namespace qv::ui {

namespace {

// Resets only on a double-click or a key, so a stray click cannot throw away the section's settings.
class ResetGlyph : public QAbstractButton
{
public:
    ResetGlyph(std::function<void()> callback, QWidget* parent)
        : QAbstractButton(parent), m_callback(std::move(callback))
    {
        setObjectName(QStringLiteral("resetGlyph"));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        Theme::updateOnChange(this);
    }

    // Matches the 20-pixel box that paintEvent centres in the widget.
    QSize sizeHint() const override { return {20, 20}; }

protected:
    // Press and release are swallowed, so a single click never fires the button and never reaches
    // the header underneath; only a double-click or a key acts.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        event->accept();
        // Only a left double-click resets; double-clicks of other buttons are still consumed.
        if (event->button() == Qt::LeftButton)
            fire();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            event->accept();
            fire();
            return;
        default:
            QAbstractButton::keyPressEvent(event);
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Disabled wins over hover and focus; hover or focus brightens the glyph.
        Theme::Role role = Theme::textDim;
        if (!isEnabled())
            role = Theme::textDisabled;
        else if (underMouse() || hasFocus())
            role = Theme::textBright;
        // A 16x16 icon is centred in a 20x20 box that is itself centred in the widget, so a widget
        // larger than its hint keeps the glyph centred at the same size.
        QRectF box(0, 0, 20, 20);
        box.moveCenter(QRectF(rect()).center());
        QRectF icon(0, 0, 16, 16);
        icon.moveCenter(box.center());
        Theme::paintIcon(&painter, icon, QStringLiteral("reset"), Theme::color(role));
        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Theme::color(Theme::accent), 1));
            painter.setBrush(Qt::NoBrush);
            // The half-pixel inset puts the 1-pixel pen on pixel centres inside the widget's edge.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
    }

private:
    void fire()
    {
        if (m_callback)
            m_callback();
    }

    std::function<void()> m_callback;
};

} // namespace

PanelSectionHeader::PanelSectionHeader(PanelSection* section) : QWidget(section), m_section(section)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 4, 0);
    m_layout->setSpacing(4);
    // The stretch at index 0 pushes every later header widget to the right end, leaving the left
    // side free for the painted chevron and title.
    m_layout->addStretch(1);
    setFocusPolicy(Qt::TabFocus);
    // paintEvent lays out the chevron, title and bottom border against this fixed height.
    setFixedHeight(24);
    setAttribute(Qt::WA_Hover);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    Theme::updateOnChange(this);
}

void PanelSectionHeader::setTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(title);
    update();
}

void PanelSectionHeader::mousePressEvent(QMouseEvent* event)
{
    // A release acts only if a left press began on the header, so a press that started elsewhere
    // cannot toggle it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void PanelSectionHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // Both the press and the release must be on the header: dragging off before letting go cancels
    // the toggle.
    const bool activate =
        event->button() == Qt::LeftButton && m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (activate)
        m_section->activateFromHeader(event->modifiers() & Qt::AltModifier);
}

void PanelSectionHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double-click must not arm a second toggle.
    m_pressed = false;
    event->accept();
}

void PanelSectionHeader::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        m_section->activateFromHeader(event->modifiers() & Qt::AltModifier);
        return;
    case Qt::Key_Left:
        event->accept();
        // Left and Right set the state directly instead of toggling, so pressing them again does
        // nothing because setCollapsed returns early.
        m_section->setCollapsed(true);
        return;
    case Qt::Key_Right:
        event->accept();
        m_section->setCollapsed(false);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PanelSectionHeader::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // The global position travels with the signal so the owner can place a menu at it.
    emit m_section->headerContextMenuRequested(event->globalPos());
}

void PanelSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // WA_Hover, set in the constructor, repaints on enter and leave, so this hover colour follows
    // the pointer.
    painter.fillRect(rect(), Theme::color(testAttribute(Qt::WA_UnderMouse) ? Theme::hover : Theme::panelHeader));
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::color(Theme::border));

    QRectF chevron(4, 0, 14, 14);
    // With the height of 24 the 14-pixel chevron gets a top of 5.
    chevron.moveTop((height() - 14) / 2.0);
    Theme::paintIcon(&painter, chevron,
                     m_section->isCollapsed() ? QStringLiteral("chevron-right") : QStringLiteral("chevron-down"),
                     Theme::color(Theme::textDim));

    const QAbstractButton* enableSwitch = m_section->enableSwitch();
    // The title greys only when the switch is shown and off; a hidden switch never dims it.
    const bool dimmed = !enableSwitch->isHidden() && !enableSwitch->isChecked();
    const QFont font = Theme::demiBoldFont();
    painter.setFont(font);
    painter.setPen(Theme::color(dimmed ? Theme::textDisabled : Theme::text));
    // The title starts at x 22, after the chevron (4 + 14 plus a 4-pixel gap). It is elided to
    // width - 26, 22 on the left and 4 on the right, and ends above the one-pixel border.
    const QRect titleBox(22, 0, width() - 26, height() - 1);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(m_title, Qt::ElideRight, titleBox.width()));

    if (hasFocus()) {
        QPen pen(Theme::color(Theme::accent), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The extra pixel at the bottom keeps the focus frame above the border line.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5));
    }
}

PanelSection::PanelSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    // The Maximum vertical policy stops the section growing past its size hint, so a collapsed
    // section shrinks to its header.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_header = new PanelSectionHeader(this);
    m_layout->addWidget(m_header);

    // The switch and glyph start hidden until the owner calls setSwitchVisible or setResetVisible.
    m_switch = new SwitchButton(m_header);
    m_switch->setObjectName(QStringLiteral("sectionSwitch"));
    m_switch->setToolTip(tr("Turn this panel's adjustments on or off"));
    m_switch->hide();
    m_header->m_layout->addWidget(m_switch);
    // The header repaints before owners hear of the change, so the title's dimming already follows
    // the switch.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        m_header->update();
        emit enabledChanged(on);
    });

    // The callback captures this; the glyph is a child of the header and so is destroyed with the
    // section.
    m_resetGlyph = new ResetGlyph([this] { emit resetRequested(); }, m_header);
    m_resetGlyph->hide();
    m_header->m_layout->addWidget(m_resetGlyph);

    // Runs after the glyph exists because setTitle also sets the glyph's tooltip and accessible
    // name.
    setTitle(title);
}

PanelSection::~PanelSection() = default;

void PanelSection::addHeaderWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->setParent(m_header);
    // Index 1 places the widget before the switch and glyph, so those two stay at the far right.
    m_header->m_layout->insertWidget(1, widget);
    widget->show();
}

void PanelSection::setContent(QWidget* content)
{
    if (content == m_content)
        return;
    // The old content is deleted even when the new one is null; passing the current content again
    // returns above, so it is not deleted under the caller.
    delete m_content;
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    m_layout->addWidget(content);
    // Content given to an already collapsed section stays hidden until it is expanded.
    content->setVisible(!m_collapsed);
}

QString PanelSection::title() const
{
    return m_header->title();
}

void PanelSection::setTitle(const QString& title)
{
    m_header->setTitle(title);
    // The title may be a name the user gave: the tooltip shows it as plain text.
    m_resetGlyph->setToolTip(Qt::convertFromPlainText(tr("Double-click to reset %1").arg(title)));
    m_resetGlyph->setAccessibleName(tr("Reset %1").arg(title));
}

void PanelSection::setSwitchVisible(bool visible)
{
    m_switch->setVisible(visible);
    m_header->update();
}

void PanelSection::setResetVisible(bool visible)
{
    m_resetGlyph->setVisible(visible);
}

bool PanelSection::isSectionEnabled() const
{
    return m_switch->isChecked();
}

void PanelSection::setSectionEnabled(bool enabled)
{
    // setChecked emits toggled, never clicked, so owners hear nothing.
    m_switch->setChecked(enabled);
    m_header->update();
}

QAbstractButton* PanelSection::enableSwitch() const
{
    return m_switch;
}

void PanelSection::setCollapsed(bool collapsed)
{
    // Setting the same state returns without a signal, so toggled fires only on a real change.
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    if (m_content)
        m_content->setVisible(!collapsed);
    m_header->update();
    // Lets the parent layout re-read the size hint, which grows or shrinks with the content's
    // visibility.
    updateGeometry();
    emit toggled(!collapsed);
}

void PanelSection::toggleCollapsed()
{
    setCollapsed(!m_collapsed);
}

void PanelSection::activateFromHeader(bool alt)
{
    if (alt)
        emit soloRequested();
    else
        toggleCollapsed();
}

} // namespace qv::ui
