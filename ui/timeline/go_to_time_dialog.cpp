#include "ui/timeline/go_to_time_dialog.h"

#include "ui/kit/timecode_edit.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace qv::ui {

GoToTimeDialog::GoToTimeDialog(double current, model::FrameRate rate, double maximum, bool timecode, double offset,
                               QWidget* parent)
    : TimelineDialog(tr("Go to Time"), parent), m_current(current), m_rate(rate), m_maximum(maximum), m_offset(offset),
      m_timecode(timecode)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_shownText = TimecodeEdit::formatTime(current, rate, !timecode, offset);
    m_edit = new QLineEdit(m_shownText, this);
    m_edit->setMinimumWidth(160);
    form->addRow(tr("Time:"), m_edit);

    auto* hint = new QLabel(
        timecode ? tr("Timecode, or +N / -N frames from the current time") : tr("Frame number, or +N / -N"), this);
    hint->setEnabled(false);
    form->addRow(QString(), hint);

    addOkCancel(this, layout);
    m_edit->selectAll();
    m_edit->setFocus(Qt::OtherFocusReason);
}

double GoToTimeDialog::time() const
{
    // The hint offers "-N" as a step back, while the shared parser reads a lone leading minus as the sign of an
    // absolute time (which would only clamp to 0 here); "-=" is the parser's step back. A doubled minus stays junk.
    if (m_edit->text() == m_shownText)
        return m_current;
    QString text = m_edit->text().trimmed();
    if (text.startsWith(u'-') && !text.startsWith(QStringLiteral("-=")) && !text.startsWith(QStringLiteral("--")))
        text.insert(1, u'=');
    double t = 0;
    if (!TimecodeEdit::parseTime(text, m_rate, m_timecode ? TimecodeEdit::Timecode : TimecodeEdit::Frames, m_current,
                                 m_offset, &t) ||
        std::isnan(t))
        return m_current;
    if (t > m_maximum)
        t = m_maximum;
    if (t < 0)
        t = 0;
    return t;
}

} // namespace qv::ui
