/*
 * Implements the colour picker: a saturation and brightness square, hue and opacity strips,
 * numeric fields, a hex box, a preview beside the previous colour, a row of recent colours and a
 * screen eyedropper. The state is hue, saturation, brightness and alpha as doubles plus a none
 * flag; each user input ends in setHsva or applyColor, which open an edit, change the state, call
 * refresh and emit colorChanged. refresh writes the state back into the fields and hex box under
 * m_updating, so their change signals do not feed back. openEdit emits editingStarted once per
 * edit and finishEditing emits editingFinished, called on drag release, field finish, the key
 * timer or around discrete picks.
 */
#include "ui/kit/color_picker.h"

#include "core/parallel_rows.h"
#include "ui/kit/color_painting.h"
#include "ui/kit/color_picker_p.h"
#include "ui/kit/edit_grouping_p.h"
#include "ui/kit/pointer_loss.h"
#include "ui/kit/recent_colors.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::ui {

namespace {

// Maps any hue into [0, 360): fmod keeps the sign, so -30 gives -30 and is lifted to 330, and 360
// gives 0.
double wrapHue(double hue)
{
    const double h = std::fmod(hue, 360.0);
    return h < 0 ? h + 360.0 : h;
}

// Markers keep the dark theme's contrast on any colour, whatever theme is applied.
QColor markerShadow()
{
    QColor c = Theme::color(Theme::border, false);
    c.setAlpha(210);
    return c;
}

QColor markerLight()
{
    return Theme::color(Theme::textBright, false);
}

void paintFrame(QPainter& painter, const QWidget* widget)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // The frame takes the accent colour while the widget has focus; the drag areas repaint on
    // focus changes so it follows.
    painter.setPen(QPen(Theme::color(widget->hasFocus() ? Theme::accent : Theme::border), 1));
    painter.drawRect(widget->rect().adjusted(0, 0, -1, -1));
}

// Shift picks the coarse step, for the arrow keys of both the square and the strips.
double stepSize(const QKeyEvent* event, double fine, double coarse)
{
    return (event->modifiers() & Qt::ShiftModifier) ? coarse : fine;
}

// One entry per numeric field: its grid cell, range, suffix and names; a label goes in column 2 x
// column and its field just right of it.
struct FieldRow
{
    ColorPicker::Field field;
    const char* shortName;
    const char* accessibleName;
    int maximum;
    const char* suffix;
    int row;
    int column;
};

// The short names and accessible names are translated in the picker's context.
const FieldRow kFieldRows[] = {
    {ColorPicker::Red, QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "R"), QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "Red"),
     255, "", 0, 0},
    {ColorPicker::Green, QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "G"),
     QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "Green"), 255, "", 0, 1},
    {ColorPicker::Blue, QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "B"), QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "Blue"),
     255, "", 0, 2},
    {ColorPicker::Alpha, QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "A"),
     QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "Opacity"), 100, "%", 0, 3},
    {ColorPicker::Hue, QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "H"), QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "Hue"),
     360, "\u00b0", 1, 0},
    {ColorPicker::Saturation, QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "S"),
     QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "Saturation"), 100, "%", 1, 1},
    {ColorPicker::Brightness, QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "B"),
     QT_TRANSLATE_NOOP("qv::ui::ColorPicker", "Brightness"), 100, "%", 1, 2},
};

} // namespace

// --- free functions ---

QColor parseHexColor(const QString& text)
{
    // Accepts surrounding spaces, an optional leading # and 3, 4, 6 or 8 hex digits in either
    // case; anything else gives an invalid colour.
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    // Any character that is not a hex digit, such as an inner space or a sign, rejects the whole
    // text before any digits are read.
    for (const QChar ch : digits) {
        const char16_t u = ch.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return QColor();
    }
    // Short forms double each digit: F0A becomes FF00AA, and a fourth digit becomes the alpha
    // pair, so F0A8 becomes FF00AA88.
    if (digits.size() == 3 || digits.size() == 4) {
        QString doubled;
        for (const QChar ch : digits)
            doubled += QString(2, ch);
        digits = doubled;
    }
    if (digits.size() != 6 && digits.size() != 8)
        return QColor();
    // Pairs are read in order as red, green, blue and then alpha; six digits give an opaque
    // colour.
    auto pair = [&digits](int i) { return digits.mid(2 * i, 2).toInt(nullptr, 16); };
    return QColor(pair(0), pair(1), pair(2), digits.size() == 8 ? pair(3) : 255);
}

// Returns an invalid colour whenever the pixel cannot be read, so callers take invalid to mean no
// sample.
QColor sampleScreen(const QPoint& global)
{
    // The offscreen platform answers grabs with uninitialised pixels, and Wayland shows no client the desktop.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
        platform.startsWith(QLatin1String("wayland")))
        return QColor();
    // A point on no screen falls back to the primary screen.
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QColor();
    // The grab takes coordinates relative to the screen, so the global point is shifted by the
    // screen's top-left and a single pixel is taken.
    const QPoint local = global - screen->geometry().topLeft();
    const QPixmap grab = screen->grabWindow(0, local.x(), local.y(), 1, 1);
    if (grab.isNull())
        return QColor();
    const QImage image = grab.toImage();
    if (image.isNull())
        return QColor();
    return QColor(image.pixel(0, 0));
}

// Fills the image with the square's gradient for one hue: saturation runs from 0 in the left
// column to 1 in the right one, brightness from 1 in the top row to 0 in the bottom one. An empty
// image is left alone; the rows are written as QRgb, so the image needs four bytes per pixel, as
// Format_RGB32 has.
void fillSaturationBrightness(QImage& image, double hue)
{
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0)
        return;
    // The pure hue's channels, as Qt's HSV model has them; each pixel is v x (1 - s x (1 - pure)).
    const double h6 = wrapHue(hue) / 60.0;
    // A tiny negative hue wraps to exactly 360.0 after rounding, giving h6 = 6; the clamp puts it
    // in sector 5 with f = 1, which is pure red, the same as hue 0.
    const int sector = std::min(int(h6), 5);
    const double f = h6 - sector;
    // For example hue 90 gives h6 = 1.5, sector 1 and f = 0.5, so pure is (0.5, 1, 0).
    double pure[3];
    switch (sector) {
    case 0:
        pure[0] = 1, pure[1] = f, pure[2] = 0;
        break;
    case 1:
        pure[0] = 1 - f, pure[1] = 1, pure[2] = 0;
        break;
    case 2:
        pure[0] = 0, pure[1] = 1, pure[2] = f;
        break;
    case 3:
        pure[0] = 0, pure[1] = 1 - f, pure[2] = 1;
        break;
    case 4:
        pure[0] = f, pure[1] = 0, pure[2] = 1;
        break;
    default:
        pure[0] = 1, pure[1] = 0, pure[2] = 1 - f;
        break;
    }
    // Each column's channels at full brightness are computed once and shared by all rows; the
    // max(w - 1, 1) divisor makes the last column exactly s = 1 and keeps a one-pixel-wide image
    // from dividing by zero.
    std::vector<float> columns(size_t(w) * 3);
    const double columnScale = 1.0 / std::max(w - 1, 1);
    for (int j = 0; j < w; ++j) {
        const double s = j * columnScale;
        for (int c = 0; c < 3; ++c)
            columns[size_t(j) * 3 + c] = float(255.0 * (1.0 - s * (1.0 - pure[c])));
    }
    const double rowScale = 1.0 / std::max(h - 1, 1);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const float* k = columns.data();
    // Rows are handed out in ranges by core::parallelRows; each range writes only rows begin to
    // end - 1, reading the shared column table.
    core::parallelRows(h, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const float v = float(1.0 - i * rowScale);
            auto* row = reinterpret_cast<QRgb*>(bits + i * stride);
            for (int j = 0; j < w; ++j) {
                const float* kc = k + 3 * j;
                // An opaque 0xAARRGGBB pixel; adding 0.5 before truncating rounds each channel to
                // the nearest integer.
                row[j] = 0xff000000u | (uint(v * kc[0] + 0.5f) << 16) | (uint(v * kc[1] + 0.5f) << 8) |
                         uint(v * kc[2] + 0.5f);
            }
        }
    });
}

// --- ColorPicker ---

ColorPicker::ColorPicker(QWidget* parent) : QWidget(parent), m_recent(qv::ui::recentColors().mid(0, recentColorLimit))
{
    // The single-shot timer closes an edit made with the arrow keys once they have rested for
    // kEditTimeoutMs; restartFinishTimer re-arms it on each step.
    m_finishTimer = new QTimer(this);
    m_finishTimer->setSingleShot(true);
    m_finishTimer->setInterval(kEditTimeoutMs);
    connect(m_finishTimer, &QTimer::timeout, this, &ColorPicker::finishEditing);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(6);

    m_square = new Square(this);
    m_hueStrip = new Strip(this, false);
    m_alphaStrip = new Strip(this, true);
    // The opacity strip, label and field stay hidden until setAlphaEnabled(true).
    m_alphaStrip->hide();
    box->addWidget(m_square);
    box->addWidget(m_hueStrip);
    box->addWidget(m_alphaStrip);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(4);
    m_preview = new Preview(this);
    tools->addWidget(m_preview);
    m_eyedropper = new QToolButton(this);
    m_eyedropper->setIcon(Theme::icon(QStringLiteral("eyedropper")));
    m_eyedropper->setIconSize(QSize(16, 16));
    m_eyedropper->setCheckable(true);
    m_eyedropper->setToolTip(tr("Pick a colour from anywhere on the screen (Esc cancels)"));
    m_eyedropper->setAccessibleName(tr("Eyedropper"));
    // startSampling and stopSampling set the button's checked state under a signal blocker, so
    // this handler is not re-entered.
    connect(m_eyedropper, &QToolButton::toggled, this, [this](bool on) { on ? startSampling() : stopSampling(); });
    tools->addWidget(m_eyedropper);
    m_noneButton = new QToolButton(this);
    m_noneButton->setText(tr("None"));
    m_noneButton->setToolTip(tr("No colour"));
    m_noneButton->hide();
    // None is a discrete pick: it closes any running edit, applies the invalid colour and closes
    // again; applyColor ignores it unless none is allowed.
    connect(m_noneButton, &QToolButton::clicked, this, [this] { applyDiscrete(QColor()); });
    tools->addWidget(m_noneButton);
    tools->addStretch(1);
    m_hexBox = new QLineEdit(this);
    m_hexBox->setFixedWidth(84);
    // Nine characters fit the # and eight digits.
    m_hexBox->setMaxLength(9);
    m_hexBox->setAccessibleName(tr("Hex colour"));
    m_hexBox->setToolTip(tr("Hex colour, for example #1FB8A6"));
    connect(m_hexBox, &QLineEdit::editingFinished, this, &ColorPicker::hexEdited);
    tools->addWidget(m_hexBox);
    box->addLayout(tools);

    auto* fieldsRow = new QWidget(this);
    fieldsRow->setProperty("hotTextRow", true);
    buildFields(fieldsRow);
    box->addWidget(fieldsRow);

    m_recentRow = new RecentRow(this);
    box->addWidget(m_recentRow);

    setTabOrder(m_square, m_hueStrip);
    setTabOrder(m_hueStrip, m_alphaStrip);
    // Focus given to the picker goes to the square.
    setFocusProxy(m_square);
    Theme::updateOnChange(this);
    // Fills the fields and hex box from the initial state.
    refresh();
}

ColorPicker::~ColorPicker()
{
    // A picker that goes while sampling must not leave the desktop's mouse and keyboard captured.
    if (m_sampling) {
        releaseMouse();
        releaseKeyboard();
    }
    // The inner widgets outlive this part of the picker: their ends (on the hide of a picker that is a window)
    // must not call back into it.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

// The grid's column 8 is past every field, so its stretch takes the spare width and keeps the
// fields packed to the left.
void ColorPicker::buildFields(QWidget* row)
{
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(8, 1);
    for (const FieldRow& entry : kFieldRows) {
        auto* label = new QLabel(tr(entry.shortName), row);
        label->setProperty("dim", true);
        auto* field = new ScrubValue(row);
        field->setRange(0, entry.maximum);
        field->setDecimals(0);
        field->setSuffix(QString::fromUtf8(entry.suffix));
        field->setAccessibleName(tr(entry.accessibleName));
        field->setMinimumWidth(34);
        if (entry.field == Hue)
            field->setWrapping(true);
        grid->addWidget(label, entry.row, 2 * entry.column);
        grid->addWidget(field, entry.row, 2 * entry.column + 1);
        const Field which = entry.field;
        // The lambda carries which field changed, so one handler serves all seven.
        connect(field, &ScrubValue::valueChanged, this, [this, which](double value) { fieldEdited(which, value); });
        // Finishing a field's edit also ends the picker's edit, so one scrub is one edit.
        connect(field, &HotText::editingFinished, this, &ColorPicker::finishEditing);
        m_fields[which] = field;
        // The alpha label is kept so setAlphaEnabled can show it with its field.
        if (which == Alpha) {
            m_alphaLabel = label;
            label->hide();
            field->hide();
        }
    }
}

// Builds the colour from the HSV state through Qt's float conversion and rounds each channel;
// alpha is 255 unless opacity is enabled. For example hue 0, saturation 1, brightness 0.5 gives
// (128, 0, 0).
QColor ColorPicker::color() const
{
    if (m_none)
        return QColor();
    const QColor rgb =
        QColor::fromHsvF(float(wrapHue(m_hue) / 360.0), float(m_saturation), float(m_brightness), 1.0f).toRgb();
    const int alpha = m_alphaEnabled ? int(std::lround(m_alpha * 255.0)) : 255;
    return QColor(int(std::lround(rgb.redF() * 255.0)), int(std::lround(rgb.greenF() * 255.0)),
                  int(std::lround(rgb.blueF() * 255.0)), alpha);
}

void ColorPicker::takeState(const QColor& color)
{
    float h = -1, s = 0, v = 0, a = 1;
    color.getHsvF(&h, &s, &v, &a);
    // Greys and black define no hue, black no saturation either: the square keeps what it showed.
    if (h >= 0 && s > 0)
        m_hue = h * 360.0;
    if (v > 0)
        m_saturation = s;
    // For example loading black keeps the old hue and saturation and sets only brightness 0, so
    // the square's marker drops to the bottom of the same column.
    m_brightness = v;
    // With opacity off the alpha is forced to 1, so a translucent colour loads as opaque.
    m_alpha = m_alphaEnabled ? a : 1.0;
    m_none = false;
}

// Sets the state without opening an edit or emitting anything. A colour equal to the current one,
// ignoring alpha when opacity is off, keeps the HSV state, so a grey set back does not lose the
// hue. An invalid colour shows as none here whatever setNoneAllowed says.
void ColorPicker::setColor(const QColor& color)
{
    if (color.isValid()) {
        QColor compared = color;
        if (!m_alphaEnabled)
            compared.setAlpha(255);
        if (m_none || compared.rgba() != this->color().rgba())
            takeState(color);
    } else {
        m_none = true;
    }
    refresh();
}

void ColorPicker::setAlphaEnabled(bool enabled)
{
    // Turning opacity off resets alpha to opaque, so color() and the fields report 255 and 100%.
    m_alphaEnabled = enabled;
    if (!enabled)
        m_alpha = 1;
    m_alphaStrip->setVisible(enabled);
    m_alphaLabel->setVisible(enabled);
    m_fields[Alpha]->setVisible(enabled);
    refresh();
}

void ColorPicker::setNoneAllowed(bool allowed)
{
    m_noneAllowed = allowed;
    m_noneButton->setVisible(allowed);
    // Disallowing none brings back the last HSV state the picker held.
    if (!allowed && m_none)
        m_none = false;
    refresh();
}

void ColorPicker::setPreviousColor(const QColor& color)
{
    m_previousColor = color;
    m_preview->update();
}

void ColorPicker::setRecentColors(const QList<QColor>& colors)
{
    m_recent = colors.mid(0, recentColorLimit);
    m_recentRow->update();
}

// Emits editingStarted only on the first change of an edit; later changes pass through until
// finishEditing.
void ColorPicker::openEdit()
{
    if (m_editing)
        return;
    m_editing = true;
    emit editingStarted();
}

void ColorPicker::setHsva(double h, double s, double v, double a)
{
    // Every component is clamped; alpha is 1 whenever opacity is off.
    h = std::clamp(h, 0.0, 360.0);
    s = std::clamp(s, 0.0, 1.0);
    v = std::clamp(v, 0.0, 1.0);
    a = m_alphaEnabled ? std::clamp(a, 0.0, 1.0) : 1.0;
    // Returns without opening an edit only when a colour is showing and nothing changed; from none
    // the new values are always taken, so a drag on the veiled square brings a colour back.
    if (!m_none && h == m_hue && s == m_saturation && v == m_brightness && a == m_alpha)
        return;
    openEdit();
    m_hue = h;
    m_saturation = s;
    m_brightness = v;
    m_alpha = a;
    m_none = false;
    refresh();
    emit colorChanged(color());
}

// Applies a colour as user input does: opens an edit, loads it through takeState and emits. An
// equal colour, compared without alpha when opacity is off, is ignored; an invalid colour becomes
// none only when allowed and not already none.
void ColorPicker::applyColor(const QColor& color)
{
    if (color.isValid()) {
        QColor compared = color;
        if (!m_alphaEnabled)
            compared.setAlpha(255);
        if (!m_none && compared.rgba() == this->color().rgba())
            return;
        openEdit();
        takeState(color);
        refresh();
        emit colorChanged(this->color());
        return;
    }
    if (!m_noneAllowed || m_none)
        return;
    openEdit();
    m_none = true;
    refresh();
    emit colorChanged(QColor());
}

void ColorPicker::finishEditing()
{
    // The timer stops first so a pending timeout cannot end a later edit; editingFinished goes out
    // only while an edit is open.
    m_finishTimer->stop();
    if (!m_editing)
        return;
    m_editing = false;
    emit editingFinished();
}

void ColorPicker::applyDiscrete(const QColor& color)
{
    // Closing before and after makes the pick an edit of its own, apart from any drag or key edit
    // in progress.
    finishEditing();
    applyColor(color);
    finishEditing();
}

void ColorPicker::restartFinishTimer()
{
    // Only re-arms while an edit is open, so a key that changed nothing starts no timer.
    if (m_editing)
        m_finishTimer->start();
}

void ColorPicker::fieldEdited(Field field, double value)
{
    // refresh writes the fields under m_updating; their valueChanged must not feed back into the
    // state.
    if (m_updating)
        return;
    switch (field) {
    case Hue:
        setHsva(value, m_saturation, m_brightness, m_alpha);
        return;
    case Saturation:
        // The fields show percent while the state holds 0 to 1.
        setHsva(m_hue, value / 100.0, m_brightness, m_alpha);
        return;
    case Brightness:
        setHsva(m_hue, m_saturation, value / 100.0, m_alpha);
        return;
    case Alpha:
        setHsva(m_hue, m_saturation, m_brightness, value / 100.0);
        return;
    case Red:
    case Green:
    case Blue: {
        // From none a channel edit starts from black; the alpha from state keeps the current
        // opacity in both cases.
        QColor c = m_none ? QColor(0, 0, 0) : color();
        c.setAlpha(int(std::lround(m_alpha * 255.0)));
        // The field value is rounded and held to a channel's 0 to 255.
        const int channel = std::clamp(int(std::lround(value)), 0, 255);
        if (field == Red)
            c.setRed(channel);
        else if (field == Green)
            c.setGreen(channel);
        else
            c.setBlue(channel);
        // RGB edits go through applyColor, which derives the hue again; a grey keeps the hue it
        // had through takeState.
        applyColor(c);
        return;
    }
    }
}

void ColorPicker::hexEdited()
{
    // editingFinished also fires on focus loss; isModified tells typed text from text refresh
    // wrote, so leaving an untouched box applies nothing.
    if (m_updating)
        return;
    const QString text = m_hexBox->text();
    QColor c = parseHexColor(text);
    if (c.isValid() && m_hexBox->isModified()) {
        QString digits = text.trimmed();
        if (digits.startsWith(QLatin1Char('#')))
            digits.remove(0, 1);
        // Short forms never carry the opacity, so typing a colour keeps it.
        if (!m_alphaEnabled)
            c.setAlpha(255);
        else if (digits.size() <= 6)
            c.setAlpha(int(std::lround(m_alpha * 255.0)));
        // For example with opacity on at 50%, typing #FF0000 applies (255, 0, 0, 128).
        applyDiscrete(c);
    }
    // Rewrites the box from the state, which also replaces text that did not parse.
    refresh();
}

void ColorPicker::refresh()
{
    // Guards against running before the child widgets exist.
    if (!m_square)
        return;
    m_updating = true;
    const QColor c = color();
    if (c.isValid()) {
        m_fields[Red]->setValue(c.red());
        m_fields[Green]->setValue(c.green());
        m_fields[Blue]->setValue(c.blue());
        m_fields[Hue]->setValue(wrapHue(m_hue));
        m_fields[Saturation]->setValue(m_saturation * 100.0);
        m_fields[Brightness]->setValue(m_brightness * 100.0);
        m_fields[Alpha]->setValue(m_alpha * 100.0);
        // The text is #RRGGBB in capitals, with the alpha pair added only when opacity is on and
        // the colour is translucent; alpha 128 adds 80.
        QString name = c.name(QColor::HexRgb).toUpper();
        if (m_alphaEnabled && c.alpha() < 255)
            name += QStringLiteral("%1").arg(c.alpha(), 2, 16, QLatin1Char('0')).toUpper();
        m_hexBox->setText(name);
        m_hexBox->setPlaceholderText(QString());
    } else {
        m_hexBox->clear();
        m_hexBox->setPlaceholderText(tr("None"));
    }
    // Clearing the modified flag lets hexEdited ignore the text written here.
    m_hexBox->setModified(false);
    m_updating = false;
    m_square->update();
    m_hueStrip->update();
    m_alphaStrip->update();
    m_preview->update();
}

// Closes the current edit, then grabs mouse and keyboard so the next click anywhere comes to this
// widget; mouse tracking delivers moves with no button pressed, for the live preview.
void ColorPicker::startSampling()
{
    if (m_sampling)
        return;
    finishEditing();
    m_sampling = true;
    m_sampleColor = QColor();
    {
        const QSignalBlocker blocker(m_eyedropper);
        m_eyedropper->setChecked(true);
    }
    setMouseTracking(true);
    grabMouse(Qt::CrossCursor);
    grabKeyboard();
    emit samplingChanged(true);
}

void ColorPicker::stopSampling()
{
    if (!m_sampling)
        return;
    m_sampling = false;
    m_sampleColor = QColor();
    releaseMouse();
    releaseKeyboard();
    setMouseTracking(false);
    {
        const QSignalBlocker blocker(m_eyedropper);
        m_eyedropper->setChecked(false);
    }
    // Our grab replaced the popup's own; without it a click outside would no longer close the popup.
    QWidget* top = window();
    // Only a visible popup window gets its grabs back.
    if (top->isVisible() && top->windowType() == Qt::Popup && top->windowHandle()) {
        top->windowHandle()->setMouseGrabEnabled(true);
        top->windowHandle()->setKeyboardGrabEnabled(true);
    }
    m_preview->update();
    emit samplingChanged(false);
}

// While sampling, a left click reads the pixel under the cursor and applies it as one discrete
// edit; any other button cancels. Sampling stops before applying, so the grabs are released even
// when the read fails.
void ColorPicker::mousePressEvent(QMouseEvent* event)
{
    if (!m_sampling) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (event->button() != Qt::LeftButton) {
        stopSampling();
        return;
    }
    QColor sample = sampleScreen(event->globalPosition().toPoint());
    stopSampling();
    if (!sample.isValid())
        return;
    // The sampled colour takes the picker's current opacity.
    sample.setAlphaF(float(m_alpha));
    applyDiscrete(sample);
}

void ColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_sampling) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Each move reads the pixel again for the preview only; nothing is applied before the click.
    m_sampleColor = sampleScreen(event->globalPosition().toPoint());
    m_preview->update();
    event->accept();
}

void ColorPicker::keyPressEvent(QKeyEvent* event)
{
    if (!m_sampling) {
        QWidget::keyPressEvent(event);
        return;
    }
    // While sampling every key is swallowed, and only Escape stops it.
    if (event->key() == Qt::Key_Escape)
        stopSampling();
    event->accept();
}

void ColorPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The panel fill sits behind all child widgets.
    painter.fillRect(rect(), Theme::color(Theme::panel));
}

// --- ColorDragArea ---

ColorDragArea::ColorDragArea(ColorPicker* picker) : QWidget(picker), m_picker(picker) {}

bool ColorDragArea::event(QEvent* event)
{
    // No release will come: the drag keeps what it changed as one edit.
    if (m_dragging && losesPointer(event, this)) {
        m_dragging = false;
        m_picker->finishEditing();
    }
    return QWidget::event(event);
}

// A press closes any earlier edit, so the drag starts its own; the first applyPosition opens it.
void ColorDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_picker->finishEditing();
    m_dragging = true;
    applyPosition(event->position());
}

void ColorDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with no drag of its own, such as after the pointer was lost, is ignored.
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_picker->finishEditing();
}

void ColorDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        applyPosition(event->position());
}

void ColorDragArea::focusInEvent(QFocusEvent*)
{
    // Repaints so the frame follows focus.
    update();
}

void ColorDragArea::focusOutEvent(QFocusEvent*)
{
    update();
}

// --- Square ---

ColorPicker::Square::Square(ColorPicker* picker) : ColorDragArea(picker)
{
    setMinimumSize(200, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setAccessibleName(ColorPicker::tr("Saturation and brightness"));
    Theme::updateOnChange(this);
}

ColorPicker::Square::~Square() = default;

QSize ColorPicker::Square::sizeHint() const
{
    return QSize(216, 128);
}

void ColorPicker::Square::applyPosition(const QPointF& position)
{
    // The one-pixel frame is left out: x = 1 maps to saturation 0, x = width - 1 to 1, and y = 1
    // to brightness 1. For a 216-pixel square, x = 108 gives s = 107 / 214 = 0.5.
    const double s = (position.x() - 1) / std::max(width() - 2, 1);
    const double v = 1 - (position.y() - 1) / std::max(height() - 2, 1);
    m_picker->setHsva(m_picker->m_hue, std::clamp(s, 0.0, 1.0), std::clamp(v, 0.0, 1.0), m_picker->m_alpha);
}

void ColorPicker::Square::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys step by 0.01, or 0.1 with Shift; the steps form one edit that the finish timer
    // closes.
    const double step = stepSize(event, 0.01, 0.1);
    double s = m_picker->m_saturation;
    double v = m_picker->m_brightness;
    switch (event->key()) {
    case Qt::Key_Left:
        s -= step;
        break;
    case Qt::Key_Right:
        s += step;
        break;
    case Qt::Key_Up:
        v += step;
        break;
    case Qt::Key_Down:
        v -= step;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    m_picker->setHsva(m_picker->m_hue, std::clamp(s, 0.0, 1.0), std::clamp(v, 0.0, 1.0), m_picker->m_alpha);
    m_picker->restartFinishTimer();
    event->accept();
}

void ColorPicker::Square::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(std::max(1, int(std::lround(width() * ratio))), std::max(1, int(std::lround(height() * ratio))));
    const double hue = wrapHue(m_picker->m_hue);
    // The gradient image is rebuilt only when its device-pixel size or the hue changes;
    // saturation, brightness and alpha only move the marker. m_imageBuilds counts the rebuilds.
    if (m_image.size() != pixels || m_imageHue != hue) {
        if (m_image.size() != pixels)
            m_image = QImage(pixels, QImage::Format_RGB32);
        m_image.setDevicePixelRatio(ratio);
        fillSaturationBrightness(m_image, hue);
        m_imageHue = hue;
        ++m_imageBuilds;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_image);
    // None veils the gradient and draws no marker.
    if (m_picker->m_none) {
        QColor veil = Theme::color(Theme::panel);
        veil.setAlpha(150);
        painter.fillRect(rect(), veil);
    } else {
        painter.save();
        painter.setClipRect(rect());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // The marker centre inverts applyPosition's mapping, frame pixel included.
        const QPointF centre((width() - 2) * m_picker->m_saturation + 1,
                             (height() - 2) * (1 - m_picker->m_brightness) + 1);
        // A dark ring under a light ring keeps the marker visible over both light and dark parts
        // of the gradient.
        painter.setPen(QPen(markerShadow(), 1));
        painter.drawEllipse(centre, 5.5, 5.5);
        painter.setPen(QPen(markerLight(), 1.5));
        painter.drawEllipse(centre, 4.5, 4.5);
        painter.restore();
    }
    paintFrame(painter, this);
}

// --- Strip ---

ColorPicker::Strip::Strip(ColorPicker* picker, bool alpha) : ColorDragArea(picker), m_alpha(alpha)
{
    // The same widget serves as the opacity strip when alpha is true and as the hue strip
    // otherwise.
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(alpha ? ColorPicker::tr("Opacity") : ColorPicker::tr("Hue"));
    Theme::updateOnChange(this);
}

ColorPicker::Strip::~Strip() = default;

QSize ColorPicker::Strip::sizeHint() const
{
    return QSize(216, 14);
}

void ColorPicker::Strip::applyValue(double t)
{
    ColorPicker* p = m_picker;
    if (m_alpha)
        p->setHsva(p->m_hue, p->m_saturation, p->m_brightness, t);
    else
        p->setHsva(t, p->m_saturation, p->m_brightness, p->m_alpha);
}

void ColorPicker::Strip::applyPosition(const QPointF& position)
{
    // The same frame-excluded mapping as the square; the hue strip scales t to 0 to 360 degrees.
    const double t = std::clamp((position.x() - 1) / std::max(width() - 2, 1), 0.0, 1.0);
    applyValue(m_alpha ? t : 360.0 * t);
}

void ColorPicker::Strip::keyPressEvent(QKeyEvent* event)
{
    int direction = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        direction = -1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        direction = 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (m_alpha)
        applyValue(std::clamp(m_picker->m_alpha + direction * stepSize(event, 0.01, 0.1), 0.0, 1.0));
    else
        applyValue(std::clamp(m_picker->m_hue + direction * stepSize(event, 1, 10), 0.0, 360.0));
    m_picker->restartFinishTimer();
    event->accept();
}

void ColorPicker::Strip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient gradient(inner.topLeft(), inner.topRight());
    const ColorPicker* p = m_picker;
    if (m_alpha) {
        // A gradient from clear to opaque over the checkerboard shows the current colour at each
        // opacity.
        paintCheckerboard(&painter, inner, 4);
        QColor opaque =
            QColor::fromHsvF(float(wrapHue(p->m_hue) / 360.0), float(p->m_saturation), float(p->m_brightness), 1.0f);
        QColor clear = opaque;
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, opaque);
    } else {
        // Stops every 60 degrees, the last one red again, give the full hue cycle.
        for (int k = 0; k <= 6; ++k)
            gradient.setColorAt(k / 6.0, QColor::fromHsvF(k == 6 ? 0.0f : float(k / 6.0), 1.0f, 1.0f));
    }
    painter.fillRect(inner, gradient);
    paintFrame(painter, this);
    // None draws no marker.
    if (p->m_none)
        return;
    const double t = m_alpha ? p->m_alpha : p->m_hue / 360.0;
    // The marker follows applyPosition's mapping, rounded to a whole pixel: a 3-pixel light bar
    // inside a 5-pixel dark one.
    const int x = int(std::lround((width() - 2) * t + 1));
    painter.fillRect(QRect(x - 2, 0, 5, height()), markerShadow());
    painter.fillRect(QRect(x - 1, 1, 3, height() - 2), markerLight());
}

// --- Preview ---

ColorPicker::Preview::Preview(ColorPicker* picker) : QWidget(picker), m_picker(picker)
{
    setFixedSize(52, 22);
    setToolTip(ColorPicker::tr("New colour and the colour before. Click the right half to go back to it."));
    Theme::updateOnChange(this);
}

void ColorPicker::Preview::mousePressEvent(QMouseEvent* event)
{
    // Only a left click on the right half acts: it restores the previous colour as one discrete
    // edit.
    if (event->button() == Qt::LeftButton && event->position().x() >= width() * 0.5)
        m_picker->applyDiscrete(m_picker->m_previousColor);
}

void ColorPicker::Preview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int half = width() / 2;
    // While sampling, the left half shows the pixel under the cursor; the halves overlap by one
    // pixel so their borders share a line.
    const bool showSample = m_picker->m_sampling && m_picker->m_sampleColor.isValid();
    paintColorSwatch(&painter, QRectF(0, 0, half + 1, height()),
                     showSample ? m_picker->m_sampleColor : m_picker->color(), true);
    paintColorSwatch(&painter, QRectF(half, 0, width() - half, height()), m_picker->m_previousColor, true);
}

// --- RecentRow ---

ColorPicker::RecentRow::RecentRow(ColorPicker* picker) : QWidget(picker), m_picker(picker)
{
    setFixedHeight(18);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(ColorPicker::tr("Recent colours"));
    Theme::updateOnChange(this);
}

QRect ColorPicker::RecentRow::swatchRect(int index)
{
    // Swatches are 16 pixels with 4-pixel gaps; index 2 starts at x = 41.
    return QRect(20 * index + 1, 1, 16, 16);
}

void ColorPicker::RecentRow::clampFocusIndex()
{
    // Keeps the focus index on an existing swatch, or 0 when the list is empty.
    m_focusIndex = std::clamp(m_focusIndex, 0, std::max(int(m_picker->m_recent.size()) - 1, 0));
}

void ColorPicker::RecentRow::pick(int index)
{
    if (index < 0 || index >= m_picker->m_recent.size())
        return;
    m_focusIndex = index;
    QColor c = m_picker->m_recent[index];
    // With opacity off, recent colours are applied opaque.
    if (!m_picker->m_alphaEnabled)
        c.setAlpha(255);
    update();
    m_picker->applyDiscrete(c);
}

void ColorPicker::RecentRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    for (int i = 0; i < m_picker->m_recent.size(); ++i) {
        // Each hit area widens its swatch by 2 pixels sideways and 1 up and down, closing the gaps
        // between swatches.
        if (swatchRect(i).adjusted(-2, -1, 2, 1).contains(position)) {
            pick(i);
            return;
        }
    }
}

void ColorPicker::RecentRow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        // Space picks the focused swatch; pick ignores an index outside the list, as when it is
        // empty.
        pick(m_focusIndex);
        break;
    case Qt::Key_Left:
        --m_focusIndex;
        clampFocusIndex();
        update();
        break;
    case Qt::Key_Right:
        ++m_focusIndex;
        clampFocusIndex();
        update();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ColorPicker::RecentRow::focusInEvent(QFocusEvent*)
{
    clampFocusIndex();
    update();
}

void ColorPicker::RecentRow::focusOutEvent(QFocusEvent*)
{
    update();
}

void ColorPicker::RecentRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QList<QColor>& colors = m_picker->m_recent;
    if (colors.isEmpty()) {
        painter.setFont(Theme::smallFont());
        painter.setPen(Theme::color(Theme::textDisabled));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, ColorPicker::tr("Colours you pick appear here"));
        return;
    }
    for (int i = 0; i < colors.size(); ++i)
        paintColorSwatch(&painter, swatchRect(i), colors[i], true);
    // The focus frame sits one pixel outside the focused swatch.
    if (hasFocus())
        paintFocusFrame(&painter, swatchRect(m_focusIndex).adjusted(-1, -1, 1, 1));
}

} // namespace qv::ui
