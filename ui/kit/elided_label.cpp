/*
 * ElidedLabel paints its text on one line, shortened to the widget's current width with the chosen
 * elide mode and coloured from the theme by its enabled and dim state. Changes to the text, the
 * elide mode or the size recompute the tooltip, which holds the full text only while the painted
 * text is shortened. The size hints ask for the whole text's width but accept as little as an
 * ellipsis.
 */
#include "ui/kit/elided_label.h"

#include "ui/kit/theme.h"

#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace qv::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Theme::updateOnChange(this);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : ElidedLabel(parent)
{
    setText(text);
}

void ElidedLabel::setText(const QString& text)
{
    // An unchanged text returns early, so repeated calls cause no tooltip, geometry or repaint
    // work.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateToolTip();
    // The size hint follows the text's width, so layouts must ask for it again.
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    updateToolTip();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedLabel::setDim(bool dim)
{
    if (dim == m_dim)
        return;
    m_dim = dim;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // A text 100 px wide in a font 13 px high gives 101 x 16, since the height never drops below
    // 16.
    return QSize(metrics.horizontalAdvance(m_text) + 1, std::max(metrics.height() + 2, 16));
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(QStringLiteral("...")) + 4, std::max(metrics.height() + 2, 16));
}

QString ElidedLabel::elidedText() const
{
    // The text is shortened to the whole widget width, with no margin kept.
    return fontMetrics().elidedText(m_text, m_elideMode, std::max(width(), 0));
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Disabled wins over dim, and dim over the normal text colour.
    const Theme::Role role = !isEnabled() ? Theme::textDisabled : m_dim ? Theme::textDim : Theme::text;
    painter.setPen(Theme::color(role));
    painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, elidedText());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    // A new width can change whether the text fits, so the tooltip is decided again on every
    // resize.
    updateToolTip();
    QWidget::resizeEvent(event);
}

void ElidedLabel::updateToolTip()
{
    // Titles often name files: the tooltip shows them as written, never as markup.
    setToolTip(elidedText() == m_text ? QString() : Qt::convertFromPlainText(m_text));
}

} // namespace qv::ui
