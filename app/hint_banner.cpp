/*
 * Shows a floating notice as a child widget placed over the bottom centre of its parent, outside
 * any layout. showHint sets the text and the optional link, sizes and places the banner, raises
 * it, and starts or stops a single-shot hide timer. The timer, the close button and the link each
 * hide the banner; the link also emits linkActivated. An event filter on the parent repositions
 * the banner on parent resizes while it is visible. The rounded box is painted in paintEvent.
 */
#include "app/hint_banner.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace qv::ui {

HintBanner::HintBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("hintBanner"));
    // Single-shot: each showHint restarts or stops it, so a countdown left from an earlier hint
    // never hides a newer one.
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 6, 6);
    layout->setSpacing(8);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("hintBannerText"));
    m_text->setTextFormat(Qt::PlainText);
    m_link = new QToolButton(this);
    m_link->setObjectName(QStringLiteral("hintBannerLink"));
    m_link->setAutoRaise(true);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->hide();
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("hintBannerClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(Theme::icon(QStringLiteral("close")));
    m_close->setToolTip(tr("Dismiss"));
    layout->addWidget(m_text, 1);
    layout->addWidget(m_link, 0);
    layout->addWidget(m_close, 0);

    // The text colour is set through the palette because the background is painted by hand rather
    // than styled.
    QPalette palette = m_text->palette();
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(Theme::color(Theme::toastText)));
    m_text->setPalette(palette);

    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    // The banner hides before it emits, so receivers already find it hidden.
    connect(m_link, &QToolButton::clicked, this, [this] {
        hide();
        emit linkActivated();
    });

    // Without a parent there is nothing to follow, and reposition returns early as well.
    if (parent)
        parent->installEventFilter(this);
    hide();
}

HintBanner::~HintBanner() = default;

void HintBanner::showHint(const QString& text, const QString& linkText, int timeoutMs)
{
    m_text->setText(text);
    m_link->setText(linkText);
    m_link->setVisible(!linkText.isEmpty());
    // adjustSize must come first so that reposition reads a size hint that fits the new text and
    // link.
    adjustSize();
    reposition();
    show();
    // Raising keeps the banner above sibling widgets created after it.
    raise();
    // A time-out of 0 or less stops any running timer, so the hint stays until it is closed.
    if (timeoutMs < 1)
        m_hideTimer->stop();
    else
        m_hideTimer->start(timeoutMs);
}

void HintBanner::reposition()
{
    const QWidget* host = parentWidget();
    if (!host)
        return;
    const QSize hint = sizeHint();
    // The width is capped at the parent's width minus 16 pixels on each side, but never below 120.
    // A 500-pixel hint on a 400-pixel host becomes 368 pixels wide; on a 100-pixel host it becomes
    // 120, which is wider than the host.
    const int maxWidth = std::max(120, host->width() - 32);
    const QSize size(std::min(hint.width(), maxWidth), std::min(hint.height(), host->height()));
    resize(size);
    // The banner is centred horizontally with its bottom edge m_bottomOffset above the parent's
    // bottom. For example, a host of 800×600, a banner of 300×32 and an offset of 16 place it at
    // (250, 552).
    move((host->width() - size.width()) / 2, host->height() - m_bottomOffset - size.height());
}

bool HintBanner::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden banner is not moved here; its next showHint repositions it.
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        reposition();
    // The event is never consumed, so the parent still receives its own resize.
    return QWidget::eventFilter(watched, event);
}

void HintBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Theme::color(Theme::borderLight));
    painter.setBrush(Theme::color(Theme::toastBackground));
    // The half-pixel inset puts the 1-pixel border on pixel centres inside the widget; the corner
    // radius is 6 absolute pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6, Qt::AbsoluteSize);
}

} // namespace qv::ui
