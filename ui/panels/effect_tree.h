// EffectTree: the effects panel's tree; a press on the star column toggles a favourite, and dragged effect rows
// carry their id.
#pragma once

#include <QTreeWidget>

namespace qv::ui {

class EffectsPanel;

class EffectTree : public QTreeWidget
{
    Q_OBJECT

public:
    static constexpr int starColumn = 1;

    EffectTree(EffectsPanel* panel, QWidget* parent = nullptr);

    QStringList mimeTypes() const override;
    // Only the first item counts; null when it has no effect id.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    EffectsPanel* m_panel;
};

} // namespace qv::ui
