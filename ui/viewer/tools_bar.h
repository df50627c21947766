// ToolsBar: the strip above the viewer with one button per tool (the shape tools share one, as do the pen's modes),
// the draw target, fill and stroke colours, stroke width and the snapping switch. Writes into the UI state and the
// shared tool settings and mirrors both back, whoever changed them.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace qv::ui {

class ColorButton;
class ScrubValue;
class SegmentedControl;
class ToolSettings;
class UiState;
struct PanelContext;

class ToolsBar : public QWidget
{
    Q_OBJECT

public:
    explicit ToolsBar(QWidget* parent = nullptr);

    void setContext(const PanelContext& context, ToolSettings* settings);
    // Every button, checks, icons, tooltips, option visibility and values from the UI state and the settings.
    void refresh();

    // Keyed by tool id; the shared shape button under "shape".
    QToolButton* button(const QString& key) const { return m_buttons.value(key); }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* makeToolButton(const QString& key, const QString& iconName, const QString& toolTip);
    void buildOptions(QWidget* options);
    void onButtonClicked(const QString& key);
    void onToolChanged(const QString& toolId);
    void chooseShapeTool(const QString& toolId);
    void choosePenMode(int mode);

    UiState* m_uiState = nullptr;
    ToolSettings* m_toolSettings = nullptr;
    QHash<QString, QToolButton*> m_buttons;
    QWidget* m_options = nullptr;
    QLabel* m_drawsLabel = nullptr;
    SegmentedControl* m_drawTarget = nullptr;
    QLabel* m_fillLabel = nullptr;
    ColorButton* m_fill = nullptr;
    QLabel* m_strokeLabel = nullptr;
    ColorButton* m_stroke = nullptr;
    ScrubValue* m_strokeWidth = nullptr;
    QToolButton* m_snapping = nullptr;
};

} // namespace qv::ui
