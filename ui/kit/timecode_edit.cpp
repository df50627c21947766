/*
 * Holds a time in seconds that stays on a frame start inside [minimum, maximum], and converts it
 * to and from text. The setters pass values through normalizeTime and refresh without emitting
 * anything. User actions (typed text through applyEditText, scrubbing and stepping) go through
 * commitTime, which emits timeChanged only when the time really changes. formatTime and parseTime
 * are static so other code can format and parse the same way. parseTime strips a relative prefix
 * and one minus sign, hands the rest to parseTimeBody, and takes the display offset off absolute
 * entries only.
 */
#include "ui/kit/timecode_edit.h"

#include "model/timecode.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// A millionth of a frame keeps times computed from frame numbers on their own frame.
constexpr double kFrameTolerance = 1e-6;
// Limit of the scrub accumulator in frames, far inside the qint64 range that std::llround must
// fit.
constexpr double kFrameBound = 1e15;

// Both parts at least 1; setFrameRate and parseTime refuse any other rate, and formatTime falls
// back to 1/1.
bool usable(model::FrameRate rate)
{
    return rate.numerator >= 1 && rate.denominator >= 1;
}

// Example at 24000/1001: frame 100 starts at 100 * 1001 / 24000 s, and multiplying back can give
// 99.9999999…; the tolerance lifts it to 100 before the floor.
double frameIndexAt(double t, model::FrameRate rate)
{
    return std::floor(t * rate.numerator / rate.denominator + kFrameTolerance);
}

// Only ASCII 0–9. An empty view also passes, so callers reject empty text first.
bool allDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Digits typed into a timecode field, grouped in pairs from the right: frames, seconds, minutes; the rest is hours.
QString groupDigits(QStringView digits)
{
    // Example: "12345" becomes "45", "23", "1" and is joined as "1:23:45"; "1234567" gives
    // "1:23:45:67", with everything left of the third pair as hours; "5" stays "5".
    QStringList fields;
    qsizetype end = digits.size();
    while (end > 0 && fields.size() < 3) {
        const qsizetype start = std::max<qsizetype>(0, end - 2);
        fields.prepend(digits.mid(start, end - start).toString());
        end = start;
    }
    if (end > 0)
        fields.prepend(digits.left(end).toString());
    return fields.join(QLatin1Char(':'));
}

// Reads the text after parseTime has removed its prefixes. In Frames display, a run of digits is a
// frame count: 48 at 24/1 gives 2.0 s. In Timecode display, digits are grouped into a timecode
// first.
bool parseTimeBody(QStringView text, model::FrameRate rate, TimecodeEdit::Display display, double* value)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    if (allDigits(text)) {
        if (display == TimecodeEdit::Frames) {
            bool ok = false;
            const qint64 frames = text.toLongLong(&ok, 10);
            // toLongLong fails for a count beyond qint64, and the text is then rejected.
            if (!ok)
                return false;
            *value = double(frames) * rate.denominator / rate.numerator;
            return true;
        }
        return model::parseTimecode(groupDigits(text), rate, value);
    }
    // A sign left here would be a second one, as in "--5" or "-+5", so it is rejected.
    if (text.startsWith(u'-') || text.startsWith(u'+'))
        return false;
    return model::parseTimecode(text.toString(), rate, value);
}

} // namespace

TimecodeEdit::TimecodeEdit(QWidget* parent) : HotText(parent)
{
    setAccessibleName(tr("Time"));
    setToolTip(tr("Drag to scrub, click to type a time, Ctrl-click to switch between timecode and frames"));
    refresh();
}

double TimecodeEdit::frameIndex(double t) const
{
    return frameIndexAt(t, m_rate);
}

double TimecodeEdit::frameStart(double frame) const
{
    return frame * m_rate.denominator / m_rate.numerator;
}

// Example at 1 fps with minimum 0.5: t = 0.7 floors to frame 0, whose start 0.0 lies before the
// minimum, so frame 1 at 1.0 s is returned. The 1e-9 stops a minimum that already sits on a frame
// start from being pushed on by rounding.
double TimecodeEdit::normalizeTime(double t) const
{
    if (!std::isfinite(t))
        return m_time;
    t = std::clamp(t, m_minimum, m_maximum);
    const double frame = frameIndex(t);
    double start = frameStart(frame);
    if (start < m_minimum - 1e-9)
        start = frameStart(frame + 1);
    return start;
}

// markEditingStarted runs only when the time differs, so a scrub that stays on one frame changes
// nothing.
void TimecodeEdit::commitTime(double t)
{
    if (t == m_time)
        return;
    markEditingStarted();
    m_time = t;
    refresh();
    emit timeChanged(t);
}

void TimecodeEdit::setTime(double seconds)
{
    const double t = normalizeTime(seconds);
    if (t == m_time)
        return;
    m_time = t;
    refresh();
}

void TimecodeEdit::setFrameRate(model::FrameRate rate)
{
    if (!usable(rate) || rate == m_rate)
        return;
    m_rate = rate;
    // The stored time is snapped again to the new rate's frame starts.
    m_time = normalizeTime(m_time);
    refresh();
}

// The ends may come in either order, and infinities are accepted. setTime clamps the current time
// to the new range and refreshes only if the time moved.
void TimecodeEdit::setRange(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return;
    m_minimum = std::min(a, b);
    m_maximum = std::max(a, b);
    setTime(m_time);
}

void TimecodeEdit::setDisplayOffset(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    m_offset = seconds;
    refresh();
}

void TimecodeEdit::setDisplay(Display display)
{
    if (display == m_display)
        return;
    m_display = display;
    refresh();
}

// Frames example at 24/1: seconds 1.75 plus offset 0 gives frame 42 and "00042"; frame −42 prints
// "-00042".
QString TimecodeEdit::formatTime(double seconds, model::FrameRate rate, bool frames, double offset)
{
    if (!frames)
        return model::formatTimecode(seconds, rate, offset);
    if (!usable(rate))
        rate = model::FrameRate{1, 1};
    // Clamped so that absurd times still print instead of overflowing the integer.
    const double n = std::clamp(frameIndexAt(seconds + offset, rate), -9.0e18, 9.0e18);
    // A NaN time prints as frame 0.
    const qint64 count = std::isnan(n) ? 0 : qint64(n);
    return QStringLiteral("%1%2")
        .arg(count < 0 ? QStringLiteral("-") : QString())
        .arg(count < 0 ? -count : count, 5, 10, QLatin1Char('0'));
}

// Example at 24/1 in Frames display with current 10: "-=48" gives 8, "+48" gives 12, and an
// absolute "48" with offset 3600 gives 2 − 3600 = −3598. Relative entries skip the offset because
// it cancels out in a difference.
bool TimecodeEdit::parseTime(const QString& text, model::FrameRate rate, Display display, double current, double offset,
                             double* seconds)
{
    if (!seconds || !usable(rate))
        return false;
    QStringView body = QStringView(text).trimmed();
    if (body.isEmpty())
        return false;
    int sign = 0;
    // "+=" is tested before "+"; otherwise "+=48" would leave the body "=48".
    if (body.startsWith(u"+=")) {
        sign = 1;
        body = body.mid(2);
    } else if (body.startsWith(u"-=")) {
        sign = -1;
        body = body.mid(2);
    } else if (body.startsWith(u'+')) {
        sign = 1;
        body = body.mid(1);
    }
    bool negative = false;
    // The minus is read even after a relative prefix, so "+=-48" steps backwards.
    if (body.startsWith(u'-')) {
        negative = true;
        body = body.mid(1);
    }
    double value = 0;
    if (!parseTimeBody(body, rate, display, &value))
        return false;
    if (negative)
        value = -value;
    *seconds = sign != 0 ? current + sign * value : value - offset;
    return true;
}

QString TimecodeEdit::displayText() const
{
    return formatTime(m_time, m_rate, m_display == Frames, m_offset);
}

// Typed text is read against the current rate, display and offset, then clamped and snapped.
bool TimecodeEdit::applyEditText(const QString& text)
{
    double parsed = 0;
    if (!parseTime(text, m_rate, m_display, m_time, m_offset, &parsed))
        return false;
    // A thousandth of a frame, so a typed frame is not lost to rounding below its start.
    commitTime(normalizeTime(parsed + frameStart(0.001)));
    return true;
}

// The accumulator starts on the current frame and keeps the fractions that scrub adds.
void TimecodeEdit::beginScrub()
{
    m_scrubFrame = frameIndex(m_time);
}

// Frames per pixel are 0.5, 5 with Shift, and a tenth of either with Ctrl. At 0.5, ten pixels move
// five frames. The fraction stays in m_scrubFrame, so slow drags still move forward.
void TimecodeEdit::scrub(double deltaPixels, Qt::KeyboardModifiers modifiers)
{
    double speed = (modifiers & Qt::ShiftModifier) ? 5.0 : 0.5;
    if (modifiers & Qt::ControlModifier)
        speed *= 0.1;
    // Bounded either way, so the rounding to a whole frame below stays within 64 bits.
    const double lo = std::isfinite(m_minimum) ? std::max(-kFrameBound, frameIndex(m_minimum)) : -kFrameBound;
    const double hi = std::isfinite(m_maximum) ? std::min(kFrameBound, frameIndex(m_maximum)) : kFrameBound;
    m_scrubFrame = std::min(hi, std::max(lo, speed * deltaPixels + m_scrubFrame));
    commitTime(normalizeTime(frameStart(double(std::llround(m_scrubFrame)))));
}

// Shift makes each step ten frames; from frame 24, one step back at 1 fps lands on 23 s.
void TimecodeEdit::step(int steps, Qt::KeyboardModifiers modifiers)
{
    const int stride = (modifiers & Qt::ShiftModifier) ? 10 : 1;
    commitTime(normalizeTime(frameStart(frameIndex(m_time) + steps * stride)));
}

// Only Ctrl-clicks are taken; returning false leaves other clicks to HotText.
bool TimecodeEdit::modifiedClick(Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier))
        return false;
    m_display = m_display == Timecode ? Frames : Timecode;
    refresh();
    emit displayChanged(m_display);
    return true;
}

} // namespace qv::ui
