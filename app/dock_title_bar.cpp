/*
 * Gives a QDockWidget a compact, self-painted title bar and provides two small helpers for docks.
 * The bar paints its background, a bottom border, an accent strip while active and the dock's
 * elided title. Its only child widget is a close button that closes the dock. All mouse events are
 * ignored so they reach the dock, which keeps dragging and floating working. setActive only
 * repaints; setTabbed collapses the bar to zero height and hides the button, and sizeHint reports
 * the same height so the dock's layout agrees.
 */
#include "app/dock_title_bar.h"

#include "ui/kit/panel_helpers.h"
#include "ui/kit/theme.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace qv::ui {

namespace {

// The bar's height in pixels while not tabbed. The constructor, setTabbed and sizeHint must all
// use this one value.
constexpr int kDockTitleBarHeight = 22;

} // namespace

DockTitleBar::DockTitleBar(QDockWidget* owner) : QWidget(owner), dock(owner)
{
    setObjectName(QStringLiteral("dockTitleBar"));
    setFixedHeight(kDockTitleBarHeight);
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 2, 1);
    layout->setSpacing(4);
    // The leading stretch pushes the close button to the right edge and leaves the left side free
    // for the painted title.
    layout->addStretch(1);

    closeButton = makeDockCloseButton(this, QStringLiteral("dockClose"), tr("Close panel"));
    layout->addWidget(closeButton);

    connect(closeButton, &QToolButton::clicked, dock, &QDockWidget::close);
    // The title is painted rather than shown in a label, so a title change needs an explicit
    // repaint.
    connect(dock, &QWidget::windowTitleChanged, this, qOverload<>(&QWidget::update));
    Theme::updateOnChange(this);
}

void DockTitleBar::setActive(bool value)
{
    // Unchanged values return early and skip a needless repaint.
    if (active == value)
        return;
    active = value;
    update();
}

void DockTitleBar::setTabbed(bool value)
{
    if (tabbed == value)
        return;
    tabbed = value;
    // A fixed height of 0 collapses the bar while the dock shows as a tab; a fixed height sets
    // both the minimum and the maximum.
    setFixedHeight(tabbed ? 0 : kDockTitleBarHeight);
    closeButton->setVisible(!tabbed);
}

QSize DockTitleBar::sizeHint() const
{
    return {QWidget::sizeHint().width(), tabbed ? 0 : kDockTitleBarHeight};
}

void DockTitleBar::mousePressEvent(QMouseEvent* event)
{
    // An ignored mouse event propagates to the parent dock widget, which handles it as it would on
    // its own title.
    event->ignore();
}

void DockTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
}

void DockTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->ignore();
}

void DockTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

void DockTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Theme::color(Theme::panelHeader));
    painter.setPen(Theme::color(Theme::border));
    painter.drawLine(0, h - 1, w, h - 1);
    if (active)
        painter.fillRect(QRect(0, 0, w, 2), Theme::color(Theme::accent));

    painter.setFont(Theme::uiFont());
    painter.setPen(Theme::color(active ? Theme::textBright : Theme::textDim));
    // The dock's title has its "&" doubled for the tab; the bar shows it once.
    QString title = dock->windowTitle();
    title.replace(QStringLiteral("&&"), QStringLiteral("&"));
    // The title runs from x = 8 to 12 pixels before the close button. With the button at x = 200,
    // the text is 188 pixels wide. The value is clamped at 0 when the button sits further left.
    const QRect textRect(8, 0, std::max(0, closeButton->x() - 12), h - 1);
    const QString shown = painter.fontMetrics().elidedText(title, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

QToolButton* makeDockCloseButton(QWidget* parent, const QString& name, const QString& toolTip)
{
    QToolButton* button = makeToolButton(parent, name, QStringLiteral("close"), toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(10, 10));
    button->setFixedSize(16, 16);
    return button;
}

int toolsDockHeight(const QWidget* content)
{
    if (!content)
        return 32;
    // The largest of the three heights is clamped to 28–48. For example, an ask of 60 gives 48 and
    // an ask of 20 gives 28.
    const int asked = std::max({content->sizeHint().height(), content->minimumSizeHint().height(),
                                content->minimumHeight()});
    return std::max(28, std::min(asked, 48));
}

} // namespace qv::ui
