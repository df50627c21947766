// TaskProgressWidget: the status-bar control for background tasks, a summary line with overall progress and a popup
// with one row per task.
#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

class QFrame;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace qv::ui {

class TaskProgressWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TaskProgressWidget(QWidget* parent = nullptr);

    // An existing task keeps its progress and detail; an empty id is ignored.
    void addTask(const QString& id, const QString& title, bool cancellable);
    // Progress below 0 means unknown (a busy bar), above 1 is 1.
    void setTaskProgress(const QString& id, double fraction, const QString& detail = QString());
    void removeTask(const QString& id);

    // Negative: Qt's busy indicator; otherwise thousandths.
    static void setBarFraction(QProgressBar* bar, double fraction);

    QToolButton* summaryButton() const { return m_summaryButton; }
    QProgressBar* summaryBar() const { return m_summaryBar; }
    QToolButton* summaryCancelButton() const { return m_summaryCancel; }
    QFrame* popup() const { return m_popup; }
    void togglePopup();

signals:
    void cancelRequested(const QString& id);

private:
    struct Task
    {
        QString title;
        QString detail;
        double progress = -1;
        bool cancellable = false;
    };

    void updateSummary();
    void rebuildPopup();
    QWidget* makeRow(const QString& id, const Task& task);

    QHash<QString, Task> m_tasks;
    QStringList m_order;
    QToolButton* m_summaryButton = nullptr;
    QProgressBar* m_summaryBar = nullptr;
    QToolButton* m_summaryCancel = nullptr;
    QFrame* m_popup = nullptr;
    QVBoxLayout* m_popupLayout = nullptr;
};

} // namespace qv::ui
