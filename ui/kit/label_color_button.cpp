/*
 * Builds the label picker used for items, layers and markers. swatchIcon renders a label's swatch
 * at several device pixel ratios into one icon. createLabelMenu lists labels 0..16 with those
 * icons. paintLabelSwatch draws either the label colour or, when the theme gives no valid colour,
 * an input-coloured field crossed by a diagonal. LabelColorButton paints its label as a centred
 * swatch and opens the menu on click or on Return, Enter or Down. The menu's callback stores and
 * emits only a changed label, while setLabel stores without emitting.
 */
#include "ui/kit/label_color_button.h"

#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace qv::ui {

namespace {

// Labels run from 0 to kLabelCount inclusive, so the menu has 17 entries and setLabel accepts the
// same range.
constexpr int kLabelCount = 16;

QIcon swatchIcon(int label)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        // The pixmap is 14 logical pixels square at each ratio. For example, 1.25 gives
        // lround(17.5) = 18 device pixels. Adding all four ratios lets the icon pick the sharpest
        // image for the screen's scale.
        const int side = int(std::lround(14 * ratio));
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        pixmap.setDevicePixelRatio(ratio);
        QPainter painter(&pixmap);
        paintLabelSwatch(&painter, QRectF(1, 1, 12, 12), label, true);
        // The painter is ended before addPixmap, so the pixmap is no longer being painted when the
        // icon receives it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QMenu* createLabelMenu(int currentLabel, QWidget* parent, std::function<void(int)> chosen)
{
    auto* menu = new QMenu(parent);
    for (int label = 0; label <= kLabelCount; ++label) {
        // Label names come from translations; doubled ampersands keep them from becoming mnemonics.
        QAction* action = menu->addAction(swatchIcon(label), escapeMnemonics(Theme::labelName(label)));
        action->setData(label);
        action->setIconVisibleInMenu(true);
        // A currentLabel outside 0..16 matches no entry, so nothing is bold.
        if (label == currentLabel) {
            QFont font = action->font();
            font.setWeight(QFont::Bold);
            action->setFont(font);
        }
        // chosen is captured by value and label per iteration, so each action reports its own
        // number. An empty chosen makes the action do nothing.
        QObject::connect(action, &QAction::triggered, menu, [chosen, label] {
            if (chosen)
                chosen(label);
        });
        if (label == 0)
            menu->addSeparator();
    }
    return menu;
}

void paintLabelSwatch(QPainter* painter, const QRectF& rect, int label, bool enabled)
{
    if (!painter)
        return;
    painter->save();
    // Antialiasing is off so the fill and the 1-px border land on whole pixels; only the None
    // diagonal turns it on briefly.
    painter->setRenderHint(QPainter::Antialiasing, false);
    QColor color = Theme::labelColor(label);
    // The fill sits 1 px inside rect and the border is drawn 0.5 px in. With rect (1,1,12,12), the
    // fill covers 2..12 and the pen runs along 1.5..12.5.
    const QRectF inner = rect.adjusted(1, 1, -1, -1);
    if (color.isValid()) {
        if (!enabled)
            color.setAlpha(110);
        painter->fillRect(inner, color);
    } else {
        painter->fillRect(inner, Theme::color(Theme::input));
        painter->setRenderHint(QPainter::Antialiasing);
        // The clip keeps the antialiased ends of the diagonal off the border pixels.
        painter->setClipRect(inner);
        painter->setPen(QPen(Theme::color(Theme::textDisabled), 1.2));
        painter->drawLine(inner.bottomLeft(), inner.topRight());
        painter->setClipping(false);
        painter->setRenderHint(QPainter::Antialiasing, false);
    }
    painter->setPen(QPen(Theme::color(Theme::border), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

LabelColorButton::LabelColorButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Label colour"));
    setToolTip(Theme::labelName(0));
    connect(this, &QAbstractButton::clicked, this, &LabelColorButton::showMenu);
    Theme::updateOnChange(this);
}

void LabelColorButton::setLabel(int label)
{
    // Out-of-range numbers fall back to None. An unchanged label skips the repaint.
    if (label < 0 || label > kLabelCount)
        label = 0;
    if (label != m_label)
        storeLabel(label);
}

void LabelColorButton::storeLabel(int label)
{
    m_label = label;
    setToolTip(Theme::labelName(label));
    update();
}

void LabelColorButton::showMenu()
{
    // m_menu is a QPointer, so it becomes null once WA_DeleteOnClose deletes the closed menu, and
    // only then can another menu open.
    if (m_menu || !isEnabled())
        return;
    // The comparison uses m_label at the moment of choice, so picking the current label emits
    // nothing.
    QMenu* menu = createLabelMenu(m_label, this, [this](int label) {
        if (label == m_label)
            return;
        storeLabel(label);
        emit labelChanged(label);
    });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    for (QAction* action : menu->actions()) {
        // Separators are skipped because their empty data converts to 0 and would otherwise match
        // None.
        if (!action->isSeparator() && action->data().toInt() == m_label) {
            menu->setActiveAction(action);
            break;
        }
    }
    // popup does not block. The menu opens 1 px below the button's bottom edge.
    menu->popup(mapToGlobal(QPoint(0, height() + 1)));
}

QSize LabelColorButton::sizeHint() const
{
    return QSize(16, 16);
}

QSize LabelColorButton::minimumSizeHint() const
{
    return sizeHint();
}

void LabelColorButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        showMenu();
        event->accept();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void LabelColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int side = std::min(width(), height());
    // The swatch is the largest centred square inset by 1 px. For 16×16 this gives (1,1,14,14),
    // which leaves the outer pixel ring for the focus frame.
    const QRectF swatch((width() - side) / 2 + 1, (height() - side) / 2 + 1, side - 2, side - 2);
    paintLabelSwatch(&painter, swatch, m_label, isEnabled());
    if (hasFocus()) {
        painter.setPen(QPen(Theme::color(Theme::accent), 1));
        painter.setBrush(Qt::NoBrush);
        // The -1 adjustment keeps the 1-px focus pen inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace qv::ui
