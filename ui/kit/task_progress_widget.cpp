/*
 * Shows background tasks in a status-bar style strip: a summary button, a bar and a cancel box,
 * plus a popup frame with one row per task. Tasks are kept in m_tasks by id, and m_order keeps the
 * order in which they were added. Each add or remove rebuilds every popup row, while progress
 * updates find a row's bar and detail label by object name and change them in place. updateSummary
 * runs after every change: it hides the whole widget when there are no tasks and shows a single
 * task's own state, or an average for several tasks.
 */
#include "ui/kit/task_progress_widget.h"

#include "ui/kit/elided_label.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qv::ui {

namespace {

// A small auto-raised close icon button, used for both the summary cancel and each row's cancel.
QToolButton* closeButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(Theme::icon(QStringLiteral("close")));
    button->setIconSize(QSize(12, 12));
    button->setAutoRaise(true);
    return button;
}

} // namespace

TaskProgressWidget::TaskProgressWidget(QWidget* parent) : QWidget(parent)
{
    m_summaryButton = new QToolButton(this);
    m_summaryButton->setIcon(Theme::icon(QStringLiteral("tasks")));
    m_summaryButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_summaryButton->setAutoRaise(true);
    m_summaryButton->setAccessibleName(tr("Background tasks"));
    connect(m_summaryButton, &QToolButton::clicked, this, &TaskProgressWidget::togglePopup);

    m_summaryBar = new QProgressBar(this);
    m_summaryBar->setTextVisible(false);
    m_summaryBar->setFixedSize(110, 8);

    m_summaryCancel = closeButton(this);
    m_summaryCancel->setToolTip(tr("Cancel this task"));
    m_summaryCancel->setAccessibleName(tr("Cancel task"));
    // The summary cancel acts only when exactly one task exists; with more, updateSummary hides it
    // and cancelling goes through the popup rows.
    connect(m_summaryCancel, &QToolButton::clicked, this, [this] {
        if (m_order.size() == 1)
            emit cancelRequested(m_order.first());
    });

    // A Qt::Popup window closes by itself on a click outside it, so togglePopup only needs to
    // handle opening and explicit closing.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_popupLayout = new QVBoxLayout(m_popup);
    m_popupLayout->setContentsMargins(8, 8, 8, 8);
    m_popupLayout->setSpacing(8);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    layout->addWidget(m_summaryButton);
    layout->addWidget(m_summaryBar);
    layout->addWidget(m_summaryCancel);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    updateSummary();
}

void TaskProgressWidget::addTask(const QString& id, const QString& title, bool cancellable)
{
    if (id.isEmpty())
        return;
    // Adding a known id again updates its title and cancellable flag but keeps its place in the
    // order.
    if (!m_tasks.contains(id))
        m_order.append(id);
    Task& task = m_tasks[id];
    task.title = title;
    task.cancellable = cancellable;
    rebuildPopup();
    updateSummary();
}

void TaskProgressWidget::setTaskProgress(const QString& id, double fraction, const QString& detail)
{
    const auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return;
    // NaN counts as unknown too.
    it->progress = !(fraction >= 0) ? -1.0 : std::min(fraction, 1.0);
    it->detail = detail;
    // The existing row is updated in place by object name, so progress ticks do not rebuild the
    // popup.
    if (auto* bar = m_popup->findChild<QProgressBar*>(QStringLiteral("bar:") + id))
        setBarFraction(bar, it->progress);
    if (auto* label = m_popup->findChild<QLabel*>(QStringLiteral("detail:") + id))
        label->setText(detail);
    updateSummary();
}

void TaskProgressWidget::removeTask(const QString& id)
{
    if (!m_tasks.remove(id))
        return;
    m_order.removeAll(id);
    rebuildPopup();
    updateSummary();
}

void TaskProgressWidget::setBarFraction(QProgressBar* bar, double fraction)
{
    if (!bar)
        return;
    if (!(fraction >= 0)) {
        // A 0..0 range puts QProgressBar into its busy animation for unknown progress.
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, 1000);
    // Fractions are mapped onto 0..1000, so 0.4567 becomes 457.
    bar->setValue(int(std::lround(fraction * 1000)));
}

void TaskProgressWidget::updateSummary()
{
    const int n = int(m_order.size());
    // The strip takes no space while no task exists, and any open popup is closed.
    setVisible(n > 0);
    if (n == 0) {
        m_popup->hide();
        return;
    }
    // %n picks the plural form of the translated text for the task count.
    const QString text = n == 1 ? m_tasks.value(m_order.first()).title : tr("%n tasks…", nullptr, n);
    // Eliding happens before the mnemonic escape, so the width is measured on the text as it will
    // appear.
    const QString elided = QFontMetrics(Theme::uiFont()).elidedText(text, Qt::ElideRight, 220);
    // Titles name files: no mnemonics on the button, and tooltips take them as plain text.
    m_summaryButton->setText(escapeMnemonics(elided));

    if (n == 1) {
        const Task& task = m_tasks[m_order.first()];
        setBarFraction(m_summaryBar, task.progress);
        m_summaryCancel->setVisible(task.cancellable);
        const QString tip = task.detail.isEmpty() ? task.title : QStringLiteral("%1 - %2").arg(task.title, task.detail);
        m_summaryButton->setToolTip(Qt::convertFromPlainText(tip));
        return;
    }
    // The mean is taken over all n tasks, and unknown ones count as 0. Tasks at 0.5, unknown and
    // 1.0 give 1.5 / 3 = 0.5. Only when every task is unknown does the summary bar switch to busy.
    double sum = 0;
    bool anyKnown = false;
    for (const Task& task : std::as_const(m_tasks)) {
        if (task.progress >= 0) {
            sum += task.progress;
            anyKnown = true;
        }
    }
    setBarFraction(m_summaryBar, anyKnown ? sum / n : -1.0);
    m_summaryCancel->setVisible(false);
    m_summaryButton->setToolTip(tr("Show all background tasks"));
}

QWidget* TaskProgressWidget::makeRow(const QString& id, const Task& task)
{
    auto* row = new QWidget(m_popup);
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);

    auto* first = new QHBoxLayout;
    first->addWidget(new ElidedLabel(task.title, row), 1);
    auto* detail = new QLabel(task.detail, row);
    detail->setTextFormat(Qt::PlainText);
    detail->setObjectName(QStringLiteral("detail:") + id);
    detail->setProperty("dim", true);
    first->addWidget(detail);
    lines->addLayout(first);

    auto* second = new QHBoxLayout;
    auto* bar = new QProgressBar(row);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setObjectName(QStringLiteral("bar:") + id);
    setBarFraction(bar, task.progress);
    second->addWidget(bar, 1);
    auto* cancel = closeButton(row);
    cancel->setObjectName(QStringLiteral("cancel:") + id);
    // The title is inserted as plain text and converted for the tooltip, so a title that looks
    // like markup is shown literally.
    const QString cancelText = tr("Cancel %1").arg(task.title);
    cancel->setToolTip(Qt::convertFromPlainText(cancelText));
    cancel->setAccessibleName(cancelText);
    cancel->setVisible(task.cancellable);
    // The id is captured by value, so the lambda still emits the right id after the row's task has
    // been removed.
    connect(cancel, &QToolButton::clicked, this, [this, id] { emit cancelRequested(id); });
    second->addWidget(cancel);
    lines->addLayout(second);
    return row;
}

void TaskProgressWidget::rebuildPopup()
{
    // Taking items at index 0 until none are left empties the layout. Spacing and other non-widget
    // items are deleted along with the row items.
    while (QLayoutItem* item = m_popupLayout->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // A click on the row's button may still be running.
            row->hide();
            // Detaching the old row from the popup at once means findChild can only find the new
            // bar and label, which reuse the same object names.
            row->setParent(nullptr);
            row->deleteLater();
        }
        delete item;
    }
    for (const QString& id : std::as_const(m_order))
        m_popupLayout->addWidget(makeRow(id, m_tasks[id]));
    // A visible popup resizes to its new rows; a hidden one is sized when togglePopup opens it.
    if (m_popup->isVisible())
        m_popup->adjustSize();
}

void TaskProgressWidget::togglePopup()
{
    if (m_popup->isVisible()) {
        m_popup->hide();
        return;
    }
    if (m_order.isEmpty())
        return;
    m_popup->setMinimumWidth(300);
    m_popup->adjustSize();
    // The popup sits above the widget, right-aligned to its right edge, with a 2px gap.
    const QPoint corner = mapToGlobal(QPoint(width(), 0));
    m_popup->move(corner.x() - m_popup->width(), corner.y() - m_popup->height() - 2);
    m_popup->show();
}

} // namespace qv::ui
