/*
 * Keeps one toast overlay per host and reuses it. showToast finds or creates the host's direct
 * child named qvToastOverlay, sets the text and kind, places the overlay and fades it in. A
 * single-shot timer starts the fade-out. The fade animation drives m_opacity and repaints each
 * frame; fadeEnded hides the widget and emits finished once a fade-out has reached near zero. A
 * resize filter on the host keeps the overlay placed while it is shown.
 */
#include "ui/kit/toast_overlay.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// One duration in milliseconds for both fading in and fading out.
constexpr int kFadeMs = 160;

} // namespace

// Searching only direct children by object name means a second toast replaces the first instead of
// stacking on it. Fading to 1.0 from the current opacity brings back a toast that is halfway
// through fading out.
ToastOverlay* ToastOverlay::showToast(QWidget* host, const QString& text, int timeoutMs, int kind)
{
    if (!host)
        return nullptr;
    auto* overlay = host->findChild<ToastOverlay*>(QStringLiteral("qvToastOverlay"), Qt::FindDirectChildrenOnly);
    if (!overlay)
        overlay = new ToastOverlay(host);
    overlay->m_text = text;
    overlay->m_kind = kind;
    overlay->m_shown = true;
    overlay->reposition();
    overlay->show();
    overlay->raise();
    overlay->update();
    overlay->fadeTo(1.0);
    // A zero or negative time-out also cancels the timer of an earlier toast.
    if (timeoutMs < 1)
        overlay->m_hideTimer->stop();
    else
        overlay->m_hideTimer->start(timeoutMs);
    return overlay;
}

ToastOverlay::ToastOverlay(QWidget* host) : QWidget(host)
{
    setObjectName(QStringLiteral("qvToastOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(Theme::uiFont());
    hide();

    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, [this] {
        // The mark stays until the fade-out ends, so that a toast shown meanwhile fades back in instead.
        if (m_shown)
            fadeTo(0.0);
    });

    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    // finished also arrives after a fade-in; fadeEnded tells the two apart by the opacity.
    connect(m_fade, &QVariantAnimation::finished, this, &ToastOverlay::fadeEnded);

    if (host)
        host->installEventFilter(this);
    Theme::updateOnChange(this);
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Returns false so the host still gets all its own events.
    if (watched == parent() && event->type() == QEvent::Resize && m_shown)
        reposition();
    return false;
}

// Starts from the current opacity, so interrupting a fade carries on from where it stands without
// a jump.
void ToastOverlay::fadeTo(double opacity)
{
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(opacity);
    m_fade->start();
}

void ToastOverlay::fadeEnded()
{
    // At the end of a fade-in the opacity is near 1, so nothing happens; the m_shown test stops
    // finished from being emitted twice.
    if (m_opacity > 0.01 || !m_shown)
        return;
    m_shown = false;
    hide();
    emit finished();
}

void ToastOverlay::reposition()
{
    const QWidget* host = parentWidget();
    if (!host)
        return;
    const QFontMetrics metrics(Theme::uiFont());
    const bool withIcon = m_kind != plainKind;
    // Example with a plain toast on a 400 px host: limit 340, a text advance of 100.2 rounds to
    // 101, and width 129 places the toast at x = 135. The 28 is the 14 px padding on each side
    // used by paintEvent; 50 is the 36 px icon inset plus 14.
    const int limit = std::max(host->width() - (withIcon ? 82 : 60), 40);
    // Rounded up: a text whose advance has a fraction must not be elided in a toast made for it.
    const int advance = int(std::ceil(QFontMetricsF(Theme::uiFont()).horizontalAdvance(m_text)));
    const int width = std::min(advance, limit) + (withIcon ? 50 : 28);
    const int height = metrics.height() + 14;
    // Kept at 0 or lower so a very short host does not push the toast above its top edge.
    const int y = std::max(host->height() - metrics.height() - 38, 0);
    setGeometry((host->width() - width) / 2, y, width, height);
}

void ToastOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::toastBackground));
    // A radius of half the height gives the toast round ends.
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);

    int textLeft = 14;
    if (m_kind != plainKind) {
        // A 16 px icon centred vertically 14 px from the left, which is why the text then starts
        // at 36.
        const QRectF iconRect(14, (height() - 16) / 2.0, 16, 16);
        Theme::paintIcon(&painter, iconRect, QStringLiteral("warning"),
                         Theme::color(m_kind == warningKind ? Theme::warning : Theme::error));
        textLeft = 36;
    }
    // Messages may carry file names: painted as plain text, never as markup.
    const QFont font = Theme::uiFont();
    painter.setFont(font);
    painter.setPen(Theme::color(Theme::toastText));
    const QRect textRect(textLeft, 0, std::max(width() - textLeft - 14, 0), height());
    // Elided when the host was too narrow for reposition to fit the whole text.
    const QString shown = QFontMetrics(font).elidedText(m_text, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace qv::ui
