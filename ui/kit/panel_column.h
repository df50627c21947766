// PanelColumn: a vertically scrolling column of collapsible panel sections with Expand All, Collapse All and solo mode.
#pragma once

#include <QList>
#include <QScrollArea>

class QVBoxLayout;

namespace qv::ui {

class PanelSection;

class PanelColumn : public QScrollArea
{
    Q_OBJECT
public:
    explicit PanelColumn(QWidget* parent = nullptr);
    ~PanelColumn() override;

    void addSection(PanelSection* section);
    // Ignored for a null section or one already here; the index is clamped.
    void insertSection(int index, PanelSection* section);
    QList<PanelSection*> sections() const { return m_sections; }

    bool isSoloMode() const { return m_solo; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void soloModeChanged(bool solo);
    // A section was opened or closed by the user or by the column, or the solo mode changed.
    void stateChanged();

private:
    void soloSection(PanelSection* section);
    void showHeaderMenu(PanelSection* section, const QPoint& globalPos);
    void setAllCollapsed(bool collapsed);
    void updateMinimumWidth();

    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QList<PanelSection*> m_sections;
    bool m_solo = false;
    // Set while the column changes several sections at once; their toggles are not acted on.
    bool m_batch = false;
};

} // namespace qv::ui
