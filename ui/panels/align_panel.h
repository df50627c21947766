// AlignPanel: lines up the selected layers with one another or with the composition frame, and spreads them out
// evenly, by moving their positions at the current time; each press is one undo step.
#pragma once

#include "ui/kit/panel_base.h"

#include <QtContainerFwd>

#include <array>

class QComboBox;
class QHBoxLayout;
class QToolButton;

namespace qv::ui {

class AlignPanel : public PanelBase
{
    Q_OBJECT

public:
    explicit AlignPanel(QObject* parent = nullptr);
    ~AlignPanel() override;

    // Edge index: 0 left, 1 horizontal centre, 2 right, 3 top, 4 vertical centre, 5 bottom. Each returns the
    // number of layers moved.
    int align(int edge);
    int distribute(int edge);
    void updateButtons();

protected:
    void connectSession() override;

private:
    QHBoxLayout* buildRow(QWidget* content, bool distributeRow);
    bool compositionMode() const;
    // Tells the user which selected layers a flat parent keeps from moving.
    void reportUnmovable(const QStringList& names);

    QWidget* m_content = nullptr;
    QComboBox* m_alignTo = nullptr;
    std::array<QToolButton*, 6> m_alignButtons{};
    std::array<QToolButton*, 6> m_distributeButtons{};
};

} // namespace qv::ui
