// The render queue panel's tree, which leaves reordering to the queue, and the detail widget under each item row.
#pragma once

#include <QString>
#include <QTreeWidget>

class QLabel;

namespace qv::ui {

class RenderQueuePanel;

// "<label> <a href=...>text</a>", label and text escaped as HTML.
QString detailLink(const QString& label, const QString& href, const QString& text);

class QueueTree : public QTreeWidget
{
    Q_OBJECT

public:
    QueueTree(RenderQueuePanel* panel, QWidget* parent);

    // Height the style takes from a cell before placing its widget (a style sheet's item padding): a detail row must
    // be that much taller than its widget, or both lines get cut.
    int cellInset() const;

protected:
    // Duplicate's key is the tree's while it has the focus: the selected items are duplicated, not the timeline's
    // layers.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Moves the selected items in the queue; the rows follow through the refresh.
    void dropEvent(QDropEvent* event) override;

private:
    RenderQueuePanel* m_panel;
};

class DetailWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DetailWidget(QWidget* parent = nullptr);

    QLabel* links() const { return m_links; }
    QLabel* output() const { return m_output; }

private:
    QLabel* m_links = nullptr;
    QLabel* m_output = nullptr;
};

} // namespace qv::ui
