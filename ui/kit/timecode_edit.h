// TimecodeEdit: the hot-text time field, snapped to frame starts and shown as timecode or as a frame number; also
// the one formatter and parser of typed times.
#pragma once

#include "model/frame_rate.h"
#include "ui/kit/hot_text.h"

#include <limits>

namespace qv::ui {

class TimecodeEdit : public HotText
{
    Q_OBJECT

public:
    enum Display { Timecode, Frames };
    Q_ENUM(Display)

    explicit TimecodeEdit(QWidget* parent = nullptr);

    double time() const { return m_time; }
    // Snapped to a frame start within the range; emits nothing.
    void setTime(double seconds);
    model::FrameRate frameRate() const { return m_rate; }
    // Ignored for a numerator or denominator below 1.
    void setFrameRate(model::FrameRate rate);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setRange(double a, double b);
    double displayOffset() const { return m_offset; }
    void setDisplayOffset(double seconds);
    Display display() const { return m_display; }
    void setDisplay(Display display);

    // Timecode H:MM:SS:FF of seconds + offset, or the frame number zero-filled to five digits ("-00042").
    static QString formatTime(double seconds, model::FrameRate rate, bool frames, double offset);
    // Typed time to seconds: timecode, digit runs, frame numbers, "+=", "-=" and "+" relative to current. Absolute
    // entries are displayed times, so the offset is taken off. False (and *seconds untouched) when rejected.
    static bool parseTime(const QString& text, model::FrameRate rate, Display display, double current, double offset,
                          double* seconds);

    QString displayText() const override;
    bool applyEditText(const QString& text) override;

signals:
    void timeChanged(double time);
    void displayChanged(qv::ui::TimecodeEdit::Display display);

protected:
    void beginScrub() override;
    void scrub(double deltaPixels, Qt::KeyboardModifiers modifiers) override;
    void step(int steps, Qt::KeyboardModifiers modifiers) override;
    bool modifiedClick(Qt::KeyboardModifiers modifiers) override;

    // Clamped to the range and snapped to the start of its frame, never before the minimum; the current time for a
    // non-finite t.
    double normalizeTime(double t) const;

private:
    double frameIndex(double t) const;
    double frameStart(double frame) const;
    void commitTime(double t);

    double m_time = 0;
    model::FrameRate m_rate;
    double m_minimum = 0;
    double m_maximum = std::numeric_limits<double>::infinity();
    double m_offset = 0;
    Display m_display = Timecode;
    double m_scrubFrame = 0;
};

} // namespace qv::ui
